// The Qt side of the font request: QFontDialog at the initial font.
#pragma once

#include "platform/os/font_request.h"

#include <QFont>

#include <optional>

namespace qvui
{

// Shows the dialog (GUI thread only); the chosen font or nothing for cancel.
std::optional<qvos::FontChoice> ShowFontDialog(const qvos::FontChoice& initial,
                                               const std::string& title);

// Between the request's font and QFont (point size, bold, italic, underline, strike-out).
QFont ToQFont(const qvos::FontChoice& f);
qvos::FontChoice FromQFont(const QFont& f);

} // namespace qvui

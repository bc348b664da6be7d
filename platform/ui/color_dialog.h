// The Qt side of the colour request: QColorDialog at the initial colour with the request's
// custom colours, colours converted between 0x00BBGGRR and QColor.
#pragma once

#include "platform/os/messages.h"

#include <cstdint>
#include <optional>

namespace qvui
{

// Shows the dialog (GUI thread only); the chosen colour or nothing for cancel. Custom slots
// beyond the request's colours are white, as an unused slot of the old dialog was.
std::optional<std::uint32_t> ShowColorDialog(const qvos::ColorRequest& request);

} // namespace qvui

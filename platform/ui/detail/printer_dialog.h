// The Qt side of the printer set-up request, shown by the layer's dialog hook.
#pragma once

#include <optional>
#include <string>

namespace qvui::detail
{

// Shows Qt's printer dialog over the layer's printer (GUI thread). On acceptance: the PDF file
// as an absolute path when the user prints to a file, else the printer's name (printer names
// hold no "/"); nothing for cancel.
std::optional<std::string> AskPrinterWithDialog(const std::string& title);

} // namespace qvui::detail

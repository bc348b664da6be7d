// ferrun110: the folder selection box.
#pragma once

#include <cstdint>
#include <string>

// Asks the user for a folder, starting at `start`, with `text` as the box's title; returns the
// chosen folder, or empty text when nothing was chosen. An empty start and the old drive root
// "c:\" (any case, the backslash optional) start at the home folder. The box stands over the
// active window, which is the owner whenever a window asks.
std::string FB_GetDirectory95E(std::uint32_t owner, const std::string& start,
                               const std::string& text);

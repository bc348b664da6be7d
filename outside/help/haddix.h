// The help wrapper: shows a help document at its contents or at a numbered context.
// On Linux a help "file" is an HTML page or a folder of pages; a folder opens at
// "index.html" for the contents and at "<topic>.html" for a context (the contents when the
// page is missing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

constexpr unsigned kHaddixContents = 1; // show the table of contents
constexpr unsigned kHaddixContext = 15; // show the page of a context id

// Opens the help; returns 0 when a viewer was started, else -1. When no viewer could show the
// page (none set up, the opener failed), the user is told which page and what is missing.
int Haddix(std::uint32_t owner, const std::string& helpFile, unsigned command, unsigned topic);

namespace haddix
{

// Opens a page or file with the desktop's viewer; true when a viewer was started.
using Opener = std::function<bool(const std::string& target)>;
// Replaces the opener (tests, headless runs); an empty function restores the default, which
// is the platform's document opener.
void SetOpener(Opener opener);
// The page Haddix opens for a help file, command and topic (empty when there is none).
std::string HelpTarget(const std::string& helpFile, unsigned command, unsigned topic);
// What the user is told when no viewer could show the page.
std::string NoViewerText(const std::string& page);

} // namespace haddix

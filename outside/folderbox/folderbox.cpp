/*
 * Maps the folder box onto the layer's path request. An empty start or the old drive root is
 * replaced by the home folder, and a request that returns nothing becomes empty text.
 */
#include "outside/folderbox/folderbox.h"

#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"

namespace
{

bool IsOldDriveRoot(const std::string& start)
{
    return qvos::EqualNoCase(start, "c:\\") || qvos::EqualNoCase(start, "c:");
}

} // namespace

std::string FB_GetDirectory95E(std::uint32_t owner, const std::string& start,
                               const std::string& text)
{
    (void)owner; // the layer's folder request opens over the active window
    const std::string from = start.empty() || IsOldDriveRoot(start) ? qvos::HomeDir() : start;
    return qvos::AskPath("folder", text, from, "").value_or("");
}

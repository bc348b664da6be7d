#include "outside/help/haddix.h"

#include "platform/os/messages.h"
#include "platform/os/process.h"

#include <exception>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace
{

std::mutex g_mutex;
haddix::Opener g_opener;

constexpr char kHelpCaption[] = "Help";

} // namespace

namespace haddix
{

void SetOpener(Opener opener)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_opener = std::move(opener);
}

std::string HelpTarget(const std::string& helpFile, unsigned command, unsigned topic)
{
    std::error_code ec;
    if (fs::is_regular_file(helpFile, ec))
        return helpFile;
    if (!fs::is_directory(helpFile, ec))
        return {};
    const fs::path contents = fs::path(helpFile) / "index.html";
    if (command == kHaddixContext) {
        const fs::path page = fs::path(helpFile) / (std::to_string(topic) + ".html");
        if (fs::is_regular_file(page, ec))
            return page.string();
    }
    return fs::is_regular_file(contents, ec) ? contents.string() : helpFile;
}

std::string NoViewerText(const std::string& page)
{
    return qvos::NoOpenerText("The help page " + page, "web browser",
                              "xdg-settings set default-web-browser NAME.desktop");
}

} // namespace haddix

int Haddix(std::uint32_t /*owner*/, const std::string& helpFile, unsigned command, unsigned topic)
{
    if (command != kHaddixContents && command != kHaddixContext)
        return -1;
    const std::string target = haddix::HelpTarget(helpFile, command, topic);
    if (target.empty())
        return -1;
    haddix::Opener opener;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        opener = g_opener;
    }
    // Nothing shown is no answer: the user learns which page and what is missing, also when
    // the desktop's opener fails only after Haddix has returned.
    auto noViewer = [target] { qvos::ShowError(kHelpCaption, haddix::NoViewerText(target)); };
    try {
        if (opener ? opener(target) : qvos::OpenDocument(target, noViewer))
            return 0;
        noViewer();
        return -1;
    } catch (const std::exception& e) {
        // A viewer that could not be started (a system error, no memory): the user asked for
        // the help and learns why it does not come.
        qvos::ShowError(kHelpCaption, "Cannot open the help page " + target + ": " + e.what());
        return -1;
    }
}

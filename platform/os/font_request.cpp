/*
 * Turns font choices into "name=;size=;style=" text and back, and answers font requests. Under the
 * message log the request is logged and the answer is read from QUORVEL_DIALOG_ANSWER. Otherwise
 * the hook installed by SetFontHook is called, and with no hook the request is a cancel. The hook
 * is shared by all threads and guarded by a mutex.
 */
#include "platform/os/font_request.h"

#include "platform/os/messages.h"
#include "platform/os/text_core.h"

#include <cstdlib>
#include <mutex>

namespace qvos
{
namespace
{

std::mutex g_fontMutex;
FontHook g_fontHook;

} // namespace

std::string FontChoiceText(const FontChoice& f)
{
    return "name=" + f.name + ";size=" + std::to_string(f.size) +
           ";style=" + std::to_string(f.style);
}

std::optional<FontChoice> ParseFontChoice(const std::string& text)
{
    FontChoice f;
    // Each key may appear once; a second copy of any key falls to the last branch and refuses the
    // text.
    bool name = false, size = false, style = false;
    std::size_t at = 0;
    // at <= size lets the last item, after the final ';', be read; an empty text or a trailing ';'
    // leaves an empty item with no '=', which fails.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string item = text.substr(at, end - at);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            return std::nullopt;
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        // The name is trimmed; a blank name falls to the last branch and refuses the text.
        if (key == "name" && !name && !Trim(value).empty()) {
            f.name = std::string(Trim(value));
            name = true;
        } else if (key == "size" && !size) {
            const auto v = ParseInt32(value);
            if (!v || *v < 1 || *v > 999)
                return std::nullopt;
            f.size = *v;
            size = true;
        } else if (key == "style" && !style) {
            const auto v = ParseInt32(value);
            if (!v || *v < 0 || *v > 15)
                return std::nullopt;
            f.style = *v;
            style = true;
        } else {
            return std::nullopt;
        }
        at = end + 1;
    }
    if (!name || !size || !style)
        return std::nullopt;
    return f;
}

std::optional<FontChoice> AskFont(const FontChoice& initial, const std::string& title)
{
    if (MessageLogActive()) {
        AppendMessageLog("dialog-font", title, FontChoiceText(initial));
        const char* a = std::getenv("QUORVEL_DIALOG_ANSWER");
        return ParseFontChoice(a ? a : "");
    }
    FontHook hook;
    {
        // The hook is copied under the lock and called outside it, so the mutex is not held while
        // the hook runs.
        std::lock_guard<std::mutex> lock(g_fontMutex);
        hook = g_fontHook;
    }
    if (hook)
        return hook(initial, title);
    return std::nullopt;
}

void SetFontHook(FontHook hook)
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    g_fontHook = std::move(hook);
}

} // namespace qvos

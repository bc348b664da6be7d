/*
 * Starts programs, places a newly created window relative to another, shows message boxes and
 * opens documents. It does each by passing the work to the qvos platform layer or to placement
 * hooks. SetWindowPlacementHooks installs the hooks, and W_PosCreatedForm reads them under one
 * mutex, returning false until all three are set. CreatedFormPosition keeps the placement
 * arithmetic apart from any window. The four F_Open functions share one existence check.
 */
#include "foundation/base/programs.h"

#include "platform/os/messages.h"

#include <filesystem>
#include <mutex>

namespace
{

std::mutex g_placementMutex;
qvbase::WindowPlacementHooks g_placement;

bool OpenExisting(const std::string& path, std::function<void()> lateFailure = {})
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec) &&
           qvos::OpenDocument(path, std::move(lateFailure));
}

} // namespace

TProcessHandle CP_CreateProc(const std::string& commandLine)
{
    return qvos::StartCommandLine(commandLine);
}

namespace qvbase
{

void SetWindowPlacementHooks(WindowPlacementHooks hooks)
{
    // Installing empty hooks switches placement off again.
    std::lock_guard<std::mutex> lock(g_placementMutex);
    g_placement = std::move(hooks);
}

std::pair<int, int> CreatedFormPosition(const ScreenRect& reference, const ScreenRect& window,
                                        int dx, int dy, int screenWidth, int screenHeight)
{
    // A centring offset is half the size difference and turns negative when the window is larger:
    // a width of 700 on a 600 reference gives -50.
    if (dx == kCentreOffset)
        dx = (reference.width - window.width) / 2;
    if (dy == kCentreOffset)
        dy = (reference.height - window.height) / 2;
    // Summed in long long so that a large offset cannot overflow int.
    long long x = static_cast<long long>(reference.left) + dx;
    long long y = static_cast<long long>(reference.top) + dy;
    // Only a window that starts right of the screen's left edge is pulled back; a negative result,
    // as for a window wider than the screen, ends at 0.
    if (x > 0 && x + window.width > screenWidth)
        x = screenWidth - window.width;
    if (y > 0 && y + window.height > screenHeight)
        y = screenHeight - window.height;
    return {static_cast<int>(std::max(x, 0LL)), static_cast<int>(std::max(y, 0LL))};
}

} // namespace qvbase

bool W_PosCreatedForm(qvbase::WindowRef reference, qvbase::WindowRef window, int dx, int dy)
{
    qvbase::WindowPlacementHooks hooks;
    {
        std::lock_guard<std::mutex> lock(g_placementMutex);
        // The hooks are copied under the lock and called outside it, so a hook may itself call
        // SetWindowPlacementHooks without deadlocking.
        hooks = g_placement;
    }
    if (!hooks.rect || !hooks.primaryScreen || !hooks.move)
        return false;
    const auto r = hooks.rect(reference);
    const auto w = hooks.rect(window);
    if (!r || !w)
        return false;
    // Only the primary screen's width and height bound the position; its left and top are not
    // used.
    const qvbase::ScreenRect screen = hooks.primaryScreen();
    const auto [x, y] = qvbase::CreatedFormPosition(*r, *w, dx, dy, screen.width, screen.height);
    return hooks.move(window, x, y);
}

int MesBoxW(unsigned kind, std::uint32_t owner, const std::string& text, const std::string& caption)
{
    qvos::Beep();
    return qvos::ShowKindBox(static_cast<int>(kind), owner, text, caption);
}

bool F_OpenRegistDoc(const std::string& path, std::function<void()> lateFailure)
{
    return OpenExisting(path, std::move(lateFailure));
}
// The plain-text, picture and rich-text documents go to the desktop's program for their type.
bool F_OpenAsciiDoc(const std::string& path, std::function<void()> lateFailure)
{
    return OpenExisting(path, std::move(lateFailure));
}
bool F_OpenBmpDoc(const std::string& path)
{
    return OpenExisting(path);
}
bool F_OpenRtfDoc(const std::string& path)
{
    return OpenExisting(path);
}

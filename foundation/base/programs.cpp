#include "foundation/base/programs.h"

#include "platform/os/messages.h"

#include <filesystem>
#include <mutex>

namespace
{

std::mutex g_placementMutex;
qvbase::WindowPlacementHooks g_placement;

struct BoxKind {
    qvos::MsgKind kind;
    qvos::MsgButtons buttons;
    const char* english;
    const char* russian;
    bool yesOrOk; // the result is 1 for Yes or OK and 0 for anything else
};

const BoxKind kBoxKinds[] = {
    {qvos::MsgKind::Error, qvos::MsgButtons::Ok, "Error", "Ошибка", false},
    {qvos::MsgKind::Information, qvos::MsgButtons::Ok, "Notification", "Уведомление", false},
    {qvos::MsgKind::Warning, qvos::MsgButtons::YesNo, "Confirmation", "Подтверждение", true},
    {qvos::MsgKind::Confirmation, qvos::MsgButtons::YesNo, "Confirmation", "Подтверждение", true},
    {qvos::MsgKind::Warning, qvos::MsgButtons::OkCancel, "Warning", "Предупреждение", true},
    {qvos::MsgKind::Warning, qvos::MsgButtons::YesNoCancel, "", "", false},
};

// The old platform's button codes, which callers of kinds 0, 1 and 5 compare with.
int ButtonCode(qvos::MsgAnswer a)
{
    switch (a) {
    case qvos::MsgAnswer::Ok:
        return 1;
    case qvos::MsgAnswer::Cancel:
        return 2;
    case qvos::MsgAnswer::Yes:
        return 6;
    case qvos::MsgAnswer::No:
        return 7;
    case qvos::MsgAnswer::None:
        break;
    }
    return 0;
}

bool OpenExisting(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec) && qvos::OpenDocument(path);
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
    std::lock_guard<std::mutex> lock(g_placementMutex);
    g_placement = std::move(hooks);
}

std::pair<int, int> CreatedFormPosition(const ScreenRect& reference, const ScreenRect& window,
                                        int dx, int dy, int screenWidth, int screenHeight)
{
    if (dx == kCentreOffset)
        dx = (reference.width - window.width) / 2;
    if (dy == kCentreOffset)
        dy = (reference.height - window.height) / 2;
    long long x = static_cast<long long>(reference.left) + dx;
    long long y = static_cast<long long>(reference.top) + dy;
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
        hooks = g_placement;
    }
    if (!hooks.rect || !hooks.primaryScreen || !hooks.move)
        return false;
    const auto r = hooks.rect(reference);
    const auto w = hooks.rect(window);
    if (!r || !w)
        return false;
    const qvbase::ScreenRect screen = hooks.primaryScreen();
    const auto [x, y] = qvbase::CreatedFormPosition(*r, *w, dx, dy, screen.width, screen.height);
    return hooks.move(window, x, y);
}

int qvbase::ShowKindBox(unsigned kind, std::uint32_t owner, const std::string& text,
                        const std::string& caption, int x, int y)
{
    if (text.empty() || kind >= std::size(kBoxKinds))
        return 0;
    const BoxKind& k = kBoxKinds[kind];
    qvos::MessageRequest r;
    r.kind = k.kind;
    r.buttons = k.buttons;
    r.owner = owner;
    r.text = text;
    r.caption = caption;
    r.x = x;
    r.y = y;
    if (r.caption.empty())
        r.caption = static_cast<unsigned char>(text[0]) >= 128 ? k.russian : k.english;
    const qvos::MsgAnswer a = qvos::ShowMessage(r);
    if (k.yesOrOk)
        return a == qvos::MsgAnswer::Yes || a == qvos::MsgAnswer::Ok ? 1 : 0;
    return ButtonCode(a);
}

int MesBoxW(unsigned kind, std::uint32_t owner, const std::string& text, const std::string& caption)
{
    qvos::Beep();
    return qvbase::ShowKindBox(kind, owner, text, caption, qvos::kCentreOnOwner,
                               qvos::kCentreOnOwner);
}

bool F_OpenRegistDoc(const std::string& path)
{
    return OpenExisting(path);
}
// The plain-text, picture and rich-text documents go to the desktop's program for their type.
bool F_OpenAsciiDoc(const std::string& path)
{
    return OpenExisting(path);
}
bool F_OpenBmpDoc(const std::string& path)
{
    return OpenExisting(path);
}
bool F_OpenRtfDoc(const std::string& path)
{
    return OpenExisting(path);
}

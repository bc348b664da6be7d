/*
 * Routes user-facing messages, beeps, file dialogs and colour dialogs down one of three paths.
 * When QUORVEL_MESSAGE_LOG names a file, each request is appended there as a tab-separated line
 * and answered from environment variables. Otherwise the hook installed for that kind of request
 * is called, and with no hook a message goes to stderr while a dialog gives nothing. The hooks are
 * file-level globals guarded by one mutex: each entry point copies its hook under the lock and
 * calls the copy afterwards. The numbered suite kinds map through a fixed table onto a
 * MessageRequest, built by one helper so that showing and measuring describe the same box.
 */
#include "platform/os/messages.h"

#include "platform/os/text_core.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace qvos
{

namespace
{

// Guards the five hook globals below and is held only while a hook is copied or replaced, never
// during a hook call, so a hook may itself set hooks or show another box without deadlocking.
std::mutex g_mutex;
MessageBoxHook g_boxHook;
BeepHook g_beepHook;
DialogHook g_dialogHook;
ColorHook g_colorHook;
MessageSizeHook g_sizeHook;

const char* LogPath()
{
    // An unset variable and an empty one both mean no log.
    const char* p = std::getenv("QUORVEL_MESSAGE_LOG");
    return (p && *p) ? p : nullptr;
}

std::string Escape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    // Tab, CR and LF are escaped so that every logged message stays on one line with exactly three
    // tab-separated fields; for example "Delete?\nReally" is written as "Delete?\\nReally".
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

MsgAnswer FirstButton(MsgButtons b)
{
    // Ok-only and OkCancel boxes default to Ok, and the two Yes boxes default to Yes.
    return (b == MsgButtons::YesNo || b == MsgButtons::YesNoCancel) ? MsgAnswer::Yes
                                                                    : MsgAnswer::Ok;
}

bool Offers(MsgButtons b, MsgAnswer a)
{
    // None belongs to no button set, so an unrecognised answer string is never accepted.
    switch (b) {
    case MsgButtons::Ok:
        return a == MsgAnswer::Ok;
    case MsgButtons::OkCancel:
        return a == MsgAnswer::Ok || a == MsgAnswer::Cancel;
    case MsgButtons::YesNo:
        return a == MsgAnswer::Yes || a == MsgAnswer::No;
    case MsgButtons::YesNoCancel:
        return a == MsgAnswer::Yes || a == MsgAnswer::No || a == MsgAnswer::Cancel;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

MsgAnswer LoggedAnswer(const MessageRequest& r)
{
    MsgAnswer def = r.defaultAnswer == MsgAnswer::None ? FirstButton(r.buttons) : r.defaultAnswer;
    const char* env = std::getenv("QUORVEL_MESSAGE_ANSWER");
    if (!env)
        return def;
    std::string a(env);
    // Only these four exact lowercase words are understood; anything else becomes None.
    MsgAnswer want = a == "yes"      ? MsgAnswer::Yes
                     : a == "no"     ? MsgAnswer::No
                     : a == "ok"     ? MsgAnswer::Ok
                     : a == "cancel" ? MsgAnswer::Cancel
                                     : MsgAnswer::None;
    // Example: with YesNo buttons and QUORVEL_MESSAGE_ANSWER=cancel, Offers rejects Cancel and the
    // default Yes is returned.
    return Offers(r.buttons, want) ? want : def;
}

} // namespace

const char* MsgKindName(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error:
        return "error";
    case MsgKind::Information:
        return "information";
    case MsgKind::Confirmation:
        return "confirmation";
    case MsgKind::Warning:
        return "warning";
    case MsgKind::WarningQuestion:
        return "warning-question";
    }
    return "information";
}

bool MessageLogActive()
{
    return LogPath() != nullptr;
}

void AppendMessageLog(const std::string& kind, const std::string& caption, const std::string& text)
{
    const char* path = LogPath();
    if (!path)
        return;
    std::string line = Escape(kind) + "\t" + Escape(caption) + "\t" + Escape(text) + "\n";
    // One write of an O_APPEND descriptor, so lines of several processes never interleave.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // If the log cannot be opened, the message is dropped without any report.
    if (fd < 0)
        return;
    ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
}

MsgAnswer ShowMessage(const MessageRequest& request)
{
    // The log is checked before the hook, so while it is active nothing is shown even when a box
    // hook is installed.
    if (MessageLogActive()) {
        AppendMessageLog(MsgKindName(request.kind), request.caption, request.text);
        return LoggedAnswer(request);
    }
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copying the hook lets a concurrent SetMessageBoxHook replace the global without
        // destroying the function that is being called.
        hook = g_boxHook;
    }
    if (hook)
        return hook(request);
    // No window system in this process: the user still learns what happened.
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    // Uses the same default rule as the logged path, so both paths give the same answer when no
    // one chooses.
    return request.defaultAnswer == MsgAnswer::None ? FirstButton(request.buttons)
                                                    : request.defaultAnswer;
}

void ShowError(const std::string& caption, const std::string& text, bool systemModal)
{
    MessageRequest r;
    r.kind = MsgKind::Error;
    r.caption = caption;
    r.text = text;
    r.systemModal = systemModal;
    // The answer is discarded, and the buttons stay at the request's default of Ok.
    ShowMessage(r);
}

void Beep()
{
    if (MessageLogActive()) {
        AppendMessageLog("beep", "", "");
        return;
    }
    BeepHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_beepHook;
    }
    if (hook)
        hook();
}

std::optional<std::string> AskPath(const std::string& kind, const std::string& title,
                                   const std::string& start, const std::string& filter)
{
    if (MessageLogActive()) {
        // The filter is appended after "|" only when it is non-empty; for example, start "/tmp"
        // and filter "*.txt" log as "/tmp|*.txt".
        AppendMessageLog("dialog-" + kind, title, start + (filter.empty() ? "" : "|" + filter));
        const char* a = std::getenv("QUORVEL_DIALOG_ANSWER");
        // An unset or empty answer means the dialog was cancelled.
        if (!a || !*a)
            return std::nullopt;
        return std::string(a);
    }
    DialogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_dialogHook;
    }
    if (hook)
        return hook(kind, title, start, filter);
    return std::nullopt;
}

std::optional<std::uint32_t>
AskColor(std::uint32_t initial, const std::vector<std::uint32_t>& custom, const std::string& title)
{
    return AskColor(ColorRequest{initial, custom, title});
}

std::optional<std::uint32_t> AskColor(const ColorRequest& request)
{
    if (MessageLogActive()) {
        // For example, initial 255 with custom colours 1 and 2 is logged as
        // "initial=255;custom=1,2".
        std::string text = "initial=" + std::to_string(request.initial) + ";custom=";
        for (std::size_t i = 0; i < request.custom.size(); ++i)
            text += (i ? "," : "") + std::to_string(request.custom[i]);
        AppendMessageLog("dialog-color", request.title, text);
        const char* a = std::getenv("QUORVEL_DIALOG_ANSWER");
        // When QUORVEL_DIALOG_ANSWER is unset, it is parsed as empty text.
        const std::optional<long long> v = ParseInt(a ? a : "");
        // Accepts only values that fit in 24 bits, the 0x00BBGGRR colour range.
        if (!v || *v < 0 || *v > 0xFFFFFF)
            return std::nullopt;
        return static_cast<std::uint32_t>(*v);
    }
    ColorHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_colorHook;
    }
    if (hook)
        return hook(request);
    return std::nullopt;
}

void SetColorHook(ColorHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_colorHook = std::move(hook);
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_boxHook = std::move(hook);
}

void SetBeepHook(BeepHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_beepHook = std::move(hook);
}

void SetDialogHook(DialogHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dialogHook = std::move(hook);
}

void SetMessageSizeHook(MessageSizeHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sizeHook = std::move(hook);
}

MessageSize MeasureMessage(const MessageRequest& request)
{
    MessageSizeHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_sizeHook;
    }
    // With no size hook, the result is 0 x 0.
    return hook ? hook(request) : MessageSize{};
}

// The suite's kinds of box, their buttons, default captions and the codes they give.
namespace
{

// One entry per suite kind, where a kind number is the index into kBoxKinds.
struct BoxKind {
    MsgKind kind;
    MsgButtons buttons;
    const char* english;
    const char* russian;
    bool yesOrOk; // the result is 1 for Yes or OK and 0 for anything else
};

const BoxKind kBoxKinds[] = {
    {MsgKind::Error, MsgButtons::Ok, "Error", "Ошибка", false},
    {MsgKind::Information, MsgButtons::Ok, "Notification", "Уведомление", false},
    {MsgKind::Warning, MsgButtons::YesNo, "Confirmation", "Подтверждение", true},
    {MsgKind::Confirmation, MsgButtons::YesNo, "Confirmation", "Подтверждение", true},
    {MsgKind::Warning, MsgButtons::OkCancel, "Warning", "Предупреждение", true},
    {MsgKind::Warning, MsgButtons::YesNoCancel, "", "", false},
};

// The old platform's button codes, which callers of kinds 0, 1 and 5 compare with.
int ButtonCode(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok:
        return 1;
    case MsgAnswer::Cancel:
        return 2;
    case MsgAnswer::Yes:
        return 6;
    case MsgAnswer::No:
        return 7;
    case MsgAnswer::None:
        break;
    }
    return 0;
}

// The box of a kind, the same for showing and measuring; nothing for another kind or no text.
const BoxKind* KindRequest(int kind, const std::string& text, const std::string& caption,
                           MessageRequest& r)
{
    // Kinds outside 0 to 5 and empty texts both yield no box.
    if (kind < 0 || static_cast<std::size_t>(kind) >= std::size(kBoxKinds) || text.empty())
        return nullptr;
    const BoxKind& k = kBoxKinds[kind];
    r.kind = k.kind;
    r.buttons = k.buttons;
    r.text = text;
    r.caption = caption;
    if (r.caption.empty())
        r.caption = static_cast<unsigned char>(text[0]) >= 128 ? k.russian : k.english;
    return &k;
}

} // namespace

int ShowKindBox(int kind, std::uint32_t owner, const std::string& text, const std::string& caption,
                int x, int y)
{
    MessageRequest r;
    const BoxKind* k = KindRequest(kind, text, caption, r);
    if (!k)
        return 0;
    r.owner = owner;
    r.x = x;
    r.y = y;
    const MsgAnswer a = ShowMessage(r);
    // Kinds 2, 3 and 4 collapse the answer to 1 for Yes or Ok and 0 otherwise.
    if (k->yesOrOk)
        return a == MsgAnswer::Yes || a == MsgAnswer::Ok ? 1 : 0;
    // Kinds 0, 1 and 5 return the raw button code, for example 6 when Yes is chosen.
    return ButtonCode(a);
}

MessageSize MeasureKindBox(int kind, const std::string& text)
{
    MessageRequest r;
    // The empty caption makes this the same request as ShowKindBox(kind, 0, text, ""), with owner
    // and position left at their defaults.
    if (!KindRequest(kind, text, "", r))
        return {};
    return MeasureMessage(r);
}

} // namespace qvos

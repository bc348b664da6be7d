// Window handles and the message transport between the suite's programs.
//
// Every window that receives messages owns an endpoint: a Unix datagram socket at
// "<runtime>/w/<handle in hex>". A datagram carries explicitly serialised fields (see
// EncodeDatagram); the receiver checks that the sender runs as the same user and drops
// anything malformed or foreign. A handle is alive while its endpoint accepts a connection.
//
// Threads: PostMessage, PostControl, IsWindowAlive and ListLiveWindows may be called from any
// thread. An Endpoint belongs to the thread that opened it (normally the GUI thread): it is
// pumped, given its dispatch and closed there. SendMessage may be called from any thread; when
// it is called on a thread that owns endpoints, that thread keeps serving incoming sends to
// its own endpoints while it waits, so two windows that send to each other never deadlock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ucred;

namespace qvos
{

// 1..0x7FFFFFFF, (pid << 8) | n; n = 1 is a process's main window. 0 is no window.
using WindowHandle = std::uint32_t;

constexpr WindowHandle MakeWindowHandle(pid_t pid, unsigned n)
{
    return (static_cast<WindowHandle>(pid) << 8) | (n & 0xFFu);
}
constexpr pid_t HandleProcess(WindowHandle h)
{
    return static_cast<pid_t>(h >> 8);
}
constexpr unsigned HandleIndex(WindowHandle h)
{
    return h & 0xFFu;
}

// Path of a window's endpoint, "<runtime>/w/<handle in lower-case hex>".
std::string EndpointPath(WindowHandle handle);

enum class MessageKind : std::uint8_t {
    Post = 1,    // fire and forget
    Send = 2,    // the sender waits for the handler's result
    Reply = 3,   // the result of a Send; never reaches a dispatch
    Control = 4, // minimise, restore, close, bring to front (message = ControlCode)
};

// What another process may ask of a window; the owning process applies it to its own window.
enum class ControlCode : std::uint32_t { Minimise = 1, Restore = 2, Close = 3, BringToFront = 4 };

// A window message as it reaches a dispatch.
// A 16-byte inter-process record fits into wParam and lParam; a data record (the data-copy
// message) travels in the payload, which is valid only while the dispatch runs.
struct Message {
    MessageKind kind = MessageKind::Post;
    WindowHandle target = 0;
    WindowHandle sender = 0; // the sending window when the sender named one, else 0
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
    std::vector<std::byte> payload;
    std::uint64_t correlation = 0; // pairs a Send with its Reply
    // The sending process, from the datagram's credential (this process for its own posts
    // and sends, which never pass the socket); 0 for a message that was only decoded.
    pid_t senderPid = 0;
};

// The window procedure: switches on the message number; its result is returned to a sender
// that used SendMessage (ignored for posts).
using Dispatch = std::function<std::int64_t(const Message&)>;
using ControlHandler = std::function<void(ControlCode)>;

// Largest payload a datagram may carry; bigger data goes through a shared block.
constexpr std::size_t kMaxPayload = 128 * 1024;

// A message-receiving window of this process. RAII: the destructor closes the socket and
// removes the endpoint file.
class Endpoint
{
  public:
    // Opens the endpoint of window n of this process. The main window asks for n = 1; n = 0
    // (any other window) takes the lowest free index from 2 up, so an extra window made
    // before the main one never takes the main window's handle. Throws std::runtime_error
    // when the endpoint cannot be made (no runtime folder, n taken).
    static std::unique_ptr<Endpoint> Open(Dispatch dispatch, unsigned n = 0);
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    WindowHandle handle() const;
    // Readable when datagrams wait: an event loop watches it and then calls Pump().
    int fd() const;

    void SetDispatch(Dispatch dispatch);
    // Control messages go to this handler; without one they reach the dispatch as messages
    // of kind Control.
    void SetControlHandler(ControlHandler handler);
    // Called (on the owner thread) when messages were read off the socket while a
    // SendMessage waited and were kept for later: the event loop should call Pump() soon,
    // since the fd will not signal them again.
    void SetPendingNotifier(std::function<void()> notifier);
    bool HasPending() const;

    // Hands every message waiting now (kept ones first, then the socket's) to the dispatch,
    // without blocking. Returns how many were dispatched.
    int Pump();

    // Delivers a message of this process to the dispatch (used by an event loop that carried
    // a same-process post itself). Returns the dispatch result.
    std::int64_t Deliver(const Message& message);

    struct Impl;

  private:
    explicit Endpoint(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Posts a message; never blocks, callable from any thread. A message to a window that does
// not exist (or whose process ended) is lost silently and its stale endpoint removed; false
// is returned then only for the caller's information. Order is kept per sender and target.
bool PostMessage(WindowHandle target, std::uint32_t message, std::uint64_t wParam,
                 std::uint64_t lParam, WindowHandle sender = 0);
// The same with a payload (at most kMaxPayload bytes).
bool PostMessage(WindowHandle target, std::uint32_t message, std::uint64_t wParam,
                 std::uint64_t lParam, const std::vector<std::byte>& payload,
                 WindowHandle sender = 0);

// Posts that found the target's queue full wait in this process's outbox and are delivered
// in order by a background thread. Waits until the outbox is empty or the limit passes
// (true when empty); also run at normal process exit with a limit of two seconds, so that a
// program's last posts (its close record) reach a live receiver.
bool FlushPosts(std::chrono::milliseconds limit);

// Sends a message and waits until the receiver's handler has run; returns its result, or
// nothing when the target does not exist, dies before answering, or the time limit passes
// (no limit by default).
std::optional<std::int64_t> SendMessage(WindowHandle target, std::uint32_t message,
                                        std::uint64_t wParam, std::uint64_t lParam,
                                        const std::vector<std::byte>& payload = {},
                                        WindowHandle sender = 0,
                                        std::optional<std::chrono::milliseconds> limit = {});

// Asks the process that owns the window to minimise, restore, close or raise it.
bool PostControl(WindowHandle target, ControlCode code, WindowHandle sender = 0);
// The same for a window of the calling thread, applied at once through its endpoint's control
// handler; false when the calling thread owns no endpoint of that handle.
bool ApplyControlHere(WindowHandle target, ControlCode code);

// True while the window's endpoint accepts a connection; a stale endpoint file is removed.
bool IsWindowAlive(WindowHandle handle);
// The suite's live windows (of this user), sorted; stale endpoint files are removed.
std::vector<WindowHandle> ListLiveWindows();

// Waits up to `timeout` for a message to any endpoint of the calling thread and dispatches
// everything waiting; for programs and tests without a Qt event loop. Returns how many
// messages were dispatched (0 when the time ran out).
int PumpMessages(std::chrono::milliseconds timeout);
// Pumps until `done` is true or the time limit passes; returns done().
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A same-process post is handed to this hook (the Qt layer puts it into the Qt event queue
// of the thread that owns the endpoint); the hook returns false when it could not take the
// message, which then goes through the socket. Without a hook every post uses the socket.
using LocalPostHook = std::function<bool(const Message&)>;
void SetLocalPostHook(LocalPostHook hook);

// A hook of one window of this process: each same-process post to it is shown to the hook on
// the posting thread, with no transport lock held, before it is carried as above; the hook may
// wait there (so a worker reporting to the window can be held at its report) and returns
// false to drop the post. Posts from other processes never reach it. One hook per window; an
// empty hook removes it, and so does closing the window's endpoint.
using WindowPostHook = std::function<bool(const Message&)>;
void SetWindowPostHook(WindowHandle window, WindowPostHook hook);

// Exposed for tests: the wire format and the sender check.
std::vector<std::byte> EncodeDatagram(const Message& message);
// Nothing for a datagram that is short, too long, of another format or of an unknown kind.
std::optional<Message> DecodeDatagram(const std::byte* data, std::size_t size);
// True when the credential is present and names this process's user.
bool IsTrustedSender(const ucred* credential);

} // namespace qvos

/*
 * Carries window messages between processes of one user as Unix datagrams. Each Endpoint binds a
 * socket file named by its hex handle in a runtime folder. PostEncoded offers this process's posts
 * to hooks first, then sends on one shared non-blocking socket, parking what a full receiver
 * refuses in a per-target outbox that a detached worker drains in order. SendMessage sends from a
 * socket of its own and polls for the matching Reply while serving sends to the calling thread's
 * windows. Process-wide state lives in S() under one mutex.
 */
#include "platform/os/transport.h"

#include "platform/os/byte_io.h"
#include "platform/os/folders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qvos
{

namespace
{

// "QVM1", version, kind, two reserved bytes, target, sender, message, wParam, lParam,
// correlation, payload length: 48 bytes, little-endian, then the payload.
constexpr std::uint8_t kMagic[4] = {'Q', 'V', 'M', '1'};
// DecodeDatagram refuses a datagram with any other version byte.
constexpr std::uint8_t kVersion = 1;
// 4 magic + version + kind + 2 reserved = 8, then three 32-bit fields (12), three 64-bit fields
// (24) and the 32-bit length (4): 48.
constexpr std::size_t kHeaderSize = 48;
constexpr std::size_t kMaxDatagram = kHeaderSize + kMaxPayload;
// How often a waiting sender looks whether its target still lives.
constexpr auto kAliveCheck = std::chrono::milliseconds(100);
// A busy receiver makes the pump return so that the event loop stays responsive.
constexpr int kPumpBatch = 256;

// Copies the path with its NUL and counts the family field, the path and the NUL in len. A path as
// long as sun_path is refused, since it leaves no room for the NUL.
bool MakeAddress(const std::string& path, sockaddr_un& addr, socklen_t& len)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// Made and checked once per runtime folder, not on every post.
std::string EndpointDir()
{
    // The statics cache the folder for one value of XDG_RUNTIME_DIR; when the variable changes,
    // RuntimeSubDir runs again for the new value.
    static std::mutex mutex;
    static std::string key, dir;
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    const std::string now = env ? env : "";
    std::lock_guard<std::mutex> lock(mutex);
    if (dir.empty() || key != now) {
        dir = RuntimeSubDir("w");
        key = now;
    }
    return dir;
}

std::string HandleName(WindowHandle h)
{
    // Lower-case hex without prefix or padding: handle 0x1a2b gives "1a2b".
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(h));
    return buf;
}

// A handle is taken from a file name only in its canonical spelling.
std::optional<WindowHandle> ParseHandleName(const char* name)
{
    // At most 8 hex digits. The round trip through HandleName refuses spellings strtoul would
    // accept, such as leading zeros, upper case, leading blanks or a sign; zero and values above
    // 0x7FFFFFFF are refused as in DecodeDatagram.
    const std::size_t n = std::strlen(name);
    if (n == 0 || n > 8)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(name, &end, 16);
    if (*end != '\0' || v == 0 || v > 0x7FFFFFFFul ||
        HandleName(static_cast<WindowHandle>(v)) != name)
        return std::nullopt;
    return static_cast<WindowHandle>(v);
}

int NewSocket(bool nonblocking)
{
    // Datagram sockets keep message boundaries, so one recvmsg returns one whole message;
    // SOCK_CLOEXEC keeps the socket out of started programs.
    const int fd =
        ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    // Room for a few of the largest datagrams even where the system default is small (the
    // kernel caps it at its own maximum).
    if (fd >= 0) {
        // 4 × kMaxDatagram, room for four of the largest messages.
        const int bytes = static_cast<int>(4 * kMaxDatagram);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    return fd;
}

Message MakeMessage(MessageKind kind, WindowHandle target, WindowHandle sender,
                    std::uint32_t message, std::uint64_t wParam, std::uint64_t lParam,
                    const std::vector<std::byte>& payload)
{
    Message m;
    m.kind = kind;
    m.target = target;
    m.sender = sender;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.payload = payload;
    // The pid of the poster; on receipt ReceiveChecked replaces it with the pid from the kernel's
    // credential.
    m.senderPid = ::getpid();
    return m;
}

// Reads one datagram with the sender's credential. Returns the message, or nothing for a
// datagram that is truncated, foreign or malformed; `none` is set when nothing waited.
std::optional<Message> ReceiveChecked(int fd, std::vector<std::byte>& buffer, sockaddr_un* from,
                                      socklen_t* fromLen, bool& none)
{
    iovec iov{buffer.data(), buffer.size()};
    // Room for exactly one SCM_CREDENTIALS control message, aligned as cmsghdr requires.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_name = from;
    msg.msg_namelen = from ? sizeof(sockaddr_un) : 0;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    // Any recvmsg failure other than EINTR, EAGAIN included, counts as nothing waiting and ends
    // the caller's read loop.
    none = n < 0;
    if (n < 0)
        return std::nullopt;
    if (fromLen)
        *fromLen = msg.msg_namelen;
    const ucred* cred = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
            cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
    // A truncated payload or control block, a missing credential, or another uid drops the
    // datagram while none stays false, so the caller goes on reading. IsTrustedSender refuses a
    // null credential, which makes cred->pid below safe to read.
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !IsTrustedSender(cred))
        return std::nullopt;
    // Only the n bytes received are decoded, not the whole buffer.
    auto decoded = DecodeDatagram(buffer.data(), static_cast<std::size_t>(n));
    if (decoded)
        decoded->senderPid = cred->pid;
    return decoded;
}

// Result of one attempt to hand a datagram to a window's socket.
enum class SendResult { Sent, Full, Gone, Failed };

// Turns one sendto into four outcomes: Full means try again later, Gone means no live receiver,
// Failed means give up on this datagram.
SendResult SendDatagram(int sock, WindowHandle target, const std::vector<std::byte>& bytes,
                        int flags)
{
    std::string path;
    try {
        path = EndpointPath(target);
    } catch (const std::exception&) {
        return SendResult::Failed;
    }
    sockaddr_un addr;
    socklen_t len;
    if (!MakeAddress(path, addr, len))
        return SendResult::Failed;
    for (;;) {
        const ssize_t n = ::sendto(sock, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&addr), len);
        if (n >= 0)
            return SendResult::Sent;
        switch (errno) {
        case EINTR:
            continue;
        // The receiver's queue is full; the caller retries or parks the datagram.
        case EAGAIN:
        case ENOBUFS:
            return SendResult::Full;
        case ECONNREFUSED:
            // The process that owned the endpoint has gone.
            ::unlink(path.c_str());
            return SendResult::Gone;
        // No endpoint file exists for the handle.
        case ENOENT:
        case ENOTDIR:
            return SendResult::Gone;
        default:
            return SendResult::Failed;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Process-wide state: the local endpoints, the post socket and the outbox.

struct Outbox {
    // Encoded datagrams per target, oldest first; the worker erases a target's entry once its
    // queue empties.
    std::map<WindowHandle, std::deque<std::vector<std::byte>>> queues;
    // Set once and never cleared, because the worker never returns; QueueForLater starts at most
    // one worker.
    bool workerRunning = false;
    // Woken by QueueForLater; the worker sleeps on it while every queue is empty.
    std::condition_variable wake;
    // Notified when every queue is empty; FlushPosts waits on it.
    std::condition_variable drained;
};

struct State {
    std::mutex mutex;
    // Raw pointers to Impls owned by their Endpoint objects: added by Open, erased by the
    // destructor.
    std::map<WindowHandle, Endpoint::Impl*> endpoints;
    // Made on first use by PostSocket; stays -1 while creation fails.
    int postSocket = -1;
    Outbox outbox;
    LocalPostHook localPost;
    std::map<WindowHandle, WindowPostHook> windowPost;
    // Low 32 bits of the correlation of each SendMessage; atomic so that callers need not hold the
    // mutex to draw one.
    std::atomic<std::uint64_t> nextCorrelation{1};
};

// Never destroyed: posting threads and the outbox worker may outlive static destruction.
State& S()
{
    static State* s = new State;
    return *s;
}

int PostSocket()
{
    State& s = S();
    // A failed creation leaves -1, so the next call tries again.
    if (s.postSocket < 0)
        s.postSocket = NewSocket(true);
    return s.postSocket;
}

void OutboxWorker()
{
    State& s = S();
    // A blocking socket with a send timeout of kAliveCheck: sendto to a full receiver waits up to
    // 100 ms and then fails with EAGAIN, which turns into Full, so the worker gets to check
    // whether the target still lives.
    const int sock = NewSocket(false);
    if (sock >= 0) {
        timeval tv{0, static_cast<suseconds_t>(kAliveCheck.count() * 1000)};
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        // The wait releases the mutex and returns with it held once some queue has work.
        s.outbox.wake.wait(lock, [&] { return !s.outbox.queues.empty(); });
        // Round robin over the targets: one slow receiver holds up only its own posts.
        std::vector<WindowHandle> targets;
        for (const auto& [t, q] : s.outbox.queues)
            targets.push_back(t);
        for (WindowHandle t : targets) {
            auto it = s.outbox.queues.find(t);
            if (it == s.outbox.queues.end() || it->second.empty())
                continue;
            // The front is copied, not popped, so a Full result leaves it in place for the next
            // round.
            const std::vector<std::byte> bytes = it->second.front();
            // The send runs unlocked, so posters and other callers are not held up by a slow
            // receiver.
            lock.unlock();
            SendResult r = sock < 0 ? SendResult::Failed : SendDatagram(sock, t, bytes, 0);
            // Full from a dead window would retry forever; it becomes Gone instead.
            if (r == SendResult::Full && !IsWindowAlive(t))
                r = SendResult::Gone;
            lock.lock();
            // Looked up again because the map was unlocked during the send.
            it = s.outbox.queues.find(t);
            if (it == s.outbox.queues.end())
                continue;
            // Failed drops the datagram too, so one that cannot be sent does not block its queue;
            // Full keeps it for the next round.
            if (r == SendResult::Sent || r == SendResult::Failed)
                it->second.pop_front();
            else if (r == SendResult::Gone)
                it->second.clear(); // lost with the window, as posts to a gone window are
            if (it->second.empty())
                s.outbox.queues.erase(it);
        }
        // Wakes FlushPosts once every queue is empty.
        if (s.outbox.queues.empty())
            s.outbox.drained.notify_all();
    }
}

// Keeps the datagram for the outbox worker; called with the state locked.
void QueueForLater(State& s, WindowHandle target, std::vector<std::byte> bytes)
{
    // Called with the mutex held; the first parked datagram starts the worker.
    s.outbox.queues[target].push_back(std::move(bytes));
    if (!s.outbox.workerRunning) {
        s.outbox.workerRunning = true;
        std::thread(OutboxWorker).detach();
    }
    s.outbox.wake.notify_one();
}

// Its destructor at exit waits up to 2 s for parked posts to go out; S() is never destroyed, so
// the state stays valid there.
struct ExitFlush {
    ~ExitFlush() { FlushPosts(std::chrono::milliseconds(2000)); }
} g_exitFlush;

bool PostEncoded(Message&& m)
{
    // Target 0 names no window, and a payload over kMaxPayload would not fit a datagram.
    if (m.target == 0 || m.payload.size() > kMaxPayload)
        return false;
    State& s = S();
    // The handle names this process, so the hooks get a chance before any socket.
    if (HandleProcess(m.target) == ::getpid()) {
        LocalPostHook hook;
        WindowPostHook windowHook;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Every live window of this process is registered, so an unknown handle of our pid is
            // a closed window.
            if (!s.endpoints.count(m.target))
                return false; // a closed window of this process
            // Hooks are copied under the lock and called after it is released; std::mutex is not
            // recursive, so a hook that calls back into the transport would deadlock otherwise.
            hook = s.localPost;
            if (auto w = s.windowPost.find(m.target); w != s.windowPost.end())
                windowHook = w->second;
        }
        // A window hook's false refuses the post; a local hook's true means it took the message.
        // Otherwise the post goes through the socket, even to a window of this process.
        if (windowHook && !windowHook(m))
            return false;
        if (hook && hook(m))
            return true;
    }
    std::vector<std::byte> bytes = EncodeDatagram(m);
    std::lock_guard<std::mutex> lock(s.mutex);
    auto q = s.outbox.queues.find(m.target);
    // With posts already parked for this target, a direct send would overtake them.
    if (q != s.outbox.queues.end() && !q->second.empty()) {
        q->second.push_back(std::move(bytes)); // behind the posts that wait, to keep order
        return true;
    }
    const int sock = PostSocket();
    if (sock < 0)
        return false;
    // MSG_DONTWAIT keeps the poster from blocking. A Full result is parked and still reported as
    // true, though it is not yet delivered.
    switch (SendDatagram(sock, m.target, bytes, MSG_DONTWAIT)) {
    case SendResult::Sent:
        return true;
    case SendResult::Full:
        QueueForLater(s, m.target, std::move(bytes));
        return true;
    default:
        return false;
    }
}

// Endpoints owned by the calling thread.
std::vector<Endpoint::Impl*> ThreadEndpoints();

} // namespace

// ---------------------------------------------------------------------------------------

struct Endpoint::Impl {
    WindowHandle handle = 0;
    int fd = -1;
    std::string path;
    // The thread that opened the endpoint; only it pumps the endpoint, and ThreadEndpoints selects
    // by it.
    std::thread::id owner;
    Dispatch dispatch;
    ControlHandler control;
    // Called after ServeSends keeps posts, to tell the event loop that Pump has work though the
    // socket may now be empty.
    std::function<void()> pendingNotifier;
    // Posts and control messages read while this thread waited in SendMessage; Pump delivers them
    // first.
    std::deque<Message> pending;
    // Cleared by the destructor. Loops copy the shared_ptr before delivering, so they can see that
    // a handler destroyed the endpoint and stop touching its members.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // One byte more than the largest valid datagram: a longer one still arrives whole and
    // DecodeDatagram refuses it by size.
    std::vector<std::byte> buffer = std::vector<std::byte>(kMaxDatagram + 1);

    // Reads one datagram. Returns false when none waits; `got` is false for a dropped one.
    bool ReadOne(Message& out, bool& got, sockaddr_un& from, socklen_t& fromLen)
    {
        bool none = false;
        auto decoded = ReceiveChecked(fd, buffer, &from, &fromLen, none);
        // Datagrams for another handle and stray Replies are read and dropped; replies go to
        // SendMessage's own socket.
        got = decoded && decoded->target == handle && decoded->kind != MessageKind::Reply;
        if (got)
            out = std::move(*decoded);
        // A dropped datagram still returns true, so the read loops keep going.
        return !none;
    }

    void Reply(const Message& m, std::int64_t result, const sockaddr_un& to, socklen_t toLen)
    {
        // An unbound sender's address holds only the family. SendMessage binds its reply socket to
        // a kernel-chosen address, so its sends pass this test.
        if (toLen <= offsetof(sockaddr_un, sun_path))
            return; // an unbound sender cannot be answered
        Message r;
        r.kind = MessageKind::Reply;
        r.target = m.sender;
        r.sender = handle;
        r.message = m.message;
        r.lParam = static_cast<std::uint64_t>(result);
        r.correlation = m.correlation;
        const std::vector<std::byte> bytes = EncodeDatagram(r);
        const int sock = PostSocket();
        // The reply socket holds only this answer, so it has room; a sender that is gone
        // needs no answer.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const ssize_t n =
                ::sendto(sock, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&to), toLen);
            if (n >= 0 || (errno != EAGAIN && errno != EINTR && errno != ENOBUFS))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::int64_t Deliver(const Message& m)
    {
        // A Control message goes to the control handler when one is set; without one it reaches
        // the dispatch like any message.
        if (m.kind == MessageKind::Control && control) {
            control(static_cast<ControlCode>(m.message));
            return 0;
        }
        if (!dispatch)
            return 0;
        // The copy keeps the running callable alive when the handler calls SetDispatch and
        // replaces the member.
        Dispatch d = dispatch; // the handler may replace the dispatch while it runs
        return d(m);
    }

    // Reads what waits on the socket: sends are answered at once, the rest is kept. Used
    // while this thread waits in SendMessage.
    void ServeSends()
    {
        // The local copy outlives the Impl; once *life is false no member may be touched.
        auto life = alive;
        Message m;
        bool got;
        sockaddr_un from;
        socklen_t fromLen;
        bool kept = false;
        for (int i = 0; i < kPumpBatch && *life && ReadOne(m, got, from, fromLen); ++i) {
            if (!got)
                continue;
            // A Send is answered at once because its sender is blocked waiting; anything else is
            // kept for the next Pump.
            if (m.kind == MessageKind::Send) {
                const std::int64_t r = Deliver(m);
                if (*life)
                    Reply(m, r, from, fromLen);
            } else {
                pending.push_back(std::move(m));
                kept = true;
            }
        }
        if (kept && *life && pendingNotifier)
            pendingNotifier();
    }

    int Pump()
    {
        auto life = alive;
        int count = 0;
        // Kept messages arrived before what is still on the socket, so they go first to keep
        // order.
        while (*life && !pending.empty()) {
            Message m = std::move(pending.front());
            pending.pop_front();
            Deliver(m);
            ++count;
        }
        Message m;
        bool got;
        sockaddr_un from;
        socklen_t fromLen;
        // At most kPumpBatch datagrams per call; dropped ones use up the batch but are not counted
        // in the result.
        for (int i = 0; i < kPumpBatch && *life && ReadOne(m, got, from, fromLen); ++i) {
            if (!got)
                continue;
            const std::int64_t r = Deliver(m);
            ++count;
            if (m.kind == MessageKind::Send && *life)
                Reply(m, r, from, fromLen);
        }
        return count;
    }
};

namespace
{

std::vector<Endpoint::Impl*> ThreadEndpoints()
{
    std::vector<Endpoint::Impl*> out;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto me = std::this_thread::get_id();
    for (const auto& [h, impl] : s.endpoints)
        if (impl->owner == me)
            out.push_back(impl);
    return out;
}

} // namespace

std::string EndpointPath(WindowHandle handle)
{
    // The same file name Open binds, so a send reaches the bound socket.
    return EndpointDir() + "/" + HandleName(handle);
}

Endpoint::Endpoint(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Endpoint> Endpoint::Open(Dispatch dispatch, unsigned n)
{
    // The index goes into the handle beside the pid; 0 asks for the lowest free one.
    if (n > 0xFF)
        throw std::runtime_error("window index out of range");
    const std::string dir = EndpointDir();
    State& s = S();
    auto impl = std::make_unique<Impl>();
    impl->dispatch = std::move(dispatch);
    impl->owner = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (n == 0) {
        // Automatic choice starts at 2, so index 1 is taken only when given explicitly.
        for (unsigned k = 2; k <= 0xFF && n == 0; ++k)
            if (!s.endpoints.count(MakeWindowHandle(::getpid(), k)))
                n = k;
        if (n == 0)
            throw std::runtime_error("no free window index");
    }
    impl->handle = MakeWindowHandle(::getpid(), n);
    // An explicit index already open in this process is refused.
    if (s.endpoints.count(impl->handle))
        throw std::runtime_error("window " + HandleName(impl->handle) + " is open already");
    impl->path = dir + "/" + HandleName(impl->handle);
    sockaddr_un addr;
    socklen_t len;
    if (!MakeAddress(impl->path, addr, len))
        throw std::runtime_error("the endpoint path " + impl->path + " is too long");
    impl->fd = NewSocket(true);
    if (impl->fd < 0)
        throw std::runtime_error("cannot create a window endpoint");
    // SO_PASSCRED makes every received datagram carry the sender's credential, which
    // ReceiveChecked requires.
    const int on = 1;
    ::setsockopt(impl->fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // A file of this handle is left from an ended process that had our pid.
    ::unlink(impl->path.c_str());
    // On failure the descriptor is closed here and the Impl is freed by its unique_ptr.
    if (::bind(impl->fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
        ::close(impl->fd);
        throw std::runtime_error("cannot bind the window endpoint " + impl->path);
    }
    ::chmod(impl->path.c_str(), 0600);
    // Registered only after bind succeeds, under the lock held since the index was chosen, so two
    // threads cannot take the same index.
    s.endpoints[impl->handle] = impl.get();
    return std::unique_ptr<Endpoint>(new Endpoint(std::move(impl)));
}

// alive is cleared first so loops in progress stop, then the window is unregistered, its hook
// removed and its file unlinked.
Endpoint::~Endpoint()
{
    *impl_->alive = false;
    {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.endpoints.erase(impl_->handle);
        s.windowPost.erase(impl_->handle);
    }
    ::unlink(impl_->path.c_str());
    ::close(impl_->fd);
}

WindowHandle Endpoint::handle() const
{
    return impl_->handle;
}
int Endpoint::fd() const
{
    return impl_->fd;
}
void Endpoint::SetDispatch(Dispatch dispatch)
{
    impl_->dispatch = std::move(dispatch);
}
void Endpoint::SetControlHandler(ControlHandler handler)
{
    impl_->control = std::move(handler);
}
void Endpoint::SetPendingNotifier(std::function<void()> notifier)
{
    impl_->pendingNotifier = std::move(notifier);
}
bool Endpoint::HasPending() const
{
    return !impl_->pending.empty();
}
int Endpoint::Pump()
{
    return impl_->Pump();
}
std::int64_t Endpoint::Deliver(const Message& message)
{
    return impl_->Deliver(message);
}

// ---------------------------------------------------------------------------------------

std::vector<std::byte> EncodeDatagram(const Message& m)
{
    // Field order must match DecodeDatagram and the 48-byte layout above.
    ByteWriter w;
    w.Reserve(kHeaderSize);
    for (std::uint8_t b : kMagic)
        w.U8(b);
    w.U8(kVersion);
    w.U8(static_cast<std::uint8_t>(m.kind));
    // The reserved bytes are written as zero; the decoder refuses any other value.
    w.U16(0);
    w.U32(m.target);
    w.U32(m.sender);
    w.U32(m.message);
    w.U64(m.wParam);
    w.U64(m.lParam);
    w.U64(m.correlation);
    // The length field lets the decoder check that exactly this many bytes follow the header.
    w.U32(static_cast<std::uint32_t>(m.payload.size()));
    std::vector<std::byte> out;
    out.reserve(w.size() + m.payload.size());
    const auto* header = reinterpret_cast<const std::byte*>(w.bytes().data());
    out.assign(header, header + w.size());
    out.insert(out.end(), m.payload.begin(), m.payload.end());
    return out;
}

std::optional<Message> DecodeDatagram(const std::byte* data, std::size_t size)
{
    // Anything shorter than the header or longer than the largest datagram is refused before
    // reading.
    if (!data || size < kHeaderSize || size > kMaxDatagram)
        return std::nullopt;
    ByteReader r(data, size);
    for (std::uint8_t b : kMagic)
        if (r.U8() != b)
            return std::nullopt;
    if (r.U8() != kVersion)
        return std::nullopt;
    const std::uint8_t kind = r.U8();
    // The kind must lie between the Post and Control values of MessageKind, which relies on the
    // order of that enum.
    if (kind < static_cast<std::uint8_t>(MessageKind::Post) ||
        kind > static_cast<std::uint8_t>(MessageKind::Control) || r.U16() != 0)
        return std::nullopt;
    Message m;
    m.kind = static_cast<MessageKind>(kind);
    m.target = r.U32();
    m.sender = r.U32();
    m.message = r.U32();
    m.wParam = r.U64();
    m.lParam = r.U64();
    m.correlation = r.U64();
    const std::uint32_t length = r.U32();
    // Only an answer may go to no window: the sender of a Send need not name one.
    if (!r.ok() || r.offset() != kHeaderSize || (m.target == 0 && m.kind != MessageKind::Reply) ||
        m.target > 0x7FFFFFFFu || r.remaining() != length)
        return std::nullopt;
    // A control message must carry a code from Minimise through BringToFront.
    if (m.kind == MessageKind::Control &&
        (m.message < static_cast<std::uint32_t>(ControlCode::Minimise) ||
         m.message > static_cast<std::uint32_t>(ControlCode::BringToFront)))
        return std::nullopt;
    m.payload.assign(data + kHeaderSize, data + size);
    return m;
}

bool IsTrustedSender(const ucred* credential)
{
    // A missing credential is refused; only this user's processes are accepted.
    return credential != nullptr && credential->uid == ::getuid();
}

// ---------------------------------------------------------------------------------------

bool PostMessage(WindowHandle target, std::uint32_t message, std::uint64_t wParam,
                 std::uint64_t lParam, WindowHandle sender)
{
    // The payload-free form, forwarding an empty payload.
    return PostMessage(target, message, wParam, lParam, {}, sender);
}

bool PostMessage(WindowHandle target, std::uint32_t message, std::uint64_t wParam,
                 std::uint64_t lParam, const std::vector<std::byte>& payload, WindowHandle sender)
{
    return PostEncoded(
        MakeMessage(MessageKind::Post, target, sender, message, wParam, lParam, payload));
}

// Delivers a control code by direct call to a window of this process, only when the caller is its
// owner thread; otherwise false, with nothing sent.
bool ApplyControlHere(WindowHandle target, ControlCode code)
{
    Endpoint::Impl* impl = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        const auto it = S().endpoints.find(target);
        if (it == S().endpoints.end())
            return false;
        impl = it->second;
    }
    // Only the owner thread closes an endpoint, so it stays while this thread uses it.
    if (impl->owner != std::this_thread::get_id())
        return false;
    Message m;
    m.kind = MessageKind::Control;
    m.target = target;
    m.message = static_cast<std::uint32_t>(code);
    impl->Deliver(m);
    return true;
}

bool PostControl(WindowHandle target, ControlCode code, WindowHandle sender)
{
    return PostEncoded(MakeMessage(MessageKind::Control, target, sender,
                                   static_cast<std::uint32_t>(code), 0, 0, {}));
}

bool FlushPosts(std::chrono::milliseconds limit)
{
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    // True when the outbox empties within the limit, at once when nothing is parked; false on
    // timeout.
    return s.outbox.drained.wait_for(lock, limit, [&] { return s.outbox.queues.empty(); });
}

std::optional<std::int64_t> SendMessage(WindowHandle target, std::uint32_t message,
                                        std::uint64_t wParam, std::uint64_t lParam,
                                        const std::vector<std::byte>& payload, WindowHandle sender,
                                        std::optional<std::chrono::milliseconds> limit)
{
    // The same limits as a post: target 0 and oversized payloads fail before anything is sent.
    if (target == 0 || payload.size() > kMaxPayload)
        return std::nullopt;
    Message m = MakeMessage(MessageKind::Send, target, sender, message, wParam, lParam, payload);

    State& s = S();
    Endpoint::Impl* ownWindow = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.endpoints.find(target);
        if (it != s.endpoints.end()) {
            // Only a window owned by the calling thread takes the direct call; a window of this
            // process on another thread goes through its socket. An unknown handle of our pid is a
            // closed window.
            if (it->second->owner == std::this_thread::get_id())
                ownWindow = it->second;
        } else if (HandleProcess(target) == ::getpid()) {
            return std::nullopt;
        }
    }
    // A window of the calling thread is served by a direct call, as a window procedure is.
    if (ownWindow)
        return ownWindow->Deliver(m);

    // Without a limit the call waits until an answer comes or the target is found dead.
    const auto deadline = limit ? std::chrono::steady_clock::now() + *limit
                                : std::chrono::steady_clock::time_point::max();
    // The answer comes back to a socket of this call alone, bound to a kernel-chosen
    // abstract address and checked like any endpoint.
    const int reply = NewSocket(true);
    if (reply < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{reply};
    const int on = 1;
    ::setsockopt(reply, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    sockaddr_un self{};
    self.sun_family = AF_UNIX;
    // Binding with only the family asks the kernel for an autobound abstract address, so the
    // receiver's Reply has an address to answer.
    if (::bind(reply, reinterpret_cast<const sockaddr*>(&self), sizeof(sa_family_t)) != 0)
        return std::nullopt;

    // The pid in the high half and a counter in the low half keep correlations apart across
    // processes; the answer must match this value and come from the target.
    m.correlation = (static_cast<std::uint64_t>(::getpid()) << 32) | s.nextCorrelation++;
    const std::vector<std::byte> bytes = EncodeDatagram(m);

    // A Reply carries no payload, so 48 bytes hold it; a longer datagram is truncated and dropped
    // by ReceiveChecked.
    std::vector<std::byte> answer(kHeaderSize + 16);
    bool sent = false;
    auto lastCheck = std::chrono::steady_clock::now();
    for (;;) {
        if (!sent) {
            // Sent from the reply socket, so the receiver answers to its address. Full is retried
            // after a short poll.
            switch (SendDatagram(reply, target, bytes, MSG_DONTWAIT)) {
            case SendResult::Sent:
                sent = true;
                break;
            case SendResult::Full:
                break;
            default:
                return std::nullopt;
            }
        }
        // Wait for the answer (or for room in the target's queue) while serving the sends
        // that reach this thread's own windows.
        std::vector<Endpoint::Impl*> mine = ThreadEndpoints();
        std::vector<pollfd> fds;
        fds.push_back({reply, POLLIN, 0});
        for (Endpoint::Impl* e : mine)
            fds.push_back({e->fd, POLLIN, 0});
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        // 5 ms while waiting for room, 100 ms once sent. Near the deadline the wait is clipped to
        // the time left plus 1 ms (30 ms left gives 31), so poll returns past the deadline, not
        // just before it.
        auto wait = sent ? kAliveCheck : std::chrono::milliseconds(5);
        if (deadline - now < wait)
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                   std::chrono::milliseconds(1);
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            bool none = false;
            auto r = ReceiveChecked(reply, answer, nullptr, nullptr, none);
            // Any other datagram on the reply socket is dropped and the wait goes on.
            if (r && r->kind == MessageKind::Reply && r->correlation == m.correlation &&
                r->sender == target)
                return static_cast<std::int64_t>(r->lParam);
        }
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                mine[i - 1]->ServeSends();
        // Checked at most every 100 ms, so a dead target ends the call within about that time.
        if (std::chrono::steady_clock::now() - lastCheck >= kAliveCheck) {
            lastCheck = std::chrono::steady_clock::now();
            if (!IsWindowAlive(target))
                return std::nullopt;
        }
    }
}

bool IsWindowAlive(WindowHandle handle)
{
    // Same handle range as DecodeDatagram.
    if (handle == 0 || handle > 0x7FFFFFFFu)
        return false;
    // For this process the registry decides, with no socket probe.
    if (HandleProcess(handle) == ::getpid()) {
        State& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.endpoints.count(handle) != 0;
    }
    std::string path;
    try {
        path = EndpointPath(handle);
    } catch (const std::exception&) {
        return false;
    }
    sockaddr_un addr;
    socklen_t len;
    if (!MakeAddress(path, addr, len))
        return false;
    const int sock = NewSocket(false);
    if (sock < 0)
        return false;
    int rc;
    // connect on a datagram socket succeeds only when a socket is bound at the path; ECONNREFUSED
    // means a stale file, which is removed.
    do
        rc = ::connect(sock, reinterpret_cast<const sockaddr*>(&addr), len);
    while (rc != 0 && errno == EINTR);
    const int err = rc == 0 ? 0 : errno;
    ::close(sock);
    if (rc == 0)
        return true;
    if (err == ECONNREFUSED)
        ::unlink(path.c_str());
    return false;
}

std::vector<WindowHandle> ListLiveWindows()
{
    std::vector<WindowHandle> out;
    std::string dir;
    try {
        dir = EndpointDir();
    } catch (const std::exception&) {
        return out;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return out;
    std::vector<WindowHandle> candidates;
    // Names that are not canonical handles are skipped; each candidate is then probed, which may
    // remove stale files.
    while (const dirent* e = ::readdir(d))
        if (auto h = ParseHandleName(e->d_name))
            candidates.push_back(*h);
    ::closedir(d);
    for (WindowHandle h : candidates)
        if (IsWindowAlive(h))
            out.push_back(h);
    // Returned in ascending handle order.
    std::sort(out.begin(), out.end());
    return out;
}

int PumpMessages(std::chrono::milliseconds timeout)
{
    std::vector<Endpoint::Impl*> mine = ThreadEndpoints();
    bool pending = false;
    std::vector<pollfd> fds;
    for (Endpoint::Impl* e : mine) {
        fds.push_back({e->fd, POLLIN, 0});
        // Kept messages count as work, so the poll is skipped and they are delivered at once.
        pending = pending || !e->pending.empty();
    }
    if (!pending) {
        if (fds.empty()) {
            // A thread with no endpoints just sleeps, so callers' loops keep their pace.
            std::this_thread::sleep_for(timeout);
            return 0;
        }
        int rc;
        do
            rc = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
        while (rc < 0 && errno == EINTR);
        // A timeout or poll error returns 0 without pumping.
        if (rc <= 0)
            return 0;
    }
    int count = 0;
    // A dispatch may close endpoints: look each one up again before pumping it.
    for (Endpoint::Impl* e : mine) {
        bool still = false;
        {
            State& s = S();
            std::lock_guard<std::mutex> lock(s.mutex);
            auto it = s.endpoints.find(e->handle);
            // The pointer is compared too: a window closed by a dispatch and reopened under the
            // same handle has a new Impl.
            still = it != s.endpoints.end() && it->second == e;
        }
        if (still)
            count += e->Pump();
    }
    return count;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Slices of at most 20 ms, so done() is checked again often.
        PumpMessages(std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
}

void SetLocalPostHook(LocalPostHook hook)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.localPost = std::move(hook);
}

void SetWindowPostHook(WindowHandle window, WindowPostHook hook)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An empty hook removes the entry, so PostEncoded finds none for the window.
    if (hook)
        s.windowPost[window] = std::move(hook);
    else
        s.windowPost.erase(window);
}

} // namespace qvos

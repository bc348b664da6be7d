// A second process for the tests of the Linux layer: a window that answers messages, a
// shared-block publisher, and a child that reports what it was given.
//
//   qvtest_peer window <handle-file> <peer-handle-hex>
//   qvtest_peer block <name> <value> <result-file>
//   qvtest_peer report <file> [args...]   writes cwd, $QV_PEER_ENV, open fds and args
//   qvtest_peer exit <code>
//   qvtest_peer hang
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/os/text_file.h"
#include "platform/os/transport.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qvos;

namespace
{

// Messages between the test and the peer window.
constexpr std::uint32_t kEcho = 0x8001;     // posted back to the test window as is
constexpr std::uint32_t kCompute = 0x8002;  // Send: answers wParam * 1000 + lParam
constexpr std::uint32_t kCallBack = 0x8003; // Send: sends kCompute to the test window first
constexpr std::uint32_t kPayload = 0x8004;  // Send: answers the payload's byte sum
constexpr std::uint32_t kQuit = 0x8005;
constexpr std::uint32_t kControlSeen = 0x8006; // posted back: wParam = control code
constexpr std::uint32_t kStall = 0x8007;       // Send: posts kStalled to the window in wParam,
constexpr std::uint32_t kStalled = 0x8008;     // then never answers

// Publishes the text atomically, so the test never reads half of it.
void Publish(const std::string& file, const std::string& text)
{
    WriteTextFile(file + ".tmp", text);
    std::rename((file + ".tmp").c_str(), file.c_str());
}

int RunWindow(const std::string& handleFile, WindowHandle peer)
{
    bool quit = false;
    auto endpoint = Endpoint::Open(nullptr, 1);
    const WindowHandle self = endpoint->handle();
    endpoint->SetDispatch([&](const Message& m) -> std::int64_t {
        switch (m.message) {
        case kEcho:
            PostMessage(peer, kEcho, m.wParam, m.lParam, self);
            return 0;
        case kCompute:
            return static_cast<std::int64_t>(m.wParam * 1000 + m.lParam);
        case kCallBack: {
            auto r = SendMessage(peer, kCompute, m.wParam, 1, {}, self);
            return r ? *r + 1 : -1;
        }
        case kPayload: {
            std::int64_t sum = 0;
            for (std::byte b : m.payload)
                sum += static_cast<std::uint8_t>(b);
            return sum;
        }
        case kQuit:
            quit = true;
            return 0;
        case kStall:
            PostMessage(static_cast<WindowHandle>(m.wParam), kStalled, 0, 0, self);
            for (;;)
                pause();
        }
        return -1;
    });
    endpoint->SetControlHandler([&](ControlCode code) {
        PostMessage(peer, kControlSeen, static_cast<std::uint64_t>(code), 0, self);
        if (code == ControlCode::Close)
            quit = true;
    });
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(self));
    Publish(handleFile, text);
    while (!quit)
        PumpMessages(std::chrono::milliseconds(50));
    FlushPosts(std::chrono::milliseconds(2000));
    return 0;
}

int RunBlock(const std::string& name, const std::string& value, const std::string& resultFile)
{
    auto block = SharedBlock::Create(name, value.data(), value.size(), true);
    Publish(resultFile, block ? "created" : "refused");
    if (!block)
        return 1;
    for (;;)
        pause();
}

int RunReport(const std::string& file, int argc, char** argv)
{
    std::vector<std::string> lines;
    char cwd[4096];
    lines.push_back(getcwd(cwd, sizeof cwd) ? cwd : "");
    const char* env = std::getenv("QV_PEER_ENV");
    lines.push_back(env ? env : "");
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.' && std::atoi(e->d_name) != own)
                fds += std::string(fds.empty() ? "" : " ") + e->d_name;
        closedir(d);
    }
    lines.push_back(fds);
    for (int i = 0; i < argc; ++i)
        lines.push_back(argv[i]);
    WriteTextLines(file + ".tmp", lines, false);
    std::rename((file + ".tmp").c_str(), file.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "window" && argc == 4)
        return RunWindow(argv[2], static_cast<WindowHandle>(std::strtoul(argv[3], nullptr, 16)));
    if (mode == "block" && argc == 5)
        return RunBlock(argv[2], argv[3], argv[4]);
    if (mode == "report" && argc >= 3)
        return RunReport(argv[2], argc - 3, argv + 3);
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "hang") {
        for (;;)
            pause();
    }
    std::fprintf(stderr, "qvtest_peer: unknown mode\n");
    return 2;
}

// A stand-in for the child programs that the suite's programs start (exporters, builders,
// evaluators, the ray catalogue tools). Tests place it under the children's names in the folder
// where programs are looked for (qv_add_child_stubs, qvos::SetProgramDirForTesting); its name
// is the name it was started by.
//
// It opens window 1 of its process at once, so a record can carry its handle, and then does
// what its environment says. Every variable QV_CHILD_<KEY> may be given for one child alone as
// QV_CHILD_<NAME>_<KEY> (name in capitals, e.g. QV_CHILD_GORSE_MODE), which wins.
//
//   QV_CHILD_LOG         file to which each line below is appended, "<name><TAB>..." (tabs
//                        between the fields):
//                          <name> start <arg1> <arg2> ...    at start, the arguments as given
//                          <name> seen <channel> <sender> <code> <value>
//                                                            a record reached the window
//                          <name> seen message <number>      any other message reached it
//                          <name> answer <result>            exporter: the caller's answer
//                          <name> no block <block name>      exporter: the block is missing
//   QV_CHILD_MODE        exit (default): post the start records, the end records, and exit;
//                        window: post the start records, then keep the window, logging what
//                          reaches it, until a record with code 147 arrives on channel 20 (then
//                          post the end records and exit) or the process is killed;
//                        exporter: as the graphic exporter, with the arguments caller handle,
//                          block name, picture file, decimals: post the start records, send
//                          the named shared block's bytes as a data record (sender 6754, code
//                          61, channel 0) to the caller and log its answer, post (own window,
//                          6754, 62, 0) on channel 0, post the end records and exit.
//   QV_CHILD_HANDLE_ARG  position (1-based) of the argument that holds the decimal window
//                        handle of the window to post to; default 2 (exporter: 1).
//   QV_CHILD_START       records posted at start, QV_CHILD_END records posted at the end:
//                        "channel,sender,code,value" separated by ';', value a decimal number
//                        or "self" (the own window's handle). Default: none.
//   QV_CHILD_EXIT        the exit code (default 0).
//   QV_CHILD_NODE_ARG    position (1-based) of the argument that holds a node folder: the
//                        child takes the node's lock at start, as a program that changes the
//                        node does, and logs "<name> node held" or "<name> node refused <why>".
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/node_lock.h"
#include "platform/os/shared_block.h"
#include "platform/os/text_core.h"
#include "platform/os/transport.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{

std::string g_name;

std::optional<std::string> Setting(const char* key)
{
    std::string upper;
    for (char c : g_name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& var : {"QV_CHILD_" + upper + "_" + key, std::string("QV_CHILD_") + key})
        if (const char* v = std::getenv(var.c_str()))
            return std::string(v);
    return std::nullopt;
}

// One write per line, so lines of several children in one log never mix.
void Log(const std::vector<std::string>& fields)
{
    const auto file = Setting("LOG");
    if (!file || file->empty())
        return;
    std::string line = g_name;
    for (const std::string& f : fields)
        line += "\t" + f;
    line += "\n";
    const int fd = ::open(file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "%s: the log line was cut short\n", g_name.c_str());
    ::close(fd);
}

struct Record {
    int channel = 0;
    std::uint16_t sender = 0;
    std::uint16_t code = 0;
    std::optional<std::uint32_t> value; // none: the own window's handle
};

std::vector<Record> Records(const char* key)
{
    std::vector<Record> out;
    const std::string text = Setting(key).value_or("");
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view item = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        std::vector<std::string_view> parts;
        for (std::string_view r = item;;) {
            const std::size_t comma = r.find(',');
            parts.push_back(qvos::Trim(r.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            r = r.substr(comma + 1);
        }
        if (parts.size() != 4) {
            std::fprintf(stderr, "%s: record \"%.*s\" is not channel,sender,code,value\n",
                         g_name.c_str(), static_cast<int>(item.size()), item.data());
            std::exit(3);
        }
        Record r;
        r.channel = static_cast<int>(qvos::ParseInt(parts[0]).value_or(0));
        r.sender = static_cast<std::uint16_t>(qvos::ParseInt(parts[1]).value_or(0));
        r.code = static_cast<std::uint16_t>(qvos::ParseInt(parts[2]).value_or(0));
        if (parts[3] != "self")
            r.value = static_cast<std::uint32_t>(qvos::ParseInt(parts[3]).value_or(0));
        out.push_back(r);
    }
    return out;
}

void PostAll(const std::vector<Record>& records, qvos::WindowHandle self, qvos::WindowHandle to)
{
    for (const Record& r : records)
        TCInterProcMes(self, r.sender, r.code, r.value.value_or(self)).Post(to, r.channel);
}

qvos::WindowHandle HandleArgument(int argc, char** argv, int defaultPosition)
{
    const int at = static_cast<int>(
        qvos::ParseInt(Setting("HANDLE_ARG").value_or("")).value_or(defaultPosition));
    if (at < 1 || at >= argc)
        return 0;
    return static_cast<qvos::WindowHandle>(qvos::ParseInt(argv[at]).value_or(0));
}

void LogSeen(const qvos::Message& m)
{
    TCInterProcMes record;
    if (m.message != WM_COPYDATA_MSG && record.CrackMessage(m))
        Log({"seen", std::to_string(m.message - kChannelBase), std::to_string(record.SenderId()),
             std::to_string(record.Code()), std::to_string(record.Value())});
    else
        Log({"seen", "message", std::to_string(m.message)});
}

void Export(int argc, char** argv, qvos::WindowHandle self, qvos::WindowHandle caller)
{
    const std::string block = argc > 2 ? argv[2] : "";
    const std::optional<std::size_t> size = qvos::SharedBlockSize(block);
    std::vector<unsigned char> bytes(size.value_or(0));
    if (!size || !qvos::ReadSharedBlock(block, bytes.data(), bytes.size())) {
        Log({"no block", block});
    } else {
        const std::int64_t answer =
            TCInterProcMes(self, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                           TCIpmSenderId::GraphicExporter, 61)
                .Send(caller, ipcLocal);
        Log({"answer", std::to_string(answer)});
    }
    TCInterProcMes(self, TCIpmSenderId::GraphicExporter, 62, std::uint32_t(0))
        .Post(caller, ipcLocal);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view path = argv[0];
    const std::size_t slash = path.rfind('/');
    g_name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));

    std::vector<std::string> start{"start"};
    for (int i = 1; i < argc; ++i)
        start.push_back(argv[i]);
    Log(start);

    const std::string mode = Setting("MODE").value_or("exit");
    const std::vector<Record> atStart = Records("START");
    const std::vector<Record> atEnd = Records("END");
    const int exitCode = static_cast<int>(qvos::ParseInt(Setting("EXIT").value_or("")).value_or(0));

    bool closed = false;
    auto window = qvos::Endpoint::Open(
        [&](const qvos::Message& m) -> std::int64_t {
            LogSeen(m);
            TCInterProcMes record;
            if (m.message == ChannelMessage(ipcCommand) && record.CrackMessage(m) &&
                record.Code() == mmcShutDown)
                closed = true;
            return 0;
        },
        1);
    const qvos::WindowHandle self = window->handle();
    const qvos::WindowHandle parent = HandleArgument(argc, argv, mode == "exporter" ? 1 : 2);

    qvos::NodeHold node;
    const auto nodeArg = qvos::ParseInt(Setting("NODE_ARG").value_or(""));
    if (nodeArg && *nodeArg >= 1 && *nodeArg < argc) {
        std::string why;
        node = qvos::HoldNode(argv[*nodeArg], 0, &why);
        Log(node.Held() ? std::vector<std::string>{"node held"}
                        : std::vector<std::string>{"node refused", why});
    }
    PostAll(atStart, self, parent);
    if (mode == "exporter") {
        Export(argc, argv, self, parent);
    } else if (mode == "window") {
        while (!closed)
            qvos::PumpMessages(std::chrono::milliseconds(200));
    }
    PostAll(atEnd, self, parent);
    qvos::FlushPosts(std::chrono::milliseconds(2000));
    return exitCode;
}

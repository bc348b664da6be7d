// Running a plain-text exporter as its caller runs it, for the program tests: a real process on
// a stub caller, the test control for its state and texts, and the message log.
#pragma once

#include "foundation/settings/settings.h"
#include "platform/os/process.h"
#include "platform/os/transport.h"
#include "projectmanager/ipc/test_control.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace xbstest
{

// The control and temporary folders the program start makes current.
inline void Folders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
}

inline std::unique_ptr<qvos::Process> StartProgram(const std::string& program,
                                                   const std::vector<std::string>& args)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return qvos::StartProcess(argv);
}

// The exit code, -1 when the program has not ended within 30 s.
inline int ExitCode(qvos::Process& p)
{
    using namespace std::chrono_literals;
    if (!p.Wait(30s))
        return -1;
    return p.ExitCode().value_or(-2);
}

inline bool Logged(const std::string& line)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l == line)
            return true;
    return false;
}

inline const std::string kParameterBox = "error\tError\tInternal error: parameters.";

// A program started with the test control on: its window handle, its start-up awaited and its
// texts dumped (title, caption and what the exporter adds).
class ControlledRun
{
  public:
    ControlledRun(const std::string& program, const std::vector<std::string>& args)
    {
        control_ = qvtest::MakeTempDir("control") + "/exporter";
        setenv("QV_TEST_CONTROL", control_.c_str(), 1);
        process = StartProgram(program, args);
        unsetenv("QV_TEST_CONTROL");
        if (process)
            own = qvos::MakeWindowHandle(process->pid(), 1);
    }

    // True once the window reports that its start-up has succeeded.
    bool Started()
    {
        using namespace std::chrono_literals;
        return process && qvos::PumpUntil([&] { return Ask(kTestQuery, tqState) == 1; }, 30s);
    }
    // The window's texts, one "key=value" a line; empty when the dump fails.
    std::string Texts()
    {
        if (Ask(kTestAction, taDump) != 1)
            return {};
        return qvtest::ReadFile(control_ + ".txt");
    }
    bool Close() { return qvos::PostControl(own, qvos::ControlCode::Close); }

    std::unique_ptr<qvos::Process> process;
    qvos::WindowHandle own = 0;

  private:
    std::int64_t Ask(std::uint32_t kind, std::uint32_t code)
    {
        using namespace std::chrono_literals;
        return qvos::SendMessage(own, kind, code, 0, {}, 0, 20s).value_or(-100);
    }

    std::string control_;
};

} // namespace xbstest

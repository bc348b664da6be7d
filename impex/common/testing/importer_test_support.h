// What the tests of the importer modules share: what the user was told (the message log), the
// folders a start needs, the wait for the close record, and the start-up rules every importer
// program keeps when the project manager starts it.
#pragma once

#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace importtest
{

// The boxes and beeps shown since the log was cleared, without the dialogs' requests.
inline std::vector<std::string> Told()
{
    std::vector<std::string> out;
    for (const auto& l : qvtest::MessageLogLines())
        if (l.rfind("dialog-", 0) != 0)
            out.push_back(l);
    return out;
}

// The log line of an error box with this text (line breaks written as \n).
inline std::string ErrorLine(const std::string& text)
{
    std::string escaped;
    for (char c : text)
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "error\tError\t" + escaped;
}

// The control and temporary folders a module's start needs.
inline void MakeFolders()
{
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
}

// Pumps the manager (and `pump`, the window's event loop when the module runs in this process)
// until the module's close record arrives; nothing after the deadline.
inline std::optional<TCFakeManager::Received>
WaitForClose(TCFakeManager& manager, const std::function<void()>& pump = {},
             std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        for (const auto& r : manager.Records())
            if (r.code == mmcClosed || r.code == mmcEndedEmpty)
                return r;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        manager.PumpFor(std::chrono::milliseconds(20));
        if (pump)
            pump();
    }
}

// An importer program started with one argument too many, then one too few: each shows the
// parameter error, ends with 0 and sends the manager nothing.
inline void ExpectParameterError(const std::string& program, const std::string& node)
{
    using namespace std::chrono_literals;
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    {
        auto proc = manager.Launch(program, node, 3, {"x"});
        ASSERT_TRUE(proc && proc->Wait(20s));
        EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    }
    {
        auto proc = qvos::StartProcess({program, node});
        ASSERT_TRUE(proc && proc->Wait(20s));
    }
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines)
        EXPECT_EQ(l, "error\tError\tInternal error: parameters.");
    manager.PumpFor(100ms);
    EXPECT_TRUE(manager.Records().empty());
}

// An importer program started on the node as the manager starts it and shut down by the
// manager at once: the start record, then the close record with result 1, nothing shown.
inline void ExpectStartAndShutDown(const std::string& program, const std::string& node)
{
    using namespace std::chrono_literals;
    qvtest::ClearMessageLog();
    TCFakeManager manager;
    auto proc = manager.Launch(program, node, 9);
    ASSERT_TRUE(proc);
    const auto started = manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->sender, 9);
    EXPECT_EQ(started->value, started->window);
    manager.Command(started->window, 147);
    const auto closed = WaitForClose(manager);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_EQ(closed->sender, 9);
    EXPECT_EQ(closed->value, 1u);
    ASSERT_TRUE(proc->Wait(20s));
    EXPECT_EQ(proc->ExitCode().value_or(-1), 0);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

} // namespace importtest

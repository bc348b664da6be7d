// What the tests of the importer modules share: what the user was told (the message log), the
// folders a start needs, the wait for the close record, and the start-up rules every importer
// program keeps when the project manager starts it; a node with a journal another user's write
// left, for the importers and the spread editor started on it as a user who may not write it.
#pragma once

#include "foundation/dbtables/testing/node_holder.h"
#include "tests/support/other_user.h"
#include "workers/forwardsolver/testing/test_project.h"

#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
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

// An observation node whose catalogue ("raytime.db") a write of another user's program left half
// written, its journal one the user who starts a program on the node may not write. As root the
// project is copied into a folder of nobody's, every file of it nobody's but the journal, which
// stays root's, and programs start as nobody; otherwise the node is this user's and the journal
// read-only.
class OtherUsersJournal
{
  public:
    // `node` is a folder of `project`.
    OtherUsersJournal(const std::string& project, const std::string& node)
    {
        namespace fs = std::filesystem;
        node_ = node;
        if (user_) {
            home_ = std::make_unique<qvtest::UserFolder>(*user_, 0755);
            const std::string copy = home_->path() + "/" + fs::path(project).filename().string();
            fs::copy(project, copy, fs::copy_options::recursive);
            node_ = copy + node.substr(project.size());
            for (const auto& e : fs::recursive_directory_iterator(home_->path()))
                EXPECT_EQ(::lchown(e.path().c_str(), *user_, *user_), 0) << e.path();
        }
        journal_ = node_ + "/raytime.db-journal";
        EXPECT_TRUE(qvdbtest::LeaveHotJournal(node_ + "/raytime.db", "DELETE FROM \"raytime.db\""));
        fs::permissions(journal_,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    const std::string& Node() const { return node_; }
    // The journal's header zeroed, as a write in exclusive locking mode leaves it at its commit.
    void ZeroJournalHeader() const
    {
        std::string bytes = qvtest::ReadFile(journal_);
        std::fill(bytes.begin(), bytes.begin() + std::min<std::size_t>(28, bytes.size()), '\0');
        const auto mode = std::filesystem::status(journal_).permissions();
        std::filesystem::permissions(journal_, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        qvtest::WriteFile(journal_, bytes);
        std::filesystem::permissions(journal_, mode);
    }
    // The bytes of the catalogue and its journal.
    std::string Bytes() const
    {
        return qvtest::ReadFile(node_ + "/raytime.db") + "|" + qvtest::ReadFile(journal_);
    }

    // Starts the program on the node as the manager starts it, as the user: what it showed,
    // one line a box, when it ended at its start; "started" when it started (it is then shut
    // down), or what went wrong.
    std::string Start(const std::string& program) const
    {
        const std::string run = user_ ? qvtest::InstallationCopy(program, home_->path()) : program;
        const auto body = [&]() -> std::string {
            if (user_)
                qvtest::UseOwnFolders(home_->path());
            MakeFolders();
            qvtest::ClearMessageLog();
            TCFakeManager manager;
            auto proc = manager.Launch(run, node_, 6);
            if (!proc)
                return "not started";
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < end) {
                for (const auto& r : manager.Records()) {
                    if (r.code == mmcStarted) {
                        manager.Command(r.window, mmcShutDown);
                        WaitForClose(manager);
                        proc->Wait(std::chrono::seconds(20));
                        return "started";
                    }
                    if (r.code == mmcClosed || r.code == mmcEndedEmpty) {
                        proc->Wait(std::chrono::seconds(20));
                        std::string told;
                        for (const std::string& line : Told())
                            told += line + "\n";
                        return told;
                    }
                }
                manager.PumpFor(std::chrono::milliseconds(20));
            }
            proc->Kill(9);
            return "no answer from the program";
        };
        return user_ ? qvtest::RunAsUser(*user_, body) : body();
    }

  private:
    std::optional<uid_t> user_ = qvtest::NobodyUid();
    std::unique_ptr<qvtest::UserFolder> home_;
    std::string node_;
    std::string journal_;
};

// Runs the body on an observation node whose catalogue another user's write left half written,
// its journal one the user who starts a program on the node may not write.
inline void WithAnotherUsersJournal(const std::function<void(const OtherUsersJournal&)>& body)
{
    MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    const std::vector<nazlitest::Station> sources = nazlitest::SurfaceStations(100, 900, 100, 1);
    const std::vector<nazlitest::Station> receivers = nazlitest::SurfaceStations(50, 950, 20, 101);
    p.SetSpread(sources, receivers);
    p.AddAllCouples(0, sources, receivers,
                    [](const auto& s, const auto& r) { return std::abs(s.x - r.x) / 2000.0; });
    body(OtherUsersJournal(p.project, p.obsNode));
}

// The program started on that node, by a user who may not play its journal back: refused at its
// start with what to do, the catalogue and its journal as they were.
inline void ExpectRefusedOnAnotherUsersJournal(const std::string& program)
{
    WithAnotherUsersJournal([&](const OtherUsersJournal& node) {
        const std::string before = node.Bytes();
        const std::string told = node.Start(program);
        EXPECT_EQ(told.rfind("error\t", 0), 0u) << told;
        EXPECT_NE(told.find("raytime.db-journal cannot be played back"), std::string::npos) << told;
        EXPECT_NE(told.find("Make the journal a writable file"), std::string::npos) << told;
        EXPECT_TRUE(node.Bytes() == before) << "the catalogue and its journal as they were";
        EXPECT_FALSE(std::filesystem::exists(node.Node() + "/.node-change"));
    });
}

// The same node, the journal's header zeroed (a write in exclusive locking mode killed after its
// commit): SQLite does not play that journal back, so it never keeps the program from starting,
// also for a user who may not write it.
inline void ExpectStartedBesideAZeroedJournal(const std::string& program)
{
    WithAnotherUsersJournal([&](const OtherUsersJournal& node) {
        node.ZeroJournalHeader();
        EXPECT_EQ(node.Start(program), "started");
    });
}

} // namespace importtest

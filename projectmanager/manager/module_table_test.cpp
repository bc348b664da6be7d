/*
 * Tests the module rows, the command lines built from them, and how THovanModuleTable tracks
 * launched modules. A launch leaves one pending record under a new serial. TakeRecord turns the
 * pending record into a running one when a started status comes from that serial, and an end
 * status removes the running record and hands back its final state. The launch serial counts up
 * while anything is pending or running and drops back to 0 once nothing is left. Modules found
 * dead through CheckActive are only removed by PurgeDead.
 */
#include "projectmanager/manager/module_table.h"

#include "foundation/settings/settings.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace
{

namespace fs = std::filesystem;

// Fills only serial, module id and node; every other field keeps its default.
THovanRunRec Record(std::int16_t serial, std::uint16_t id, THovanNodeKey node)
{
    THovanRunRec r;
    r.serial = serial;
    r.moduleId = id;
    r.node = node;
    return r;
}

// The sender is what TakeRecord matches against a record's serial. The first argument is the same
// for every status built here.
TCInterProcMes Status(std::uint16_t sender, std::uint16_t code, std::uint32_t value = 0)
{
    return TCInterProcMes(0x4201, sender, code, value);
}

TEST(HovanModuleTable, RowsAreTheManagersModules)
{
    const auto rows = HovanModules();
    ASSERT_EQ(rows.size(), kHovanModuleCount);
    std::set<std::uint16_t> ids;
    for (const THovanModule& row : rows) {
        // A row that starts a program has an id of its own; the log rows start nothing.
        EXPECT_EQ(row.program.empty(), row.id == 0) << row.acronym;
        // Ids must be unique among the rows that start a program, but every log row shares id 0.
        if (row.id != 0) {
            EXPECT_TRUE(ids.insert(row.id).second) << row.acronym;
        }
    }
    EXPECT_EQ(rows[1].program, "sabo2.exe"); // the model editor
    EXPECT_EQ(rows[11].acronym, "NAZLI");
    EXPECT_EQ(FindHovanModule(233)->acronym, "FENNOP");
    // Id 0 finds nothing, even though the log rows carry it.
    EXPECT_EQ(FindHovanModule(0), nullptr);
    EXPECT_EQ(FindHovanModule(201), nullptr);
}

TEST(HovanModuleTable, CommandLineQuotesTheFolderAndAddsOnlyGivenArguments)
{
    const THovanModule& nazli = HovanModules()[11];
    // The folder is always put in double quotes, even here where it holds a space. The two empty
    // trailing arguments are left out, so only the launch number follows.
    EXPECT_EQ(THovanModuleTable::CommandLine(nazli, "/p/FP 3", 7, "", ""),
              "nazli2.exe \"/p/FP 3\" 7");
    // A double quote inside the folder is doubled, so /p/a"b becomes "/p/a""b". Both extra
    // arguments are added because neither is empty.
    EXPECT_EQ(THovanModuleTable::CommandLine(HovanModules()[8], "/p/a\"b", 2, "201", "1"),
              "jorra.exe \"/p/a\"\"b\" 2 201 1");
    // "0" is not empty, so it is added, while the empty last argument is not.
    EXPECT_EQ(THovanModuleTable::CommandLine(HovanModules()[1], "/p", 1, "0", ""),
              "sabo2.exe \"/p\" 1 0");
}

TEST(HovanModuleTable, RunningListAnswersByNodeAndModule)
{
    THovanModuleTable table;
    EXPECT_FALSE(table.AnyRunning());
    table.AppendRunning(Record(1, 232, {1, 2, 3, 0}));
    table.AppendRunning(Record(2, 211, {1, 0, 0, 0}));
    // Without a module id, any module on the node counts. With one, only that module counts. Keys
    // compare whole, so {1,2,0,0} does not match {1,2,3,0}.
    EXPECT_TRUE(table.RunsOn({1, 2, 3, 0}));
    EXPECT_TRUE(table.RunsOn({1, 2, 3, 0}, 232));
    EXPECT_FALSE(table.RunsOn({1, 2, 3, 0}, 211));
    EXPECT_FALSE(table.RunsOn({1, 2, 0, 0}));
    // Removal goes by serial, and no record has serial 7.
    EXPECT_FALSE(table.RemoveRunning(7));
    EXPECT_TRUE(table.RemoveRunning(1));
    EXPECT_TRUE(table.RemoveRunning(2));
    EXPECT_FALSE(table.AnyRunning());
    // AppendRunning never moves the launch serial, so it stays 0 throughout.
    EXPECT_EQ(table.LaunchSerial(), 0);
}

// Launches start a program that ends at once; the records are handed in as they would arrive.
class HovanLaunchRecords : public ::testing::Test
{
  protected:
    // The program folder holds only a link named mav to /bin/true. A launch of row 0 therefore
    // starts a process that exits at once, while a row whose program is absent cannot start.
    void SetUp() override
    {
        const std::string dir = qvtest::MakeTempDir("programs");
        fs::create_symlink("/bin/true", dir + "/mav");
        semra2::SetProgramDirForTesting(dir);
    }
    // Clearing the folder keeps other tests on the default program folder.
    void TearDown() override { semra2::SetProgramDirForTesting(""); }

    // Always row 0, with a folder that contains a space.
    bool Launch(THovanModuleTable& table, THovanNodeKey node = {1, 0, 0, 0})
    {
        THovanLaunchReq request;
        request.index = 0;
        request.folder = "/nowhere/Model 1";
        request.node = node;
        return table.Launch(request);
    }
};

TEST_F(HovanLaunchRecords, AModuleIsTrackedFromItsOwn141ToItsEnd)
{
    THovanModuleTable table;
    ASSERT_TRUE(Launch(table));
    EXPECT_EQ(table.LaunchSerial(), 1);
    EXPECT_EQ(table.Pending().serial, 1);
    EXPECT_EQ(table.Pending().moduleId, 211);
    EXPECT_EQ(table.Pending().acronym, "MAVV");
    EXPECT_EQ(table.Pending().imageIndex, 0);

    THovanRunRec out;
    // 139, a 141 of another serial and an end of an unknown serial record nothing.
    EXPECT_FALSE(table.TakeRecord(Status(0, mmcInitFailed), out));
    EXPECT_FALSE(table.TakeRecord(Status(5, mmcStarted, 0x777701), out));
    EXPECT_FALSE(table.TakeRecord(Status(1, mmcClosed), out));
    EXPECT_FALSE(table.AnyRunning());

    // The matching serial moves the pending record to the running list, taking the status value as
    // its window. Pending is then empty, with serial -1.
    ASSERT_TRUE(table.TakeRecord(Status(1, mmcStarted, 0x777701), out));
    EXPECT_EQ(out.window, 0x777701u);
    EXPECT_EQ(out.state, kRunStateRunning);
    EXPECT_EQ(table.Pending().serial, -1);
    ASSERT_EQ(table.Running().size(), 1u);
    // A replayed 141 adds nothing.
    EXPECT_FALSE(table.TakeRecord(Status(1, mmcStarted, 0x777701), out));
    EXPECT_EQ(table.Running().size(), 1u);

    // A second module gets serial 2; the ends carry the state.
    ASSERT_TRUE(Launch(table, {1, 1, 0, 0}));
    EXPECT_EQ(table.LaunchSerial(), 2);
    ASSERT_TRUE(table.TakeRecord(Status(2, mmcStarted, 0x888801), out));
    ASSERT_TRUE(table.TakeRecord(
        TCInterProcMes(0x888801, 2, mmcClosed, std::uint16_t(3), std::uint16_t(0)), out));
    EXPECT_EQ(out.state, 3);
    EXPECT_EQ(out.window, 0u);
    EXPECT_EQ(out.node, (THovanNodeKey{1, 1, 0, 0}));
    // Serial 1 still runs, so the count is not reset.
    EXPECT_EQ(table.LaunchSerial(), 2) << "one module still runs";
    ASSERT_TRUE(table.TakeRecord(Status(1, mmcEndedEmpty), out));
    EXPECT_EQ(out.state, kRunStateEndedEmpty);
    EXPECT_FALSE(table.AnyRunning());
    // Once the last record ends and nothing is pending, the serial returns to 0, and the next
    // launch gets 1 again.
    EXPECT_EQ(table.LaunchSerial(), 0);

    ASSERT_TRUE(Launch(table));
    EXPECT_EQ(table.LaunchSerial(), 1);
}

TEST_F(HovanLaunchRecords, ALaunchThatEndsWithoutAWordIsForgotten)
{
    THovanModuleTable table;
    ASSERT_TRUE(Launch(table));
    // DropPending matches only the pending serial, and it succeeds once.
    EXPECT_FALSE(table.DropPending(2));
    EXPECT_TRUE(table.DropPending(1));
    EXPECT_FALSE(table.DropPending(1));
    THovanRunRec out;
    // Its late 141 is not taken, and the count starts again.
    EXPECT_FALSE(table.TakeRecord(Status(1, mmcStarted, 0x777701), out));
    EXPECT_FALSE(table.AnyRunning());
    EXPECT_EQ(table.LaunchSerial(), 0);

    // A launch replaces a pending one: the first one's 141 is no longer taken.
    ASSERT_TRUE(Launch(table));
    ASSERT_TRUE(Launch(table));
    // Only the latest pending launch, serial 2, is matched.
    EXPECT_FALSE(table.TakeRecord(Status(1, mmcStarted, 0x777701), out));
    EXPECT_TRUE(table.TakeRecord(Status(2, mmcStarted, 0x777702), out));
}

TEST_F(HovanLaunchRecords, AProgramThatCannotStartRecordsNothingButCountsItsSerial)
{
    THovanModuleTable table;
    THovanLaunchReq request;
    request.index = 11; // nazli2: not among the stand-ins
    request.folder = "/nowhere";
    // The failed start still used serial 1 but left nothing pending.
    EXPECT_FALSE(table.Launch(request));
    EXPECT_EQ(table.LaunchSerial(), 1);
    EXPECT_EQ(table.Pending().serial, -1);
    // A log row has no program, so its launch fails before any process is started.
    request.index = 12; // the log row starts nothing
    EXPECT_FALSE(table.Launch(request));
    request.index = 19;
    EXPECT_FALSE(table.Launch(request));
}

TEST_F(HovanLaunchRecords, CheckActiveFindsRecordsWhoseWindowIsGone)
{
    THovanModuleTable table;
    ASSERT_TRUE(Launch(table));
    THovanRunRec out;
    // The value names no window, so CheckActive reports the record. It stays in the list until
    // PurgeDead removes it.
    ASSERT_TRUE(table.TakeRecord(Status(1, mmcStarted, 0x7FFFFF01), out)); // no such window
    const std::vector<THovanRunRec> dead = table.CheckActive();
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].serial, 1);
    EXPECT_TRUE(table.AnyRunning()) << "found dead, not removed yet";
    table.PurgeDead();
    EXPECT_FALSE(table.AnyRunning());
    EXPECT_EQ(table.LaunchSerial(), 0);
}

} // namespace

// The spread import from SR0 text driven directly on a generated project: the file's checks,
// the tables built with the default ray catalogue, the point checks with their display-format
// bounds, and what the node holds after an import that does not complete.
#include "impex/common/spread_import.h"

#include "foundation/dbtables/table.h"
#include "impex/common/observation_tables.h"
#include "impex/common/testing/srt_test_data.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/atomic_file.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvimpex::ImportStep;
using qvimpex::SpreadImport;
using srttest::Snapshot;

namespace
{

// One SR0 data line: source id, x, z, receiver id, x, z.
std::string Pair(int s, double sx, double sz, int r, double rx, double rz)
{
    return std::to_string(s) + " " + std::to_string(sx) + "," + std::to_string(sz) + "\t" +
           std::to_string(r) + " " + std::to_string(rx) + " " + std::to_string(rz);
}

class SpreadImportTest : public ::testing::Test
{
  protected:
    // Model 0..1000 by -200..0, resolution 1, X format "%7.3f", Z format "%6.3f".
    SpreadImportTest() : project(pkFATomography, {}) {}

    void SetUp() override
    {
        node = project.obsNode;
        dir = qvtest::MakeTempDir("sr0");
        // An earlier spread with its catalogue, and an earlier import record.
        project.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
        project.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
        qvtest::WriteFile(node + "/local2.set", "[SRIMPORT]\r\nModule=FARN\r\nSource=old.srt\r\n");
    }

    std::string Sr0(const std::vector<std::string>& data, const std::string& name = "line.sr0")
    {
        std::string text = "\"Src_ID\", \"Src_X\", \"Src_Z\", \"Rcv_ID\", \"Rcv_X\", \"Rcv_Z\"\r\n";
        for (const auto& l : data)
            text += l + "\r\n";
        qvtest::WriteFile(dir + "/" + name, text);
        return dir + "/" + name;
    }

    // Runs the import of the lines; the step's message, empty when it completed.
    std::string Run(SpreadImport& imp, const std::vector<std::string>& data)
    {
        EXPECT_EQ(imp.Start(), "");
        const ImportStep load = imp.LoadFile(Sr0(data));
        EXPECT_TRUE(load.ok) << load.message;
        const ImportStep step = imp.Import();
        EXPECT_EQ(step.ok, step.message.empty());
        EXPECT_EQ(step.fatal, !step.ok);
        return step.message;
    }

    nazlitest::TestProject project;
    std::string node;
    std::string dir;
};

TEST_F(SpreadImportTest, FileChecksLeaveTheWindowReadyForAnotherFile)
{
    const std::string ok = Pair(1, 100, 0, 2, 200, 0);
    const struct {
        std::string text; // the whole file
        std::string message;
    } cases[] = {
        {"h\r\n" + ok + "\r\n1 100 0 2 200\r\n", "File format error  [ line  3 ]."},
        {"h\r\n1 100 0 2 2x0 0\r\n", "File format error  [ line  2 ]."},
        {"h\r\n" + ok + "\r\n0 100 0 2 200 0\r\n",
         "Source or receiver ID must be positive\n( line 3 )."},
        {"h\r\n1 100 0 -2 200 0\r\n", "Source or receiver ID must be positive\n( line 2 )."},
        // Coordinates the spread tables' 32-bit floats cannot hold.
        {"h\r\n" + ok + "\r\n1 100 0 3 1e308 0\r\n",
         "Number out of range  [ line  3 ]  in field FXr."},
        {"h\r\n1 100 -4e38 3 300 0\r\n", "Number out of range  [ line  2 ]  in field FZs."},
        {"\r\n" + ok + "\r\n", "Error reading title line."},
        {"h\r\n", "File is empty."},
        {"h\r\n\r\n" + ok + "\r\n", "File is empty."},
    };
    const auto before = Snapshot(node);
    SpreadImport imp(node);
    ASSERT_EQ(imp.Start(), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        qvtest::WriteFile(dir + "/bad.sr0", c.text);
        const ImportStep step = imp.LoadFile(dir + "/bad.sr0");
        EXPECT_FALSE(step.ok);
        EXPECT_FALSE(step.fatal);
        EXPECT_EQ(step.message, c.message);
        EXPECT_FALSE(imp.FileLoaded());
        EXPECT_FALSE(imp.Import().ok) << "nothing to import";
    }
    EXPECT_EQ(imp.LoadFile(dir + "/missing.sr0").message, "Error opening  SRT file.");
    // A good file after the bad ones.
    EXPECT_TRUE(imp.LoadFile(Sr0({ok})).ok);
    EXPECT_TRUE(imp.FileLoaded());
    EXPECT_EQ(Snapshot(node), before);
    EXPECT_EQ(imp.Close(), SpreadImport::kNotImported);
    EXPECT_EQ(Snapshot(node), before);
    EXPECT_FALSE(fs::exists(node + "/raytemp.db"));
}

TEST_F(SpreadImportTest, ImportBuildsTheSpreadAndTheDefaultCatalogue)
{
    SpreadImport imp(node);
    // Source 5 before source 2 in the file, receivers of source 2 out of X order, and the
    // pair (2, 11) twice.
    EXPECT_EQ(Run(imp, {Pair(5, 500, -10, 10, 300, 0), Pair(2, 100, 0, 11, 400, 0),
                        Pair(2, 100, 0, 10, 300, 0), Pair(2, 100.5, 0, 11, 400, 0),
                        Pair(5, 500, -10, 12, 200.25, -5.5)}),
              "");
    EXPECT_EQ(imp.Sources(), (std::vector<int>{2, 5}));
    EXPECT_EQ(imp.SourceCount(), 2);
    EXPECT_EQ(imp.ReceiverCount(), 3);
    EXPECT_EQ(imp.RayCount(), 4);

    // Rays numbered by ascending source, then by receiver X within a source; the repeated
    // pair keeps its first row (by the temporary table's key, line 3 before line 5).
    qvdb::Table cat(node, "raytime.db");
    cat.Open();
    std::vector<std::vector<double>> rows;
    for (; !cat.Eof(); cat.Next()) {
        std::vector<double> row;
        for (const char* f : {"FR", "FW", "FNs", "FNr", "FXs", "FZs", "FXr", "FZr", "FTo"})
            row.push_back(cat.FieldByName(f).AsFloat());
        rows.push_back(row);
    }
    cat.Close();
    const std::vector<std::vector<double>> expected = {{1, 0, 2, 10, 100, 0, 300, 0, 0},
                                                       {2, 0, 2, 11, 100, 0, 400, 0, 0},
                                                       {3, 0, 5, 12, 500, -10, 200.25, -5.5, 0},
                                                       {4, 0, 5, 10, 500, -10, 300, 0, 0}};
    std::vector<std::vector<double>> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);

    qvdb::Table src(node, "src.db");
    src.Open();
    std::vector<std::pair<std::int64_t, double>> points;
    for (; !src.Eof(); src.Next())
        points.emplace_back(src.FieldByName("FN").AsInteger(), src.FieldByName("FX").AsFloat());
    src.Close();
    EXPECT_EQ(points, (std::vector<std::pair<std::int64_t, double>>{{2, 100}, {5, 500}}))
        << "source 2 stays at its first place";

    EXPECT_FALSE(fs::exists(node + "/raytemp.db"));
    for (const auto& index : qvdb::ReadTableSchema(node, "raytime.db").indexes)
        EXPECT_NE(index.name, qvimpex::kCoupleIndex);
    EXPECT_EQ(imp.Close(), SpreadImport::kImported);
    std::string module, source;
    ASSERT_TRUE(LoadImportInfo(node, module, source));
    EXPECT_EQ(module, "FARN0");
    EXPECT_EQ(source, "line.sr0");
}

TEST_F(SpreadImportTest, PointChecksAreFatalAndKeepTheEarlierTables)
{
    const std::string base = Pair(1, 100, 0, 3, 300, 0);
    const struct {
        std::string second;
        std::string message;
    } cases[] = {
        {Pair(1, 101, 0, 4, 400, 0), "Source  1  has at least two different locations  (line 3)."},
        {Pair(1, 100, -1, 4, 400, 0), "Source  1  has at least two different locations  (line 3)."},
        {Pair(2, 500, 0, 3, 301, 0),
         "Receiver  3  has at least two different locations  (line 3)."},
        {Pair(2, 100.5, -0.5, 4, 400, 0),
         "Sources  2  and  1  generate  resolution error ( line 3 )."},
        {Pair(2, 500, 0, 4, 299.5, 0),
         "Receivers  4  and  3  generate  resolution error ( line 3 )."},
        {Pair(2, 500, 0, 4, 1200, 0), "Source or receiver is located outside model\n( line 3 )."},
        {Pair(2, 500, 50, 4, 400, 0), "Source or receiver is located outside model\n( line 3 )."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto before = Snapshot(node);
        SpreadImport imp(node);
        EXPECT_EQ(Run(imp, {base, c.second}), c.message);
        EXPECT_EQ(imp.GetResult(), SpreadImport::kFailed);
        EXPECT_EQ(Snapshot(node), before);
        EXPECT_FALSE(fs::exists(node + "/raytemp.db"));
        EXPECT_FALSE(imp.LoadFile(Sr0({base})).ok) << "only closing remains";
        EXPECT_EQ(imp.Close(), SpreadImport::kFailed);
        EXPECT_EQ(Snapshot(node), before);
    }
}

TEST_F(SpreadImportTest, ResolutionBoundsAreTheDisplayTextsOfXAndZ)
{
    // A second source 1.4 from the first: the X text of 101.4 - 1 ("100.400") leaves the first
    // out, where the resolution's own format ("100") would take it in.
    {
        SpreadImport imp(node);
        EXPECT_EQ(Run(imp, {Pair(1, 100, 0, 3, 300, 0), Pair(2, 101.4, 0, 3, 300, 0)}), "");
        EXPECT_EQ(imp.SourceCount(), 2);
    }
    // With one decimal in the X format 101.04 - 1 is written "100.0", which takes the first in.
    TCQV2Project p = project.LoadProject();
    ASSERT_TRUE(p.SetVarFormat('X', "%7.1f"));
    ASSERT_TRUE(p.Save());
    {
        SpreadImport imp(node);
        EXPECT_EQ(Run(imp, {Pair(1, 100, 0, 3, 300, 0), Pair(2, 101.04, 0, 3, 300, 0)}),
                  "Sources  2  and  1  generate  resolution error ( line 3 ).");
    }
}

TEST_F(SpreadImportTest, ANeighbourWithIdentifierZeroCountsOnlyForTheSrtRule)
{
    const TCQV2Project p = project.LoadProject();
    TCSRTRec zero;
    zero.SrcNum = 0;
    zero.SrcX = 100;
    zero.RcvNum = 3;
    zero.RcvX = 300;
    zero.RayNum = 2;
    TCSRTRec near = zero;
    near.SrcNum = 2;
    near.SrcX = 100.5;
    near.RayNum = 3;
    for (const bool zeroCounts : {true, false}) {
        SCOPED_TRACE(zeroCounts);
        qvimpex::ObservationTablesBuilder builder(node, p, project.Grid());
        builder.SetPointCheckRule({'X', 'Z', zeroCounts});
        ASSERT_EQ(builder.CreateTables(), 0);
        ASSERT_EQ(builder.OpenCatalogue(), 0);
        ASSERT_TRUE(builder.Add(zero));
        EXPECT_EQ(builder.Add(near), !zeroCounts);
        EXPECT_EQ(builder.Error(),
                  zeroCounts ? "Sources  2  and  0  generate  resolution error ( line 3 )." : "");
        builder.Close();
    }
}

TEST_F(SpreadImportTest, ClosingWithoutImportKeepsTheNodeAsItWas)
{
    fs::remove(node + "/raytime.db");
    const auto before = Snapshot(node);
    {
        SpreadImport imp(node);
        ASSERT_EQ(imp.Start(), "");
        EXPECT_EQ(imp.Close(), SpreadImport::kNotImported);
    }
    EXPECT_EQ(Snapshot(node), before);
    {
        SpreadImport imp(node);
        ASSERT_EQ(imp.Start(), "");
        ASSERT_TRUE(imp.LoadFile(Sr0({Pair(1, 100, 0, 3, 300, 0)})).ok);
        EXPECT_TRUE(fs::exists(node + "/raytemp.db"));
        // The destructor closes.
    }
    EXPECT_EQ(Snapshot(node), before);
    EXPECT_FALSE(fs::exists(node + "/raytemp.db"));
}

// The import record is part of the import's change: a kill just before the commit leaves the
// earlier tables with the earlier record, a kill just after it the new tables with the new one.
TEST_F(SpreadImportTest, AKillAtTheCommitPointLeavesTablesAndRecordTogether)
{
    for (const char* point : {"commit", "committed"}) {
        SCOPED_TRACE(point);
        const auto before = Snapshot(node);
        const std::string file = Sr0({Pair(1, 100, 0, 3, 300, 0)});
        ASSERT_EQ(srttest::DieAt(point,
                                 [&] {
                                     SpreadImport imp(node);
                                     return imp.Start().empty() && imp.LoadFile(file).ok &&
                                            imp.Import().ok;
                                 }),
                  9);
        SpreadImport imp(node);
        EXPECT_EQ(imp.Start(), "");
        std::string module, source;
        ASSERT_TRUE(LoadImportInfo(node, module, source));
        if (std::string_view(point) == "commit") {
            EXPECT_EQ(Snapshot(node), before);
            EXPECT_EQ(source, "old.srt");
        } else {
            EXPECT_NE(Snapshot(node).at("raytime.db"), before.at("raytime.db"));
            EXPECT_EQ(source, "line.sr0");
        }
    }
}

// Killed at its commit point and not yet collected by its parent (a zombie), an import holds
// the node no more, for root and for a second user alike (whose own zombie's descriptors are
// closed to it): the next import's start gives the change back, the tables as before it.
TEST_F(SpreadImportTest, AKillAtTheCommitPointNotYetCollectedIsUndoneAtTheNextStart)
{
    // The import runs in this process, whose sample tables lie in the build folder, which a
    // clone in a private temporary folder closes to other users; a second user's killed writer
    // of these tables is NodeChange.AKilledWriterNotYetCollectedLeavesNoHalfMadeTablesToRead.
    const std::vector<std::optional<uid_t>> users = {std::nullopt};
    for (const std::optional<uid_t>& user : users) {
        SCOPED_TRACE(user ? "as a second user" : "as root");
        // The project where the user reaches it, the user's.
        const qvtest::UserFolder home(user.value_or(::getuid()), 0755);
        const std::string copy = home.path() + "/project";
        fs::copy(project.project, copy, fs::copy_options::recursive);
        const std::string at = copy + node.substr(project.project.size());
        const std::string file = home.path() + "/line.sr0";
        fs::copy_file(Sr0({Pair(1, 100, 0, 3, 300, 0), Pair(2, 500, 0, 4, 400, 0)}), file);
        for (const auto& e : fs::recursive_directory_iterator(home.path()))
            ASSERT_EQ(
                ::lchown(e.path().c_str(), user.value_or(::getuid()), user.value_or(::getgid())),
                0);
        const auto before = Snapshot(at);
        const auto body = [&]() -> std::string {
            const pid_t writer = ::fork();
            if (writer == 0) {
                ::setenv("QV_TEST_KILL_AT", "commit", 1);
                SpreadImport imp(at);
                ::_exit(imp.Start().empty() && imp.LoadFile(file).ok && imp.Import().ok ? 2 : 1);
            }
            if (qvtest::EndedUncollected(writer) != 9)
                return "the import did not end at its commit point";
            std::string faults;
            {
                SpreadImport imp(at);
                if (const std::string refused = imp.Start(); !refused.empty())
                    faults += "the start was refused: " + refused + "\n";
                if (imp.StartNotice().empty())
                    faults += "the start told nothing of the change it gave back\n";
            }
            if (Snapshot(at) != before)
                faults += "the tables are not as before the import\n";
            if (fs::exists(at + "/.node-change"))
                faults += "the change is left\n";
            ::waitpid(writer, nullptr, 0);
            return faults;
        };
        EXPECT_EQ(user ? qvtest::RunAsUser(*user, body) : body(), "");
    }
}

TEST_F(SpreadImportTest, StartFailsWithoutAProject)
{
    const std::string lone = qvtest::MakeTempDir("lone") + "/observations 1";
    fs::create_directories(lone);
    SpreadImport imp(lone);
    EXPECT_EQ(imp.Start(), "Error reading project file.  Application terminates.");
    EXPECT_FALSE(imp.LoadFile(Sr0({Pair(1, 100, 0, 3, 300, 0)})).ok);
}

// A pipe or a device in the project file's place: the text names the file and why, and the
// import never waits on it.
TEST_F(SpreadImportTest, AProjectFileThatIsNoPlainFileIsToldByNameNeverWaitedOn)
{
    const std::string file = project.project + "/qv2pj.ifa";
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        qvtest::PutNotPlainFile(file, c.link);
        SpreadImport imp(node);
        const qvtest::PipeWatch watch(file, std::chrono::seconds(10));
        EXPECT_EQ(imp.Start(), "Error reading project file.  Application terminates.\n" +
                                   qvos::NodeFileNotPlainText(file, c.link));
        EXPECT_FALSE(watch.LetAReaderGo()) << "the import waited on the project file";
    }
}

// What the node holds that the import cannot go past (a journal to play back, its settings a
// link) is told as it stands, with what to do, not as an internal import error; the node keeps
// what it held.
TEST_F(SpreadImportTest, WhatTheNodeHoldsIsToldAsItStandsNotAsAnInternalError)
{
    for (const auto kind : srttest::NodeBlock::kKinds) {
        const srttest::NodeBlock block(node, kind);
        SCOPED_TRACE(block.Holds());
        const auto before = Snapshot(node);
        SpreadImport imp(node);
        const std::string told = Run(imp, {Pair(1, 100, 0, 2, 200, 0)});
        EXPECT_EQ(told.find("Internal import error"), std::string::npos) << told;
        EXPECT_NE(told.find(block.Holds()), std::string::npos) << told;
        EXPECT_EQ(imp.Close(), SpreadImport::kFailed);
        EXPECT_EQ(Snapshot(node), before);
    }
}

} // namespace

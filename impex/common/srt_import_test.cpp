// The observation import from SRT text driven directly on a generated project: the file's
// checks, the wave list, the point checks, the tables built, the receiver thinning, the TXS
// copy and what the node holds after an import that does not complete.
#include "impex/common/srt_import.h"

#include "foundation/dbtables/table.h"
#include "impex/common/import_steps.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "impex/common/testing/srt_test_data.h"
#include "model/project/srt_record.h"
#include "platform/os/atomic_file.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvimpex::ImportStep;
using qvimpex::SrtObservationImport;
using srttest::Line;
using srttest::Snapshot;

namespace
{

// Reads every record of one table of the node in the table's own order and returns the named
// fields of each record as floats, so integer fields such as FN or FW compare as whole doubles
// against the expected rows.
std::vector<std::vector<double>> Rows(const std::string& node, const std::string& table,
                                      const std::vector<std::string>& fields)
{
    std::vector<std::vector<double>> out;
    qvdb::Table t(node, table);
    t.Open();
    for (; !t.Eof(); t.Next()) {
        std::vector<double> row;
        for (const auto& f : fields)
            row.push_back(t.FieldByName(f).AsFloat());
        out.push_back(row);
    }
    return out;
}

// Fixture shared by the import tests: each test gets the project's observation node in node and a
// fresh temporary directory in dir for the SRT and TXS files it writes.
class SrtImportTest : public ::testing::Test
{
  protected:
    // Waves 0, 11, 12 and 13 in the project's list; model 0..1000 by -200..0, resolution 1.
    SrtImportTest() : project(pkFATomography, {}, {0, 11, 12, 13}) {}

    // Gives the node an earlier state that a refused, dropped or killed import must leave in
    // place: source 7 at x 10, receiver 8 at x 20, their couple on wave 0 with time 0.5, and an
    // import record naming module FARN0 and file old.sr0. Later tests read these back, such as the
    // couple 7-8 after a restore and old.sr0 after a kill before the commit.
    void SetUp() override
    {
        node = project.obsNode;
        dir = qvtest::MakeTempDir("srt");
        // Earlier observations of the node, and an earlier import record.
        project.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
        project.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
        // The record has CR LF line ends; after a completed import LoadImportInfo gives module
        // FARN and the bare file name data.srt in its place.
        qvtest::WriteFile(node + "/local2.set", "[SRIMPORT]\r\nModule=FARN0\r\nSource=old.sr0\r\n");
    }

    // Writes the data lines under an SRT header into the temporary directory and returns the path;
    // the default name data.srt is the one the import record later shows.
    std::string Srt(const std::vector<std::string>& data, const std::string& name = "data.srt")
    {
        return srttest::WriteSrt(dir + "/" + name, data);
    }

    // A started import with the file loaded.
    std::unique_ptr<SrtObservationImport> Loaded(const std::vector<std::string>& data)
    {
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions work only in functions
        // returning void; a failed Start or LoadFile is recorded and the object is still returned,
        // so the caller's later checks show what followed from it.
        auto imp = std::make_unique<SrtObservationImport>(node);
        EXPECT_EQ(imp->Start(), "");
        const ImportStep step = imp->LoadFile(Srt(data));
        EXPECT_TRUE(step.ok) << step.message;
        return imp;
    }

    // Gives -1 when raytemp.db does not exist, so a test can tell an emptied temporary table (0
    // rows) from one that was never made or was removed.
    static std::int64_t TempRows(const std::string& node)
    {
        if (!fs::exists(node + "/raytemp.db"))
            return -1;
        qvdb::Table t(node, "raytemp.db");
        t.Open();
        return t.RecordCount();
    }

    nazlitest::TestProject project;
    std::string node;
    std::string dir;
};

TEST_F(SrtImportTest, LineChecksLeaveNoFileLoaded)
{
    const std::string ok = Line(1, 100, 0, 2, 200, 0, 0.1, 0);
    struct Case {
        std::vector<std::string> lines; // after the header; "" stops the data
        std::string message;            // empty: accepted
    };
    // Waves 993 and 13 pass the importer's rule (below 1000, last digit below 4), and 993 passes
    // though it is not in the project's list; 999 and 14 fail on the digit, 1000 on the bound and
    // -10 on the sign. The empty line in {"", ok} ends the data, so that file counts as empty,
    // like a file with no data lines at all.
    const std::vector<Case> cases = {
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 993)}, ""},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 13)}, ""},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 0)}, ""},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 999)}, "Illegal wave ID ( line 3 )."},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 1000)}, "Illegal wave ID ( line 3 )."},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, 14)}, "Illegal wave ID ( line 3 )."},
        {{ok, Line(1, 100, 0, 3, 300, 0, 0.2, -10)}, "Illegal wave ID ( line 3 )."},
        {{Line(0, 100, 0, 3, 300, 0, 0.2, 0)},
         "Source or receiver ID must be positive\n( line 2 )."},
        {{ok, Line(1, 100, 0, -3, 300, 0, 0.2, 0)},
         "Source or receiver ID must be positive\n( line 3 )."},
        {{ok, ok, "1 100 0 3 300 0 0.2"}, "File format error  [ line  4 ]."},
        {{ok, "1 100 0 3 300 0 x.2 0"}, "File format error  [ line  3 ]."},
        {{"", ok}, "File is empty."},
        {{}, "File is empty."},
    };
    for (const Case& c : cases) {
        // The trace label is the case's last line, or "no data" when the case has none.
        SCOPED_TRACE(c.lines.empty() ? std::string("no data") : c.lines.back());
        SrtObservationImport imp(node);
        ASSERT_EQ(imp.Start(), "");
        const ImportStep step = imp.LoadFile(Srt(c.lines));
        EXPECT_EQ(step.ok, c.message.empty());
        EXPECT_FALSE(step.fatal);
        EXPECT_EQ(step.message, c.message);
        EXPECT_EQ(imp.FileLoaded(), c.message.empty());
        // A refused file leaves nothing in the temporary table.
        EXPECT_EQ(TempRows(node), c.message.empty() ? static_cast<int>(c.lines.size()) : 0);
    }

    SrtObservationImport imp(node);
    ASSERT_EQ(imp.Start(), "");
    qvtest::WriteFile(dir + "/notitle.srt", "\r\n" + ok + "\r\n");
    EXPECT_EQ(imp.LoadFile(dir + "/notitle.srt").message, "Error reading title line.");
    // A missing file gives the open error; the messages keep their exact spacing, so they are
    // compared as whole strings.
    EXPECT_EQ(imp.LoadFile(dir + "/missing.srt").message, "Error opening  SRT file.");
    EXPECT_FALSE(imp.FileLoaded());
}

// FileWaves lists the file's distinct waves in ascending order whatever their line order (21, 11,
// 0 gives 0, 11, 21), ListedWaves keeps only those in the project's list, and HasUnlistedWaves
// reports that 21 was left out.
TEST_F(SrtImportTest, WaveListKeepsTheProjectsWaves)
{
    {
        auto imp = Loaded({Line(1, 100, 0, 2, 200, 0, 0.1, 21), Line(1, 100, 0, 2, 200, 0, 0.1, 11),
                           Line(1, 100, 0, 2, 200, 0, 0.1, 0)});
        EXPECT_EQ(imp->FileWaves(), (std::vector<int>{0, 11, 21}));
        EXPECT_EQ(imp->ListedWaves(), (std::vector<int>{0, 11}));
        EXPECT_TRUE(imp->HasUnlistedWaves());
    }
    // A file whose only wave is unlisted (31) is refused, but not fatally: nothing is loaded and
    // the list of waves stays empty.
    SrtObservationImport imp(node);
    ASSERT_EQ(imp.Start(), "");
    const ImportStep step = imp.LoadFile(Srt({Line(1, 100, 0, 2, 200, 0, 0.1, 31)}));
    EXPECT_FALSE(step.ok);
    EXPECT_FALSE(step.fatal);
    EXPECT_EQ(step.message, qvimpex::kTextNoWaveList);
    EXPECT_TRUE(imp.ListedWaves().empty());
    EXPECT_FALSE(imp.FileLoaded());
}

TEST_F(SrtImportTest, ImportBuildsTheNodesTables)
{
    // Wave 21 is not the project's: its picks are left out. The couple (0, 1, 3) comes twice;
    // the first stands.
    auto imp = Loaded({
        Line(2, 500, 0, 3, 300, 0, 0.30, 0),
        Line(1, 100, 0, 3, 300, 0, 0.20, 0),
        Line(1, 100, 0, 4, 150, -0.5, 0.05, 0),
        Line(1, 100, 0, 3, 300, 0, 0.99, 0),
        Line(1, 100, 0, 3, 300, 0, 0.25, 11),
        Line(1, 100, 0, 9, 900, 0, 0.25, 21),
    });
    SrtObservationImport::Request r;
    r.waves = imp->ListedWaves();
    const ImportStep step = imp->Import(r);
    ASSERT_TRUE(step.ok) << step.message;
    EXPECT_EQ(imp->GetResult(), SrtObservationImport::kImported);
    // Six lines give four records: the second couple 1-3 on wave 0, with time 0.99, is a
    // duplicate, and the wave 21 line is not requested, so receiver 9 never reaches rcv.db and
    // Sources lists only 1 and 2.
    EXPECT_EQ(imp->RecordCount(), 4);
    EXPECT_EQ(imp->Sources(), (std::vector<int>{1, 2}));

    // The source and receiver tables hold one row per identifier, ordered by FN, with the position
    // from the file.
    EXPECT_EQ(Rows(node, "src.db", {"FN", "FX", "FZ"}),
              (std::vector<std::vector<double>>{{1, 100, 0}, {2, 500, 0}}));
    EXPECT_EQ(Rows(node, "rcv.db", {"FN", "FX", "FZ"}),
              (std::vector<std::vector<double>>{{3, 300, 0}, {4, 150, -0.5}}));
    // Wave by wave, source by source, receivers by x; FR in append order.
    EXPECT_EQ(Rows(node, "raytime.db", {"FR", "FW", "FNs", "FNr", "FXr", "FTo"}),
              (std::vector<std::vector<double>>{{1, 0, 1, 4, 150, 0.05},
                                                {2, 0, 1, 3, 300, 0.20},
                                                {3, 0, 2, 3, 300, 0.30},
                                                {4, 11, 1, 3, 300, 0.25}}));
    // Once the import completes, no index of raytime.db carries the couple index's name.
    for (const auto& index : qvdb::ReadTableSchema(node, "raytime.db").indexes)
        EXPECT_NE(index.name, qvimpex::kCoupleIndex);
    // A completed import leaves neither the temporary table nor the .node-change marker that an
    // interrupted one leaves behind, as the restore test shows.
    EXPECT_FALSE(fs::exists(node + "/raytemp.db"));
    EXPECT_FALSE(fs::exists(node + "/.node-change"));

    std::string error;
    // Close after a completed import still reports kImported with an empty error, and the import
    // record now names module FARN and the file's bare name, without its directory.
    EXPECT_EQ(imp->Close(&error), SrtObservationImport::kImported);
    EXPECT_EQ(error, "");
    std::string module, source;
    ASSERT_TRUE(LoadImportInfo(node, module, source));
    EXPECT_EQ(module, "FARN");
    EXPECT_EQ(source, "data.srt");
    EXPECT_EQ(Rows(node, "raytime.db", {"FR"}).size(), 4u) << "kept after close";
}

TEST_F(SrtImportTest, PointChecksAreFatalAndKeepTheEarlierTables)
{
    const std::string base = Line(1, 100, 0, 3, 300, 0, 0.2, 0);
    // Removing rcv.db first checks that undoing the change does not bring that table into being.
    fs::remove(node + "/rcv.db"); // an absent table stays absent
    const auto before = Snapshot(node);
    // Every point case fails fatally on its second line after base has passed: the result is
    // kFailed, the node equals its snapshot and the temporary table is gone.
    for (const srttest::PointCase& c : srttest::PointCases()) {
        SCOPED_TRACE(c.second);
        auto imp = Loaded({base, c.second});
        SrtObservationImport::Request r;
        r.waves = {0};
        const ImportStep step = imp->Import(r);
        EXPECT_FALSE(step.ok);
        EXPECT_TRUE(step.fatal);
        EXPECT_EQ(step.message, c.message);
        EXPECT_EQ(imp->GetResult(), SrtObservationImport::kFailed);
        EXPECT_EQ(Snapshot(node), before);
        EXPECT_FALSE(fs::exists(node + "/raytemp.db"));
        // After a fatal failure the object refuses a new file; Close then reports kFailed and
        // still leaves the node as it was.
        EXPECT_FALSE(imp->LoadFile(Srt({base})).ok) << "only closing remains";
        EXPECT_EQ(imp->Close(), SrtObservationImport::kFailed);
        EXPECT_EQ(Snapshot(node), before);
    }
}

TEST_F(SrtImportTest, ReceiverStepThinsEachSourceOfEachWave)
{
    // Receivers every 2 m from x = 101 for two sources and two waves.
    std::vector<std::string> lines;
    // 2 waves x 2 sources x 12 receivers give 48 lines; receiver 10 + k sits at x 101 + 2k, so x
    // runs from 101 to 123, and its time grows with k.
    for (int w : {0, 11})
        for (int s = 1; s <= 2; ++s)
            for (int k = 0; k < 12; ++k)
                lines.push_back(Line(s, s * 300.0, 0, 10 + k, 101 + 2 * k, 0, 0.1 + k, w));

    {
        SCOPED_TRACE("a step equal to the X resolution changes nothing");
        const auto before = Snapshot(node);
        auto imp = Loaded(lines);
        SrtObservationImport::Request r;
        r.waves = {0, 11};
        // A step of 1 equals the X resolution, so StepAcceptable rejects it and Import refuses
        // without being fatal: the node is untouched, the file stays loaded with all 48 temporary
        // rows and Close reports kNotImported.
        r.step = 1.0f;
        EXPECT_FALSE(imp->StepAcceptable(1.0f));
        const ImportStep step = imp->Import(r);
        EXPECT_FALSE(step.ok);
        EXPECT_FALSE(step.fatal);
        EXPECT_EQ(step.message, "Receiver step must exceed  x-resulution value.");
        EXPECT_EQ(Snapshot(node), before);
        EXPECT_TRUE(imp->FileLoaded());
        EXPECT_EQ(TempRows(node), 48);
        EXPECT_EQ(imp->Close(), SrtObservationImport::kNotImported);
    }

    auto imp = Loaded(lines);
    SrtObservationImport::Request r;
    r.waves = {0, 11};
    // With step 5 the kept x values are 101, then 107 as the first at 106 or beyond, then 113,
    // then 119; the next would need 124, but the last receiver sits at 123. That keeps receivers
    // 10, 13, 16 and 19 for every wave and source, hence four rcv.db rows.
    r.step = 5.0f;
    ASSERT_TRUE(imp->Import(r).ok);
    // From 101 on, every receiver at least 5 m beyond the last kept one: 101, 107, 113, 119.
    const auto rows = Rows(node, "raytime.db", {"FW", "FNs", "FXr"});
    // Groups the kept receiver x values by (wave, source) to check that each group was thinned on
    // its own.
    std::map<std::pair<int, int>, std::vector<double>> kept;
    for (const auto& row : rows)
        kept[{static_cast<int>(row[0]), static_cast<int>(row[1])}].push_back(row[2]);
    ASSERT_EQ(kept.size(), 4u);
    for (const auto& [key, xs] : kept)
        EXPECT_EQ(xs, (std::vector<double>{101, 107, 113, 119}))
            << "wave " << key.first << " source " << key.second;
    EXPECT_EQ(Rows(node, "rcv.db", {"FX"}).size(), 4u);
}

TEST_F(SrtImportTest, TheFirstReceiverStaysAlsoLeftOfTheModel)
{
    // Thinning never drops a pick the import without a step would refuse.
    const auto before = Snapshot(node);
    auto imp = Loaded({Line(1, 300, 0, 2, -50, 0, 0.3, 0), Line(1, 300, 0, 3, 101, 0, 0.2, 0),
                       Line(1, 300, 0, 4, 107, 0, 0.1, 0)});
    SrtObservationImport::Request r;
    r.waves = {0};
    r.step = 5.0f;
    const ImportStep step = imp->Import(r);
    EXPECT_TRUE(step.fatal);
    EXPECT_EQ(step.message, "Source or receiver is located outside model\n( line 2 ).");
    EXPECT_EQ(Snapshot(node), before);
}

TEST_F(SrtImportTest, HorizonOfAHeadWaveTakesItsTxsFile)
{
    const std::vector<std::string> lines = {Line(1, 100, 0, 3, 300, 0, 0.2, 12),
                                            Line(1, 100, 0, 3, 300, 0, 0.2, 11)};
    // Among these cases only the import of horizon wave 12 without tomography needs a TXS file;
    // wave 11 does not, and neither does tomography.
    EXPECT_TRUE(SrtObservationImport::NeedsTxs(false, 12));
    EXPECT_FALSE(SrtObservationImport::NeedsTxs(false, 11));
    EXPECT_FALSE(SrtObservationImport::NeedsTxs(true, 12));
    const std::string txs = dir + "/set.txs";
    // The copy in the node is later compared with this file byte for byte.
    qvtest::WriteFile(txs, "TXS\r\nbytes \x01\x02\r\n");
    {
        auto imp = Loaded(lines);
        SrtObservationImport::Request r;
        r.waves = {12};
        r.tomography = false;
        r.horizonWave = 12;
        // Without txsPath the import refuses but keeps the file loaded, so the same object retries
        // with the path set; the copy lands as 12.txs, named after the wave, and only the wave 12
        // line is imported.
        EXPECT_FALSE(imp->Import(r).ok) << "no TXS file chosen";
        EXPECT_TRUE(imp->FileLoaded());
        r.txsPath = txs;
        ASSERT_TRUE(imp->Import(r).ok);
        EXPECT_EQ(qvtest::ReadFile(node + "/12.txs"), qvtest::ReadFile(txs));
        EXPECT_EQ(imp->RecordCount(), 1);
    }
    {
        auto imp = Loaded(lines);
        SrtObservationImport::Request r;
        // Wave 11 needs no TXS file, so none is written for it.
        r.waves = {11};
        r.tomography = false;
        r.horizonWave = 11;
        ASSERT_TRUE(imp->Import(r).ok);
        EXPECT_FALSE(fs::exists(node + "/11.txs"));
    }
    {
        SCOPED_TRACE("a TXS file that cannot be copied fails the import");
        // A directory in the place of 12.txs makes the copy fail; the failure is fatal and
        // reported as internal error 128, and the node, that directory included, stays as
        // snapshotted.
        fs::remove(node + "/12.txs");
        fs::create_directory(node + "/12.txs");
        const auto before = Snapshot(node);
        auto imp = Loaded(lines);
        SrtObservationImport::Request r;
        r.waves = {12};
        r.tomography = false;
        r.horizonWave = 12;
        r.txsPath = txs;
        const ImportStep step = imp->Import(r);
        EXPECT_TRUE(step.fatal);
        // rfind at position 0 tests that the message starts with the text and lets anything follow
        // it.
        EXPECT_EQ(step.message.rfind("Internal import error [128].", 0), 0u) << step.message;
        EXPECT_EQ(Snapshot(node), before);
        EXPECT_EQ(imp->Close(), SrtObservationImport::kFailed);
    }
}

TEST_F(SrtImportTest, ClosingWithoutImportKeepsTheNodeAsItWas)
{
    // raytime.db is removed first, so the check also covers a table that did not exist before the
    // import.
    fs::remove(node + "/raytime.db");
    const auto before = Snapshot(node);
    {
        auto imp = Loaded({Line(1, 100, 0, 3, 300, 0, 0.2, 0)});
        // Close without Import reports kNotImported and also removes the temporary table.
        EXPECT_EQ(imp->Close(), SrtObservationImport::kNotImported);
    }
    EXPECT_EQ(Snapshot(node), before);
    EXPECT_FALSE(fs::exists(node + "/raytemp.db"));
    {
        // The import is dropped however it ends: the object going away undoes it too.
        auto imp = Loaded({Line(1, 100, 0, 3, 300, 0, 0.2, 0)});
    }
    EXPECT_EQ(Snapshot(node), before);
}

TEST_F(SrtImportTest, AStartAfterAnImporterDiedGivesTheEarlierTablesBack)
{
    fs::remove(node + "/rcv.db"); // an absent table stays absent
    const auto before = Snapshot(node);
    const std::string file = Srt({Line(1, 100, 0, 3, 300, 0, 0.2, 0)});
    // The helper is expected to return 9 and to leave changed tables plus the .node-change marker,
    // the state of an importer that stopped while building.
    ASSERT_EQ(srttest::DieWhileBuilding(node, file), 9);
    ASSERT_NE(Snapshot(node), before) << "the dead importer had begun the new tables";
    ASSERT_TRUE(fs::exists(node + "/.node-change"));

    {
        SrtObservationImport imp(node);
        // Start puts the earlier tables back, removes the marker and reports this through
        // StartNotice; the earlier couple 7-8 can be read again.
        EXPECT_EQ(imp.Start(), "");
        EXPECT_EQ(imp.StartNotice(), qvimpex::kTextKeptRestored);
        EXPECT_EQ(Snapshot(node), before);
        EXPECT_FALSE(fs::exists(node + "/.node-change"));
        // The node's tables are whole again: they open and hold the earlier couple.
        EXPECT_EQ(Rows(node, "raytime.db", {"FNs", "FNr"}),
                  (std::vector<std::vector<double>>{{7, 8}}));
        // And the next import runs as usual.
        ASSERT_TRUE(imp.LoadFile(file).ok);
        SrtObservationImport::Request r;
        r.waves = {0};
        ASSERT_TRUE(imp.Import(r).ok);
        EXPECT_EQ(imp.Close(), SrtObservationImport::kImported);
    }
    // A second Start on the same node finds nothing to restore and gives an empty notice.
    SrtObservationImport again(node);
    EXPECT_EQ(again.Start(), "");
    EXPECT_EQ(again.StartNotice(), "") << "nothing left aside";
}

// The import record is part of the import's change: a kill just before the commit leaves the
// earlier tables with the earlier record, a kill just after it the new tables with the new one.
TEST_F(SrtImportTest, AKillAtTheCommitPointLeavesTablesAndRecordTogether)
{
    // Each pass kills at one point. At "commit" the change is not yet made, so Start finds the
    // snapshot and the old record old.sr0; at "committed" it is made, so raytime.db holds the new
    // couple 1-3 and the record names FARN and data.srt. In both cases the next Start leaves no
    // marker.
    for (const char* point : {"commit", "committed"}) {
        SCOPED_TRACE(point);
        const std::string file = Srt({Line(1, 100, 0, 3, 300, 0, 0.2, 0)});
        const auto before = Snapshot(node);
        // The lambda runs a whole import, and DieAt is expected to return 9 for both points.
        ASSERT_EQ(srttest::DieAt(point,
                                 [&] {
                                     SrtObservationImport imp(node);
                                     SrtObservationImport::Request r;
                                     r.waves = {0};
                                     return imp.Start().empty() && imp.LoadFile(file).ok &&
                                            imp.Import(r).ok;
                                 }),
                  9);
        SrtObservationImport imp(node);
        EXPECT_EQ(imp.Start(), "");
        std::string module, source;
        ASSERT_TRUE(LoadImportInfo(node, module, source));
        if (std::string_view(point) == "commit") {
            EXPECT_EQ(Snapshot(node), before);
            EXPECT_EQ(source, "old.sr0");
        } else {
            EXPECT_EQ(Rows(node, "raytime.db", {"FNs", "FNr"}),
                      (std::vector<std::vector<double>>{{1, 3}}));
            EXPECT_EQ(module, "FARN");
            EXPECT_EQ(source, "data.srt");
        }
        EXPECT_FALSE(fs::exists(node + "/.node-change"));
    }
}

// Observed times the solvers' floats cannot hold, or negative ones, are refused with the line.
TEST_F(SrtImportTest, ObservedTimesOutOfRangeAreRefusedWithTheLine)
{
    const std::string ok = Line(1, 100, 0, 2, 200, 0, 0.1, 0);
    const std::string refused =
        "Observed time must be a number of seconds, not negative and within the solvers' range\n"
        "( line 3 ).";
    struct Case {
        const char* time;
        std::string message;
    };
    // 3.4e38 is just under the float maximum and passes; 1e39 and 1e308 convert as doubles but
    // exceed it, and -0.5 is negative, so all three get the range message; 1e400 does not convert
    // at all and is a format error.
    const Case cases[] = {
        {"3.4e38", ""},
        {"1e39", refused},
        {"1e308", refused},
        {"-0.5", refused},
        {"1e400", "File format error  [ line  3 ]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        SrtObservationImport imp(node);
        ASSERT_EQ(imp.Start(), "");
        const ImportStep step =
            imp.LoadFile(Srt({ok, std::string("1,100,0,3,300,0,") + c.time + ",0,0.0"}));
        EXPECT_EQ(step.message, c.message);
        EXPECT_EQ(step.ok, c.message.empty());
    }
}

TEST_F(SrtImportTest, StartFailsWithoutAProject)
{
    // A directory with no project around it fails Start on the project file; a project whose wave
    // list file holds other text fails on the wave file instead.
    const std::string lone = qvtest::MakeTempDir("lone") + "/observations 1";
    fs::create_directories(lone);
    SrtObservationImport imp(lone);
    EXPECT_EQ(imp.Start(), "Error reading project file.  Application terminates.");
    qvtest::WriteFile(project.project + "/qv2waves.wl2", "not a wave list");
    SrtObservationImport bad(node);
    EXPECT_EQ(bad.Start(), "Error reading Vorlen wave file.  Application terminates.");
}

TEST(ImportTextTest, FillsEachConversionInOrder)
{
    // The values fill the text's conversions in order: 2 and 1 are the sources, 9 is the line.
    // With no values the text comes back unchanged, "%d" included.
    EXPECT_EQ(qvimpex::ImportText(qvimpex::kTextSourceResolution, {2, 1, 9}),
              "Sources  2  and  1  generate  resolution error ( line 9 ).");
    EXPECT_EQ(qvimpex::InternalImportError(128), "Internal import error [128].");
    EXPECT_EQ(qvimpex::ImportText("100%d", {}), "100%d");
}

TEST(WithExtensionTest, ForcesTheExtensionButKeepsItsCase)
{
    // The extension replaces the last one or is added; one that matches apart from case stays as
    // written (DATA.SRT), and a dot in a directory name is not an extension.
    EXPECT_EQ(qvimpex::WithExtension("/d/a.txt", ".srt"), "/d/a.srt");
    EXPECT_EQ(qvimpex::WithExtension("/d/a", ".srt"), "/d/a.srt");
    EXPECT_EQ(qvimpex::WithExtension("/d/DATA.SRT", ".srt"), "/d/DATA.SRT");
    EXPECT_EQ(qvimpex::WithExtension("/d.x/a", ".txs"), "/d.x/a.txs");
}

// What the node holds that the import cannot go past (a journal to play back, its settings a
// link) is told as it stands, with what to do, not as an internal import error; the node keeps
// what it held.
TEST_F(SrtImportTest, WhatTheNodeHoldsIsToldAsItStandsNotAsAnInternalError)
{
    // For each kind of block the node holds, the import fails fatally with a message that names
    // the block through Holds and does not read as an internal error; Close reports kFailed and
    // the node matches its snapshot.
    for (const auto kind : srttest::NodeBlock::kKinds) {
        const srttest::NodeBlock block(node, kind);
        SCOPED_TRACE(block.Holds());
        const auto before = Snapshot(node);
        auto imp = Loaded({Line(1, 100, 0, 3, 300, 0, 0.2, 0)});
        SrtObservationImport::Request r;
        r.waves = {0};
        const ImportStep step = imp->Import(r);
        EXPECT_TRUE(step.fatal);
        EXPECT_EQ(step.message.find("Internal import error"), std::string::npos) << step.message;
        EXPECT_NE(step.message.find(block.Holds()), std::string::npos) << step.message;
        EXPECT_EQ(imp->Close(), SrtObservationImport::kFailed);
        EXPECT_EQ(Snapshot(node), before);
    }
}

// The TX-curve set goes into the node as its own file: a link in its place, to a file outside,
// is refused with what to do, the file it names keeps its bytes and the link stays.
TEST_F(SrtImportTest, TheTxsCopyNeverWritesThroughALink)
{
    // node/12.txs is a link to a file outside the node; CopyTxsIntoNode refuses with the reason
    // NodeFileNotPlainText gives for that path, the outside file keeps its text "outside", and the
    // link stays in place.
    const std::string txs = dir + "/set.txs";
    qvtest::WriteFile(txs, "12\r\n1,2,0.5\r\n");
    const std::string outside = qvtest::MakeTempDir("outside") + "/12.txs";
    qvtest::WriteFile(outside, "outside");
    fs::create_symlink(outside, node + "/12.txs");
    std::string reason;
    EXPECT_FALSE(qvimpex::CopyTxsIntoNode(txs, node, 12, reason));
    EXPECT_EQ(reason, qvos::NodeFileNotPlainText(node + "/12.txs", true));
    EXPECT_EQ(qvtest::ReadFile(outside), "outside");
    EXPECT_TRUE(fs::is_symlink(node + "/12.txs"));
}

} // namespace

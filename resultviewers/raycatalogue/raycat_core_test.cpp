// The ray catalogue's operations without windows: the default catalogue, the offset deletion
// and its SQL, the couples of a source, the viewer's waves and marks, the launcher choice and
// the display formats.
#include "foundation/base/number_formats.h"
#include "resultviewers/raycatalogue/ray_catalogue.h"
#include "resultviewers/raycatalogue/raycat_start.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "outside/interproc/ipc_codes.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using nazlitest::Station;

// Three sources whose identifiers are not in ascending order (7, 3, 9). The tests can then tell
// the source table's key order from insertion order. Their x values 100, 300 and 500 give the
// offsets that the deletion tests count with.
const std::vector<Station> kSources{{7, 100, 0}, {3, 300, 1}, {9, 500, 2}};
// Four receivers at x 0, 200, 400 and 600, so a default catalogue over these and the three sources
// holds 3 × 4 = 12 couples.
const std::vector<Station> kReceivers{{11, 0, 0}, {12, 200, 0}, {13, 400, 0}, {14, 600, 0}};

// Each call builds a fresh tomography test project with an 11 × 3 model layout and the given wave
// identifiers (only wave 0 by default). The returned pointer owns the project.
std::unique_ptr<nazlitest::TestProject> Node(const std::vector<int>& waves = {0})
{
    nazlitest::ModelLayout m;
    m.nx = 11;
    m.nz = 3;
    return std::make_unique<nazlitest::TestProject>(pkFATomography, m, waves);
}

// One catalogue record read back: FR, FNs, FNr and FW as integers, and the source and receiver x
// as floats.
struct Couple {
    std::int64_t fr, fns, fnr, fw;
    double fxs, fxr;
};

// Walks the catalogue from First to Eof in the table's own order, so the vector's order is the
// table's walk order. A table without records gives an empty vector.
std::vector<Couple> Catalogue(const std::string& folder)
{
    qvdb::Table t(folder, raycat::kCatalogueTable);
    t.Open();
    std::vector<Couple> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back({t.FieldByName("FR").AsInteger(), t.FieldByName("FNs").AsInteger(),
                       t.FieldByName("FNr").AsInteger(), t.FieldByName("FW").AsInteger(),
                       t.FieldByName("FXs").AsFloat(), t.FieldByName("FXr").AsFloat()});
    return out;
}

// The empty catalogue table must exist before the default fill runs. It is created from the sample
// directory's definition, and a failure there returns false before CreateDefaultRayCatalog is
// called. `error` and `observer` pass straight through.
bool CreateDefault(const std::string& folder, std::string* error = nullptr,
                   const raycat::CoupleObserver& observer = {})
{
    qvdb::Table t(folder, raycat::kCatalogueTable);
    if (!CreateDBTable(&t, S2_GetDBSampleDir()))
        return false;
    return raycat::CreateDefaultRayCatalog(folder, raycat::kCatalogueTable, error, observer);
}

// The tests read a value below 1 as a catalogue that cannot be used, and otherwise as the record
// count (12 after a full default fill).
int Probe(const std::string& folder)
{
    qvdb::Table t(folder, raycat::kCatalogueTable);
    return DBFileExistsAndFilled(&t, false);
}

// Collects the text of every traced SQL statement in `sql`; the hook's first argument is ignored.
class TraceSql : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvdb::SetSqlTraceHook(
            [this](const std::string&, const std::string& t) { sql.push_back(t); });
    }
    // The hook captures `this`, so it must be removed before the fixture goes.
    void TearDown() override { qvdb::SetSqlTraceHook(nullptr); }
    std::vector<std::string> sql;
};

} // namespace

// Worked example: row i pairs source i / 4 with receiver i % 4. Row 5 is therefore source FN 7 (x
// 100) with receiver 12 (x 200), and its FR is 6.
TEST(DefaultRayCatalog, EverySourceWithEveryReceiverSourceBySource)
{
    const auto p = Node();
    p->SetSpread(kSources, kReceivers);
    std::string error;
    ASSERT_TRUE(CreateDefault(p->obsNode, &error)) << error;
    const auto rows = Catalogue(p->obsNode);
    ASSERT_EQ(rows.size(), 12u);
    // "src.db" walks in its key order: FN 3, 7, 9.
    const Station bySource[] = {kSources[1], kSources[0], kSources[2]};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Station& s = bySource[i / 4];
        const Station& r = kReceivers[i % 4];
        // FR numbers the couples from 1 in the order they were written.
        EXPECT_EQ(rows[i].fr, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(rows[i].fns, s.id) << "FR " << rows[i].fr;
        EXPECT_EQ(rows[i].fnr, r.id);
        EXPECT_EQ(rows[i].fw, 0);
        EXPECT_DOUBLE_EQ(rows[i].fxs, s.x);
        EXPECT_DOUBLE_EQ(rows[i].fxr, r.x);
    }
    EXPECT_EQ(Probe(p->obsNode), 12);
}

// Without receivers the creation still reports success but writes no couple, and Probe marks the
// table as unusable.
TEST(DefaultRayCatalog, EmptyReceiverTableGivesAnUnusableCatalogue)
{
    const auto p = Node();
    p->SetSpread(kSources, {});
    ASSERT_TRUE(CreateDefault(p->obsNode));
    EXPECT_TRUE(Catalogue(p->obsNode).empty());
    EXPECT_LT(Probe(p->obsNode), 1);
}

// The observer is called with each FR as it is written. A throw at FR 5 must surface as the
// exception's text in `error`, and the four records already written must not remain.
TEST(DefaultRayCatalog, FailureAfterFiveRecordsLeavesNoRecord)
{
    const auto p = Node();
    p->SetSpread(kSources, kReceivers);
    std::string error;
    EXPECT_FALSE(CreateDefault(p->obsNode, &error, [](int fr) {
        if (fr == 5)
            throw std::runtime_error("disk full");
    }));
    EXPECT_EQ(error, "disk full");
    EXPECT_TRUE(Catalogue(p->obsNode).empty());
    EXPECT_LT(Probe(p->obsNode), 1);
}

// The clause selects the couples to delete: with XL, the offsets strictly inside ±XL; with XU,
// those strictly beyond ±XU; with both, the two joined by OR. A source restriction is joined by
// AND in front. An XL of 0 drops the lower part and kNoUpperLimit drops the upper part. The
// spacing must match character for character.
TEST(OffsetCondition, WhereLineByLimitsAndSource)
{
    const auto p = Node();
    const TCQV2Project project = p->LoadProject();
    // The limits are printed with the project's X format, which is why 150 appears as 150.000 in
    // the expected text.
    ASSERT_EQ(project.GetVarFormat('X'), "%7.3f");
    const std::string lower = "(((FXr - FXs) < 150.000)  AND  ((FXr - FXs) > -150.000))";
    const std::string upper = "(((FXr - FXs) > 350.000)  OR   ((FXr - FXs) < -350.000))";
    struct Case {
        std::optional<std::int64_t> source;
        float xl, xu;
        std::string where;
    } cases[] = {
        {std::nullopt, 150, raycat::kNoUpperLimit, "WHERE  (" + lower + ")"},
        {7, 0, 350, "WHERE  (" + std::string("  (FNs = 7)  AND  ") + upper + ")"},
        {std::nullopt, 150, 350, "WHERE  (" + lower + "  OR  " + upper + ")"},
        {7, 150, 350,
         "WHERE  (" + std::string("  (FNs = 7)  AND  ") + "(" + lower + "  OR  " + upper + "))"},
        // A source may carry the identifier 0; it is still one source, not all of them.
        {0, 0, 350, "WHERE  (" + std::string("  (FNs = 0)  AND  ") + upper + ")"},
    };
    // The streamed text names the failing case; a source of -1 there stands for no source
    // restriction.
    for (const Case& c : cases)
        EXPECT_EQ(raycat::OffsetConditionWhere(c.source, c.xl, c.xu, project), c.where)
            << "source " << c.source.value_or(-1) << " XL " << c.xl << " XU " << c.xu;
}

TEST_F(TraceSql, OffsetDeletionKeepsCouplesAtTheLimitsAndOtherSources)
{
    const auto p = Node();
    p->SetSpread(kSources, kReceivers);
    ASSERT_TRUE(CreateDefault(p->obsNode));
    const TCQV2Project project = p->LoadProject();
    // Source 3 at x 300: offsets -300, -100, 100, 300. XL 100 and XU 300 are met exactly, so
    // nothing of it goes; source 7 at x 100 has offsets -100, 100, 300, 500: only 500 goes.
    qvdb::Query q(p->obsNode);
    sql.clear();
    // Source 3 loses nothing because both comparisons are strict: ±100 is not inside ±100 and 300
    // is not beyond 300. Source 7 loses only its 500.
    EXPECT_EQ(raycat::ApplyOffsetCondition(q, raycat::kCatalogueTable, 3, 100, 300, project), 0);
    EXPECT_EQ(raycat::ApplyOffsetCondition(q, raycat::kCatalogueTable, 7, 100, 300, project), 1);
    // The statement for source 3 comes first, so sql[0] must be its DELETE with the WHERE text
    // after a newline.
    ASSERT_GE(sql.size(), 2u);
    EXPECT_EQ(sql[0],
              "DELETE  FROM \"raytime.db\"\n" + raycat::OffsetConditionWhere(3, 100, 300, project));
    auto rows = Catalogue(p->obsNode);
    // 12 couples less the one of source 7 with receiver 14 (offset 500).
    ASSERT_EQ(rows.size(), 11u);
    for (const Couple& c : rows)
        EXPECT_FALSE(c.fns == 7 && c.fnr == 14);

    // An upper limit of 250 for all sources: offsets 300 (twice), 500 and 400 ... go.
    EXPECT_GT(
        raycat::ApplyOffsetCondition(q, raycat::kCatalogueTable, std::nullopt, 0, 250, project), 0);
    // With XL 0 only the upper limit acts, so every remaining couple must lie within ±250.
    for (const Couple& c : Catalogue(p->obsNode))
        EXPECT_LE(std::abs(c.fxr - c.fxs), 250.0) << c.fr;
}

TEST(OffsetCondition, SourceWithIdentifierZeroLeavesTheOtherSources)
{
    const auto p = Node();
    const std::vector<Station> sources{{0, 100, 0}, {3, 300, 1}};
    p->SetSpread(sources, kReceivers);
    ASSERT_TRUE(CreateDefault(p->obsNode));
    const TCQV2Project project = p->LoadProject();
    qvdb::Query q(p->obsNode);
    // Source 0 at x 100: offsets -100, 100, 300, 500 -> 300 and 500 go; source 3 keeps all four.
    EXPECT_EQ(raycat::ApplyOffsetCondition(q, raycat::kCatalogueTable, 0, 0, 250, project), 2);
    // All four couples of source 3 must remain, which shows that FNs = 0 restricted the deletion
    // to source 0 alone.
    int ofThree = 0;
    for (const Couple& c : Catalogue(p->obsNode))
        ofThree += c.fns == 3;
    EXPECT_EQ(ofThree, 4);
}

// Wave 0 holds two couples of source 7 and one of source 3; wave 20 holds one of source 7. The
// range is chosen by wave and source together.
TEST(SourceCouples, RangeAndTheLastCoupleOfASourceStays)
{
    const auto p = Node();
    p->SetSpread(kSources, kReceivers);
    p->AddCouple(0, kSources[0], kReceivers[2]);
    p->AddCouple(0, kSources[0], kReceivers[0]);
    p->AddCouple(0, kSources[1], kReceivers[1]);
    p->AddCouple(20, kSources[0], kReceivers[1]);
    qvdb::Table t(p->obsNode, raycat::kCatalogueTable);
    t.Open();
    t.SetIndexName(raycat::kCoupleIndex);
    // The result is the number of couples in the range of wave 0 and source 7, with the table
    // positioned on the first of them.
    EXPECT_EQ(raycat::ShowSourceCouples(t, 0, 7), 2);
    // By increasing receiver x.
    EXPECT_EQ(t.FieldByName("FNr").AsInteger(), 11);
    // Deleting is allowed while the range holds two couples.
    EXPECT_TRUE(raycat::DeleteSelectedCouple(t));
    EXPECT_EQ(raycat::ShowSourceCouples(t, 0, 7), 1);
    // The one couple left in this range must stay, even though source 7 still has a couple in wave
    // 20.
    EXPECT_FALSE(raycat::DeleteSelectedCouple(t));
    EXPECT_EQ(raycat::ShowSourceCouples(t, 0, 7), 1);
    EXPECT_EQ(raycat::ShowSourceCouples(t, 20, 7), 1);
    // Source 9 has no couple in wave 0, which gives an empty range and 0.
    EXPECT_EQ(raycat::ShowSourceCouples(t, 0, 9), 0);
}

// The project knows waves 0 and 20, and wave 20 is given colour 255. The couples use waves 20, 0,
// 20 and 5 in that order. The items must come out as the distinct FW values in ascending order (0,
// 5, 20), each as "wave,colour". Wave 5, which the project does not know, gets colour 0.
TEST_F(TraceSql, WavesInAscendingOrderWithTheirColoursAndTheMarksOfAWave)
{
    const auto p = Node({0, 20});
    TCQV2Waves waves;
    ASSERT_TRUE(waves.Load(p->project));
    waves[static_cast<std::size_t>(waves.IndexOfID(20))].NodeColor = 255;
    ASSERT_TRUE(waves.Save(p->project));
    p->SetSpread(kSources, kReceivers);
    p->AddCouple(20, kSources[2], kReceivers[0]);
    p->AddCouple(0, kSources[0], kReceivers[0]);
    p->AddCouple(20, kSources[0], kReceivers[1]);
    p->AddCouple(5, kSources[1], kReceivers[1]);

    TCQV2Waves loaded;
    ASSERT_TRUE(loaded.Load(p->project));
    sql.clear();
    const auto items = raycat::ReadWaveItems(p->obsNode, raycat::kCatalogueTable, loaded);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ(sql.at(0), "SELECT  DISTINCT  FW  FROM \"raytime.db\"");
    const int colour0 = loaded[static_cast<std::size_t>(loaded.IndexOfID(0))].NodeColor;
    EXPECT_EQ((*items)[0].Text(), "0," + std::to_string(colour0));
    EXPECT_EQ((*items)[1].Text(), "5,0"); // not in the wave list
    EXPECT_EQ((*items)[2].Text(), "20,255");
    // WaveOfItem reads the number in front of the comma and gives nothing when that is not a
    // number.
    EXPECT_EQ(raycat::WaveOfItem("20,255"), 20);
    EXPECT_EQ(raycat::WaveOfItem("x,1"), std::nullopt);

    // The current record after Open is given the mark "-", so the test can see whether marking
    // clears marks it did not set.
    qvdb::Table src(p->obsNode, raycat::kSourceTable);
    src.Open();
    src.Edit();
    src.FieldByName("FM").SetString("-");
    src.Post();
    sql.clear();
    // Sources 7 and 9 have wave-20 couples, which gives 2. Source 3, which held "-", must end with
    // no mark.
    EXPECT_EQ(raycat::MarkWaveSources(src, raycat::kCatalogueTable, 20), 2);
    const std::vector<std::string> update{
        "UPDATE  \"src.db\"",  "SET FM = \"1\"",
        "WHERE  FN  IN  (",    "   SELECT DISTINCT FNs  FROM \"raytime.db\"",
        "   WHERE  (FW = 20)", ")"};
    std::string joined;
    for (const auto& l : update)
        joined += (joined.empty() ? "" : "\n") + l;
    EXPECT_NE(std::find(sql.begin(), sql.end(), joined), sql.end());
    // Without the filter the walk covers every source record, not only a filtered set.
    src.SetFiltered(false);
    for (src.First(); !src.Eof(); src.Next()) {
        const auto fn = src.FieldByName("FN").AsInteger();
        if (fn == 7 || fn == 9)
            EXPECT_EQ(src.FieldByName("FM").AsString(), "1") << fn;
        else
            EXPECT_TRUE(src.FieldByName("FM").IsNull()) << fn;
    }
}

TEST(WaveMarks, FailedMarkingKeepsTheOldMarks)
{
    const auto p = Node();
    p->SetSpread(kSources, kReceivers);
    qvdb::Table src(p->obsNode, raycat::kSourceTable);
    src.Open();
    src.Edit();
    src.FieldByName("FM").SetString("-");
    src.Post();
    // The edit hit the current record, so its FN is kept to know which source carries "-".
    const auto first = src.FieldByName("FN").AsInteger();
    // No catalogue: the marking statement fails after every mark was emptied.
    EXPECT_THROW(raycat::MarkWaveSources(src, "absent.db", 0), qvdb::TableError);
    src.SetFiltered(false);
    for (src.First(); !src.Eof(); src.Next()) {
        const auto fn = src.FieldByName("FN").AsInteger();
        if (fn == first)
            EXPECT_EQ(src.FieldByName("FM").AsString(), "-");
        else
            EXPECT_TRUE(src.FieldByName("FM").IsNull()) << fn;
    }
}

// A catalogue without couples has no waves to list, which gives a false result and a non-empty
// message.
TEST(WaveItems, EmptyCatalogueIsAnError)
{
    const auto p = Node();
    TCQV2Waves waves;
    ASSERT_TRUE(waves.Load(p->project));
    std::string error;
    EXPECT_FALSE(raycat::ReadWaveItems(p->obsNode, raycat::kCatalogueTable, waves, &error));
    EXPECT_FALSE(error.empty());
}

// The arguments are folder, serial or handle, program id and edit flag. Program id 201 goes to the
// manager with sender 0, since the session fills in the serial later. 212 is a child signed with
// 212. The flag "x" is accepted only when the flag is not needed. A non-numeric id, an id above
// 0xFFFF (70000) and three arguments are all rejected.
TEST(RayCatStart, LauncherByArguments)
{
    struct Case {
        std::vector<std::string> args;
        bool editFlag;
        bool ok;
        bool byManager = false;
        int channel = 0;
        int sender = 0;
        bool editable = false;
    } cases[] = {
        {{"/n", "9", "201", "1"}, true, true, true, ipcManager, 0, true},
        {{"/n", "12345", "212", "0"}, true, true, false, ipcChild, 212, false},
        {{"/n", "12345", "212", "x"}, false, true, false, ipcChild, 212, false},
        {{"/n", "12345", "212", "x"}, true, false},
        {{"/n", "12345", "abc", "1"}, true, false},
        {{"/n", "12345", "70000", "1"}, true, false},
        {{"/n", "12345", "212"}, true, false},
    };
    for (const Case& c : cases) {
        const auto got = raycat::ChooseLauncher(c.args, c.editFlag);
        ASSERT_EQ(got.has_value(), c.ok) << c.args.size() << " " << c.args.back();
        if (!got)
            continue;
        EXPECT_EQ(got->byManager, c.byManager);
        EXPECT_EQ(got->channel, c.channel);
        EXPECT_EQ(got->sender, c.sender);
        EXPECT_EQ(got->editable, c.editable);
    }
}

// The cases show the rule "%w.df" → (w−d) '#', then '0', then '.' and d zeros when d > 0. For
// example, %7.3f gives 4 '#' + "0.000". An e format has no display form.
TEST(RayCatStart, DisplayFormats)
{
    struct Case {
        const char* format;
        const char* display;
    } cases[] = {{"%7.3f", "####0.000"}, {"%6.0f", "######0"}, {"%5.2f", "###0.00"}, {"%7.3e", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(FM_GetDisplayFormat(c.format), c.display) << c.format;
    // The '#' positions add no padding, and the value is rounded to the three decimals of the
    // format.
    EXPECT_EQ(FM_FormatForDisplay(12.3456, "####0.000"), "12.346");
    EXPECT_EQ(FM_FormatForDisplay(-2.5, "######0"), "-2");

    const auto p = Node();
    const raycat::DisplayFormats f = raycat::SetDisplayFormats(p->LoadProject());
    EXPECT_EQ(f.x, "####0.000");
    EXPECT_EQ(f.z, "###0.000");
    EXPECT_EQ(f.t, "###0.000");
    // The folder stays a single argument even with a space in it, and the handle is written in
    // decimal.
    const auto args = raycat::SpreadExporterArgs("/p/observations 2", 77);
    EXPECT_EQ(args, (std::vector<std::string>{"xjorra.exe", "/p/observations 2", "77"}));
}

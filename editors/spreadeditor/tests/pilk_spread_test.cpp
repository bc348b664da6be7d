// The spread editor's changes of the spread tables and the in-line array's points, without
// windows, on generated observation nodes: the SQL texts, the free-point test, adding, marking
// and deleting, the ray catalogue that follows every change, and a database failure in the
// middle of a command.
#include "editors/spreadeditor/pilk_spread.h"
#include "editors/spreadeditor/pilk_strings.h"
#include "editors/spreadeditor/srline_layout.h"
#include "editors/spreadeditor/tests/pilk_test_project.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/testing/failing_writes.h"
#include "foundation/settings/shared_names.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace sn = SharedNames;
using nazlitest::Station;

// Two sources at z -4 and two receivers at z -16, 20 m apart in x inside each table; the cases
// below count on these places and ids.
const std::vector<Station> kSources = {{1, 20.0f, -4.0f}, {2, 60.0f, -4.0f}};
const std::vector<Station> kReceivers = {{11, 30.0f, -16.0f}, {12, 50.0f, -16.0f}};

// Each call generates a new node holding these stations.
nazlitest::TestProject Project()
{
    return pilktest::SpreadProject(kSources, kReceivers);
}

// The editor's tables on a node, as the data module opens them.
struct Editor {
    // data is declared before spread, so it is already constructed when spread is built from it;
    // reordering the fields would hand spread an unbuilt object.
    explicit Editor(const nazlitest::TestProject& p) : project(p.LoadProject()), spread(data)
    {
        EXPECT_EQ(data.OpenTables(p.obsNode), 0) << data.OpenReason();
        spread.Project = &project;
        spread.BindCatalogue();
        // Every report that the catalogue was emptied bumps cleared, which the tests use to count
        // catalogue clears per command.
        spread.OnCatalogueCleared = [this] { ++cleared; };
    }
    // Walks the table from kFirstPoint until NextPoint fails; the map is keyed by id, so points
    // come out in id order.
    std::map<int, std::pair<float, float>> Points(char kind)
    {
        std::map<int, std::pair<float, float>> out;
        BCFPoint pt(TDunaiData::kFirstPoint, 0.0f, 0.0f);
        std::int32_t id = 0;
        while (data.NextPoint(kind, pt, &id))
            out[id] = {pt.x, pt.y};
        return out;
    }

    TCQV2Project project;
    TDunaiData data;
    TPilkSpread spread;
    int cleared = 0;
};

// Nonzero only while the ray time table exists and holds records; the tests expect 1 or 0.
int CatalogueCount(const nazlitest::TestProject& p)
{
    return DBFileExistsAndFilled(p.obsNode, sn::kRayTimeTable);
}

// Every SQL text run while it lives.
struct SqlTrace {
    // The hook captures this, so the destructor must remove it before the object goes away.
    SqlTrace()
    {
        qvdb::SetSqlTraceHook(
            [this](const std::string&, const std::string& text) { texts.push_back(text); });
    }
    ~SqlTrace() { qvdb::SetSqlTraceHook(nullptr); }
    bool Has(const std::string& text) const
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::vector<std::string> texts;
};

} // namespace

// Checks the window clause and the exact SQL texts of the count and the deletes.
TEST(PilkSpread, RunsItsSqlTextsWithTheWindowInTheProjectsFormats)
{
    const auto p = Project();
    Editor e(p);
    // The rectangle is left, top, right, bottom: FX lies between left and right, FZ between bottom
    // and top.
    const BCFRect r(10.0f, -1.0f, 70.5f, -8.25f);
    const std::string clause = "((FX >= " + e.project.GetVarStr(10.0f, 'X') +
                               ") AND (FX <= " + e.project.GetVarStr(70.5f, 'X') +
                               ") AND (FZ >= " + e.project.GetVarStr(-8.25f, 'Z') +
                               ") AND (FZ <= " + e.project.GetVarStr(-1.0f, 'Z') + "))";
    EXPECT_EQ(e.spread.WindowClause(r), clause);

    SqlTrace trace;
    // Both sources at z -4 fall inside the window; the receivers at z -16 are below -8.25.
    EXPECT_EQ(e.spread.CountInWindow(r), 2);
    EXPECT_TRUE(trace.Has("SELECT FN FROM \"src.db\"\nWHERE  " + clause));
    // There are no marks yet, so this delete removes nothing.
    e.spread.DeleteMarked();
    EXPECT_TRUE(trace.Has("DELETE FROM \"src.db\"\nWHERE  FM = \"-\""));
    // This window, x 50..70 and z -5..0, holds only source 2 at (60, -4), which leaves one source.
    e.spread.DeleteInWindow(BCFRect(50.0f, 0.0f, 70.0f, -5.0f));
    EXPECT_TRUE(trace.Has("DELETE  FROM \"src.db\"\nWHERE  " +
                          e.spread.WindowClause(BCFRect(50.0f, 0.0f, 70.0f, -5.0f))));
    e.spread.DeleteAll('R');
    EXPECT_TRUE(trace.Has("DELETE  FROM \"rcv.db\""));
    EXPECT_EQ(e.Points('S').size(), 1u);
    EXPECT_TRUE(e.Points('R').empty());
}

// With the resolution 5, a point 2 m from source 1 is too close (2), a point 5.5 m off both ways
// is free (0), and a used id gives 1; only the current mode's table is checked, so a receiver's
// place is free for a source.
TEST(PilkSpread, ANewPointNeedsAFreeIdAndAFreePlace)
{
    const auto p = Project();
    Editor e(p);
    const float rx = e.project.Resolution.x;
    const float rz = e.project.Resolution.y;
    ASSERT_EQ(rx, 5.0f);
    const struct {
        const char* name;
        std::int64_t id;
        BCFPoint point;
        int expected;
    } cases[] = {
        {"0.4 x resolution right of source 1", 7, {20.0f + 0.4f * rx, -4.0f, 0.0f}, 2},
        {"1.1 x resolution away both ways", 7, {20.0f + 1.1f * rx, -4.0f - 1.1f * rz, 0.0f}, 0},
        {"the id of source 2", 2, {90.0f, -10.0f, 0.0f}, 1},
        {"a receiver's place is free for a source", 7, {30.0f, -16.0f, 0.0f}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.spread.CheckNewPoint(c.id, c.point), c.expected) << c.name;
    // In receiver mode, the place of receiver 11 and its id are taken, and the last id is the
    // largest receiver id, 12.
    e.data.SetMode('R');
    EXPECT_EQ(e.spread.CheckNewPoint(7, {30.0f, -16.0f, 0.0f}), 2);
    EXPECT_EQ(e.spread.CheckNewPoint(11, {90.0f, -10.0f, 0.0f}), 1);
    EXPECT_EQ(e.spread.LastID(), 12);
}

TEST(PilkSpread, AddPointsSkipsTakenIdsAndPlacesAndCountsTheRest)
{
    auto p = Project();
    // The couple fills the catalogue, so clearing it can be seen.
    p.AddCouple(0, kSources[0], kReceivers[0]);
    Editor e(p);
    // Only 6 and 8 are added: 7 at (82, -2.5) is within the resolution of 6, so the check also
    // sees points added earlier in the same call.
    const TNewSRList list = {
        {2, {80.0f, -2.0f, 0.0f}},            // id taken
        {5, {21.0f, -4.0f, 0.0f}},            // next to source 1
        {6, {80.0f, -2.0f, 0.0f}},            // added
        {7, {82.0f, -2.5f, 0.0f}},            // next to 6, added just before
        {2147483648LL, {40.0f, -8.0f, 0.0f}}, // beyond 32 bits
        {8, {40.0f, -8.0f, 0.0f}},            // added
    };
    EXPECT_EQ(e.spread.AddPoints(list), 2);
    const auto points = e.Points('S');
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.at(6), std::make_pair(80.0f, -2.0f));
    EXPECT_EQ(points.at(8), std::make_pair(40.0f, -8.0f));
    // One change empties the catalogue once, however many points were added.
    EXPECT_EQ(e.cleared, 1);
    EXPECT_EQ(CatalogueCount(p), 0);

    // Nothing to add keeps a catalogue and its times.
    p.AddCouple(0, kSources[0], kReceivers[0]);
    // Id 6 is now taken and (80, -2) is the place of point 6, so nothing is added.
    EXPECT_EQ(e.spread.AddPoints({{6, {10.0f, -10.0f, 0.0f}}, {9, {80.0f, -2.0f, 0.0f}}}), 0);
    EXPECT_EQ(CatalogueCount(p), 1);
    EXPECT_EQ(e.cleared, 1);

    // A single add empties the catalogue again and reports it a second time.
    e.spread.AddPoint(9, {90.0f, -10.0f, 0.0f});
    EXPECT_EQ(e.Points('S').count(9), 1u);
    EXPECT_EQ(CatalogueCount(p), 0);
    EXPECT_EQ(e.cleared, 2);
}

TEST(PilkSpread, TheCatalogueIsEmptiedOnlyWhenTheSpreadChanged)
{
    auto p = Project();
    Editor e(p);
    // An empty catalogue, then none at all: nothing to tell.
    e.spread.DeleteAll('S');
    EXPECT_EQ(e.cleared, 0);
    // With the catalogue file gone, deleting the receivers neither reports a clear nor fails.
    ASSERT_TRUE(std::filesystem::remove(std::filesystem::path(p.obsNode) / sn::kRayTimeTable));
    e.spread.DeleteAll('R');
    EXPECT_EQ(e.cleared, 0);

    auto q = Project();
    q.AddCouple(0, kSources[0], kReceivers[0]);
    Editor f(q);
    // A delete that meets no record leaves the catalogue.
    f.spread.DeleteInWindow(BCFRect(85.0f, 0.0f, 95.0f, -20.0f));
    EXPECT_EQ(CatalogueCount(q), 1);
    // Deleting both tables clears the catalogue with a single report.
    f.spread.DeleteSpread();
    EXPECT_TRUE(f.Points('S').empty());
    EXPECT_TRUE(f.Points('R').empty());
    EXPECT_EQ(CatalogueCount(q), 0);
    EXPECT_EQ(f.cleared, 1);
    // Both tables empty now: the delete-all changes nothing.
    q.AddCouple(0, kSources[0], kReceivers[0]);
    // The sources are already gone, so the catalogue that was filled again stays.
    f.spread.DeleteAll('S');
    EXPECT_EQ(CatalogueCount(q), 1);
}

// Marking unknown id 99 returns false; with the filter on, the marked record is hidden.
TEST(PilkSpread, MarksHideRecordsAndOnlyTheMarkedAreDeleted)
{
    const auto p = Project();
    Editor e(p);
    e.data.SetMode('R');
    EXPECT_TRUE(e.spread.MarkDeleted(12));
    EXPECT_FALSE(e.spread.MarkDeleted(99));
    e.data.CurrentTable().SetFiltered(true);
    EXPECT_EQ(e.Points('R').size(), 1u);
    e.data.CurrentTable().SetFiltered(false);
    // Clearing the marks shows both receivers through the filter again.
    e.spread.ClearMarks();
    e.data.CurrentTable().SetFiltered(true);
    EXPECT_EQ(e.Points('R').size(), 2u);
    e.data.CurrentTable().SetFiltered(false);

    // Only the marked receiver goes, and the sources table is untouched.
    EXPECT_TRUE(e.spread.MarkDeleted(11));
    e.spread.DeleteMarked();
    const auto left = e.Points('R');
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count(12), 1u);
    EXPECT_EQ(e.Points('S').size(), 2u);
}

// The id lookups and marking go past the filter, and marking keeps the filter on.
TEST(PilkSpread, MarksAndLookUpsSeeRecordsTheFilterHides)
{
    const auto p = Project();
    Editor e(p);
    qvdb::Table& src = e.data.CurrentTable();
    // Source 2 carries another program's mark, which the filter "FM = NULL" hides as well.
    ASSERT_TRUE(src.FindKey({qvdb::Value(std::int64_t{2})}));
    src.Edit();
    src.FieldByName("FM").SetString("1");
    src.Post();
    src.SetFiltered(true);
    EXPECT_EQ(e.spread.LastID(), 2);
    EXPECT_EQ(e.spread.CheckNewPoint(2, {90.0f, -10.0f, 0.0f}), TPilkSpread::ckIdUsed);
    EXPECT_TRUE(e.spread.MarkDeleted(2));
    EXPECT_TRUE(src.Filtered());
    // Source 2 now carries the deletion mark, so only source 1 is left.
    e.spread.DeleteMarked();
    src.SetFiltered(false);
    const auto left = e.Points('S');
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count(1), 1u);
}

// A post that throws must still put the table back in Browse state.
TEST(PilkSpread, AMarkThatCannotBeWrittenLeavesNoEditBehind)
{
    const auto p = Project();
    Editor e(p);
    qvdb::Table& src = e.data.CurrentTable();
    src.BeforePost = [](qvdb::Table&) {
        throw qvdb::TableError(qvdb::TableError::Kind::Database, "disk I/O error");
    };
    EXPECT_THROW(e.spread.MarkDeleted(1), qvdb::TableError);
    src.BeforePost = nullptr;
    EXPECT_EQ(src.State(), qvdb::TableState::Browse);
    // A later command writes no mark that was refused.
    e.spread.AddPoint(7, {90.0f, -10.0f, 0.0f});
    e.spread.DeleteMarked();
    EXPECT_EQ(e.Points('S').size(), 3u);
}

// Only "-" marks are stale: one is cleared and counted, the "1" mark stays, and nothing is then
// deleted.
TEST(PilkSpread, StaleDeletionMarksGoAndOtherMarksStay)
{
    const auto p = Project();
    Editor e(p);
    qvdb::Table& src = e.data.CurrentTable();
    for (const auto& [id, mark] : {std::pair{1, "-"}, std::pair{2, "1"}}) {
        ASSERT_TRUE(src.FindKey({qvdb::Value(std::int64_t{id})}));
        src.Edit();
        src.FieldByName("FM").SetString(mark);
        src.Post();
    }
    EXPECT_EQ(e.spread.ClearStaleMarks(), 1);
    ASSERT_TRUE(src.FindKey({qvdb::Value(std::int64_t{1})}));
    EXPECT_TRUE(src.FieldByName("FM").IsNull());
    ASSERT_TRUE(src.FindKey({qvdb::Value(std::int64_t{2})}));
    EXPECT_EQ(src.FieldByName("FM").AsString(), "1");
    e.spread.DeleteMarked();
    EXPECT_EQ(e.Points('S').size(), 2u);
}

// Every failing command is rolled back: counts, catalogue and clear reports stay as before.
TEST(PilkSpread, AFailedCommandLeavesTheTablesAndTheCatalogue)
{
    auto p = Project();
    p.AddCouple(0, kSources[0], kReceivers[0]);
    Editor e(p);
    {
        // The failing statement lasts only until the end of its block, so the next block and the
        // checks below run without it.
        pilktest::FailingSql fail("DELETE");
        EXPECT_THROW(e.spread.DeleteAll('S'), qvdb::TableError);
    }
    {
        // The receivers' delete fails after the sources' ran: both stay.
        pilktest::FailingSql fail("DELETE", 1);
        EXPECT_THROW(e.spread.DeleteSpread(), qvdb::TableError);
    }
    {
        // The second point's check fails: the first one is not kept either.
        pilktest::FailingSql fail("SELECT", 1);
        EXPECT_THROW(e.spread.AddPoints({{6, {80.0f, -2.0f, 0.0f}}, {7, {40.0f, -8.0f, 0.0f}}}),
                     qvdb::TableError);
    }
    // After three failed commands the tables still hold their 2 records each, and no clear was
    // reported.
    EXPECT_EQ(e.Points('S').size(), 2u);
    EXPECT_EQ(e.Points('R').size(), 2u);
    EXPECT_EQ(CatalogueCount(p), 1);
    EXPECT_EQ(e.cleared, 0);
    // The tables still take commands afterwards.
    e.spread.DeleteAll('S');
    EXPECT_TRUE(e.Points('S').empty());
    EXPECT_EQ(CatalogueCount(p), 0);
}

// A table another program reads cannot be written: the receivers' delete of "Delete Spread"
// after the sources' was committed, or the emptying of the catalogue after the spread's change.
// The command is undone as a whole, and the tables opened again take the next command.
TEST(PilkSpread, AWriteThatFailsAfterAnotherCommittedUndoesTheWholeCommand)
{
    // Each case names the table an open reader holds, the command to run, and the text the error
    // must contain.
    struct Case {
        const char* read;
        std::function<void(TPilkSpread&)> command;
        const char* told;
    };
    const Case cases[] = {
        {sn::kReceiverTable, [](TPilkSpread& s) { s.DeleteSpread(); }, ""},
        {sn::kRayTimeTable, [](TPilkSpread& s) { s.DeleteAll('S'); },
         "Ray Catalog could not be cleared: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        auto p = Project();
        p.AddCouple(0, kSources[0], kReceivers[0]);
        // A zero busy timeout makes the blocked write fail at once rather than wait; it is
        // restored to 3000 before the next command.
        qvdb::SetBusyTimeout(0);
        Editor e(p);
        // The open query keeps the table read while the command tries to write it.
        qvdb::Query reader(p.obsNode);
        reader.AddSql(std::string("SELECT * FROM \"") + c.read + "\"");
        reader.Open();
        try {
            c.command(e.spread);
            ADD_FAILURE() << "the command reported success";
        } catch (const qvdb::TableError& error) {
            // An empty expected text matches any message, since find of "" returns 0.
            EXPECT_NE(std::string(error.what()).find(c.told), std::string::npos) << error.what();
        }
        reader.Close();
        qvdb::SetBusyTimeout(3000);
        EXPECT_EQ(e.Points('S').size(), 2u);
        EXPECT_EQ(e.Points('R').size(), 2u);
        EXPECT_EQ(CatalogueCount(p), 1);
        EXPECT_EQ(e.cleared, 0);

        // With the reader closed, the same tables take the full delete.
        e.spread.DeleteSpread();
        EXPECT_TRUE(e.Points('S').empty());
        EXPECT_TRUE(e.Points('R').empty());
        EXPECT_EQ(CatalogueCount(p), 0);
    }
}

// A catalogue that is no table, or a link out of the node, may hold the old spread's times:
// the command is refused and undone, and nothing is written through the link.
TEST(PilkSpread, ACatalogueThatCannotBeReadRefusesTheCommand)
{
    struct Case {
        const char* what;
        bool link;
        const char* reason;
    };
    // Each case has its own catalogue: a file of text, or the real catalogue moved outside and
    // linked back into the node.
    const Case cases[] = {{"not a table", false, "Ray Catalog could not be cleared: "},
                          {"a link", true, "is a link"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = Project();
        const auto file = std::filesystem::path(p.obsNode) / sn::kRayTimeTable;
        const std::string outside = qvtest::MakeTempDir("outside");
        if (c.link) {
            p.AddCouple(0, kSources[0], kReceivers[0]);
            // The real catalogue moves outside the node and a symbolic link to it takes its place.
            std::filesystem::rename(file, outside + "/" + sn::kRayTimeTable);
            std::filesystem::create_symlink(outside + "/" + sn::kRayTimeTable, file);
        } else {
            std::filesystem::remove(file);
            std::ofstream(file) << "not a table at all, but long enough to be read as one.......";
        }
        // Its bytes are kept so that no write through the link, or to the file, can go unnoticed.
        const std::string catalogue =
            qvtest::ReadFile(c.link ? outside + "/" + sn::kRayTimeTable : file.string());
        Editor e(p);
        try {
            // Adding a free point changes the spread and so needs the catalogue cleared, which is
            // what is refused here.
            e.spread.AddPoints({{6, {80.0f, -2.0f, 0.0f}}});
            ADD_FAILURE() << "the command stood";
        } catch (const qvdb::TableError& err) {
            EXPECT_NE(std::string(err.what()).find(c.reason), std::string::npos) << err.what();
            EXPECT_NE(std::string(err.what()).find("The spread is left as it was."),
                      std::string::npos)
                << err.what();
        }
        EXPECT_EQ(e.Points('S').size(), 2u);
        EXPECT_EQ(e.Points('R').size(), 2u);
        EXPECT_EQ(e.cleared, 0);
        // The catalogue bytes are unchanged and the link is still a link.
        EXPECT_EQ(qvtest::ReadFile(c.link ? outside + "/" + sn::kRayTimeTable : file.string()),
                  catalogue);
        EXPECT_EQ(std::filesystem::is_symlink(file), c.link);
    }
}

// ---- Changes killed in the middle ----

namespace
{

// A program that opens the node after a kill: the spread editor's start (which takes the
// node) or the spread viewer's read-only open.
struct Reopened {
    std::size_t sources = 0;
    std::size_t receivers = 0;
    int catalogue = 0;
};
// With editorStart the node is taken first and must report the recovered notice; the counts are
// then read by a fresh data module.
Reopened Reopen(const nazlitest::TestProject& p, bool editorStart)
{
    Reopened r;
    std::string message;
    std::string notice;
    // The hold lives until the function returns, so the counts are read while the node is held.
    qvos::NodeHold hold;
    if (editorStart) {
        hold = qvdb::TakeNode(p.obsNode, &message, &notice);
        EXPECT_TRUE(hold.Held()) << message;
        EXPECT_EQ(notice, qvdb::kNodeRecoveredText);
    }
    TDunaiData viewer;
    EXPECT_EQ(viewer.OpenTables(p.obsNode), 0) << viewer.OpenReason();
    r.sources = static_cast<std::size_t>(viewer.SourceCount());
    r.receivers = static_cast<std::size_t>(viewer.ReceiverCount());
    viewer.CloseTables();
    r.catalogue = CatalogueCount(p);
    return r;
}

} // namespace

// The spread editor killed in the middle of a command: the next program on the node finds the
// spread and the catalogue as they were before it.
TEST(PilkSpread, AKilledCommandLeavesTheSpreadAndTheCatalogueAsTheyWere)
{
    using Death = qvdbtest::FailingWrites::Death;
    // Receiver 13 at (80, -10) has a free id and place, so the add reaches the catalogue's commit.
    const std::function<void(Editor&)> addReceiver = [](Editor& e) {
        e.data.SetMode('R');
        e.spread.AddPoint(13, {80.0f, -10.0f, 0.0f});
    };
    const std::function<void(Editor&)> deleteSpread = [](Editor& e) { e.spread.DeleteSpread(); };
    struct Case {
        const char* name;
        const char* table;
        // The case keeps a reference to the std::function, which lives beyond the cases array.
        const std::function<void(Editor&)>& command;
        bool editorStart;
    };
    const Case cases[] = {
        {"receiver added, killed at the catalogue's commit, editor", sn::kRayTimeTable, addReceiver,
         true},
        {"receiver added, killed at the catalogue's commit, viewer", sn::kRayTimeTable, addReceiver,
         false},
        {"Delete Spread, killed at the receivers' commit, editor", sn::kReceiverTable, deleteSpread,
         true},
        {"Delete Spread, killed at the receivers' commit, viewer", sn::kReceiverTable, deleteSpread,
         false},
        {"Delete Spread, killed at the catalogue's commit, viewer", sn::kRayTimeTable, deleteSpread,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Project();
        p.AddCouple(0, kSources[0], kReceivers[0]);
        // The body must die at the commit of the named table.
        ASSERT_TRUE(qvdbtest::DiesAt(c.table, Death::kAtCommit, [&] {
            Editor e(p);
            c.command(e);
        }));
        const Reopened r = Reopen(p, c.editorStart);
        EXPECT_EQ(r.sources, 2u);
        EXPECT_EQ(r.receivers, 2u);
        EXPECT_EQ(r.catalogue, 1);
    }
}

// The editor killed at the catalogue's commit and not yet collected by its parent (a zombie)
// holds the node no more, for root and for a second user alike (whose own zombie's descriptors
// are closed to it): the next editor's start, or a viewer, finds the spread as it was.
TEST(PilkSpread, AKilledCommandNotYetCollectedIsGivenBackToTheNextProgram)
{
    using Death = qvdbtest::FailingWrites::Death;
    // An empty entry runs as the current user; a second user is added only when NobodyUid reports
    // one.
    std::vector<std::optional<uid_t>> users = {std::nullopt};
    if (qvtest::NobodyUid())
        users.push_back(qvtest::SecondUserUid());
    for (const std::optional<uid_t>& user : users) {
        for (const bool editorStart : {true, false}) {
            SCOPED_TRACE(std::string(user ? "as a second user" : "as root") +
                         (editorStart ? ", then the editor" : ", then a viewer"));
            auto made = Project();
            made.AddCouple(0, kSources[0], kReceivers[0]);
            // The project where the user reaches it, the user's.
            const qvtest::UserFolder home(user.value_or(::getuid()), 0755);
            nazlitest::TestProject p = made;
            p.project = home.path() + "/project";
            // After the copy, each node path is moved by swapping the old project prefix for the
            // new one.
            std::filesystem::copy(made.project, p.project,
                                  std::filesystem::copy_options::recursive);
            for (std::string* node : {&p.modelNode, &p.obsNode, &p.fpNode})
                *node = p.project + node->substr(made.project.size());
            // lchown gives the owner to links themselves instead of to their targets.
            for (const auto& e : std::filesystem::recursive_directory_iterator(home.path()))
                ASSERT_EQ(::lchown(e.path().c_str(), user.value_or(::getuid()),
                                   user.value_or(::getgid())),
                          0);
            const auto body = [&]() -> std::string {
                // The child runs the command and dies at the catalogue's commit; catch and _exit
                // keep a surviving child from going back into the test.
                const pid_t editor = ::fork();
                if (editor == 0) {
                    qvdbtest::FailingWrites layer(sn::kRayTimeTable);
                    layer.DieAt(Death::kAtCommit);
                    try {
                        Editor e(p);
                        e.data.SetMode('R');
                        e.spread.AddPoint(13, {80.0f, -10.0f, 0.0f});
                    } catch (...) {
                    }
                    ::_exit(0);
                }
                // The editor is left uncollected, so the reopen runs beside its zombie; waitpid
                // collects it only afterwards.
                if (qvtest::EndedUncollected(editor) != qvdbtest::kDiedExitCode)
                    return "the editor did not end at the catalogue's commit";
                const Reopened r = Reopen(p, editorStart);
                ::waitpid(editor, nullptr, 0);
                if (r.sources != 2 || r.receivers != 2 || r.catalogue != 1)
                    return "read " + std::to_string(r.sources) + " sources, " +
                           std::to_string(r.receivers) + " receivers, catalogue " +
                           std::to_string(r.catalogue);
                // Failures travel back as text so they can cross RunAsUser; HasFailure catches
                // expectations that failed inside Reopen.
                return ::testing::Test::HasFailure() ? "the reopen failed" : "";
            };
            EXPECT_EQ(user ? qvtest::RunAsUser(*user, body) : body(), "");
        }
    }
}

// An importer killed in the middle of an import left half-written tables: the spread editor's
// start gives the node its tables back before it reads them, and the receivers it adds then
// stay when the next importer starts.
TEST(PilkSpread, AnImportersLeftoverIsGivenBackBeforeTheEditorReadsAndNeverAfter)
{
    // A node change over three tables clears sources and receivers and dies at the receivers'
    // commit.
    auto p = Project();
    ASSERT_TRUE(
        qvdbtest::DiesAt(sn::kReceiverTable, qvdbtest::FailingWrites::Death::kAtCommit, [&] {
            qvdb::NodeChange change(p.obsNode);
            if (!change.Begin({sn::kSourceTable, sn::kReceiverTable, sn::kRayTimeTable}))
                return;
            for (const char* name : {sn::kSourceTable, sn::kReceiverTable}) {
                qvdb::Table t(p.obsNode, name);
                t.Open();
                ClearTable(&t);
            }
        }));

    TNewSRList added;
    // 200 receivers with ids 100 to 299, 20 per row 5.2 m apart in x and rows 1.2 m apart in z,
    // from (1, -1) to (99.8, -11.8), all clear of the receivers at -16.
    for (int i = 0; i < 200; ++i)
        added.push_back({100 + i,
                         {1.0f + 5.2f * static_cast<float>(i % 20),
                          -1.0f - 1.2f * static_cast<float>(i / 20), 0.0f}});
    {
        std::string message;
        std::string notice;
        // The editor's hold lasts only for this block, so it is released before the importer takes
        // the node.
        const qvos::NodeHold editor = qvdb::TakeNode(p.obsNode, &message, &notice);
        ASSERT_TRUE(editor.Held()) << message;
        // The recovered notice means the leftover was given back before the editor read: 2 and 2
        // records.
        EXPECT_EQ(notice, qvdb::kNodeRecoveredText);
        Editor e(p);
        EXPECT_EQ(e.Points('S').size(), 2u);
        EXPECT_EQ(e.Points('R').size(), 2u);
        e.data.SetMode('R');
        EXPECT_EQ(e.spread.AddPoints(added), 200);
    }
    std::string message;
    std::string notice;
    // The second take has nothing to recover, so the 200 added receivers stay and the count is
    // 202.
    const qvos::NodeHold importer = qvdb::TakeNode(p.obsNode, &message, &notice);
    ASSERT_TRUE(importer.Held()) << message;
    EXPECT_EQ(notice, "");
    Editor after(p);
    EXPECT_EQ(after.Points('R').size(), 202u);
    EXPECT_EQ(after.Points('S').size(), 2u);
}

// ---- In-line arrays ----

namespace
{

struct ArrayCase {
    const char* name;
    int layout;
    BCFRect domain;
    std::vector<std::pair<float, float>> points;
};

// Keeps each point's x and z in list order, without ids.
std::vector<std::pair<float, float>> Xz(const TNewSRList& list)
{
    std::vector<std::pair<float, float>> out;
    for (const auto& np : list)
        out.push_back({np.point.x, np.point.y});
    return out;
}

} // namespace

TEST(PilkArray, LayoutsPlaceTheirPointsInTheDomain)
{
    const auto p = Project();
    const BCFPoint res(5.0f, 1.0f, 0.0f);
    const BCFRect d(10.0f, -3.0f, 70.0f, -9.0f);
    // The left-edge domain reaches z -40, off the grid, yet only its top point is tested; the
    // h-line case takes its z of -4 from the grid.
    const ArrayCase cases[] = {
        {"upper edge", pilk::alUpperEdge, d, {{10.0f, -3.0f}, {70.0f, -3.0f}}},
        {"left edge, lower point off the grid",
         pilk::alLeftEdge,
         BCFRect(10.0f, -3.0f, 70.0f, -40.0f),
         {{10.0f, -3.0f}, {10.0f, -40.0f}}},
        {"top h-line crossing the left edge",
         pilk::alTopHLine,
         d,
         {{10.0f, -4.0f}, {70.0f, -4.0f}}},
        {"top-left to bottom-right", pilk::alTopLeftDown, d, {{10.0f, -3.0f}, {70.0f, -9.0f}}},
        {"bottom-left to top-right", pilk::alBottomLeftUp, d, {{10.0f, -9.0f}, {70.0f, -3.0f}}},
    };
    for (const auto& c : cases) {
        TNewSRList list;
        // Request fields in order: layout, domain, count 2, first 5, increment 10.
        ASSERT_EQ(pilk::GenerateArray({c.layout, c.domain, 2, 5, 10}, p.Grid(), res, list), 0)
            << c.name;
        EXPECT_EQ(Xz(list), c.points) << c.name;
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].id, 5);
        EXPECT_EQ(list[1].id, 15);
    }
    // Five points on the upper edge, 15 apart; ids in 64 bits past the 32-bit range.
    TNewSRList list;
    // dx = 60 / 4 = 15 gives x 10, 25, 40, 55, 70; the ids run from 2147483646 to 2147483650.
    ASSERT_EQ(pilk::GenerateArray({pilk::alUpperEdge, d, 5, 2147483646, 1}, p.Grid(), res, list),
              0);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_FLOAT_EQ(list[3].point.x, 55.0f);
    EXPECT_EQ(list[4].id, 2147483650LL);
}

TEST(PilkArray, RefusesWhatCannotBeLaid)
{
    const auto p = Project();
    const BCFPoint res(5.0f, 1.0f, 0.0f);
    const struct {
        const char* name;
        int layout;
        BCFRect domain;
        int count;
        int refusal;
    } cases[] = {
        {"no h-line between two h-lines", pilk::alTopHLine, BCFRect(10.0f, -2.5f, 70.0f, -3.5f), 2,
         pilk::sidNoHLine},
        {"steps below the resolution", pilk::alTopLeftDown, BCFRect(10.0f, -2.0f, 14.0f, -2.5f), 2,
         pilk::sidResolution},
        {"steps below the resolution on the upper edge", pilk::alUpperEdge,
         BCFRect(10.0f, -2.0f, 14.0f, -2.5f), 2, pilk::sidResolution},
        {"upper edge above the model", pilk::alUpperEdge, BCFRect(10.0f, 30.0f, 70.0f, -2.0f), 2,
         pilk::sidOffGrid},
        {"diagonal leaving the model", pilk::alTopLeftDown, BCFRect(10.0f, -2.0f, 70.0f, -40.0f), 2,
         pilk::sidOffGrid},
        {"left edge starting off the model", pilk::alLeftEdge, BCFRect(-30.0f, -2.0f, 70.0f, -8.0f),
         2, pilk::sidOffGrid},
        {"one point", pilk::alUpperEdge, BCFRect(10.0f, -2.0f, 70.0f, -8.0f), 1,
         pilk::sidTooFewDevices},
    };
    for (const auto& c : cases) {
        // The list starts filled, so each refusal must be shown to empty it.
        TNewSRList list = {{1, {0.0f, 0.0f, 0.0f}}};
        EXPECT_EQ(pilk::GenerateArray({c.layout, c.domain, c.count, 1, 1}, p.Grid(), res, list),
                  c.refusal)
            << c.name;
        EXPECT_TRUE(list.empty()) << c.name;
    }
}

// The builders reuse stored travel-time fields only for the inputs they were computed from.
// A reflector 100 m below a flat surface, picked at 2000 m/s: after the node's model, its grid
// or its spread changes, a run must put the feasible points where a fresh node with the new
// inputs puts them, not where the old fields do. And the fingerprint kept with the fields
// answers exactly the inputs the fields depend on.
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/failing_writes.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "tests/support/test_support.h"
#include "workers/fpsbuilder/fps_stages.h"
#include "workers/fpsbuilder/fps_test_support.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"
#include "workers/fpsbuilder/refractor/refractor_dm.h"
#include "workers/fpsbuilder/stage_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
namespace sn = SharedNames;
using fpstest::Builder;
using nazlitest::Station;

namespace
{

constexpr int kWave = 11;
constexpr double kPickVelocity = 2000.0;
constexpr double kDepth = 100.0;

double ReflectedTime(const Station& s, const Station& r)
{
    const double dx = s.x - r.x;
    return std::sqrt(dx * dx + 4.0 * kDepth * kDepth) / kPickVelocity;
}

nazlitest::ModelLayout Layout(double velocity, int nz = 11)
{
    nazlitest::ModelLayout layout;
    layout.nz = nz;
    layout.velocity = [velocity](double, double) { return velocity; };
    return layout;
}

// A reflector survey: three sources on receivers, nine receivers 100 m apart, every ray of the
// reflector picked at 2000 m/s; `shift` moves the whole spread along the line.
struct Survey {
    explicit Survey(const nazlitest::ModelLayout& layout, float shift = 0.0f)
        : p(pkRZStudy, layout, {0, kWave})
    {
        SetSpread(shift);
    }
    void SetSpread(float shift)
    {
        ASSERT_TRUE(S2_CreateObsrv(p.obsNode));
        sources = {{1, 300 + shift, 0}, {2, 500 + shift, 0}, {3, 700 + shift, 0}};
        receivers = nazlitest::SurfaceStations(100 + shift, 900 + shift, 100, 101);
        p.SetSpread(sources, receivers);
        p.AddAllCouples(kWave, sources, receivers, ReflectedTime);
    }
    nazlitest::TestProject p;
    std::vector<Station> sources, receivers;
};

// A start of the reflector builder on the node as its window makes it: the start-up check of
// the stored tables, what the user changes before Start, the stages from the first stale one,
// and the clean-up at the end. The outcome's result.
int StartBuilder(const std::string& node, const std::function<void(TCHfpsParams&)>& edit = {})
{
    Builder b(std::make_unique<TLDM>(), node, kWave);
    b.params.Load(node);
    b.dm->CheckTables();
    if (edit)
        edit(b.params);
    TCStageDriver driver(b.params, 215);
    int result = -1;
    for (int stage = driver.FirstStage(); stage != 0;) {
        const auto run =
            fpstest::RunStageThread([&](qvos::WindowHandle w) -> std::unique_ptr<TCStageThread> {
                switch (stage) {
                case 1:
                    return std::make_unique<TCEikThread>(*b.dm, w);
                case 2:
                    return std::make_unique<TCFpsThreadR>(*b.dm, w);
                default:
                    return std::make_unique<TCEnvThread>(*b.dm, w);
                }
            });
        stage = 0;
        for (const fpstest::Record& r : run.records) {
            const TCStageAction a = driver.OnRecord(r.sender, r.code, r.number);
            if (a.kind == TCStageAction::Next)
                stage = a.value;
            else if (a.kind == TCStageAction::Finish)
                result = a.value;
        }
    }
    b.dm->Cleanup();
    EXPECT_TRUE(b.params.Save(node));
    return result;
}

// The accuracy of the second run: 4 ms, typed in, which makes the points stale.
void FourMilliseconds(TCHfpsParams& p)
{
    p.TEps0 = 0.004f;
    p.pointsStale = 1;
}

// The deepest feasible point of each ray.
std::map<std::pair<int, int>, double> Deepest(const std::string& node)
{
    std::map<std::pair<int, int>, double> out;
    for (const auto& r : fpstest::Rows(node, "SELECT FNs, FNr, FZ FROM \"fps.db\"")) {
        const auto key = std::make_pair(static_cast<int>(r[0]), static_cast<int>(r[1]));
        const auto at = out.find(key);
        out[key] = at == out.end() ? r[2] : std::min(at->second, r[2]);
    }
    return out;
}

// The depth of the reflection point under the midpoint of a ray whose time was picked at
// 2000 m/s, when the medium is `velocity`: the ellipse |P-S| + |P-R| = velocity t.
double EllipseDepth(double offset, double velocity)
{
    const double half =
        0.5 * velocity * std::sqrt(offset * offset + 4 * kDepth * kDepth) / kPickVelocity;
    return std::sqrt(half * half - 0.25 * offset * offset);
}

// Each ray's deepest feasible point against the ellipse of its picked time in a medium of
// `velocity`: under the midpoint at the ellipse's half minor axis b, or at the grid's bottom
// when b lies below it. A ray whose ellipse passes below the grid everywhere between its source
// and receiver (b²/a below the bottom) has no point.
void ExpectDeepestNear(const Survey& s, const std::string& node, double velocity, double tolerance)
{
    const auto deepest = Deepest(node);
    constexpr double kBottom = 200.0;
    int expected = 0;
    for (const Station& src : s.sources) {
        for (const Station& rcv : s.receivers) {
            const double offset = rcv.x - src.x;
            const double b = EllipseDepth(offset, velocity);
            const double a = 0.5 * velocity * ReflectedTime(src, rcv);
            const auto at = deepest.find({src.id, rcv.id});
            if (b * b / a > kBottom + tolerance) {
                EXPECT_TRUE(at == deepest.end()) << src.id << "->" << rcv.id;
                continue;
            }
            if (b < kBottom - tolerance) {
                ++expected;
                EXPECT_TRUE(at != deepest.end()) << src.id << "->" << rcv.id;
            }
            if (at != deepest.end()) {
                EXPECT_NEAR(at->second, -std::min(b, kBottom), tolerance)
                    << src.id << "->" << rcv.id;
            }
        }
    }
    EXPECT_GT(expected, 0);
}

// Replaces the model table of one node's model with another's, as an editor saving it would.
void ReplaceModel(const Survey& into, const Survey& from)
{
    fs::copy_file(from.p.modelNode + "/model.db", into.p.modelNode + "/model.db",
                  fs::copy_options::overwrite_existing);
}

// What a fresh node with the same inputs stores in fps.db, record for record.
void ExpectFreshNodeAnswer(const std::string& node, const Survey& fresh)
{
    ASSERT_EQ(StartBuilder(fresh.p.obsNode, FourMilliseconds), 0);
    EXPECT_EQ(nazlitest::TableRecords(node, "fps.db"),
              nazlitest::TableRecords(fresh.p.obsNode, "fps.db"));
}

TEST(StoredFields, AModelChangeComputesTheFieldsAnew)
{
    Survey s(Layout(2000.0));
    ASSERT_EQ(StartBuilder(s.p.obsNode), 0);
    ExpectDeepestNear(s, s.p.obsNode, 2000.0, 20.0);

    // The same grid at 3000 m/s: the reflector moves down to 150 m and more.
    Survey fast(Layout(3000.0));
    ReplaceModel(s, fast);
    ASSERT_EQ(StartBuilder(s.p.obsNode, FourMilliseconds), 0);
    ExpectDeepestNear(s, s.p.obsNode, 3000.0, 20.0);
    ExpectFreshNodeAnswer(s.p.obsNode, fast);
}

TEST(StoredFields, AGridChangeComputesTheFieldsAnew)
{
    Survey s(Layout(2000.0));
    ASSERT_EQ(StartBuilder(s.p.obsNode), 0);

    // Twice the rows: fields of the old grid do not even have the new grid's size.
    Survey fine(Layout(2000.0, 21));
    ReplaceModel(s, fine);
    ASSERT_EQ(StartBuilder(s.p.obsNode, FourMilliseconds), 0);
    ExpectDeepestNear(s, s.p.obsNode, 2000.0, 10.0);
    ExpectFreshNodeAnswer(s.p.obsNode, fine);
}

TEST(StoredFields, AChangedSpreadComputesTheFieldsAnew)
{
    Survey s(Layout(2000.0));
    ASSERT_EQ(StartBuilder(s.p.obsNode), 0);

    // The same identifiers 40 m further along the line, picked anew.
    s.SetSpread(40.0f);
    ASSERT_EQ(StartBuilder(s.p.obsNode, FourMilliseconds), 0);
    ExpectDeepestNear(s, s.p.obsNode, 2000.0, 20.0);
    Survey moved(Layout(2000.0), 40.0f);
    ExpectFreshNodeAnswer(s.p.obsNode, moved);
}

TEST(StoredFields, UnchangedInputsKeepTheFields)
{
    Survey s(Layout(2000.0));
    ASSERT_EQ(StartBuilder(s.p.obsNode), 0);
    const auto fields = nazlitest::TableRecords(s.p.obsNode, "eik.db");
    // A start with nothing changed takes the stored fields and points: only stage 3 runs.
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    b.dm->CheckTables();
    EXPECT_EQ(b.params.fieldsStale, 0);
    EXPECT_EQ(b.params.pointsStale, 0);
    EXPECT_EQ(nazlitest::TableRecords(s.p.obsNode, "eik.db"), fields);
}

// Each input of the fields, changed alone, changes the fingerprint; what only later stages or
// other programs use does not.
TEST(StoredFields, TheFingerprintAnswersTheInputsOfTheFields)
{
    Survey s(Layout(2000.0));
    s.p.AddCouple(0, s.sources[0], s.receivers[0], 0.25);
    const auto sql = [](const std::string& folder, const std::string& text) {
        qvdb::Query q(folder);
        q.SetSql(text);
        q.ExecSql();
    };
    const std::string obs = s.p.obsNode;
    const std::string model = s.p.modelNode;
    struct Case {
        const char* what;
        std::function<void(Builder&)> change;
        std::function<void(Builder&)> undo;
        bool counts;
    };
    const Case cases[] = {
        {"a velocity of the model",
         [&](Builder&) { sql(model, "UPDATE \"model.db\" SET FV = FV + 1 WHERE FN = 7"); },
         [&](Builder&) { sql(model, "UPDATE \"model.db\" SET FV = FV - 1 WHERE FN = 7"); }, true},
        {"a node's depth",
         [&](Builder&) { sql(model, "UPDATE \"model.db\" SET FZ = FZ - 0.5 WHERE FN = 7"); },
         [&](Builder&) { sql(model, "UPDATE \"model.db\" SET FZ = FZ + 0.5 WHERE FN = 7"); }, true},
        {"the boundary curve", [](Builder& b) { b.curve.Points[0].y -= 1.0f; },
         [](Builder& b) { b.curve.Points[0].y += 1.0f; }, true},
        {"the wave", [](Builder& b) { b.params.wave = 0; },
         [](Builder& b) { b.params.wave = kWave; }, true},
        {"a source's place",
         [&](Builder&) { sql(obs, "UPDATE \"src.db\" SET FX = FX + 1 WHERE FN = 2"); },
         [&](Builder&) { sql(obs, "UPDATE \"src.db\" SET FX = FX - 1 WHERE FN = 2"); }, true},
        {"a receiver's place",
         [&](Builder&) { sql(obs, "UPDATE \"rcv.db\" SET FZ = FZ - 1 WHERE FN = 104"); },
         [&](Builder&) { sql(obs, "UPDATE \"rcv.db\" SET FZ = FZ + 1 WHERE FN = 104"); }, true},
        {"a picked time of the wave",
         [&](Builder&) { sql(obs, "UPDATE \"raytime.db\" SET FTo = FTo + 0.001 WHERE FR = 5"); },
         [&](Builder&) { sql(obs, "UPDATE \"raytime.db\" SET FTo = FTo - 0.001 WHERE FR = 5"); },
         true},
        {"a ray of the wave left out",
         [&](Builder&) { sql(obs, "UPDATE \"raytime.db\" SET FW = 1 WHERE FR = 5"); },
         [&](Builder&) { sql(obs, "UPDATE \"raytime.db\" SET FW = 11 WHERE FR = 5"); }, true},
        {"a ray of another wave",
         [&](Builder&) { sql(obs, "UPDATE \"raytime.db\" SET FTo = 0.5 WHERE FW = 0"); },
         [&](Builder&) { sql(obs, "UPDATE \"raytime.db\" SET FTo = 0.25 WHERE FW = 0"); }, false},
        {"the model's ray coverage",
         [&](Builder&) { sql(model, "UPDATE \"model.db\" SET FRc = 3"); },
         [&](Builder&) { sql(model, "UPDATE \"model.db\" SET FRc = NULL"); }, false},
        {"the accuracy and the reduction",
         [](Builder& b) {
             b.params.TEps0 = 0.01f;
             b.params.Degree = 2;
         },
         [](Builder& b) {
             b.params.TEps0 = 0.003f;
             b.params.Degree = 5;
         },
         false},
    };
    Builder b(std::make_unique<TLDM>(), obs, kWave);
    const auto base = b.dm->FieldInputs();
    ASSERT_TRUE(base) << qvdb::LastError();
    for (const Case& c : cases) {
        c.change(b);
        const auto changed = b.dm->FieldInputs();
        ASSERT_TRUE(changed) << c.what << ": " << qvdb::LastError();
        EXPECT_EQ(*changed != *base, c.counts) << c.what;
        c.undo(b);
        EXPECT_EQ(b.dm->FieldInputs(), base) << c.what << " undone";
    }

    // The refractor's reciprocal couples choose its receivers.
    Builder h(std::make_unique<THDM>(), obs, kWave);
    h.dm->pairSet.SetID = kWave;
    h.dm->pairSet.Add(1, 3, 0.2f);
    const auto couples = h.dm->FieldInputs();
    h.dm->pairSet.Add(2, 3, 0.2f);
    EXPECT_NE(h.dm->FieldInputs(), couples);

    // Inputs that cannot be read give no fingerprint, so no stored fields match.
    fs::remove(obs + "/src.db");
    EXPECT_FALSE(b.dm->FieldInputs());
}

TEST(StoredFields, TheLastFieldAndTheFingerprintLandTogether)
{
    Survey s(Layout(2000.0));
    Builder b(std::make_unique<TLDM>(), s.p.obsNode, kWave);
    const std::vector<float> times(8, 1.0f);
    {
        qvdbtest::FailingWrites disk("eik.db");
        ASSERT_EQ(b.dm->CreateFieldTable(), 0);
        disk.Arm(true);
        EXPECT_FALSE(b.dm->StoreTimeField(101, times, 0x123456789abcdef0ULL));
        disk.Arm(false);
        b.dm->CloseTables(kTabAll);
    }
    EXPECT_FALSE(b.dm->StoredFieldInputs()) << "neither the field nor its fingerprint";
    EXPECT_EQ(fpstest::Count(s.p.obsNode, "eik.db"), 0);
    ASSERT_EQ(b.dm->OpenTables(kTabEik), 0);
    ASSERT_TRUE(b.dm->StoreTimeField(101, times, 0x123456789abcdef0ULL));
    b.dm->CloseTables(kTabAll);
    EXPECT_EQ(b.dm->StoredFieldInputs(), 0x123456789abcdef0ULL);
    std::vector<float> back(8);
    ASSERT_EQ(b.dm->OpenTables(kTabEik), 0);
    EXPECT_EQ(b.dm->LoadTimeField(101, back), FieldLoad::Loaded);
    b.dm->CloseTables(kTabAll);
}

} // namespace

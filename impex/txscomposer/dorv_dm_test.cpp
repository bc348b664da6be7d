// The composer's data on storages written here: start steps, the curve lists and their pairing
// on synthetic refraction curves t = t0 + |x - xs| / v, reciprocal times and the TXS text.
#include "impex/txscomposer/dorv_dm.h"

#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "model/project/ref_curve_set.h"
#include "platform/os/text_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace qvbrom;
using srtstoragetest::Pick;

namespace
{

// The synthetic head wave is t = kT0 + |x - xs| / kV. For example, a receiver 400 from its source
// gets 0.02 + 400 / 2000 = 0.22.
constexpr double kT0 = 0.02;
constexpr double kV = 2000.0;

// A head-wave curve of source `source` at xs with receivers from x0 to x1 every dx.
void AddCurve(std::vector<Pick>& picks, int line, int source, double xs, double x0, double x1,
              double dx, int wave = 12)
{
    // The 1e-9 slack keeps x1 itself in the loop when repeated additions of dx land a hair above
    // it. For example, x0 = 0, x1 = 100 and dx = 50 give picks at 0, 50 and 100.
    for (double x = x0; x <= x1 + 1e-9; x += dx)
        picks.push_back({line, wave, x, 0.0, kT0 + std::fabs(x - xs) / kV, source, xs, 0.0});
}

// The fixture installs a pause hook that returns at once, so the pacing pauses of BuildLists cost
// no time. The destructor puts an empty hook back.
struct Dorv : ::testing::Test {
    Dorv()
    {
        SetPauseHook([](int) {});
    }
    ~Dorv() override { SetPauseHook({}); }

    // Open writes the picks and a description into the folder and makes a new data module on it.
    // It expects both start steps to pass, attaches the fixture's pair list and selects wave 12,
    // which is AddCurve's default wave.
    TDorvDM& Open(const std::vector<Pick>& picks, const std::string& xfmt = "%7.3f",
                  const std::string& tfmt = "%6.3f")
    {
        srtstoragetest::WritePicks(folder, picks);
        srtstoragetest::WriteInfo(folder, "/data/line1.srt", xfmt, tfmt);
        dm = std::make_unique<TDorvDM>(folder);
        EXPECT_TRUE(dm->OpenSrtTable()) << dm->ErrorText();
        EXPECT_TRUE(dm->ReadSrtInfo()) << dm->ErrorText();
        dm->SetPairs(&pairs);
        dm->Wave = 12;
        return *dm;
    }
    // Each progress call is recorded as a (phase, value) couple, so the tests can compare the
    // whole sequence.
    int Build()
    {
        phases.clear();
        return dm->BuildLists([this](int phase, int value) { phases.emplace_back(phase, value); });
    }

    // Tests that need a clean storage per case replace this folder before calling Open.
    std::string folder = qvtest::MakeTempDir("brom");
    std::unique_ptr<TDorvDM> dm;
    TRcpPairs pairs;
    std::vector<std::pair<int, int>> phases;
};

TEST_F(Dorv, StartStepsRefuseAMissingStorageOrACorruptDescription)
{
    // A module on an empty folder has neither a storage nor a description.
    TDorvDM bare(folder);
    EXPECT_FALSE(bare.OpenSrtTable());
    EXPECT_FALSE(bare.ReadSrtInfo());
    // An existing storage without any picks is refused as well.
    srtstoragetest::WritePicks(folder, {});
    EXPECT_FALSE(bare.OpenSrtTable()) << "a storage without picks";

    // Each of these X/T format couples is refused: a non-float conversion, two conversions, an
    // empty format, "%e", and an empty X format.
    for (const auto& [x, t] : std::vector<std::pair<std::string, std::string>>{
             {"%d", "%6.3f"}, {"%s%n", "%6.3f"}, {"%7.3f", ""}, {"%7.3f", "%e"}, {"", "%6.3f"}}) {
        srtstoragetest::WriteInfo(folder, "/data/a.srt", x, t);
        EXPECT_FALSE(bare.ReadSrtInfo()) << x << " " << t;
    }
    // An empty SRT name makes the description fail even when both formats are good.
    srtstoragetest::WriteInfo(folder, "", "%7.3f", "%6.3f");
    EXPECT_FALSE(bare.ReadSrtInfo());
    srtstoragetest::WriteInfo(folder, "/data/a.srt", "%7.3f", "%6.3f");
    ASSERT_TRUE(bare.ReadSrtInfo());
    EXPECT_FLOAT_EQ(bare.XTolerance, 0.001f);
    // FormatValue drops the padding the width adds: "%6.3f" of 0.1234 is " 0.123", returned as
    // "0.123".
    EXPECT_EQ(bare.FormatValue('T', 0.1234), "0.123");
    EXPECT_EQ(bare.FormatValue('X', 12.5), "12.500");
    EXPECT_EQ(bare.FormatValue('Z', 12.5), "");
}

TEST_F(Dorv, HeadWavesEndInTwo)
{
    std::vector<Pick> picks;
    int line = 0;
    // Each wave gets its own line with a three-pick curve. Only 12, 22 and 102 end in 2, and they
    // come back in ascending order.
    for (int wave : {10, 11, 12, 13, 22, 102})
        AddCurve(picks, ++line, 1, 0.0, 0.0, 100.0, 50.0, wave);
    Open(picks).LoadHeadWaves();
    EXPECT_EQ(dm->HeadWaves(), (std::vector<int>{12, 22, 102}));
}

TEST_F(Dorv, CurvesAreNormalWhenTheirFirstReceiverIsAtOrRightOfTheSource)
{
    std::vector<Pick> picks;
    // Source 101 at 100 with receivers 100..300 every 50 gives 5 picks. Its first receiver equals
    // the source, so the curve is normal.
    AddCurve(picks, 1, 101, 100.0, 100.0, 300.0, 50.0); // first receiver at the source
    // The first receiver at 0 lies left of the source at 300, so the curve is reversed. It spans
    // Xfirst 0 to Xlast 300.
    AddCurve(picks, 2, 102, 300.0, 0.0, 300.0, 50.0);
    AddCurve(picks, 3, 103, 50.0, 0.0, 300.0, 50.0, 22); // another wave: left out
    Open(picks);
    EXPECT_EQ(Build(), lrPairs);
    ASSERT_EQ(dm->NormalCurves().size(), 1u);
    EXPECT_EQ(dm->NormalCurves()[0].source, 101);
    EXPECT_EQ(dm->NormalCurves()[0].points, 5);
    ASSERT_EQ(dm->ReversedCurves().size(), 1u);
    EXPECT_FLOAT_EQ(dm->ReversedCurves()[0].Xfirst, 0.0f);
    EXPECT_FLOAT_EQ(dm->ReversedCurves()[0].Xlast, 300.0f);
    // Phases: start with 3 curves, a step per curve, pairing of 1 normal curve, its step, end.
    EXPECT_EQ(phases, (std::vector<std::pair<int, int>>{
                          {0, 3}, {1, 0}, {1, 0}, {1, 0}, {2, 1}, {1, 0}, {3, 0}}));
}

TEST_F(Dorv, AStrayLineNumberCostsNoMoreThanItsPicks)
{
    // A storage whose last curve carries a number far beyond the others is read and walked
    // line by line like any other: no room is taken for the numbers in between.
    std::vector<Pick> picks;
    AddCurve(picks, 1, 101, 100.0, 100.0, 300.0, 50.0);
    // The lines are kept in a map keyed by line number, so a huge number costs one entry.
    // TimeAt(…, 150) is 0.02 + |150 - 300| / 2000 = 0.095.
    AddCurve(picks, 2000000000, 102, 300.0, 0.0, 300.0, 50.0);
    Open(picks);
    EXPECT_EQ(Build(), lrPairs);
    EXPECT_EQ(phases,
              (std::vector<std::pair<int, int>>{{0, 2}, {1, 0}, {1, 0}, {2, 1}, {1, 0}, {3, 0}}));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].curve2.line, 2000000000);
    EXPECT_NEAR(dm->TimeAt(2000000000, 150.0), kT0 + 150.0 / kV, 1e-6);
}

// A pick of the storage without a receiver position or time is refused with the field named,
// never placed at x = 0 or t = 0.
TEST_F(Dorv, PicksWithoutPositionOrTimeAreRefused)
{
    // One field of the second pick is emptied at a time. The UPDATE must touch exactly one row,
    // and the error text must name that field.
    for (const char* field : {"FXs", "FXr", "FT"}) {
        SCOPED_TRACE(field);
        std::vector<Pick> picks;
        AddCurve(picks, 1, 101, 100.0, 100.0, 300.0, 50.0);
        srtstoragetest::WritePicks(folder, picks);
        qvdb::Query q(folder);
        q.SetSql(std::string("UPDATE \"uv_srt.db\" SET ") + field + " = NULL WHERE FNum = 2");
        ASSERT_EQ(q.ExecSql(), 1);
        TDorvDM fresh(folder);
        EXPECT_FALSE(fresh.OpenSrtTable());
        EXPECT_NE(fresh.ErrorText().find(std::string("field ") + field + " holds no value"),
                  std::string::npos)
            << fresh.ErrorText();
    }
}

TEST_F(Dorv, ResultCodesWhenAListIsEmptyOrNothingPairs)
{
    struct Case {
        std::vector<Pick> picks;
        int result;
    };
    std::vector<Case> cases(3);
    // Case 0 has only a reversed curve, giving lrNoNormal. Case 1 has only a normal curve, giving
    // lrNoReversed. In case 2 the reversed source at 100 lies left of the normal source at 200, so
    // nothing pairs and the result is lrNoPairs.
    AddCurve(cases[0].picks, 1, 1, 300.0, 0.0, 300.0, 50.0);   // reversed only
    AddCurve(cases[1].picks, 1, 1, 0.0, 0.0, 300.0, 50.0);     // normal only
    AddCurve(cases[2].picks, 1, 1, 200.0, 200.0, 300.0, 50.0); // normal at 200 ...
    AddCurve(cases[2].picks, 2, 2, 100.0, 0.0, 100.0, 50.0);   // ... reversed left of it
    cases[0].result = lrNoNormal;
    cases[1].result = lrNoReversed;
    cases[2].result = lrNoPairs;
    for (const Case& c : cases) {
        folder = qvtest::MakeTempDir("brom");
        Open(c.picks);
        EXPECT_EQ(Build(), c.result);
        // The last progress call always carries the result code as its value.
        EXPECT_EQ(phases.back(), std::make_pair(3, c.result));
    }
}

TEST_F(Dorv, ReversedSourcesCloserThanTheToleranceAreNotPaired)
{
    // The normal source is at 100 and the tolerance is 0.001. A reversed source 0.0005 further
    // right is too close to pair, while one 0.002 further right pairs.
    for (const auto& [offset, paired] :
         std::vector<std::pair<double, bool>>{{0.0005, false}, {0.002, true}}) {
        folder = qvtest::MakeTempDir("brom");
        std::vector<Pick> picks;
        AddCurve(picks, 1, 101, 100.0, 100.0, 300.0, 50.0);
        // Receivers up to the reversed source itself.
        AddCurve(picks, 2, 205, 100.0 + offset, 0.0, 50.0, 50.0);
        // This extra pick puts the reversed curve's last receiver on its own source, with time
        // kT0.
        picks.push_back({2, 12, 100.0 + offset, 0.0, kT0, 205, 100.0 + offset, 0.0});
        Open(picks, "%8.3f");
        EXPECT_EQ(Build(), paired ? lrPairs : lrNoPairs) << offset;
        EXPECT_EQ(pairs.size(), paired ? 1u : 0u) << offset;
    }
}

TEST_F(Dorv, PairsOfCoveringCurvesGetTheReciprocalTime)
{
    // Sources at 0, 400 and 1000: every curve spans the whole line.
    std::vector<Pick> picks;
    // Normal curves are sources 1 (xs 0) and 2 (xs 400). Reversed curves are sources 3 (xs 400)
    // and 4 (xs 1000).
    AddCurve(picks, 1, 1, 0.0, 0.0, 1000.0, 100.0);
    AddCurve(picks, 2, 2, 400.0, 400.0, 1000.0, 100.0);
    AddCurve(picks, 3, 3, 400.0, 0.0, 400.0, 100.0);
    AddCurve(picks, 4, 4, 1000.0, 0.0, 1000.0, 100.0);
    Open(picks);
    ASSERT_EQ(Build(), lrPairs);
    // Normal 1 pairs with reversed 3 and 4, normal 2 (at 400) only with 4.
    ASSERT_EQ(pairs.size(), 3u);
    // Pairs follow the normal curves in Xs order, then the reversed ones in Xs order. Reversed 3
    // does not lie right of normal 2, so (2, 3) is absent.
    const std::vector<std::pair<int, int>> couples = {{1, 3}, {1, 4}, {2, 4}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TRcpPair& p = pairs[i];
        EXPECT_EQ(std::make_pair(p.curve1.source, p.curve2.source), couples[i]);
        // For the couple (1, 4): 0.02 + (1000 - 0) / 2000 = 0.52. Both curves measure that same
        // time at each other's source, so Err is 0.
        const double expected = kT0 + (p.curve2.Xs - p.curve1.Xs) / kV;
        EXPECT_NEAR(p.Tr, expected, 1e-6) << i;
        EXPECT_NEAR(p.curve1.Tother, expected, 1e-6);
        EXPECT_NEAR(p.curve2.Tother, expected, 1e-6);
        EXPECT_NEAR(p.Err, 0.0f, 1e-6);
        EXPECT_TRUE(p.included);
    }
}

TEST_F(Dorv, TimeAtWalksThePicks)
{
    std::vector<Pick> picks = {{1, 12, 100.0, 0, 0.10, 1, 50.0},
                               {1, 12, 200.0, 0, 0.20, 1, 50.0},
                               {1, 12, 300.0, 0, 0.25, 1, 50.0}};
    Open(picks);
    // Outside the picks TimeAt clamps to the end time. The expected values are floats because the
    // picks store float times.
    EXPECT_DOUBLE_EQ(dm->TimeAt(1, 50.0), 0.10f) << "before the first pick";
    EXPECT_DOUBLE_EQ(dm->TimeAt(1, 100.0), 0.10f);
    EXPECT_NEAR(dm->TimeAt(1, 150.0), 0.15, 1e-7);
    // 280 lies 0.8 of the way from 200 to 300, so the time is 0.20 + 0.8 * 0.05 = 0.24.
    EXPECT_NEAR(dm->TimeAt(1, 280.0), 0.24, 1e-7);
    EXPECT_DOUBLE_EQ(dm->TimeAt(1, 900.0), 0.25f) << "beyond the last pick";
}

TEST_F(Dorv, AddPairAndSetTrFollowTheDefinedTimes)
{
    struct Case {
        float t1, t2, tr, err;
        bool included;
    };
    // With both times defined, Tr is their mean and Err half their difference: 0.25 and 0.05. With
    // one time defined, Tr is that time and Err stays -1. With no time, Tr is -1 and the pair is
    // excluded.
    for (const Case& c : std::vector<Case>{{0.2f, 0.3f, 0.25f, 0.05f, true},
                                           {0.2f, 0.0f, 0.2f, -1.0f, true},
                                           {0.0f, 0.3f, 0.3f, -1.0f, true},
                                           {0.0f, 0.0f, -1.0f, -1.0f, false}}) {
        TRcpPairs list;
        TTxCurve n, r;
        n.Tother = c.t1;
        r.Tother = c.t2;
        TDorvDM::AddPair(list, n, r);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FLOAT_EQ(list[0].Tr, c.tr);
        EXPECT_FLOAT_EQ(list[0].Err, c.err);
        EXPECT_EQ(list[0].included, c.included);

        TDorvDM::SetTr(list[0], 0.26f);
        EXPECT_FLOAT_EQ(list[0].Tr, 0.26f);
        // After SetTr(0.26), Err is 0.06, the distance from 0.26 to 0.2, but only when both times
        // are defined.
        EXPECT_FLOAT_EQ(list[0].Err, c.t1 != 0.0f && c.t2 != 0.0f ? 0.06f : -1.0f);
    }
}

TEST_F(Dorv, ExtrapolationContinuesBothCurvesToTheOtherSource)
{
    // The curves stop short of each other's source: no time at the other source is measured.
    std::vector<Pick> picks;
    AddCurve(picks, 1, 1, 0.0, 0.0, 300.0, 50.0);
    AddCurve(picks, 2, 2, 1000.0, 600.0, 1000.0, 50.0);
    AddCurve(picks, 3, 3, 0.0, 0.0, 50.0, 50.0); // two picks only
    AddCurve(picks, 4, 4, 700.0, 400.0, 700.0, 100.0);
    Open(picks);
    ASSERT_EQ(Build(), lrPairs);
    ASSERT_GE(pairs.size(), 1u);
    TRcpPair& p = pairs[0];
    ASSERT_EQ(p.curve1.source, 1);
    ASSERT_EQ(p.curve2.source, 4);
    EXPECT_FALSE(p.TrDefined());
    EXPECT_FALSE(p.included);
    ASSERT_TRUE(dm->ExtrapolateTr(p));
    // Both fitted lines are exact, so each reaches 0.02 + 700 / 2000 = 0.37 at the other source,
    // and the difference is 0.
    EXPECT_NEAR(p.Tr, kT0 + 700.0 / kV, 1e-6);
    EXPECT_NEAR(p.Err, 0.0, 1e-6);
    EXPECT_FALSE(p.included) << "extrapolation leaves the inclusion alone";

    double slope = 0.0, far = 0.0;
    EXPECT_FALSE(dm->FitCurve(3, slope, far));
    ASSERT_TRUE(dm->FitCurve(2, slope, far));
    EXPECT_NEAR(slope, -1.0 / kV, 1e-9);
    EXPECT_NEAR(far, kT0 + 400.0 / kV, 1e-7);

    TRcpPair shortOne;
    shortOne.curve1 = p.curve1;
    shortOne.curve2.line = 3;
    EXPECT_FALSE(dm->ExtrapolateTr(shortOne));
    EXPECT_FLOAT_EQ(shortOne.Tr, -1.0f) << "a failed extrapolation changes nothing";
}

TEST_F(Dorv, IncludeAllTouchesOnlyPairsWithATime)
{
    Open({{1, 12, 0.0, 0, 0.1, 1, 0.0}});
    // Default pairs have Tr -1. Pairs 0 and 2 get a time, while pair 1 keeps -1 and must stay as
    // it is.
    pairs.resize(3);
    pairs[0].Tr = 0.1f;
    pairs[1].included = false;
    pairs[2].Tr = 0.2f;
    pairs[2].included = false;
    dm->SetIncludedForDefined(true);
    EXPECT_TRUE(pairs[0].included);
    EXPECT_FALSE(pairs[1].included);
    EXPECT_TRUE(pairs[2].included);
    dm->SetIncludedForDefined(false);
    EXPECT_FALSE(dm->AnyIncluded());
}

TEST_F(Dorv, TxsTextReadsBackAsAReferenceSet)
{
    Open({{1, 12, 0.0, 0, 0.1, 1, 0.0}});
    pairs.resize(3);
    pairs[0].curve1.source = 101;
    pairs[0].curve2.source = 205;
    pairs[0].Tr = 0.1234f;
    // The excluded pair gets no line, which leaves the header plus two lines.
    pairs[1].included = false;
    pairs[2].curve1.source = 2000000001;
    pairs[2].curve2.source = 1234567890;
    pairs[2].Tr = 1.5f;
    const auto lines = dm->TxsLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\"Src1_ID\",  \"Src2_ID\",  \"Trcp\"");
    EXPECT_EQ(lines[1], "       101       205     0.123");
    // Identifiers are right-aligned, and even a ten-digit one keeps a blank before it, so the
    // columns never run together.
    EXPECT_EQ(lines[2], " 2000000001 1234567890     1.500");

    const std::string node = qvtest::MakeTempDir("txsnode");
    // The text is written as 12.txs in a node folder and read back as a reference curve set. The
    // time returns rounded by the format to 0.123.
    ASSERT_TRUE(qvos::WriteTextLines(node + "/12.txs", lines));
    TCRefCurveSet set;
    ASSERT_TRUE(set.Load(node));
    EXPECT_EQ(set.SetID, 12);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].FirstID, 101);
    EXPECT_EQ(set[0].SecondID, 205);
    EXPECT_FLOAT_EQ(set[0].RcpTime, 0.123f);
    EXPECT_EQ(set[1].FirstID, 2000000001);
    EXPECT_EQ(set[1].SecondID, 1234567890);
}

TEST(DorvNames, TheDefaultTxsNameCutsAtTheLastPoint)
{
    TDorvDM dm("");
    dm.Wave = 12;
    // The cut happens at the last point of the whole path, so a point in a folder name stays. A
    // path with no point at all gives just "#12.txs".
    for (const auto& [srt, txs] : std::vector<std::pair<std::string, std::string>>{
             {"/data/line1.srt", "/data/line1#12.txs"},
             {"/data.old/line1.srt", "/data.old/line1#12.txs"},
             {"/data/line1", "#12.txs"}}) {
        dm.SrtName = srt;
        EXPECT_EQ(dm.DefaultTxsName(), txs) << srt;
    }
}

} // namespace

// Loading SRT files into the viewer's work tables: the reading rules, the unambiguity of
// sources and rays, the TX-curve numbering, the wave list, the filters, the curve queries, the
// apparent velocity against exact lines and the copy into the storage.
#include "resultviewers/srtviewer/wenro_dm.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/testing/failing_writes.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using wenro::TWenroDM;

constexpr char kHeader[] = "\"Src_ID\",\"Src_X\",\"Src_Z\",\"Rcv_ID\",\"Rcv_X\",\"Rcv_Z\","
                           "\"Obs_Time\",\"Wave_ID\"\r\n";

// Builds one data line of eight blank-separated fields in header order. fmt's default float output
// is the shortest exact form, so 10.0 is written "10" and 0.01 stays "0.01".
std::string Line(int s, double xs, double zs, int r, double xr, double zr, double t, int w)
{
    return fmt::format("{} {} {} {} {} {} {} {}\r\n", s, xs, zs, r, xr, zr, t, w);
}

class WenroDMTest : public ::testing::Test
{
  protected:
    // Each test gets fresh temp and storage folders and a module with resolution 0.5. That value
    // is the tolerance of the source-location checks and the r/2 = 0.25 widening of the interval
    // filter used below.
    void SetUp() override
    {
        temp = qvtest::MakeTempDir("tmp");
        storage = qvtest::MakeTempDir("usrt");
        dm = std::make_unique<TWenroDM>(temp, S2_GetDBSampleDir(), storage);
        dm->SetResolution(0.5);
    }
    // Writes header plus body under name in the temp folder, chooses it and runs the whole Load.
    // Reusing a name overwrites the previous file. A new name changes LoadedFile, which the
    // storage tests read back from the info file.
    int LoadText(const std::string& body, const std::string& name = "a.srt")
    {
        const std::string path = temp + "/" + name;
        qvtest::WriteFile(path, kHeader + body);
        dm->SetChosenFile(path);
        return dm->Load();
    }
    // Reads LineNumber after the load, so the message names the line the reading stopped at.
    std::string Message(int code) { return wenro::LoadErrorText(code, dm->LineNumber()); }

    std::string temp, storage;
    std::unique_ptr<TWenroDM> dm;
};

TEST_F(WenroDMTest, ReadingRulesAndTheirMessages)
{
    // A header with no data lines is refused with the open-error text, not a format message.
    EXPECT_EQ(Message(LoadText("")), "SRT file open error.") << "header only";

    std::string body;
    for (int i = 2; i <= 100; ++i)
        body += Line(1, 0, 0, i, i * 10.0, 0, i * 0.01, 0);
    body += "\r\n" + Line(1, 0, 0, 1, 5, 0, 1.0, 5);
    ASSERT_EQ(LoadText(body), 0) << dm->LastReason();
    EXPECT_EQ(dm->LineNumber(), 100) << "a blank line ends the data";

    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        {Line(1, 0, 0, 2, 10, 0, 0.1, 5), "File format error: illegal wave ID in line 3."},
        {Line(1, 0, 0, 2, 10, 0, 0.1, 14), "File format error: illegal wave ID in line 3."},
        {"1 0 0 2 10 0 0.1\r\n", "File format error in line 3."},
        {"1 0 0 2 1x0 0 0.1 0\r\n", "File format error in line 3."},
        {Line(0, 0, 0, 2, 10, 0, 0.1, 0), "File format error in line 3."},
        {Line(1, 0, 0, 0, 10, 0, 0.1, 0), "File format error in line 3."},
        {Line(1, 0, 0, 2, 10, 0, 0, 0), "File format error in line 3."},
        {"1 0 0 2 10 0 1e39 0\r\n", "File format error in line 3."},
        {"1 4e38 0 2 10 0 0.1 0\r\n", "File format error in line 3."},
        {"1 0 -1e300 2 10 0 0.1 0\r\n", "File format error in line 3."},
        {"1 0 0 2 -5e38 0 0.1 0\r\n", "File format error in line 3."},
        {"1 0 0 2 10 1e39 0.1 0\r\n", "File format error in line 3."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Message(LoadText(Line(1, 0, 0, 1, 5, 0, 0.05, 0) + c.line)), c.message) << c.line;
    for (int w : {21, 1000})
        EXPECT_EQ(LoadText(Line(1, 0, 0, 1, 5, 0, 0.05, 0) + Line(1, 0, 0, 2, 10, 0, 0.1, w)), 0)
            << w;
}

// Values within the single-precision range can still make the plotted extent infinite once its
// margins are added: such a line is refused where it stands, a wide but finite one is loaded.
TEST_F(WenroDMTest, AnExtentThatCannotBeDrawnIsRefusedAtItsLine)
{
    const std::string first = Line(1, 0, 0, 1, 5, 0, 0.05, 0);
    struct Case {
        std::string lines;
        int refusedAt; // 0: loaded
    } cases[] = {
        {"1 0 0 2 10 0 3.4e38 0\r\n", 3},
        {"2 -3e38 0 2 10 0 0.1 0\r\n3 3e38 0 2 10 0 0.1 0\r\n", 4},
        {"2 -1.65e38 0 2 1.65e38 0 0.1 0\r\n", 3},
        {"2 -3e38 0 2 10 0 0.1 0\r\n", 0},
        {"1 0 0 2 10 0 3.3e38 0\r\n", 0},
        {"2 -1.6e38 0 2 1.6e38 0 0.1 0\r\n", 0},
    };
    for (const auto& c : cases) {
        const int code = LoadText(first + c.lines);
        if (c.refusedAt != 0) {
            EXPECT_EQ(Message(code), fmt::format("File format error in line {}.", c.refusedAt))
                << c.lines;
            // A refused load leaves no file as the loaded one.
            EXPECT_TRUE(dm->LoadedFile().empty()) << c.lines;
            continue;
        }
        ASSERT_EQ(code, 0) << c.lines << dm->LastReason();
        const BCFRect& e = dm->Extent();
        EXPECT_TRUE(std::isfinite(e.left) && std::isfinite(e.right) && std::isfinite(e.top))
            << c.lines;
        EXPECT_TRUE(std::isfinite(e.right - e.left)) << c.lines;
        EXPECT_GT(e.right, e.left) << c.lines;
        EXPECT_GT(e.top, e.bottom) << c.lines;
    }
}

// A line whose stations all stand at one X (a vertical profile) has an extent of no width,
// which the plot cannot take: the margins give it room.
TEST_F(WenroDMTest, StationsThatShareOneXAreGivenRoomToBeDrawn)
{
    // The receivers sit at Z −20 and −40 under the source, so the data have no X width. The X
    // values include one far from the origin, and the extent must still straddle each X.
    for (const double x : {0.0, 100.0, -2.5e6}) {
        ASSERT_EQ(LoadText(Line(1, x, 0, 2, x, -20, 0.01, 0) + Line(1, x, 0, 3, x, -40, 0.02, 0)),
                  0)
            << x << dm->LastReason();
        const BCFRect& e = dm->Extent();
        EXPECT_LT(e.left, x);
        EXPECT_GT(e.right, x);
        EXPECT_GT(e.top, e.bottom) << x;
    }
}

TEST_F(WenroDMTest, SourcesStandForOneLocationAndRaysOccurOnce)
{
    const std::string ambiguous =
        "Error in line 3.  Ambiguously defined source: ID matches different locations or vice "
        "versa.";
    // The same ID with X moved by 0.6, more than the 0.5 resolution, is ambiguous, and so is Z
    // moved by 0.6. Both moved by 0.4 stay the same location. A new ID 0.3 from source 1 shares
    // its location and is refused too.
    EXPECT_EQ(Message(LoadText(Line(1, 0, 0, 1, 5, 0, .1, 0) + Line(1, 0.6, 0, 2, 9, 0, .1, 0))),
              ambiguous);
    EXPECT_EQ(Message(LoadText(Line(1, 0, 0, 1, 5, 0, .1, 0) + Line(1, 0, 0.6, 2, 9, 0, .1, 0))),
              ambiguous);
    EXPECT_EQ(LoadText(Line(1, 0, 0, 1, 5, 0, .1, 0) + Line(1, 0.4, 0.4, 2, 9, 0, .1, 0)), 0);
    EXPECT_EQ(Message(LoadText(Line(1, 0, 0, 1, 5, 0, .1, 0) + Line(2, 0.3, 0, 2, 9, 0, .1, 0))),
              ambiguous);

    const std::string twice = "Error:   Line 3 and a line read earlier define the same ray.";
    // A ray is identified by source, receiver ID and wave. Another time, or the receiver moved,
    // still repeats the ray, while another wave makes a new one.
    EXPECT_EQ(Message(LoadText(Line(1, 0, 0, 7, 5, 0, .1, 0) + Line(1, 0, 0, 7, 5, 0, .2, 0))),
              twice);
    EXPECT_EQ(Message(LoadText(Line(1, 0, 0, 7, 5, 0, .1, 0) + Line(1, 0, 0, 7, 6, 0, .2, 0))),
              twice)
        << "the second line moves the receiver";
    EXPECT_EQ(LoadText(Line(1, 0, 0, 7, 5, 0, .1, 0) + Line(1, 0, 0, 7, 5, 0, .2, 10)), 0)
        << "another wave is another ray";
}

TEST_F(WenroDMTest, NewSourceWithinResolutionMatchesBruteForce)
{
    // Fixed seed 17, so every run draws the same 40 trials.
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> pos(0.0, 20.0);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<std::pair<double, double>> known;
        std::string body;
        int expectLine = 0;
        for (int s = 1; s <= 12 && !expectLine; ++s) {
            // Z is rounded into [0, 0.2], so Z never separates two sources and the brute-force
            // check is decided by X alone.
            const double x = std::round(pos(gen) * 100) / 100, z = std::round(pos(gen) * 10) / 100;
            for (const auto& [kx, kz] : known)
                if (std::fabs(kx - x) <= 0.5 && std::fabs(kz - z) <= 0.5)
                    expectLine = s + 1;
            known.emplace_back(x, z);
            body += Line(s, x, z, 1, 30, 0, 0.1, 0);
        }
        const int code = LoadText(body);
        if (expectLine) {
            EXPECT_EQ(code, wenro::kSourceShared) << body;
            EXPECT_EQ(dm->LineNumber(), expectLine) << body;
        } else {
            EXPECT_EQ(code, 0) << body;
        }
    }
}

TEST_F(WenroDMTest, AllWorkTablePairsTakenRefusesTheLoad)
{
    // Fifteen empty pairs uv_srtN/uv_srcN, N = 1..15, occupy every work-table name, so
    // PrepareWorkTables has none left.
    for (int i = 1; i <= 15; ++i) {
        qvtest::WriteFile(fmt::format("{}/uv_srt{}.db", temp, i), "");
        qvtest::WriteFile(fmt::format("{}/uv_src{}.db", temp, i), "");
    }
    const int code = LoadText(Line(1, 0, 0, 1, 5, 0, .1, 0));
    EXPECT_EQ(code, wenro::kAllWorkTablesTaken);
    EXPECT_EQ(Message(code),
              "Error creating temporary database for file being loaded. Close application.");
}

// Source 1 at 50 is read with receivers 70, 30, 40, 60: its left curve (30, 40) is 1 and its right
// curve (60, 70) is 2. Source 2 at 10 gives curve 3 (wave 0, receiver 20) and curve 4 (wave 21,
// receiver 100). Location order makes source 2 index 1 and source 1 index 2.
TEST_F(WenroDMTest, CurvesAreNumberedPerSourceWaveAndSide)
{
    // Source 1 at 50 with receivers on both sides, source 2 at 10 with wave 0 and 21.
    std::string body = Line(1, 50, 0, 3, 70, 0, .03, 0) + Line(1, 50, 0, 1, 30, 0, .02, 0) +
                       Line(1, 50, 0, 2, 40, 0, .01, 0) + Line(1, 50, 0, 4, 60, 0, .01, 0) +
                       Line(2, 10, 0, 5, 20, 0, .01, 0) + Line(2, 10, 0, 6, 100, 0, .09, 21);
    ASSERT_EQ(LoadText(body), 0) << dm->LastReason();
    ASSERT_EQ(dm->LineCount(), 4);
    const auto c1 = dm->Curve(1), c2 = dm->Curve(2);
    EXPECT_TRUE(c1->left);
    EXPECT_FALSE(c2->left);
    EXPECT_EQ(c1->sid, 1);
    EXPECT_EQ(c2->sid, 1);
    EXPECT_EQ(c1->sourceIndex, 2) << "source 1 lies right of source 2";
    EXPECT_EQ(dm->Curve(3)->sourceIndex, 1);
    EXPECT_EQ(dm->MaxLinePoints(), 2);
    EXPECT_EQ(dm->SourceCount(), 2);

    // The rays table is ordered by the LnNum index: curve number, then FNum. Within each curve,
    // receiver X rises on both sides of the source.
    auto& t = dm->Rays();
    EXPECT_EQ(t.IndexName(), "LnNum");
    std::vector<std::pair<int, int>> lnNum;
    std::vector<double> xr;
    for (t.First(); !t.Eof(); t.Next()) {
        lnNum.emplace_back(int(t.FieldByName("FLn").AsInteger()),
                           int(t.FieldByName("FNum").AsInteger()));
        xr.push_back(t.FieldByName("FXr").AsFloat());
    }
    EXPECT_EQ(lnNum,
              (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {4, 1}}));
    EXPECT_EQ(xr, (std::vector<double>{30, 40, 60, 70, 20, 100}));

    // X spans 10..100, a width of 90, so the margins are 1.8: left 8.2, right 101.8. The top is
    // 1.02 × 0.09, the largest time. After a load, the interval filter's A and B start at the
    // extent's edges.
    const auto& e = dm->Extent();
    EXPECT_FLOAT_EQ(e.left, 10 - 0.02f * 90);
    EXPECT_FLOAT_EQ(e.right, 100 + 0.02f * 90);
    EXPECT_FLOAT_EQ(e.top, 1.02f * 0.09f);
    EXPECT_FLOAT_EQ(e.bottom, 0);
    EXPECT_FLOAT_EQ(float(dm->GetFilter().a), e.left);
    EXPECT_FLOAT_EQ(float(dm->GetFilter().b), e.right);
}

TEST_F(WenroDMTest, WaveColoursFollowTheSortedList)
{
    std::string body;
    const int waves[] = {0, 10, 11, 12, 13, 20, 21, 22, 23};
    int r = 1;
    for (int w : waves)
        body += Line(1, 0, 0, r++, 10, 0, .01, w);
    ASSERT_EQ(LoadText(body), 0) << dm->LastReason();
    // The colours from 22 onward repeat one value. WaveColor(10, 0) differs from wave 10's colour
    // at position 1, so position matters as well as the identifier.
    const std::int32_t expect[] = {0xFF0000, 0x000080, 0xFF8000, 0x008080, 0x4080FF,
                                   0xFF8080, 0x808080, 0x808080, 0x808080};
    ASSERT_EQ(dm->Waves().size(), std::size(waves));
    for (std::size_t i = 0; i < std::size(waves); ++i) {
        EXPECT_EQ(dm->Waves()[i].ID, waves[i]);
        EXPECT_EQ(dm->Waves()[i].NodeColor, expect[i]) << waves[i];
    }
    EXPECT_EQ(wenro::WaveColor(10, 0), 0x00B900) << "first position without wave 0";
}

TEST_F(WenroDMTest, SourceAndWaveFiltersAndHiddenCurves)
{
    std::string body;
    // Nine sources at X = 10..90, each with one ray to receiver 100 at X 200, so every curve lies
    // right of its source. Only source 4 uses wave 10.
    for (int s = 1; s <= 9; ++s)
        body += Line(s, s * 10.0, 0, 100, 200, 0, .1, s == 4 ? 10 : 0);
    ASSERT_EQ(LoadText(body), 0) << dm->LastReason();
    wenro::Filter f = dm->GetFilter();
    f.sourceOn = true;
    f.interval = true;
    // A − r/2 = 30.25 − 0.25 = 30 is excluded, as the check on 30.0 versus 30.001 shows. B + r/2 =
    // 50.15 takes in the source at 50, so sources 4 and 5 show.
    f.a = 30.25; // A - r/2 = 30: the source at 30 lies on the edge
    f.b = 49.9;
    dm->SetFilter(f);
    EXPECT_FALSE(dm->SourcePassesFilter(3, 30.0));
    EXPECT_TRUE(dm->SourcePassesFilter(3, 30.001));
    std::vector<int> shown;
    for (const auto& s : dm->SourcesShown())
        shown.push_back(s.id);
    EXPECT_EQ(shown, (std::vector<int>{4, 5})) << "30 lies on A - r/2, 50 inside B + r/2";

    // Sample mode with K = 2 and J = 3 keeps location indices 2, 5 and 8. SetFilter also cuts the
    // Sources work table to those three records, one drawable curve each.
    f.interval = false;
    f.k = 2;
    f.j = 3;
    dm->SetFilter(f);
    shown.clear();
    for (const auto& s : dm->SourcesShown())
        shown.push_back(s.id);
    EXPECT_EQ(shown, (std::vector<int>{2, 5, 8}));
    auto& src = dm->Sources();
    EXPECT_EQ(src.RecordCount(), 3) << "the source grid's table agrees";
    std::vector<int> lines;
    for (int n = dm->NextDrawableLine(0); n; n = dm->NextDrawableLine(n))
        lines.push_back(n);
    EXPECT_EQ(lines.size(), 3u);

    f.sourceOn = false;
    f.waveOn = true;
    dm->SetFilter(f);
    // The Visible flag is changed after SetFilter and still takes effect, so WavePasses reads the
    // wave list's live flags.
    dm->Waves()[dm->Waves().IndexOfID(0)].Visible = false;
    lines.clear();
    for (int n = dm->NextDrawableLine(0); n; n = dm->NextDrawableLine(n))
        lines.push_back(dm->Curve(n)->sid);
    EXPECT_EQ(lines, (std::vector<int>{4}));

    dm->ResetFilter();
    // Hiding 2 and then 1 leaves curve 3 as the first drawable one. EnumerateHidden lists in
    // hiding order, and the positive sid marks a curve right of its source.
    dm->Hide(2);
    dm->Hide(1);
    EXPECT_TRUE(dm->IsHidden(0));
    EXPECT_EQ(dm->NextDrawableLine(0), 3);
    const auto h = dm->EnumerateHidden();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].line, 2);
    EXPECT_EQ(h[0].sid, 2);
    dm->Unhide(2);
    EXPECT_EQ(dm->Hidden(), (std::vector<int>{1}));
    dm->ShowAll();
    EXPECT_FALSE(dm->IsHidden(0));
}

TEST_F(WenroDMTest, FindCurveInWindowSkipsCurvesNotDrawn)
{
    // Both rays end inside X 9..11 and t 0..0.2. Receiver X decides the order, so source 1's curve
    // at 10 comes before source 2's at 10.5 until it is hidden.
    ASSERT_EQ(LoadText(Line(1, 0, 0, 1, 10, 0, .1, 0) + Line(2, 5, 0, 2, 10.5, 0, .1, 0)), 0);
    auto c = dm->FindCurveInWindow(9, 0.2, 11, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sid, 1);
    dm->Hide(c->line);
    c = dm->FindCurveInWindow(9, 0.2, 11, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sid, 2);
    EXPECT_FALSE(dm->FindCurveInWindow(20, 0.2, 30, 0));
    const auto rays = dm->CurveRays(c->line);
    ASSERT_EQ(rays.size(), 1u);
    EXPECT_EQ(rays[0].rcvId, 2);
}

TEST_F(WenroDMTest, ApparentVelocityOfExactLines)
{
    // Source at 0, rays at 10, 20, 30 with t = x / 1000.
    ASSERT_EQ(LoadText(Line(5, 0, 0, 1, 10, 0, .01, 0) + Line(5, 0, 0, 2, 20, 0, .02, 0) +
                       Line(5, 0, 0, 3, 30, 0, .03, 0)),
              0);
    // Band 0..40 takes all three rays, and x1 and x2 come back as the first and last receiver
    // used. A slope of 1/1000 s per m gives a velocity of 1000.
    wenro::ApparentVelocity va{0, 1, 5, 0, 40};
    ASSERT_TRUE(dm->ComputeApparentVelocity(va));
    EXPECT_NEAR(va.va, 1000, 1e-6);
    EXPECT_DOUBLE_EQ(va.x1, 10);
    EXPECT_DOUBLE_EQ(va.x2, 30);
    EXPECT_DOUBLE_EQ((va.x1 + va.x2) / 2, 20);

    // Left of a source at 100, t = t0 + offset / v: the offset is the distance.
    const double t0 = 0.004, v = 2500;
    std::string body;
    // Receivers at 20, 32.5, …, 82.5 left of the source at 100. The band 30..80 keeps the four
    // from 32.5 to 70. The offset 100 − x makes the fit return v and the intercept t0.
    for (int i = 0; i < 6; ++i) {
        const double x = 20.0 + 12.5 * i;
        body += Line(9, 100, 0, i + 1, x, 0, t0 + (100 - x) / v, 0);
    }
    ASSERT_EQ(LoadText(body, "b.srt"), 0) << dm->LastReason();
    wenro::ApparentVelocity left{0, 1, 9, 30, 80};
    ASSERT_TRUE(dm->ComputeApparentVelocity(left));
    EXPECT_NEAR(left.va, v, 1e-6);
    EXPECT_NEAR(left.intercept, t0, 1e-9);
    EXPECT_DOUBLE_EQ(left.x1, 32.5);
    EXPECT_DOUBLE_EQ(left.x2, 70);

    // The band 30..40 holds only the ray at 32.5, and two equal times give slope 0. Both are
    // refused.
    wenro::ApparentVelocity one{0, 1, 9, 30, 40};
    EXPECT_FALSE(dm->ComputeApparentVelocity(one)) << "one ray";
    ASSERT_EQ(LoadText(Line(1, 0, 0, 1, 10, 0, .05, 0) + Line(1, 0, 0, 2, 20, 0, .05, 0), "c.srt"),
              0);
    wenro::ApparentVelocity flat{0, 1, 1, 0, 40};
    EXPECT_FALSE(dm->ComputeApparentVelocity(flat)) << "equal times";
}

TEST_F(WenroDMTest, CopyToStorageWritesEveryRayAndTheInfo)
{
    ASSERT_EQ(LoadText(Line(1, 50, 0, 3, 70, 0, .03, 0) + Line(1, 50, 0, 1, 30, 0, .02, 0) +
                       Line(2, 10, 0, 5, 20, 0, .01, 21)),
              0);
    // The masks give a width equal to the mask length and decimals equal to the digits after the
    // point. "9999.99" becomes %7.2f and "99.999" becomes %6.3f. FormatValue then trims the
    // padding, so 3.14159 shows as "3.14".
    dm->SetFormats("9999.99", "99.999");
    std::string error;
    ASSERT_TRUE(dm->CopyToStorage(&error)) << error;
    ASSERT_TRUE(dm->WriteStorageInfo(&error)) << error;
    const auto schema = qvdb::ReadTableSchema(storage, "uv_srt.db");
    EXPECT_TRUE(std::any_of(schema.indexes.begin(), schema.indexes.end(),
                            [](const qvdb::IndexDef& i) { return i.name == "LnNum"; }));
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), 3);
    qvdb::Table t(storage, "uv_srt.db");
    t.Open();
    t.SetIndexName("LnNum");
    t.First();
    // The first ray in LnNum order is receiver 1 of source 1. Source 1 has location index 2
    // because source 2 at X 10 lies left of it.
    EXPECT_EQ(t.FieldByName("FNr").AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("FIs").AsInteger(), 2);
    t.Close();
    // A second copy replaces the first.
    ASSERT_TRUE(dm->CopyToStorage(&error)) << error;
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), 3);
    const qvset::IniFile ini(storage + "/srtinfo.wenro");
    EXPECT_EQ(ini.ReadString("SRT", "Name", ""), dm->LoadedFile());
    EXPECT_EQ(ini.ReadString("SRT", "XFmt", ""), "%7.2f");
    EXPECT_EQ(ini.ReadString("SRT", "TFmt", ""), "%6.3f");
    EXPECT_EQ(dm->FormatValue('C', 3.14159), "3.14");
    EXPECT_EQ(dm->FormatValue('T', 0.5), "0.500");
    EXPECT_EQ(dm->FormatValue('X', 1), "");
}

TEST_F(WenroDMTest, AFailedCopyKeepsThePreviousStorage)
{
    ASSERT_EQ(LoadText(Line(1, 50, 0, 3, 70, 0, .03, 0) + Line(1, 50, 0, 1, 30, 0, .02, 0)), 0);
    std::string error;
    ASSERT_TRUE(dm->CopyToStorage(&error)) << error;
    ASSERT_EQ(LoadText(Line(2, 0, 0, 1, 10, 0, .01, 0), "b.srt"), 0);
    {
        // With the storage table held open, the copy fails with a reason and the two rays of a.srt
        // stay.
        qvdb::Table busy(storage, "uv_srt.db");
        ASSERT_TRUE(OpenDBTable(&busy, true));
        EXPECT_FALSE(dm->CopyToStorage(&error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), 2);

    // Information that cannot be written keeps the rays of the file it names.
    const qvset::IniFile before(storage + "/srtinfo.wenro");
    const std::string named = before.ReadString("SRT", "Name", "");
    EXPECT_EQ(named, temp + "/a.srt");
    // A newline in the file name makes the information unwritable. The copy then fails and keeps
    // both the earlier rays and the info naming a.srt.
    const std::string odd = "c\nd.srt";
    ASSERT_EQ(LoadText(Line(3, 0, 0, 1, 10, 0, .01, 0), odd), 0) << dm->LastReason();
    EXPECT_FALSE(dm->CopyToStorage(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), 2);
    EXPECT_EQ(qvset::IniFile(storage + "/srtinfo.wenro").ReadString("SRT", "Name", ""), named);

    ASSERT_EQ(LoadText(Line(2, 0, 0, 1, 10, 0, .01, 0), "e.srt"), 0);
    ASSERT_TRUE(dm->CopyToStorage(&error)) << error;
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), 1);
    EXPECT_EQ(qvset::IniFile(storage + "/srtinfo.wenro").ReadString("SRT", "Name", ""),
              temp + "/e.srt");
}

TEST_F(WenroDMTest, AFailedCommitKeepsTheRaysWithTheirInformation)
{
    ASSERT_EQ(LoadText(Line(1, 50, 0, 3, 70, 0, .03, 0) + Line(1, 50, 0, 1, 30, 0, .02, 0)), 0);
    std::string error;
    ASSERT_TRUE(dm->CopyToStorage(&error)) << error;
    ASSERT_EQ(LoadText(Line(2, 0, 0, 1, 10, 0, .01, 0), "b.srt"), 0);
    {
        // The armed FailingWrites refuses writes to uv_srt.db, so the commit fails. The earlier
        // rays and info stay, and no srtinfo.wenro.new file is left behind. Once disarmed, the
        // same copy succeeds.
        qvdbtest::FailingWrites disk("uv_srt.db");
        disk.Arm(true);
        EXPECT_FALSE(dm->CopyToStorage(&error));
        EXPECT_GT(disk.Refused(), 0) << "the commit is the step that failed";
        disk.Arm(false);
    }
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), 2);
    EXPECT_EQ(qvset::IniFile(storage + "/srtinfo.wenro").ReadString("SRT", "Name", ""),
              temp + "/a.srt");
    EXPECT_FALSE(std::filesystem::exists(storage + "/srtinfo.wenro.new"));

    ASSERT_TRUE(dm->CopyToStorage(&error)) << error;
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), 1);
    EXPECT_EQ(qvset::IniFile(storage + "/srtinfo.wenro").ReadString("SRT", "Name", ""),
              temp + "/b.srt");
}

TEST_F(WenroDMTest, TheSameFileIsTheSameResolvedPath)
{
    ASSERT_EQ(LoadText(Line(1, 0, 0, 1, 10, 0, .1, 0), "Survey.srt"), 0);
    std::filesystem::create_directory_symlink(temp, temp + "/link");
    // ".", "..", an absent "sub" before ".." and a directory symlink all resolve to the loaded
    // file. A different letter case does not match.
    const std::pair<std::string, bool> cases[] = {
        {temp + "/Survey.srt", true},      {temp + "/./Survey.srt", true},
        {temp + "/link/Survey.srt", true}, {temp + "/sub/../Survey.srt", true},
        {temp + "/SURVEY.SRT", false},     {temp + "/survey.srt", false},
        {temp + "/other.srt", false},
    };
    for (const auto& [path, same] : cases)
        EXPECT_EQ(dm->SameAsLoaded(path), same) << path;
}

} // namespace

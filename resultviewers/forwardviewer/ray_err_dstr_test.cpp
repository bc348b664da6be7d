// The ray-error distribution: classes of |Er| with their edge rules, the three subsets and their
// cumulative counts, the drawn curves, and the attribute text the node keeps.
#include "resultviewers/forwardviewer/ray_err_dstr.h"

#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace
{

// A distribution over the residuals, computed with the given classes and range.
TCRayErrDstr Over(const std::vector<double>& ers, int classes, double range)
{
    TCRayErrDstr d;
    d.SetClasses(classes);
    d.SetRange(range);
    // ers is captured by value, so the feeder stays valid in the returned copy.
    d.Fill = [ers](TCRayErrDstr& self) {
        for (double er : ers)
            self.Add(er);
    };
    EXPECT_TRUE(d.Compute());
    return d;
}

} // namespace

TEST(RayErrDstr, ClassEdges)
{
    // Range 1 in 20 classes: a class is 0.05 wide.
    struct Case {
        const char* what;
        double e;
        int cls;
    };
    // For 0.995 * 0.05, E / width is 0.995, plus 0.01 is 1.005, floor 1; for 1.0 it is 20, past
    // the last class 19, so it is clamped.
    const Case cases[] = {
        {"zero", 0.0, 0},
        {"just below one width, lifted by the 0.01", 0.995 * 0.05, 1},
        {"well inside class 0", 0.5 * 0.05, 0},
        {"inside class 7", 7.5 * 0.05, 7},
        {"equal to the range", 1.0, 19},
        {"beyond the range", 1.5, 19},
    };
    for (const Case& c : cases) {
        const TCRayErrDstr d = Over({c.e}, 20, 1.0);
        EXPECT_EQ(d.Rec[TCRayErrDstr::rAll].Classes[static_cast<std::size_t>(c.cls)], 1) << c.what;
        // The float cast matches Add, which classifies the float value of |er|.
        EXPECT_EQ(d.ClassOf(static_cast<float>(c.e)), c.cls) << c.what;
    }
}

TEST(RayErrDstr, PositiveRaysOnlyAndTheCumulativeStart)
{
    // All five residuals are positive, so the P curve equals the all-rays curve and the N curve
    // stays 0.
    const TCRayErrDstr d = Over({0.01, 0.2, 0.2, 0.7, 0.95}, 20, 0.95);
    const auto all = d.CurvePoints(TCRayErrDstr::rAll, 0, 5);
    const auto pos = d.CurvePoints(TCRayErrDstr::rPositive, 0, 5);
    const auto neg = d.CurvePoints(TCRayErrDstr::rNegative, 0, 5);
    // One pen-up point, 20 class points and the closing point.
    ASSERT_EQ(all.size(), 22u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_FLOAT_EQ(pos[i].y, all[i].y) << i;
        EXPECT_FLOAT_EQ(neg[i].y, 0.0f) << i;
        // Index 0 is the pen-up point, so point i belongs to class i - 1.
        EXPECT_FLOAT_EQ(all[i].x, static_cast<float>((i - 1) * 0.95 / 20)) << i;
    }
    EXPECT_FLOAT_EQ(all.back().y, 0.0f);
    // The complementary cumulative curve of all rays starts at frequency 1.
    EXPECT_FLOAT_EQ(d.CurvePoints(TCRayErrDstr::rAll, 1, 5)[1].y, 1.0f);
    EXPECT_NEAR(d.Rec[TCRayErrDstr::rAll].Mean, (0.01 + 0.2 + 0.2 + 0.7 + 0.95) / 5, 1e-6);
    // With no negative rays, the mean of the empty record is set to 0.
    EXPECT_EQ(d.Rec[TCRayErrDstr::rNegative].Mean, 0.0);
}

TEST(RayErrDstr, RandomSamplesAddUpAndCumulativeCountsNeverRise)
{
    // A fixed seed gives the same samples each run; sizes run from 1 to 704 rays and classes from
    // 8 to 27.
    std::mt19937 gen(42);
    std::uniform_real_distribution<double> er(-0.3, 0.3);
    for (int round = 0; round < 20; ++round) {
        std::vector<double> ers(static_cast<std::size_t>(1 + round * 37));
        double range = 0.0;
        for (double& e : ers) {
            e = er(gen);
            // The range is the largest |e|, so every residual falls within it.
            range = std::max(range, std::fabs(e));
        }
        const TCRayErrDstr d = Over(ers, 8 + round, range);
        for (int r = TCRayErrDstr::rAll; r <= TCRayErrDstr::rNegative; ++r) {
            const TCREDRec& rec = d.Rec[static_cast<std::size_t>(r)];
            EXPECT_EQ(std::accumulate(rec.Classes.begin(), rec.Classes.end(), 0), rec.Count);
            const auto& cum = d.Rec[static_cast<std::size_t>(r + 3)].Classes;
            // The cumulative count of class 0 covers every ray of the subset, and no later class
            // may hold more.
            EXPECT_EQ(cum.front(), rec.Count);
            for (std::size_t j = 1; j < cum.size(); ++j)
                EXPECT_LE(cum[j], cum[j - 1]);
        }
        // Besides all-rays, each ray goes to exactly one of P and N.
        EXPECT_EQ(d.Rec[1].Count + d.Rec[2].Count, d.Rec[0].Count);
    }
}

TEST(RayErrDstr, ARangeOfZeroPutsEveryRayInClassZero)
{
    // With range 0 the class width is 0, so ClassOf gives 0; -0.0 compares equal to 0.0 and counts
    // among the P-rays.
    const TCRayErrDstr d = Over({0.0, 0.0, -0.0}, 20, 0.0);
    EXPECT_EQ(d.Rec[TCRayErrDstr::rAll].Classes[0], 3);
    EXPECT_EQ(d.Rec[TCRayErrDstr::rAll].Count, 3);
    // Without a feeder nothing is computed.
    TCRayErrDstr none;
    EXPECT_FALSE(none.Compute());
}

TEST(RayErrDstr, AttributeText)
{
    TCRayErrDstr d;
    EXPECT_EQ(d.GetAttrText(), "20,128,2,1,16711680,2,0,65280,2,0");
    // Width 12 is clamped to 9, and the text written back shows the clamped width.
    d.SetAttrText("30,255,3,1,65280,12,0,0,2,1");
    EXPECT_EQ(d.Classes(), 30);
    EXPECT_EQ(d.Rec[0].Color, 255);
    EXPECT_EQ(d.Rec[0].Width, 3);
    EXPECT_TRUE(d.Rec[0].Visible);
    EXPECT_EQ(d.Rec[1].Color, 65280);
    EXPECT_EQ(d.Rec[1].Width, 9);
    EXPECT_FALSE(d.Rec[1].Visible);
    EXPECT_EQ(d.Rec[2].Color, 0);
    EXPECT_EQ(d.Rec[2].Width, 2);
    EXPECT_TRUE(d.Rec[2].Visible);
    EXPECT_EQ(d.GetAttrText(), "30,255,3,1,65280,9,0,0,2,1");

    // Texts ignored as a whole.
    for (const char* bad :
         {"40,1,1,1,1,1,1,1,1", "40,1,1,1,-1,1,1,1,1,1", "40,1,x,1,1,1,1,1,1,1"}) {
        // Each bad text (nine items, a negative colour, a non-number) is applied over a known
        // state, which must come back unchanged.
        TCRayErrDstr k;
        k.SetAttrText("30,255,3,1,65280,12,0,0,2,1");
        k.SetAttrText(bad);
        EXPECT_EQ(k.GetAttrText(), "30,255,3,1,65280,9,0,0,2,1") << bad;
    }
    // A stored number of classes of 0, or one no plot could show (a damaged file), keeps the
    // default; the curves' looks are taken.
    for (const char* text : {"0,1,1,1,2,2,1,3,3,1", "2000000000,1,1,1,2,2,1,3,3,1"}) {
        // 0 and 2000000000 fall outside 1..kMaxClasses, so the default of 20 stays while the three
        // looks are still read.
        TCRayErrDstr z;
        z.SetAttrText(text);
        EXPECT_EQ(z.Classes(), TCRayErrDstr::kDefaultClasses) << text;
        EXPECT_EQ(z.Rec[2].Color, 3) << text;
        z.Fill = [](TCRayErrDstr& d) { d.Add(0.5); };
        // SetRange after the text gives width 1/20, and Compute sizes each record to the 20 kept
        // classes.
        z.SetRange(1.0);
        ASSERT_TRUE(z.Compute());
        EXPECT_EQ(z.Rec[0].Classes.size(), std::size_t(TCRayErrDstr::kDefaultClasses));
    }
}

TEST(RayErrDstr, AttributesKeptInTheNodeSettings)
{
    // A fresh directory has no settings: LoadAttr reads an empty text and the defaults stay.
    const std::string node = qvtest::MakeTempDir("red");
    TCRayErrDstr d;
    d.LoadAttr(node);
    EXPECT_EQ(d.Classes(), 20);
    d.SetAttrText("25,1,4,1,2,5,1,3,6,0");
    d.SaveAttr(node);
    // The file is read directly to check the section and key the distribution writes under.
    const qvset::IniFile ini(qvos::JoinPath(node, SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadString("KELVO_RED", "REDAttr", ""), "25,1,4,1,2,5,1,3,6,0");
    TCRayErrDstr back;
    back.LoadAttr(node);
    EXPECT_EQ(back.GetAttrText(), "25,1,4,1,2,5,1,3,6,0");
}

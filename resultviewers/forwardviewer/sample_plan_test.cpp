// The sampling plan's fields without a window: wave and ID field edits, the checks before a
// sample, the settings section, the plan record and the description.
#include "resultviewers/forwardviewer/sample_plan.h"

#include "foundation/settings/ini_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace
{

// Writes the given text as local2.set in a temporary directory made under the name "plan" and
// returns the file's path, so each case reads its own settings file.
std::string SettingsFile(const std::string& text)
{
    const std::string file = qvtest::MakeTempDir("plan") + "/local2.set";
    qvtest::WriteFile(file, text);
    return file;
}

} // namespace

TEST(SamplePlanEdits, AddingAWaveFromTheCombo)
{
    struct Case {
        const char* list;
        const char* wave;
        const char* result;
    };
    // The cases pin how presence is matched as it stands: "05,7" already counts as holding 0 and
    // "10,0" holds 0 at its end, while "10,20" does not hold 0, so 0 is appended there.
    const Case cases[] = {
        {"", "21", "21"},
        {"10", "10", "10"},
        {"10", "1", "10,1"},
        {"0,1", "10", "0,1,10"},
        // The list holds "1," (inside 11,2): the wave counts as present.
        {"11,2", "1", "11,2"},
        {"10,20", "0", "10,20,0"},
        {"0,5", "0", "0,5"},
        {"05,7", "0", "05,7"},
        {"10,0", "0", "10,0"},
        {"0", "0", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleplan::AddWave(c.list, c.wave), c.result) << c.list << " + " << c.wave;
}

TEST(SamplePlanEdits, IdsFromTheListAndTrailingSeparators)
{
    EXPECT_EQ(sampleplan::AppendIdRange("", 7, 12), "7-12");
    EXPECT_EQ(sampleplan::AppendIdRange("", 0, 9), "9");
    EXPECT_EQ(sampleplan::AppendIdRange("2,4-6", 0, 9), "2,4-6,9");
    EXPECT_EQ(sampleplan::AppendIdRange("2", 14, 20), "2,14-20");
    // Both a trailing "-" and a trailing "," are removed, while a complete range such as "14-20"
    // is left whole.
    EXPECT_EQ(sampleplan::DropTrailingSeparators("2,14-"), "2,14");
    EXPECT_EQ(sampleplan::DropTrailingSeparators("2,"), "2");
    EXPECT_EQ(sampleplan::DropTrailingSeparators("2,14-20"), "2,14-20");
    EXPECT_EQ(sampleplan::DropTrailingSeparators(""), "");
}

TEST(SamplePlanEdits, ErrorModesCycleWithTheirCaptions)
{
    // Four clicks from Ea visit |Ea|, Er, |Er| and come back to Ea, so NextErrorMode wraps around
    // the four modes.
    std::int16_t mode = TCQueryData::emEa;
    const char* captions[] = {"|Ea|", "Er", "|Er|", "Ea"};
    for (const char* caption : captions) {
        mode = sampleplan::NextErrorMode(mode);
        EXPECT_STREQ(sampleplan::ErrorModeCaption(mode), caption);
    }
    EXPECT_TRUE(sampleplan::IsAbsoluteMode(TCQueryData::emAbsEa));
    EXPECT_TRUE(sampleplan::IsAbsoluteMode(TCQueryData::emAbsEr));
    EXPECT_FALSE(sampleplan::IsAbsoluteMode(TCQueryData::emEr));
}

TEST(SamplePlanChecks, FirstFailingFieldInOrder)
{
    struct Case {
        const char* name;
        TPlanFields fields;
        const char* text; // nullptr: accepted
        TPlanField focus;
    };
    // Accepted cases carry TPlanField::L only to fill the slot, since the loop skips the focus
    // check for them. J must exceed 1 even when K is set. A lone K still sends the focus to SrcJ.
    // A bound that is alone, or negative in a signed mode, passes.
    const Case cases[] = {
        {"empty plan", {}, nullptr, TPlanField::L},
        {"bad sources", {.Src = "5,3"}, sampleplan::kBadSources, TPlanField::Src},
        {"good sources", {.Src = "2,14-20,31"}, nullptr, TPlanField::L},
        {"J 1", {.SrcJ = "1", .SrcK = "1"}, sampleplan::kBadStep, TPlanField::SrcJ},
        {"J without K", {.SrcJ = "2"}, sampleplan::kBadStep, TPlanField::SrcJ},
        {"K without J", {.SrcK = "2"}, sampleplan::kBadStep, TPlanField::SrcJ},
        {"J not a number", {.SrcJ = "x", .SrcK = "1"}, sampleplan::kBadStep, TPlanField::SrcJ},
        {"J 2 K 3", {.SrcJ = "2", .SrcK = "3"}, nullptr, TPlanField::L},
        // Sources are checked before receivers.
        {"both lists bad", {.Src = "4-4", .Rcv = "x"}, sampleplan::kBadSources, TPlanField::Src},
        {"bad receivers", {.Rcv = "3-3"}, sampleplan::kBadReceivers, TPlanField::Rcv},
        {"receiver J", {.RcvJ = "1", .RcvK = "5"}, sampleplan::kBadStep, TPlanField::RcvJ},
        {"L = R", {.L = "0.5", .R = "0.5"}, sampleplan::kBadInterval, TPlanField::L},
        {"L > R", {.L = "0.6", .R = "0.5"}, sampleplan::kBadInterval, TPlanField::L},
        {"L alone", {.L = "0.5"}, nullptr, TPlanField::L},
        {"R alone negative", {.R = "-0.5"}, nullptr, TPlanField::L},
        {"signed window", {.L = "-0.1", .R = "0.2"}, nullptr, TPlanField::L},
        {"bound not a number", {.R = "0.1;x"}, sampleplan::kBadInterval, TPlanField::L},
        {"negative bound of |Er|",
         {.ErrMode = TCQueryData::emAbsEr, .L = "-0.1"},
         sampleplan::kBadInterval,
         TPlanField::L},
        {"bounds of |Ea|",
         {.ErrMode = TCQueryData::emAbsEa, .L = "0.01", .R = "0.02"},
         nullptr,
         TPlanField::L},
    };
    for (const Case& c : cases) {
        const auto fault = sampleplan::Validate(c.fields);
        if (!c.text) {
            EXPECT_FALSE(fault) << c.name;
            continue;
        }
        // ASSERT ends the test here, so fault is never dereferenced when the check unexpectedly
        // passed.
        ASSERT_TRUE(fault) << c.name;
        EXPECT_EQ(fault->Text, c.text) << c.name;
        EXPECT_EQ(fault->Focus, c.focus) << c.name;
    }
}

TEST(SamplePlanSettings, EveryKeyRoundTrips)
{
    const TPlanFields f{.Waves = "0,10,21",
                        .Src = "2,14-20",
                        .SrcJ = "3",
                        .SrcK = "2",
                        .Rcv = "5-9",
                        .RcvJ = "4",
                        .RcvK = "1",
                        .ErrMode = TCQueryData::emAbsEr,
                        .L = "0.01",
                        .R = "0.2",
                        .ShowMask = 0b10110};
    const std::string file = SettingsFile("[KELVO]\nWaves=0\n");
    {
        qvset::IniFile ini(file);
        sampleplan::SavePlan(ini, f);
    }
    qvset::IniFile back(file);
    // Pins all eleven keys of the section and the order SavePlan writes them in.
    EXPECT_EQ(back.ReadSection(sampleplan::kSection),
              (std::vector<std::string>{"IDw", "IDs", "SJ", "SK", "IDr", "RJ", "RK", "Err", "ErrL",
                                        "ErrR", "VFlags"}));
    EXPECT_EQ(back.ReadInteger(sampleplan::kSection, "VFlags", -1), 0b10110);
    EXPECT_EQ(back.ReadString("KELVO", "Waves", ""), "0");
    EXPECT_EQ(sampleplan::LoadPlan(back, true), f);
}

TEST(SamplePlanSettings, ValuesReadGetTheChecksOfTypedValues)
{
    struct Case {
        const char* text;
        bool inversion;
        const char* waves;
        int mode;
        int mask;
    };
    // Err 7 and -1 fall outside 1..3 and give mode 0, while 3 is kept. VFlags 31 becomes 15
    // outside an inversion project, because bit 4 (16) is dropped, and 255 becomes 31 inside one,
    // since only bits 0..4 survive. A wave list with a space after a comma is kept, but lists
    // holding parentheses, "=" or ";" are dropped. An empty section gives the defaults.
    const Case cases[] = {
        {"Err=7\nVFlags=31\nIDw=0,10", true, "0,10", 0, 31},
        {"Err=3\nVFlags=31\nIDw=0, 10", false, "0, 10", 3, 15},
        {"Err=-1\nVFlags=16", false, "", 0, 0},
        {"Err=2\nVFlags=255\nIDw=0) OR (1=1", true, "", 2, 31},
        {"IDw=0;DROP", true, "", 0, 0},
        {"", true, "", 0, 0},
    };
    for (const Case& c : cases) {
        qvset::IniFile ini(SettingsFile(std::string("[KELVO SAMPLE]\n") + c.text + "\n"));
        const TPlanFields f = sampleplan::LoadPlan(ini, c.inversion);
        EXPECT_EQ(f.Waves, c.waves) << c.text;
        EXPECT_EQ(f.ErrMode, c.mode) << c.text;
        EXPECT_EQ(f.ShowMask, c.mask) << c.text;
    }
}

TEST(SamplePlanRecord, SampleTakesEveryConditionAllRaysOnlyTheFlags)
{
    // RcvJ and RcvK are left empty, so the record gets 0 for both. Only L is set, so the error
    // window clause has just its lower bound.
    const TPlanFields f{.Waves = "0,10",
                        .Src = "2,14-20,31",
                        .SrcJ = "3",
                        .SrcK = "2",
                        .Rcv = "5",
                        .ErrMode = TCQueryData::emEr,
                        .L = "-0.1",
                        .ShowMask = 0b01001};

    TCQueryData plan;
    // A sample with the subgrid set: every condition is copied into the plan.
    sampleplan::StorePlan(f, true, true, plan);
    EXPECT_EQ(plan.Waves, "0,10");
    EXPECT_EQ(plan.GetSourceRanges(), (TIdRanges{{2, 2}, {14, 20}, {31, 31}}));
    EXPECT_EQ(plan.GetReceiverRanges(), (TIdRanges{{5, 5}}));
    EXPECT_EQ(plan.SrcJ, 3);
    EXPECT_EQ(plan.SrcK, 2);
    EXPECT_EQ(plan.RcvJ, 0);
    EXPECT_EQ(plan.RcvK, 0);
    EXPECT_EQ(plan.ErrMode, TCQueryData::emEr);
    EXPECT_EQ(plan.L, "-0.1");
    EXPECT_EQ(plan.R, "");
    EXPECT_TRUE(plan.Subgrid);
    EXPECT_FALSE(plan.AllRays);
    EXPECT_EQ(plan.GetShowFlags(), 0b01001);
    EXPECT_EQ(BuildErrorWindowClause(plan), "   (FEr >= -0.1)");

    // The all-rays call passes a different source list and subgrid false, so the checks below can
    // show that only AllRays and the show flags are written.
    sampleplan::StorePlan({.Src = "99", .ShowMask = 1}, false, false, plan);
    EXPECT_TRUE(plan.AllRays);
    EXPECT_EQ(plan.GetShowFlags(), 1);
    // The conditions of the last sample stay as they were.
    EXPECT_EQ(plan.GetSourceRanges().size(), 3u);
    EXPECT_TRUE(plan.Subgrid);
}

TEST(SamplePlanDescription, OnlyFilledFieldsInReportOrder)
{
    // Empty fields with no subgrid give no lines at all.
    EXPECT_TRUE(sampleplan::DescribePlan({}, nullptr).empty());

    const TPlanFields f{.Waves = "0,10",
                        .Src = "2,14-20",
                        .SrcJ = "3",
                        .SrcK = "2",
                        .Rcv = "7",
                        .RcvJ = "2",
                        .RcvK = "1",
                        .ErrMode = TCQueryData::emAbsEa,
                        .L = "0.01",
                        .R = "0.02"};
    // The description names rows before columns, although the rectangle is built with the columns'
    // values first.
    const TRect subgrid(4, 2, 9, 3); // columns 4 - 9, rows 2 - 3
    // In an absolute mode the residual line uses the mode's caption, here |Ea|, on both bounds,
    // joined by "and". Each filled J and K pair adds its own "each J-th starting from K-th" line
    // after its list.
    EXPECT_EQ(sampleplan::DescribePlan(f, &subgrid),
              (std::vector<std::string>{"Waves: 0,10.", "Sources: 2,14-20.",
                                        "Sources: each 3-th starting from 2-th.", "Receivers: 7.",
                                        "Receivers: each 2-th starting from 1-th.",
                                        "Time residuals: |Ea| >= 0.01 and |Ea| <= 0.02",
                                        "Rays pass through subgrid: rows 2 - 3, columns 4 - 9"}));

    // A single bound gives only its own half of the residual line: L gives ">=" and R gives "<=".
    EXPECT_EQ(sampleplan::DescribePlan({.ErrMode = TCQueryData::emEr, .L = "0.5"}, nullptr),
              std::vector<std::string>{"Time residuals: Er >= 0.5"});
    EXPECT_EQ(sampleplan::DescribePlan({.ErrMode = TCQueryData::emEr, .R = "-0.5"}, nullptr),
              std::vector<std::string>{"Time residuals: Er <= -0.5"});
}

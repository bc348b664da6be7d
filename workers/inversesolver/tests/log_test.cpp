// The run's log texts and the settings section, against the lines and keys written by hand.
#include <gtest/gtest.h>

#include <limits>

#include "foundation/settings/ini_file.h"
#include "tests/support/test_support.h"
#include "workers/inversesolver/control_record.h"
#include "workers/inversesolver/fenno_strings.h"
#include "workers/inversesolver/run_log.h"

using namespace fenno;
using qvset::IniFile;

namespace
{

// Only the result code and the file text are set; the empty default file gives the outcome texts
// that name no file, as the case of code 1006 without a name shows.
InvControlRecord RecordWith(int code, const std::string& file = {})
{
    InvControlRecord r;
    r.SetInt(rec::kResultCode, code);
    r.SetText(rec::kFileText, 41, file);
    return r;
}

} // namespace

TEST(FennoLog, OutcomeTexts)
{
    struct Case {
        std::int32_t r;
        int code;
        const char* file;
        bool stop;
        bool limit;
        std::vector<std::string> lines;
        bool success;
    };
    // The run's value r is looked at first: 1 and 2 fail whatever the code, and with r 2 the limit
    // flag wins over the stop flag, while neither flag gives the access-rights text. Only with r 0
    // does the code choose, and only r 0 with code 0 succeeds. The two last values of r each give
    // a two-line text.
    const Case cases[] = {
        {0, 0, "", false, false, {"Inverse problem successfully solved."}, true},
        {1, 0, "", false, false, {"## Error allocating memory for inversion procedure. "}, false},
        {2, 0, "", true, false, {"## Error: solving has been interrupted by the user."}, false},
        {2, 0, "", true, true, {"## Limit number of iterations exceeded. Problem aborted."}, false},
        {2, 0, "", false, false, {"## Error: interruption due to access rights violation."}, false},
        {0,
         212,
         "",
         false,
         false,
         {"## Error: too many rays ignored due to low threashold."},
         false},
        {0, 1003, "a.cel", false, false, {"## Error reading  temporary file \"a.cel\" ."}, false},
        {0, 1006, "a.sol", false, false, {"## Error opening  temporary file \"a.sol\"."}, false},
        {0, 1006, "", false, false, {"## Error opening or reading  temporary file."}, false},
        {0, 1009, "", false, false, {"## Error writing temporary file onto disk."}, false},
        {0, 77, "", false, false, {"## Unexpected error of inversion procedure [77]."}, false},
        {static_cast<std::int32_t>(0xC0000005u),
         0,
         "",
         false,
         false,
         {"## Error reported by Linux at inversion time :",
          "      Attempt of memory access violation."},
         false},
        {static_cast<std::int32_t>(0xC0000091u),
         0,
         "",
         false,
         false,
         {"## Cannot complete computations:", "       Try to change constraints or parameters."},
         false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh record, so no code or file name carries over from the case
        // before.
        const TCRunOutcome o = RunOutcome(c.r, RecordWith(c.code, c.file), c.stop, c.limit);
        EXPECT_EQ(o.lines, c.lines) << c.r << " " << c.code;
        EXPECT_EQ(o.success, c.success) << c.r << " " << c.code;
        // A run that cannot read or write its own files is told in a box too.
        EXPECT_EQ(o.ownFiles, c.r == 0 && (c.code == 1003 || c.code == 1006 || c.code == 1009))
            << c.r << " " << c.code;
    }
}

TEST(FennoLog, SolvedLinesGiveRaysAndObjective)
{
    // The rays used and the ray count fill the first line; the two objectives give the decrease on
    // the second.
    InvControlRecord r;
    r.SetInt(rec::kRaysUsed, 7);
    r.SetInt(rec::kRayCount, 9);
    r.SetFloat(rec::kObjectiveStart, 2.0f);
    r.SetFloat(rec::kObjectiveEnd, 0.5f);
    // The decrease is (start − end) / start: (2.0 − 0.5) / 2.0 = 75.0 %, printed with one decimal.
    EXPECT_EQ(SolvedLines(r, 0),
              (std::vector<std::string>{"7 rays of 9 has been used for inversion.",
                                        "Objective function decrease:  75.0 %"}));
    // A second argument of -1 leaves only the rays line.
    EXPECT_EQ(SolvedLines(r, -1).size(), 1u);
    // A zero starting objective, with 1 as the second argument, also leaves the rays line alone.
    r.SetFloat(rec::kObjectiveStart, 0.0f);
    EXPECT_EQ(SolvedLines(r, 1).size(), 1u);
}

TEST(FennoLog, HeaderListsTheJob)
{
    TCLogJob j;
    j.node = "Line / Model 1 / IP 4";
    // Method 2 names damping and evenning regularization, whose two parameters follow as the lines
    // after the method.
    j.method = 2;
    j.alpha = "0.10";
    j.beta = "10.00";
    j.thresholdOn = true;
    j.threshold = "6.0000";
    j.accuracy = "0.0010";
    j.iteration = 200;
    // Kind 1 prints rvInf and rvSup as relative percentages; kind 0, set further down, prints v1
    // and v2 as absolute bounds instead.
    j.constrKind = 1;
    j.rvInf = 20.0f;
    j.rvSup = 5.5f;
    j.fix = true;
    j.fixedCells = 3;
    j.startTime = "12:00:01";
    EXPECT_EQ(
        LogHeaderLines(j),
        (std::vector<std::string>{
            "INVERSE PROBLEM SOLVER LOG:", "", "NODE:", "Line / Model 1 / IP 4", "", "JOB",
            "   RLSM. Regularization: Damping & Evenning", "   Regularization parameter:  0.10",
            "      Evenning factor:  10.00", "   Residual fluctuation threshold:  6.0000",
            "   Computational accuracy:  0.0010", "   Limit number of iterations:  200",
            "   Relative interval constraints (%):  [20.00,  5.50]",
            "   \"Fix velocity\" constraints:  3 cells", "", "Execution started at  12:00:01"}));
    // Right-aligned in the field as printf's %5.2f puts them, numbers or not.
    j.rvInf = std::numeric_limits<float>::quiet_NaN();
    j.rvSup = -std::numeric_limits<float>::infinity();
    // Index 12 is the constraints line: title, blank, NODE:, node, blank, JOB and method, then
    // five job lines before it.
    EXPECT_EQ(LogHeaderLines(j)[12], "   Relative interval constraints (%):  [  nan,  -inf]");
    j.method = -1;
    j.thresholdOn = false;
    j.constrKind = 0;
    j.v1 = "1000";
    j.v2 = "3000";
    j.fix = false;
    // With Back Projection and the threshold off, the five lines from the regularization parameter
    // to the iteration limit are gone, so the constraints move up from 12 to 7.
    const std::vector<std::string> l = LogHeaderLines(j);
    EXPECT_EQ(l[6], "   Back Projection");
    EXPECT_EQ(l[7], "   Absolute interval constraints:  [1000, 3000]");
    EXPECT_EQ(l[8], "   \"Fix velocity\" constraints not used");
    // Rays without a usable observed or computed time are named by their count before the
    // start time (the reason names both: a computed time the forward run left empty counts).
    j.raysLeftOut = 4;
    // The count line comes right after the fix line, at 9, and adds exactly one line.
    const std::vector<std::string> left = LogHeaderLines(j);
    EXPECT_EQ(left[9], "   Rays left out (no usable observed or computed time):  4");
    EXPECT_EQ(left.size(), l.size() + 1);
}

// FormatString fills the string-table entry of the given id with the arguments; ids are given here
// as named constants or as raw numbers.
TEST(FennoLog, FilledTextsOfTheStringTable)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // The decrease is left-aligned in a five-character field with one decimal: 0.04 gives "0.0  ",
    // -2.5 gives "-2.5 ", and 100.0 fills the field, leaving no space before the %.
    const Case cases[] = {
        {FormatString(kStrPrepareFailed, 11),
         "Error preparing data for inversion [11].\nInversion failed."},
        {FormatString(kStrComputationTime, 17), "Computation time:  17 s."},
        {FormatString(kStrTerminatedAt, std::string("01.02.2024 10:11:12")),
         "Execution terminated at  01.02.2024 10:11:12."},
        {FormatString(56, -5), "## Unexpected error of inversion procedure [-5]."},
        {FormatString(kStrRaysUsed, 1234, 5678), "1234 rays of 5678 has been used for inversion."},
        {FormatString(kStrObjectiveDecrease, 100.0), "Objective function decrease:  100.0%"},
        {FormatString(kStrObjectiveDecrease, -2.5), "Objective function decrease:  -2.5 %"},
        {FormatString(kStrObjectiveDecrease, 0.04), "Objective function decrease:  0.0  %"},
        {FormatString(kStrVelocityRange, std::string("1000"), std::string("3000")),
         " Current Velocity Range:  [1000,   3000]."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(FennoLog, LongLinesAreKeptWhole)
{
    const std::string name(700, 'n');
    // The 700-character name and, below, the 300-digit bounds come back whole: neither
    // FormatString nor LogHeaderLines cuts a long text.
    EXPECT_EQ(FormatString(34, name), "## Error opening  temporary file \"" + name + "\".");
    EXPECT_EQ(FormatString(kStrTerminatedAt, name), "Execution terminated at  " + name + ".");
    TCLogJob j;
    j.node = "Line / " + name + " / IP 4";
    j.constrKind = 0;
    j.v1 = std::string(300, '1');
    j.v2 = std::string(300, '9');
    const std::vector<std::string> l = LogHeaderLines(j);
    EXPECT_EQ(l[3], j.node);
    EXPECT_EQ(l[7], "   Absolute interval constraints:  [" + j.v1 + ", " + j.v2 + "]");
}

TEST(FennoSettingsFile, DefaultsStoredFormatsAndTheFilterFlag)
{
    // The file does not exist yet, so Load gives the defaults: method 3, accuracy 0.001, 200
    // iterations, temporary files deleted.
    const std::string ini = qvtest::MakeTempDir("ini") + "/common2.set";
    TCFennoSettings s;
    s.Load(ini);
    EXPECT_EQ(s.Method, 3);
    EXPECT_FLOAT_EQ(s.Accuracy, 0.001f);
    EXPECT_EQ(s.Iteration, 200);
    EXPECT_TRUE(s.DelTemp);

    // The lines end in CRLF; RegPrm=x is no number and keeps the 0.1 default, while ThreshFlag=5
    // counts as set.
    qvtest::WriteFile(ini,
                      "[FENNO]\r\nMethod=1\r\nAccuracy=0.0005\r\nRegPrm=x\r\nThreshFlag=5\r\n");
    s.Load(ini);
    EXPECT_EQ(s.Method, 1);
    EXPECT_FLOAT_EQ(s.Accuracy, 0.0005f);
    EXPECT_FLOAT_EQ(s.RegPrm, 0.1f);
    EXPECT_TRUE(s.ThreshFlag);

    s.ThreshFlag = false;
    s.RegPrm = 0.03f;
    s.RVInf = 12.5f;
    // Save writes fields never set here too: FlatFact keeps its default 10 and DelTemp is stored
    // as 1. Floats come out without trailing zeros, as 0.03 and 12.5.
    s.Save(ini);
    const IniFile f(ini);
    EXPECT_EQ(f.ReadString("FENNO", "Accuracy", ""), "0.0005");
    EXPECT_EQ(f.ReadString("FENNO", "RegPrm", ""), "0.03");
    EXPECT_DOUBLE_EQ(f.ReadFloat("FENNO", "FlatFact", 0.0), 10.0);
    EXPECT_EQ(f.ReadString("FENNO", "RVInf", ""), "12.5");
    EXPECT_EQ(f.ReadString("FENNO", "DelTemp", ""), "1");
    // The filter flag is read but never stored.
    EXPECT_EQ(f.ReadString("FENNO", "ThreshFlag", ""), "5");
}

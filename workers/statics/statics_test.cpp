// The statics calculator's work on generated models: the station list's rules, the datum walk,
// vertical times against hand-worked layer sums, and the correction files byte for byte.
#include "workers/statics/statics.h"

#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

namespace fs = std::filesystem;
using namespace qvstatics;

namespace
{

// A line 1000 long from z -100 to 100 in cells of 20 (h-lines at 100, 80, ... -100), 2000 m/s.
nazlitest::ModelLayout Layout()
{
    nazlitest::ModelLayout m;
    m.bottom = -100.0f;
    m.top = 100.0f;
    // 51 nodes over 1000 and 11 nodes over 200 make cells of 20 in both directions.
    m.nx = 51;
    m.nz = 11;
    return m;
}

// Each test gets a fresh project and a fresh temporary folder.
struct Statics : ::testing::Test {
    nazlitest::TestProject project{pkFATomography, Layout()};
    std::string dir = qvtest::MakeTempDir("statics");

    std::string List(const std::string& text)
    {
        // Every call writes the same path, so each list replaces the one before.
        const std::string path = dir + "/stations.sls";
        qvtest::WriteFile(path, text);
        return path;
    }
    StationListCheck Check(const std::string& text)
    {
        return CheckStationList(List(text), project.Grid());
    }
};

TEST(StaticsZScale, OnlyTheNineScalesAfterTheFirstEqualSign)
{
    // The cases show that surrounding spaces are accepted around the number. Any other trailing
    // text ("1000 m", "100.0") fails, as does a value outside the nine scales.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"ZScale=1000", 1000},
        {"1000", 1000},
        {"Z scale = -10 ", -10},
        {"-10000", -10000},
        {"1", 1},
        {"250", std::nullopt},
        {"0", std::nullopt},
        {"ZScale", std::nullopt},
        {"a=b=10", std::nullopt},
        {"=", std::nullopt},
        {"100.0", std::nullopt},
        {"ZScale=1000 m", std::nullopt},
    };
    for (const auto& [line, scale] : cases)
        EXPECT_EQ(ParseZScale(line), scale) << line;
    EXPECT_FLOAT_EQ(ToModelUnits(100, -1000), 0.1f);
    // A negative scale divides by its magnitude: -(-30) / -10 = -3.
    EXPECT_FLOAT_EQ(ToModelUnits(-30, -10), -3.0f);
    EXPECT_FLOAT_EQ(ToModelUnits(100, 10), 1000.0f);
    EXPECT_FLOAT_EQ(ToModelUnits(7, 1), 7.0f);
}

TEST_F(Statics, StationListChecks)
{
    const std::string head = "ZScale=1\r\nID X Z\r\n";
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {head + "1 10 50\r\n2,20,50\r\n3\t30\t50 extra\r\n", 3, ""},
        // A last station without a line end still counts.
        {head + "1 10 50\r\n2 20 50\r\n3 30 50", 3, ""},
        // An empty line ends the list: what follows is not read.
        {head + "1 10 50\r\n2 20 50\r\n3 30 50\r\n\r\nnot a station\r\n", 3, ""},
        // Runs of delimiters count as one.
        {head + "1 ,, 10 ,\t50\r\n", 1, ""},
        {"ZScale=1\r\n", 0, "File must have at least 3 lines."},
        {"ZScale=1\r\nID X Z\r\n", 0, "File must have at least 3 lines."},
        {"ZScale=1\r\n\r\n1 10 50\r\n", 0, "File must have at least 3 lines."},
        {"", 0, "File must have at least 3 lines."},
        {"250\r\nID X Z\r\n1 10 50\r\n", 0, "Format error in line 1."},
        {head + "1 10 50\r\n2 20 50\r\n3 30\r\n", 0, "Format error in line 5."},
        {head + "1 10 5O\r\n", 0, "Format error in line 3."},
        {head + "1.5 10 50\r\n", 0, "Format error in line 3."},
        {head + "1 10 50\r\n2 2000 50\r\n", 0, "Station outside model in line 4. "},
        {head + "1 10 50\r\n2 20 150\r\n", 0, "Station outside model in line 4. "},
    };
    for (const auto& [text, stations, message] : cases) {
        const auto check = Check(text);
        EXPECT_EQ(check.stations, stations) << text;
        EXPECT_EQ(check.outcome.message, message) << text;
        // zScale is only meaningful after a success; a failure leaves it 0.
        if (stations > 0) {
            EXPECT_EQ(check.zScale, 1);
        }
    }
    EXPECT_EQ(CheckStationList(dir + "/missing.sls", project.Grid()).outcome.message,
              "Error opening SLS file. ");
    // A name that opens but gives no text (a folder) fails while it is read.
    std::filesystem::create_directory(dir + "/folder.sls");
    const auto unreadable = CheckStationList(dir + "/folder.sls", project.Grid());
    EXPECT_EQ(unreadable.outcome.message, "File read error (line 1).");
    EXPECT_EQ(unreadable.stations, 0);
    // LF-only line ends are read the same way as CRLF ones.
    EXPECT_EQ(Check("ZScale=1000\nh\n1 10 50\n").zScale, 1000);
}

TEST_F(Statics, TheStationsAreReadInFileOrder)
{
    // The empty line ends the list, so station 9 after it is never read.
    const auto stations = ReadStationList(List("1\nh\n7 10.5 50\n3 20 -12.25\n\n9 0 0\n"));
    ASSERT_TRUE(stations);
    ASSERT_EQ(stations->size(), 2u);
    EXPECT_EQ((*stations)[0].id, 7);
    EXPECT_FLOAT_EQ((*stations)[0].x, 10.5f);
    EXPECT_EQ((*stations)[1].id, 3);
    EXPECT_FLOAT_EQ((*stations)[1].z, -12.25f);
    // A line with two fields fails the whole read; a header with no stations fails too.
    EXPECT_FALSE(ReadStationList(List("1\nh\n7 10.5\n")));
    EXPECT_FALSE(ReadStationList(List("1\nh\n")));
    EXPECT_FALSE(ReadStationList(dir + "/missing.sls"));
}

TEST_F(Statics, DatumsWalkDownFromTheUpperOne)
{
    const BCQuasiGrid& grid = project.Grid();
    DatumPlan plan = CheckDatums(0, 100, 30, 1, grid);
    ASSERT_TRUE(plan.outcome.ok()) << plan.outcome.message;
    ASSERT_EQ(plan.count, 4);
    EXPECT_EQ(std::vector<int>({plan.Value(0), plan.Value(1), plan.Value(2), plan.Value(3)}),
              std::vector<int>({100, 70, 40, 10}));
    // Elevation(3) is 100 - 3 × 30 = 10 at scale 1.
    EXPECT_FLOAT_EQ(plan.Elevation(3), 10.0f);

    // Equal ends give exactly one datum, whatever the step.
    plan = CheckDatums(20, 20, 7, 1, grid);
    EXPECT_EQ(plan.count, 1);
    EXPECT_EQ(plan.Value(0), 20);

    // With -1000 the typed values are thousandths of a model unit.
    plan = CheckDatums(-50000, 100000, 50000, -1000, grid);
    ASSERT_EQ(plan.count, 4);
    EXPECT_FLOAT_EQ(plan.Elevation(0), 100.0f);
    EXPECT_FLOAT_EQ(plan.Elevation(3), -50.0f);

    struct Bad {
        int z1, z2, h, scale;
        std::string message;
        bool upper;
    };
    // Case {0, 11, 10, 10} fails at the top because 11 × 10 = 110 exceeds 100. Case {-100, ...}
    // fails because the bottom check is strict.
    for (const Bad& b : std::vector<Bad>{
             {10, 0, 5, 1, "Error in one of referece datum fields.", false},
             {0, 10, 0, 1, "Error in one of referece datum fields.", false},
             {0, 101, 10, 1, "Top datum line comes out of model area.", true},
             {0, 11, 10, 10, "Top datum line comes out of model area.", true},
             {-100, 0, 10, 1, "Bottom datum line comes out of model area.", false},
             {-200, 0, 10, 1, "Bottom datum line comes out of model area.", false},
         }) {
        plan = CheckDatums(b.z1, b.z2, b.h, b.scale, grid);
        EXPECT_EQ(plan.count, 0);
        EXPECT_EQ(plan.outcome.message, b.message) << b.z1 << " " << b.z2;
        EXPECT_EQ(plan.focusUpper, b.upper);
    }
    // (100 + 99) / 199 + 1 = 2 datums, 100 and -99, both inside the model.
    EXPECT_EQ(CheckDatums(-99, 100, 199, 1, grid).count, 2) << "both ends inside";
    // The widest typed range is refused by the model, not lost in the datum count.
    EXPECT_EQ(CheckDatums(INT_MIN, INT_MAX, 1, 1, grid).outcome.message,
              "Top datum line comes out of model area.");
}

TEST(StaticsRounding, HalvesGoToTheEvenMillisecond)
{
    // 0.0125 s is 12.5 ms and goes to the even 12. 0.0135 s is 13.5 ms and goes to 14. Values that
    // are not halves round to the nearest millisecond.
    const std::vector<std::pair<double, int>> cases = {
        {-0.0125, -12}, {-0.0135, -14}, {0.0125, 12}, {0.0135, 14},
        {0.0254, 25},   {-0.0256, -26}, {0.0, 0},
    };
    for (const auto& [seconds, ms] : cases)
        EXPECT_EQ(CorrectionMs(seconds), ms) << seconds;
}

TEST(StaticsPhysics, VerticalTimesSumTheLayersBetweenStationAndDatum)
{
    // 1000 m/s above z 40, 2000 m/s below: a station at z 60 is 20 m of slow and, down to
    // datum 0, 40 m of fast rock away: 20 + 20 ms; up to datum 100, 40 m of slow: 40 ms.
    nazlitest::ModelLayout layout = Layout();
    layout.velocity = [](double, double z) { return z > 40.0 ? 1000.0 : 2000.0; };
    nazlitest::TestProject project(pkFATomography, layout);
    std::vector<Station> stations{
        {1, 100.0f, 60.0f, 0}, {2, 500.0f, 40.0f, 0}, {3, 900.0f, -20.0f, 0}};
    ComputeCorrections(project.Grid(), 0.0f, stations);
    EXPECT_EQ(stations[0].correction, -40);
    // Station 2 sits at z 40. Down to datum 0 is 40 m at 2000 m/s: 20 ms, negative because the
    // datum is below.
    EXPECT_EQ(stations[1].correction, -20);
    // Station 3 sits below datum 0, so it is 20 m up at 2000 m/s: +10 ms.
    EXPECT_EQ(stations[2].correction, 10);
    ComputeCorrections(project.Grid(), 100.0f, stations);
    EXPECT_EQ(stations[0].correction, 40);
    EXPECT_EQ(stations[1].correction, 60);
    // Station 3 to datum 100 is 60 m fast (30 ms) plus 60 m slow (60 ms): 90.
    EXPECT_EQ(stations[2].correction, 90);
    // Reciprocity: the time from the datum to the station is the negative.
    EXPECT_FLOAT_EQ(project.Grid().GetVertTime(100.0f, 60.0f, 0.0f),
                    -project.Grid().GetVertTime(100.0f, 0.0f, 60.0f));
}

TEST_F(Statics, CorrectionFilesByteForByte)
{
    OutputFiles out{dir, "statics", "txt", true};
    // Station -3 and the negative correction test right-aligned signs. 123456789 fills the full id
    // width of 9.
    std::vector<Station> stations{{12, 0, 0, 25}, {-3, 0, 0, -25}, {123456789, 0, 0, 1234567}};
    EXPECT_EQ(CorrectionFileName(out, 100), dir + "/statics(100).txt");
    EXPECT_EQ(CorrectionFileName(out, -70), dir + "/statics(-70).txt");
    ASSERT_TRUE(WriteCorrectionFile(out, 100, stations));
    EXPECT_EQ(qvtest::ReadFile(dir + "/statics(100).txt"), "Reference datum elevation: 100\r\n"
                                                           "\"Station ID\", \"Correction (ms)\"\r\n"
                                                           "999999999      9999999\r\n"
                                                           "       12           25\r\n"
                                                           "       -3          -25\r\n"
                                                           "123456789      1234567\r\n");

    out.crlf = false;
    out.extension = "sc";
    ASSERT_TRUE(WriteCorrectionFile(out, 0, stations));
    const std::string unix = qvtest::ReadFile(dir + "/statics(0).sc");
    EXPECT_EQ(unix.find('\r'), std::string::npos);
    // The 30 characters are the 28-character first line, "\n", and the opening quote of the titles
    // line.
    EXPECT_EQ(unix.substr(0, 30), "Reference datum elevation: 0\n\"");

    // A folder that is not there: the failure is reported with its reason.
    out.folder = dir + "/gone";
    std::string reason;
    EXPECT_FALSE(WriteCorrectionFile(out, 0, stations, &reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace

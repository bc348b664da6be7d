/*
 * Checks AdapterSrtLine's output byte for byte against snprintf of the joined format, across
 * several f formats and the project's own formats. It also reads lines back within the format's
 * precision, covers waves of six characters, d formats and refused formats. Finally it shows that
 * SrtFileWriter leaves an earlier file whole until Commit and fails cleanly on a path it cannot
 * open.
 */
#include "impex/common/srt_writer.h"

#include "model/project/project.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using qvimpex::AdapterSrtLine;
using qvimpex::SrtObservation;

// The line as printf writes it from the joined format, the values through 32-bit floats.
std::string Printf(const std::string& r, const std::string& t, const SrtObservation& o)
{
    // The wave here is a plain "%6d" with no added blank, so this matches Format only for waves
    // under six characters.
    const std::string format =
        "%9d   " + r + "   " + r + "   " + "%9d   " + r + "   " + r + "   " + t + "%6d    0.0";
    const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format.c_str(), o.srcId, f(o.srcX), f(o.srcZ),
                                o.rcvId, f(o.rcvX), f(o.rcvZ), f(o.time), o.wave);
    // The length comes from snprintf's return value; the 512-byte buffer holds these records'
    // lines.
    return std::string(buf, static_cast<std::size_t>(n));
}

// Covers all zeros, nine-digit ids that fill "%9d", a five-character wave, and values near a
// rounding tie such as 2.675 and 1.005, whose float values decide the printed digits.
const std::vector<SrtObservation> kRecords{
    {1, 0.0, 0.0, 1, 0.0, 0.0, 0.0, 0},
    {17, 1234.5678, -12.0005, 203, 0.1, -0.05, 0.123456, 13},
    {123456789, -999.25, 1e-6, 987654321, 250000.125, 15.5, 12.3456789, 99999},
    {5, 0.0005, -0.0005, 6, 2.675, -1.005, 1.0005, 21},
};

TEST(AdapterSrtLine, WithFFormatsTheLineIsThePrintfOfTheJoinedFormat)
{
    // Covers width, left justification, "+" and " " flags, zero padding, and no width at all.
    const std::pair<const char*, const char*> formats[] = {
        {"%7.3f", "%6.3f"}, {"%10.2f", "%8.4f"},  {"%-9.1f", "%-7.3f"},
        {"%.2f", "%.5f"},   {"%+8.3f", "% 7.3f"}, {"%012.4f", "%f"},
    };
    for (const auto& [r, t] : formats) {
        const auto line = AdapterSrtLine::Make(r, t);
        ASSERT_TRUE(line) << r << " " << t;
        for (const auto& rec : kRecords)
            EXPECT_EQ(line->Format(rec), Printf(r, t, rec)) << r << " " << t;
    }
}

TEST(AdapterSrtLine, TakesTheProjectsFormatsOfRAndT)
{
    TCQV2Project project;
    // R is never set here; the test reads back whatever the project gives for R after the model
    // rectangle and the X format are set.
    project.ModelRect = BCFRect(0.0f, 0.0f, 1000.0f, -200.0f);
    ASSERT_TRUE(project.SetVarFormat('X', "%9.2f"));
    ASSERT_TRUE(project.SetVarFormat('T', "%8.5f"));
    const std::string r = project.GetVarFormat('R');
    const std::string t = project.GetVarFormat('T');
    // Confirms T is kept as given before comparing lines built from it.
    ASSERT_EQ(t, "%8.5f");
    const auto line = AdapterSrtLine::FromProject(project);
    ASSERT_TRUE(line);
    for (const auto& rec : kRecords)
        EXPECT_EQ(line->Format(rec), Printf(r, t, rec));
}

TEST(AdapterSrtLine, AWrittenLineReadsBackWithinTheFormatsPrecision)
{
    const auto line = AdapterSrtLine::Make("%8.3f", "%7.4f");
    ASSERT_TRUE(line);
    for (const auto& rec : kRecords) {
        SrtObservation back;
        ASSERT_TRUE(qvimpex::ReadSrtRecord(line->Format(rec), back)) << line->Format(rec);
        // Nine tokens: two ids, four coordinates, the time, the wave and the trailing 0.0.
        EXPECT_EQ(qvimpex::SplitSrtLine(line->Format(rec)).size(), 9u);
        EXPECT_EQ(back.srcId, rec.srcId);
        EXPECT_EQ(back.rcvId, rec.rcvId);
        EXPECT_EQ(back.wave, rec.wave);
        // Half a unit of the last decimal, plus what the float took away.
        const auto near = [](double written, double value, int decimals) {
            const double f = static_cast<float>(value);
            // Measured from the float value, not the double. With "%8.3f" the bound is 0.0005,
            // plus 1e-9 of slack.
            EXPECT_LE(std::abs(written - f), 0.5 * std::pow(10.0, -decimals) + 1e-9) << value;
        };
        near(back.srcX, rec.srcX, 3);
        near(back.srcZ, rec.srcZ, 3);
        near(back.rcvX, rec.rcvX, 3);
        near(back.rcvZ, rec.rcvZ, 3);
        near(back.time, rec.time, 4);
    }
}

TEST(AdapterSrtLine, ALongWaveStillSplitsFromTheTime)
{
    const auto line = AdapterSrtLine::Make("%7.3f", "%6.3f");
    ASSERT_TRUE(line);
    SrtObservation rec{3, 10, -1, 4, 20, -2, 1.5, 100000};
    const std::string text = line->Format(rec);
    // "%6.3f" turns 1.5 into " 1.500"; then comes the added blank and the six-character wave.
    EXPECT_NE(text.find(" 1.500 100000    0.0"), std::string::npos) << text;
    SrtObservation back;
    ASSERT_TRUE(qvimpex::ReadSrtRecord(text, back));
    EXPECT_EQ(back.time, 1.5);
    EXPECT_EQ(back.wave, 100000);
    // Five characters keep the joined bytes: "%6d" already leaves a blank.
    rec.wave = 99999;
    EXPECT_EQ(line->Format(rec), Printf("%7.3f", "%6.3f", rec));
}

TEST(AdapterSrtLine, ADFormatWritesRoundedIntegers)
{
    const auto line = AdapterSrtLine::Make("%6d", "%6.3f");
    ASSERT_TRUE(line);
    // Traced through "%6d": 12.5 gives 13, -2.5 gives -3, 99.4 gives 99 and -0.4 gives 0, with no
    // minus sign.
    const SrtObservation rec{1, 12.5, -2.5, 2, 99.4, -0.4, 0.25, 0};
    const auto tokens = qvimpex::SplitSrtLine(line->Format(rec));
    ASSERT_EQ(tokens.size(), 9u);
    EXPECT_EQ(tokens[1], "13");
    EXPECT_EQ(tokens[2], "-3");
    EXPECT_EQ(tokens[4], "99");
    EXPECT_EQ(tokens[5], "0");
    EXPECT_EQ(tokens[6], "0.250");
    // Eight blanks and "1" from "%9d", three blanks, then four blanks and "13" from "%6d": 18
    // characters.
    EXPECT_EQ(line->Format(rec).substr(0, 9 + 3 + 6), "        1       13");
}

TEST(AdapterSrtLine, FormatsThatAreNotOneConversionAreRefused)
{
    // "%s" is not a number conversion, "%6.3f%n" has two conversions, and "" has none.
    EXPECT_FALSE(AdapterSrtLine::Make("%s", "%6.3f"));
    EXPECT_FALSE(AdapterSrtLine::Make("%7.3f", "%6.3f%n"));
    EXPECT_FALSE(AdapterSrtLine::Make("", "%6.3f"));
}

TEST(SrtFileWriter, WritesHeaderAndLinesWithCrLfAndReplacesTheFileOnlyAtCommit)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string path = dir + "/out.srt";
    // An earlier file of the same name, which must survive until Commit.
    qvtest::WriteFile(path, "earlier file\r\n");
    const auto line = AdapterSrtLine::Make("%7.3f", "%6.3f");
    ASSERT_TRUE(line);

    std::string expected(qvimpex::kSrtHeader);
    expected += "\r\n";
    {
        qvimpex::SrtFileWriter w;
        ASSERT_TRUE(w.Open(path)) << w.Error();
        // 3000 lines come to more than 64 KiB, so blocks reach the writer's file before Commit,
        // yet the path still shows the earlier text.
        for (int i = 1; i <= 3000; ++i) {
            const std::string text =
                line->Format({i, i * 1.5, -1, i + 1, i * 2.0, -2, 0.001 * i, 0});
            ASSERT_TRUE(w.Write(text)) << w.Error();
            expected += text + "\r\n";
        }
        EXPECT_EQ(qvtest::ReadFile(path), "earlier file\r\n") << "nothing shows before Commit";
        // Dropped without Commit: the earlier file stays whole.
    }
    EXPECT_EQ(qvtest::ReadFile(path), "earlier file\r\n");

    qvimpex::SrtFileWriter w;
    ASSERT_TRUE(w.Open(path));
    for (int i = 1; i <= 3000; ++i)
        ASSERT_TRUE(w.Write(line->Format({i, i * 1.5, -1, i + 1, i * 2.0, -2, 0.001 * i, 0})));
    ASSERT_TRUE(w.Commit()) << w.Error();
    EXPECT_EQ(qvtest::ReadFile(path), expected);

    qvimpex::SrtFileWriter bad;
    // The folder does not exist, so Open fails with a reason, and Commit after that failed Open
    // also returns false.
    EXPECT_FALSE(bad.Open(dir + "/no such folder/out.srt"));
    EXPECT_FALSE(bad.Error().empty());
    EXPECT_FALSE(bad.Commit());
}

} // namespace

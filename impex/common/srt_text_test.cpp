#include "impex/common/srt_forms.h"
#include "impex/common/srt_text.h"
#include "impex/common/srt_writer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using qvimpex::SrtImportLineError;
using qvimpex::SrtObservation;

// The eight values every separator case below spells.
const SrtObservation kExpected{12, 100.5, -3.25, 7, 200.75, -4.5, 0.1234, 13};

// Exact equality of the doubles holds because every reader converts the same token text the same
// way.
void ExpectSame(const SrtObservation& a, const SrtObservation& b)
{
    EXPECT_EQ(a.srcId, b.srcId);
    EXPECT_EQ(a.srcX, b.srcX);
    EXPECT_EQ(a.srcZ, b.srcZ);
    EXPECT_EQ(a.rcvId, b.rcvId);
    EXPECT_EQ(a.rcvX, b.rcvX);
    EXPECT_EQ(a.rcvZ, b.rcvZ);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.wave, b.wave);
}

// A writer committed with no records leaves just the header line, ended by CR LF.
TEST(SrtText, HeaderIsWrittenExactlyWithCrLf)
{
    const std::string path = qvtest::MakeTempDir() + "/out.srt";
    qvimpex::SrtFileWriter w;
    ASSERT_TRUE(w.Open(path)) << w.Error();
    ASSERT_TRUE(w.Commit()) << w.Error();
    EXPECT_EQ(qvtest::ReadFile(path),
              "\"Src_ID\",\"Src_X\",\"Src_Z\",\"Rcv_ID\",\"Rcv_X\",\"Rcv_Z\",\"Obs_Time\","
              "\"Wave_ID\",\"Amplitude\"\r\n");
}

TEST(SrtText, ReadersSkipLineOneWhateverItHoldsAndAcceptLfAlone)
{
    const std::string dir = qvtest::MakeTempDir();
    // The three texts are an arbitrary title ended by LF alone, a data line in the title's place,
    // and a last line with no line end; each gives two lines whose second reads as kExpected, and
    // the form reader skips the first and counts one data line.
    const std::string data = "12 100.5 -3.25 7 200.75 -4.5 0.1234 13";
    // A data line in the header's place is skipped like any header.
    for (const std::string& text :
         {"anything at all\n" + data + "\n", data + "\r\n" + data + "\r\n", "x\r\n" + data}) {
        SCOPED_TRACE(text);
        qvtest::WriteFile(dir + "/in.srt", text);
        const auto lines = qvimpex::ReadSrtTextLines(dir + "/in.srt");
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->size(), 2u);
        EXPECT_EQ((*lines)[1], data);

        SrtObservation rec;
        EXPECT_EQ(qvimpex::ReadImporterLine((*lines)[1], rec), SrtImportLineError::None);
        ExpectSame(rec, kExpected);
        qvimpex::SrtFormReader reader(qvimpex::SrtForm::Srt);
        EXPECT_EQ(reader.Take((*lines)[0], rec), qvimpex::SrtFormLine::Skipped);
        EXPECT_EQ(reader.Take((*lines)[1], rec), qvimpex::SrtFormLine::Data);
        EXPECT_EQ(reader.DataLines(), 1);
    }
    // A file that cannot be read gives nullopt, not an empty list.
    EXPECT_FALSE(qvimpex::ReadSrtTextLines(dir + "/missing.srt"));
}

TEST(SrtText, SeparatorsAndAmplitudeDoNotChangeTheRecord)
{
    // The cases mix commas, runs of blanks, tabs, empty fields between commas, separators at both
    // ends and tokens after the wave; all of them split to the same first eight tokens.
    const char* const cases[] = {
        "12,100.5,-3.25,7,200.75,-4.5,0.1234,13",
        "12,100.5,-3.25,7,200.75,-4.5,0.1234,13,0.0",
        "12    100.5  -3.25   7 200.75     -4.5  0.1234 13",
        "12    100.5  -3.25   7 200.75     -4.5  0.1234 13    0.0",
        "12\t100.5\t-3.25\t7\t200.75\t-4.5\t0.1234\t13",
        "12\t100.5\t-3.25\t7\t200.75\t-4.5\t0.1234\t13\t0.0",
        "12, 100.5, -3.25, 7, 200.75, -4.5, 0.1234, 13",
        "12, 100.5, -3.25, 7, 200.75, -4.5, 0.1234, 13, 0.0",
        "  ,12 ,\t100.5,,-3.25 \t 7,200.75, -4.5,0.1234,13 , ",
        "12 100.5 -3.25 7 200.75 -4.5 0.1234 13 0.0 extra tokens 1e9",
    };
    for (const char* line : cases) {
        SCOPED_TRACE(line);
        SrtObservation rec;
        ASSERT_TRUE(qvimpex::ReadSrtRecord(line, rec));
        ExpectSame(rec, kExpected);

        SrtObservation imported;
        ASSERT_EQ(qvimpex::ReadImporterLine(line, imported), SrtImportLineError::None);
        ExpectSame(imported, kExpected);

        // The adapter's SRT and #YB forms read the same positions, time and wave.
        for (auto form : {qvimpex::SrtForm::Srt, qvimpex::SrtForm::Yb}) {
            // The Yb reader is first given "#YB 1" and the Srt reader a header line, so that the
            // next line counts as data; neither form carries identifiers, so both stay 0.
            qvimpex::SrtFormReader reader(form);
            SrtObservation adapted;
            reader.Take(form == qvimpex::SrtForm::Yb ? "#YB 1" : "header", adapted);
            ASSERT_EQ(reader.Take(line, adapted), qvimpex::SrtFormLine::Data);
            EXPECT_EQ(adapted.srcId, 0);
            EXPECT_EQ(adapted.rcvId, 0);
            EXPECT_EQ(adapted.srcX, kExpected.srcX);
            EXPECT_EQ(adapted.rcvZ, kExpected.rcvZ);
            EXPECT_EQ(adapted.time, kExpected.time);
            EXPECT_EQ(adapted.wave, kExpected.wave);
        }
    }
}

TEST(SrtText, ALineOfBlanksHasNoTokensAndIsAFormatError)
{
    for (const char* line : {" ", "   \t  ", " , ,\t"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(qvimpex::SplitSrtLine(line).empty());
        SrtObservation rec;
        EXPECT_FALSE(qvimpex::ReadSrtRecord(line, rec));
        EXPECT_EQ(qvimpex::ReadImporterLine(line, rec), SrtImportLineError::Format);
        qvimpex::SrtFormReader reader(qvimpex::SrtForm::Srt);
        reader.Take("header", rec);
        EXPECT_EQ(reader.Take(line, rec), qvimpex::SrtFormLine::FormatError);
    }
    // It does not end the data either.
    std::vector<std::string> lines{"header", "1 2 3 4 5 6 7 0", "   ", "1 2 3 4 5 6 7 0"};
    // A line of blanks is not an empty string, so the cut keeps all four lines.
    qvimpex::CutAtFirstEmptyLine(lines);
    EXPECT_EQ(lines.size(), 4u);
}

TEST(SrtText, ADecimalCommaShiftsEveryLaterColumn)
{
    // Each comma splits a token: "2,5" gives the tokens 2 and 5, four tokens in all.
    EXPECT_EQ(qvimpex::SplitSrtLine("1 2,5 3"), (std::vector<std::string>{"1", "2", "5", "3"}));

    // "0,1234" becomes the time 0 and the wave 1234; the real wave 13 falls off the end.
    SrtObservation rec;
    ASSERT_TRUE(qvimpex::ReadSrtRecord("12 100.5 -3.25 7 200.75 -4.5 0,1234 13", rec));
    EXPECT_EQ(rec.time, 0.0);
    EXPECT_EQ(rec.wave, 1234);
    // ReadSrtRecord takes wave 1234 because it applies no wave rule, while the importer refuses it
    // by its rule; in the next line the split puts -3.25 at token 4, the receiver identifier,
    // which is no integer.
    EXPECT_EQ(qvimpex::ReadImporterLine("12 100.5 -3.25 7 200.75 -4.5 0,1234 13", rec),
              SrtImportLineError::WaveId);
    // In a position it pushes a real into the receiver identifier.
    EXPECT_FALSE(qvimpex::ReadSrtRecord("12 100,5 -3.25 7 200.75 -4.5 0.1234 13", rec));
}

TEST(SrtText, NothingAfterTheFirstEmptyLineIsRead)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string data = "1 10 0 2 20 0 0.5 0";

    qvtest::WriteFile(dir + "/a.srt", "header\r\n\r\n" + data + "\r\n" + data + "\r\n");
    auto lines = qvimpex::ReadSrtTextLines(dir + "/a.srt");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, std::vector<std::string>{"header"}) << "line 2 empty: no data";

    qvtest::WriteFile(dir + "/b.srt", "header\n" + data + "\n" + data + "\n\n" + data + "\n");
    lines = qvimpex::ReadSrtTextLines(dir + "/b.srt");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 3u);

    qvtest::WriteFile(dir + "/c.srt", "\r\n" + data + "\r\n");
    lines = qvimpex::ReadSrtTextLines(dir + "/c.srt");
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->empty()) << "an empty line 1 leaves not even a header";
}

TEST(SrtText, NumbersConvertWholeWithTheFullStopOnly)
{
    // The process locale has no say, a decimal comma included.
    const bool comma = qvtest::SetCommaLocale();
    EXPECT_EQ(qvimpex::SrtReal("-3.25"), -3.25);
    EXPECT_EQ(qvimpex::SrtReal("1e3"), 1000.0);
    // The refused reals are a decimal comma, trailing characters, no digits, an empty token, nan,
    // inf, a hexadecimal token, and 1e999, which overflows a double.
    for (const char* bad : {"3,25", "3.25x", "x", "", "nan", "inf", "0x10", "1e999"})
        EXPECT_FALSE(qvimpex::SrtReal(bad)) << bad;
    EXPECT_EQ(qvimpex::SrtInteger("-17"), -17);
    // The refused integers are real notation, trailing letters, an empty token, and 2147483648,
    // one above the int32 maximum.
    for (const char* bad : {"12.0", "1e2", "12a", "", "2147483648"})
        EXPECT_FALSE(qvimpex::SrtInteger(bad)) << bad;
    if (comma)
        std::setlocale(LC_NUMERIC, "C");
}

// One wave identifier, with the answer expected from each of the two rules.
struct WaveCase {
    std::int64_t wave;
    bool adapter;
    bool importer;
};

TEST(SrtText, WaveRules)
{
    // 3 passes only the importer, since the adapter needs 10 or more; 1000, 1233 and 100000 pass
    // only the adapter, which has no upper bound; 9, 14, 999 and 1234 fail both on the last digit.
    const WaveCase cases[] = {
        {0, true, true},     {3, false, true},    {9, false, false},     {10, true, true},
        {13, true, true},    {14, false, false},  {21, true, true},      {993, true, true},
        {999, false, false}, {1000, true, false}, {1233, true, false},   {1234, false, false},
        {-1, false, false},  {-10, false, false}, {100000, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvimpex::IsAdapterWaveId(c.wave), c.adapter) << c.wave;
        EXPECT_EQ(qvimpex::IsImporterWaveId(c.wave), c.importer) << c.wave;
    }
}

struct ImportCase {
    const char* line;
    SrtImportLineError error;
};

TEST(SrtText, ImporterLineChecksInTheirOrder)
{
    const ImportCase cases[] = {
        {"1 10 0 2 20 0 0.5 0", SrtImportLineError::None},
        {"1 10 0 2 20 0 0.5 13", SrtImportLineError::None},
        {"1 10 0 2 20 0 0.5 993", SrtImportLineError::None},
        {"1 10 0 2 20 0 0.5 14", SrtImportLineError::WaveId},
        {"1 10 0 2 20 0 0.5 999", SrtImportLineError::WaveId},
        {"1 10 0 2 20 0 0.5 1000", SrtImportLineError::WaveId},
        {"1 10 0 2 20 0 0.5 -1", SrtImportLineError::WaveId},
        {"0 10 0 2 20 0 0.5 0", SrtImportLineError::IdNotPositive},
        {"1 10 0 -2 20 0 0.5 0", SrtImportLineError::IdNotPositive},
        {"1 10 0 2 20 0 0.5", SrtImportLineError::Format},
        {"1 10 0 2 20 0 0.5 1.0", SrtImportLineError::Format},
        {"1 10 0 2 20 0 x 0", SrtImportLineError::Format},
        {"1.5 10 0 2 20 0 0.5 0", SrtImportLineError::Format},
        // The wave is looked at before the identifiers, the identifiers before the reals.
        {"0 10 0 2 20 0 0.5 14", SrtImportLineError::WaveId},
        {"0 10 0 2 20 0 x 0", SrtImportLineError::IdNotPositive},
    };
    for (const auto& c : cases) {
        // Seeding every field with 99 or 9 shows whether a refused line left the caller's record
        // unchanged.
        SrtObservation rec{99, 9, 9, 99, 9, 9, 9, 99};
        EXPECT_EQ(qvimpex::ReadImporterLine(c.line, rec), c.error) << c.line;
        if (c.error != SrtImportLineError::None) {
            EXPECT_EQ(rec.srcId, 99) << "a refused line leaves the record alone: " << c.line;
        }
    }
}

} // namespace

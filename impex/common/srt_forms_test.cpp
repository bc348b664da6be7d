/*
 * Tests the extension lookup and each form's line rules. ReadAll feeds a list of lines to one
 * SrtFormReader and collects what each line turned into, the record of every data line and its
 * sequence number, so the expectations compare whole vectors. After every call it also checks that
 * LineNumber equals the count of lines taken.
 */
#include "impex/common/srt_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using qvimpex::SrtForm;
using qvimpex::SrtFormLine;
using qvimpex::SrtFormReader;
using qvimpex::SrtObservation;

// What a reader made of each line: kinds, and the records of the data lines.
struct FormRun {
    std::vector<SrtFormLine> kinds;
    std::vector<SrtObservation> records;
    // Parallel to records: the SequenceNumber read right after each data line.
    std::vector<int> sequence;
};

FormRun ReadAll(SrtForm form, const std::vector<std::string>& lines)
{
    FormRun run;
    SrtFormReader reader(form);
    for (const auto& line : lines) {
        SrtObservation rec;
        run.kinds.push_back(reader.Take(line, rec));
        // Holds for skipped and failing lines as well as data lines.
        EXPECT_EQ(reader.LineNumber(), static_cast<int>(run.kinds.size()));
        if (run.kinds.back() == SrtFormLine::Data) {
            run.records.push_back(rec);
            run.sequence.push_back(reader.SequenceNumber());
        }
    }
    return run;
}

// One-letter names keep the expected kind vectors short.
constexpr auto D = SrtFormLine::Data;
constexpr auto S = SrtFormLine::Skipped;
constexpr auto F = SrtFormLine::FormatError;
constexpr auto R = SrtFormLine::ReadError;

TEST(SrtForms, FormOfAFileByItsExtensionWithoutRegardToCase)
{
    // Upper-case extension; the blank and the lack of a dot in the folder name do not matter.
    EXPECT_EQ(qvimpex::SrtFormOfFile("/data/line 1/DATA.SRT"), SrtForm::Srt);
    EXPECT_EQ(qvimpex::SrtFormOfFile("a.Srw"), SrtForm::Srw);
    // Only the suffix after the last dot counts.
    EXPECT_EQ(qvimpex::SrtFormOfFile("a.b.#DT"), SrtForm::Dt);
    EXPECT_EQ(qvimpex::SrtFormOfFile("a.#yb"), SrtForm::Yb);
    for (const char* other : {"a.txt", "a", "a.srt.bak", "folder.srt/file", ".srtx"})
        EXPECT_FALSE(qvimpex::SrtFormOfFile(other)) << other;
    // Each extension that SrtFormExtension gives maps back to its form.
    for (auto form : {SrtForm::Srt, SrtForm::Srw, SrtForm::Dt, SrtForm::Yb}) {
        std::string name = "x";
        name += qvimpex::SrtFormExtension(form);
        EXPECT_EQ(qvimpex::SrtFormOfFile(name), form);
    }
}

TEST(SrtForms, SrwLineOneIsDataWhenItStartsWithADigit)
{
    const std::string data = "10.5 -1 20.25 -2 0.5 21";
    FormRun run = ReadAll(SrtForm::Srw, {"  " + data + "  ", data});
    EXPECT_EQ(run.kinds, (std::vector{D, D}));
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0].srcX, 10.5);
    EXPECT_EQ(run.records[0].srcZ, -1.0);
    EXPECT_EQ(run.records[0].rcvX, 20.25);
    EXPECT_EQ(run.records[0].rcvZ, -2.0);
    EXPECT_EQ(run.records[0].time, 0.5);
    EXPECT_EQ(run.records[0].wave, 21);
    EXPECT_EQ(run.records[0].srcId, 0);
    EXPECT_EQ(run.sequence, (std::vector{1, 2})) << "physical line numbers";

    // A header (or a first line starting with a sign) is skipped; data lines need exactly 6.
    run = ReadAll(SrtForm::Srw,
                  {"Xs Zs Xr Zr T W", data, "10 0 20 0 0.5", data + " 0.0", data, "10 0 20 0 x 0"});
    EXPECT_EQ(run.kinds, (std::vector{S, D, F, F, D, R}));
    EXPECT_EQ(run.sequence, (std::vector{2, 5}));
    // A leading minus is no digit, so this data line is taken for a header.
    EXPECT_EQ(ReadAll(SrtForm::Srw, {"-10 0 20 0 0.5 0"}).kinds, (std::vector{S}));
}

TEST(SrtForms, DtLinesNeedExactlyFiveTokensAndGiveWaveZero)
{
    const FormRun run = ReadAll(
        SrtForm::Dt, {"1 2 3 4 0.5", "1 2 3 4 0.5 13", "1 2 3 4", "5,6,7,8,0.25", "1 2 3 4 t"});
    EXPECT_EQ(run.kinds, (std::vector{D, F, F, D, R}));
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[1].srcX, 5.0);
    EXPECT_EQ(run.records[1].rcvZ, 8.0);
    EXPECT_EQ(run.records[1].time, 0.25);
    for (const auto& rec : run.records)
        EXPECT_EQ(rec.wave, 0);
    EXPECT_EQ(run.sequence, (std::vector{1, 4}));
}

TEST(SrtForms, YbNeedsItsFirstLineAndSkipsComments)
{
    const std::string data = "7 10 0 8 20 0 0.5 12 0.0";
    FormRun run = ReadAll(SrtForm::Yb, {"#YB 1", "/ comment", data, "/", data, " / not a comment"});
    EXPECT_EQ(run.kinds, (std::vector{S, S, D, S, D, F}));
    EXPECT_EQ(run.sequence, (std::vector{1, 2})) << "running numbers of the data lines";
    EXPECT_EQ(run.records[0].wave, 12);
    EXPECT_EQ(run.records[0].srcId, 0) << "identifiers are not read";

    for (const char* first : {"#YB 2", "#YB 1 ", " #YB 1", "#yb 1", "", "/ comment"})
        EXPECT_EQ(ReadAll(SrtForm::Yb, {first}).kinds, (std::vector{F})) << first;
}

TEST(SrtForms, SrtIgnoresIdentifiersAndNeedsEightTokens)
{
    const FormRun run =
        ReadAll(SrtForm::Srt, {"1 2 3 4 5 6 7 8", "S1 10 0 R2 20 0 0.5 13", "1 10 0 2 20 0 0.5",
                               "1 10 0 2 20 0 0.5 1.5", "1 10 0 2 20 0 0.5 13 junk"});
    EXPECT_EQ(run.kinds, (std::vector{S, D, F, R, D}));
    EXPECT_EQ(run.sequence, (std::vector{1, 2}));
}

} // namespace

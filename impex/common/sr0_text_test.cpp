/*
 * Tests the SR0 text helpers end to end: padding a field, writing one source-receiver pair as a
 * line, parsing data lines into their error codes, reading whole files with line numbers and
 * messages, and refusing catalogue pairs that lack a position. File cases go through WriteSr0,
 * which writes the text into a temporary folder, so ReadSr0File reads it back from disk just as it
 * reads a user's file.
 */
#include "impex/common/sr0_text.h"

#include "foundation/dbtables/table.h"
#include "model/project/project.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using qvimpex::Sr0Error;
using qvimpex::Sr0Pair;

// Returns the path of "spread.sr0" in a folder from MakeTempDir, after writing text into it
// unchanged, including any "\r\n" endings and empty lines the case needs.
std::string WriteSr0(const std::string& text)
{
    const std::string path = qvtest::MakeTempDir("sr0") + "/spread.sr0";
    qvtest::WriteFile(path, text);
    return path;
}

const std::string kHeader = R"("Src_ID", "Src_X", "Src_Z", "Rcv_ID", "Rcv_X", "Rcv_Z")";

} // namespace

TEST(Sr0Text, PadFieldKeepsAtLeastOneBlankInFront)
{
    // Width 7 for the 4 characters of "12.5" gives 3 blanks; a field as wide as the width or wider
    // still gets one blank in front, so "1234567" grows to 8 characters; an empty field becomes
    // width blanks.
    EXPECT_EQ(qvimpex::PadField("12.5", 7), "   12.5");
    EXPECT_EQ(qvimpex::PadField("1234567", 7), " 1234567");
    EXPECT_EQ(qvimpex::PadField("123456789", 7), " 123456789");
    EXPECT_EQ(qvimpex::PadField("", 3), "   ");
}

TEST(Sr0Text, LinePadsIdentifiersTo12AndCoordinatesTo13)
{
    TCQV2Project project; // X "%7.3f", Z "%6.3f"
    Sr0Pair p{.srcId = 7,
              .srcX = 100.0,
              .srcZ = -2.5,
              .rcvId = 12,
              .rcvX = 250.125,
              .rcvZ = 0.0,
              .steps = {}};
    // Identifiers are right-aligned in 12 columns (11 blanks and "7") and coordinates in 13
    // ("100.000" from "%7.3f" after 6 blanks, "-2.500" from "%6.3f" after 7).
    EXPECT_EQ(qvimpex::Sr0Line(project, p),
              "           7      100.000       -2.500          12      250.125        0.000");
    // Wide fields still stand apart: a 10-digit identifier and a coordinate of 13 characters.
    p.srcId = 2147483647;
    // "123456792.000" already fills 13 characters, so the padding adds only its single blank and
    // the line grows by one column.
    p.rcvX = 123456789.0f; // 123456792 as a 32-bit float
    EXPECT_EQ(qvimpex::Sr0Line(project, p),
              "  2147483647      100.000       -2.500          12 123456792.000        0.000");
    // The widened line still parses, giving back the identifier and the float-rounded X.
    Sr0Pair back;
    ASSERT_EQ(qvimpex::ReadSr0Line(qvimpex::Sr0Line(project, p), back), Sr0Error::None);
    EXPECT_EQ(back.srcId, 2147483647);
    EXPECT_EQ(back.rcvX, 123456792.0);
}

TEST(Sr0Text, DataLinesAndTheirErrors)
{
    struct Case {
        const char* line;
        Sr0Error error;
    };
    // Commas and whitespace both separate tokens, runs of them count once, and tokens past the
    // sixth are ignored. Fewer than six tokens, trailing junk ("0x"), a real where an identifier
    // stands ("1.0") or text for a number give Format; a zero or negative identifier gives
    // IdNotPositive; a blank line gives Format.
    const Case cases[] = {
        {"1 10.5 -2 3 20 0", Sr0Error::None},
        {"1,10.5,-2,3,20,0", Sr0Error::None},
        {"\t1 ,\t10.5  -2,, 3 20 0 extra 99", Sr0Error::None},
        {"1 10.5 -2 3 20", Sr0Error::Format},
        {"1 10,5 -2 3 20 0", Sr0Error::IdNotPositive}, // "10,5" shifts -2 to the receiver
        {"1 10.5 -2 3 20 0x", Sr0Error::Format},
        {"1.0 10.5 -2 3 20 0", Sr0Error::Format},
        {"1 10.5 -2 3 abc 0", Sr0Error::Format},
        {"0 10.5 -2 3 20 0", Sr0Error::IdNotPositive},
        {"1 10.5 -2 -3 20 0", Sr0Error::IdNotPositive},
        {"0 10.5 -2 3 20 zz", Sr0Error::Format}, // conversion first, then the identifiers
        {"   ", Sr0Error::Format},
    };
    // Each case parses into a fresh pair, and a failure prints the line that caused it.
    for (const Case& c : cases) {
        Sr0Pair p;
        EXPECT_EQ(qvimpex::ReadSr0Line(c.line, p), c.error) << c.line;
    }
    // The loosest accepted line from the table, checked value by value.
    Sr0Pair p;
    ASSERT_EQ(qvimpex::ReadSr0Line("\t1 ,\t10.5  -2,, 3 20 0 extra 99", p), Sr0Error::None);
    EXPECT_EQ(p.srcId, 1);
    EXPECT_EQ(p.srcX, 10.5);
    EXPECT_EQ(p.srcZ, -2.0);
    EXPECT_EQ(p.rcvId, 3);
    EXPECT_EQ(p.rcvX, 20.0);
    EXPECT_EQ(p.rcvZ, 0.0);
}

TEST(Sr0Text, FilesAreReadUpToTheFirstEmptyLineWithLineNumbers)
{
    // Another header, with tabs, is accepted; nothing after the empty line is read.
    auto f = qvimpex::ReadSr0File(WriteSr0("Src\tX\tZ\tRcv\r\n1 0 0 2 10 0\r\n"
                                           "1 0 0 3 20 0\r\n\r\n5 0 0 x\r\n"));
    // The tab-separated title and the "\r\n" endings are accepted; reading stops at the empty
    // line, so "5 0 0 x", which would be a Format error, is never parsed.
    ASSERT_EQ(f.error, Sr0Error::None);
    ASSERT_EQ(f.pairs.size(), 2u);
    EXPECT_EQ(f.pairs[0].line, 2);
    EXPECT_EQ(f.pairs[1].rcvId, 3);
    EXPECT_EQ(f.pairs[1].line, 3);

    struct Case {
        std::string text;
        Sr0Error error;
        int line;
        const char* message;
    };
    // Line errors carry the physical line number and file-level errors carry 0. A title with no
    // data line is Empty, also when an empty line follows at once, since the data after it are not
    // read; an empty first line or an empty file fails on the title.
    const std::vector<Case> cases = {
        {kHeader + "\n1 0 0 2 10 0\n1 0 0 3\n", Sr0Error::Format, 3,
         "File format error  [ line  3 ]."},
        {kHeader + "\n1 0 0 2 10 0\n1 0 0 0 20 0\n", Sr0Error::IdNotPositive, 3,
         "Source or receiver ID must be positive\n( line 3 )."},
        {kHeader + "\n", Sr0Error::Empty, 0, "File is empty."},
        {kHeader + "\n\n1 0 0 2 10 0\n", Sr0Error::Empty, 0, "File is empty."},
        {"\n1 0 0 2 10 0\n", Sr0Error::TitleLine, 0, "Error reading title line."},
        {"", Sr0Error::TitleLine, 0, "Error reading title line."},
    };
    for (const Case& c : cases) {
        const auto r = qvimpex::ReadSr0File(WriteSr0(c.text));
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        // No case returns the pairs read before the error.
        EXPECT_TRUE(r.pairs.empty()) << c.text;
        // The message text follows the error kind and embeds the line number, in two different
        // layouts for Format and IdNotPositive.
        EXPECT_EQ(qvimpex::Sr0ErrorText(r), c.message) << c.text;
    }
    // A path inside a temporary folder that was never written gives Open.
    const auto missing = qvimpex::ReadSr0File(qvtest::MakeTempDir("none") + "/no.sr0");
    EXPECT_EQ(missing.error, Sr0Error::Open);
}

// A catalogue pair read for an export names the position it lacks instead of writing 0.
TEST(Sr0Text, CataloguePairsWithoutAPositionAreRefused)
{
    using F = qvdb::FieldType;
    using qvdb::Value;
    const std::string dir = qvtest::MakeTempDir("pairs");
    qvdb::CreateTableFile(dir, {"raytime.db",
                                {{"FR", F::LongInt},
                                 {"FNs", F::LongInt},
                                 {"FXs", F::Number},
                                 {"FZs", F::Number},
                                 {"FNr", F::LongInt},
                                 {"FXr", F::Number},
                                 {"FZr", F::Number}},
                                1,
                                {}});
    qvdb::Table t(dir, "raytime.db");
    t.Open();
    // Fields 2, 3, 5 and 6 are the four positions (FXs, FZs, FXr, FZr); each iteration appends a
    // record with one of them left empty.
    for (int field = 2; field <= 6; ++field) {
        if (field == 4)
            continue; // FNr
        // FR takes the field index, so the records appended across iterations differ in FR.
        std::vector<Value> row = {Value(std::int64_t(field)),
                                  Value(std::int64_t(1)),
                                  Value(10.0),
                                  Value(0.0),
                                  Value(std::int64_t(2)),
                                  Value(20.0),
                                  Value(-1.0)};
        // An empty Value leaves the field with no value.
        row[static_cast<std::size_t>(field)] = Value();
        t.AppendRecord(row);
        // A new reader is built over the table after each append.
        const qvimpex::CataloguePairReader pairs(t);
        const std::string name = t.Fields(field).Name();
        // Read must throw a TableError whose text names the empty field; reading successfully
        // fails the test.
        try {
            (void)pairs.Read();
            ADD_FAILURE() << name << " was read";
        } catch (const qvdb::TableError& e) {
            EXPECT_NE(std::string(e.what()).find("field " + name + " holds no value"),
                      std::string::npos)
                << e.what();
        }
    }
}

/*
 * Tests the ray sampling plan: the SQL clauses it builds from the residual window and the wave
 * list, the checks that keep typed text out of those clauses, the ID list grammar and parser, the
 * condition predicates, the show flags, and the TX curve key read from a small table made on disk.
 * The clause and check tests pass the same inputs through CheckErrorBound, CheckSqlValues and the
 * clause builders, so a value refused by one can be seen refused by all three.
 */
#include "resultviewers/forwardviewer/query_data.h"

#include "foundation/dbtables/table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace
{

// Builds a plan that differs from the default only in the residual mode and the two bounds, so
// each case below sets up nothing but the error window.
TCQueryData Plan(std::int16_t mode, const std::string& l, const std::string& r)
{
    TCQueryData q;
    q.ErrMode = mode;
    q.L = l;
    q.R = r;
    return q;
}

} // namespace

// Modes 0 and 2 use the bounds as signed limits. Modes 1 and 3 mirror them about zero: L alone
// keeps residuals outside [-L, L], R alone keeps those inside [-R, R], and both keep the two bands
// between, e.g. L 0.01 and R 0.02 give -0.02..-0.01 and 0.01..0.02. No bounds, or mode 4, give the
// empty clause.
TEST(ErrorWindowClause, EveryModeAndBoundCombination)
{
    const struct {
        std::int16_t mode;
        const char* l;
        const char* r;
        const char* clause;
    } cases[] = {
        {0, "0.1", "", "   (FEa >= 0.1)"},
        {0, "", "-0.5", "   (FEa <= -0.5)"},
        {0, "-0.1", "0.2", "   (FEa BETWEEN -0.1 AND 0.2)"},
        {1, "0.01", "", "   (FEa >= 0.01) OR (FEa <= -0.01)"},
        {1, "", "0.02", "   (FEa BETWEEN -0.02 AND 0.02)"},
        {1, "0.01", "0.02", "   (FEa BETWEEN -0.02 AND -0.01) OR (FEa BETWEEN 0.01 AND 0.02)"},
        {2, "0.1", "", "   (FEr >= 0.1)"},
        {2, "", "0.3", "   (FEr <= 0.3)"},
        {2, "0.1", "0.3", "   (FEr BETWEEN 0.1 AND 0.3)"},
        {3, "0.05", "", "   (FEr >= 0.05) OR (FEr <= -0.05)"},
        {3, "", "0.3", "   (FEr BETWEEN -0.3 AND 0.3)"},
        {3, "0.1", "0.3", "   (FEr BETWEEN -0.3 AND -0.1) OR (FEr BETWEEN 0.1 AND 0.3)"},
        // The bound keeps its text as typed.
        {0, "1e-2", "", "   (FEa >= 1e-2)"},
        {0, "", "", ""},
        {4, "0.1", "", ""},
    };
    // The text streamed after each expectation names the failing case, since the table rows carry
    // no labels.
    for (const auto& c : cases)
        EXPECT_EQ(BuildErrorWindowClause(Plan(c.mode, c.l, c.r)), c.clause)
            << c.mode << " L=" << c.l << " R=" << c.r;
}

TEST(ErrorWindowClause, BoundsThatCannotReachSqlAreRefused)
{
    const struct {
        std::int16_t mode;
        const char* bound;
        bool ok;
    } cases[] = {
        {1, "-0.5", false}, // "-%s" would give "--0.5", an SQL comment
        {3, "-0", false},
        {1, "0.5", true},
        {0, "-0.5", true},
        {2, "-0.5", true},
        {0, "x", false},
        {0, "0.5 OR 1=1", false},
        {0, "nan", false},
        {0, "inf", false},
        {0, "", true},
        {0, "1;", false},
        // Blanks make a bound that the window would use, with no number in it.
        {0, " ", false},
    };
    // Each bound goes through the single check, the whole-plan check and the builder; a refused
    // bound must fail both checks and leave an empty clause.
    for (const auto& c : cases) {
        EXPECT_EQ(CheckErrorBound(c.bound, c.mode), c.ok) << c.mode << " " << c.bound;
        TCQueryData q = Plan(c.mode, c.bound, "");
        EXPECT_EQ(q.CheckSqlValues(), c.ok) << c.bound;
        if (!c.ok) {
            EXPECT_EQ(BuildErrorWindowClause(q), "") << c.bound;
        }
    }
}

// With no bound the unknown mode 7 is not consulted, and the wave list gives the plan a condition
// that still passes.
TEST(ErrorWindowClause, TheModeCountsOnlyForAWindow)
{
    // A mode read from the settings that no window uses does not stop a sample.
    TCQueryData q = Plan(7, "", "");
    q.Waves = "0";
    EXPECT_TRUE(q.CheckSqlValues());
    // Once a bound exists the mode is needed, so the check fails and the reason names the mode.
    q.L = "0.1";
    std::string reason;
    EXPECT_FALSE(q.CheckSqlValues(&reason));
    EXPECT_EQ(reason, "the residual mode 7 is unknown");
}

TEST(IdLists, Grammar)
{
    // Every number must be greater than the one before it, so a one-ID interval such as 4-4 and a
    // falling pair such as 5,3 are refused, as are empty items, a leading minus, a dangling dash
    // and a trailing comma.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},     {"0", true},      {"2,14-20,31,42-50,60-70", true},
        {"5,3", false}, {"4-4", false},   {"3-3", false},
        {"2,x", false}, {"2,,3", false},  {"-3", false},
        {"3-", false},  {"1-5-9", false}, {"2,", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckIdList(c.text), c.ok) << c.text;
}

TEST(IdLists, ParseFillsTheRangesOfItsKindOnly)
{
    TCQueryData q;
    q.RcvRanges = {{7, 9}};
    q.SrcRanges = {{1, 1}};
    // Only the source ranges are replaced; a single ID becomes an interval with equal ends, and
    // the receiver ranges set above stay as they were.
    q.ParseIdList("2,14-20,31", 'S');
    EXPECT_EQ(q.GetSourceRanges(), (TIdRanges{{2, 2}, {14, 20}, {31, 31}}));
    EXPECT_EQ(q.GetReceiverRanges(), (TIdRanges{{7, 9}}));
    // An empty list clears the ranges of its kind.
    q.ParseIdList("", 'R');
    EXPECT_TRUE(q.GetReceiverRanges().empty());
}

TEST(Plan, PredicatesAndEmptiness)
{
    TCQueryData q;
    EXPECT_TRUE(q.IsEmpty());
    q.SrcJ = 3;
    EXPECT_TRUE(q.HasSourceCond());
    EXPECT_FALSE(q.IsEmpty());
    // Each check starts from a default plan so that one field alone makes the condition; Subgrid
    // by itself is enough to make the plan non-empty.
    q = TCQueryData();
    q.Subgrid = true;
    EXPECT_FALSE(q.IsEmpty());
    q = TCQueryData();
    q.R = "0.1";
    EXPECT_TRUE(q.HasErrorCond());
    q = TCQueryData();
    q.RcvRanges = {{1, 2}};
    EXPECT_TRUE(q.HasReceiverCond());
    EXPECT_FALSE(q.HasSourceCond());
}

TEST(Plan, WaveClauseTakesOnlyWaveIds)
{
    TCQueryData q;
    EXPECT_EQ(q.GetWaveClause(), "");
    q.Waves = "0,10";
    EXPECT_EQ(q.GetWaveClause(), "   FW IN (0,10)");
    // The clause carries the ids without the blanks around them.
    q.Waves = " 0, 21 ";
    EXPECT_EQ(q.GetWaveClause(), "   FW IN (0,21)");
    // Each of these would change the SQL if pasted in; the list check, the plan check and the
    // clause builder all refuse it, blanks alone included.
    for (const char* bad : {"0;10", "0,,10", "0,x", "0) OR (1=1", " "}) {
        q.Waves = bad;
        EXPECT_FALSE(CheckWaveList(bad)) << bad;
        EXPECT_FALSE(q.CheckSqlValues()) << bad;
        EXPECT_EQ(q.GetWaveClause(), "") << bad;
    }
}

TEST(Plan, ShowFlagsAndKind)
{
    TCQueryData q;
    EXPECT_EQ(q.GetShowKind(), 0);
    // Bit i follows show flag i: rays (bit 0) and receivers (bit 2) give 0b00101, and only the
    // first group is shown, kind 1.
    q.SetShowFlags(true, false, true, false, false);
    EXPECT_EQ(q.GetShowFlags(), 0b00101);
    EXPECT_EQ(q.GetShowKind(), 1);
    q.SetShowFlags(false, false, false, false, true);
    EXPECT_EQ(q.GetShowFlags(), 0b10000);
    EXPECT_EQ(q.GetShowKind(), 2);
    // Sources and computed times set one flag in each group, so the kind is 3.
    q.SetShowFlags(0b01010);
    EXPECT_TRUE(q.Show[TCQueryData::sfSources]);
    EXPECT_TRUE(q.Show[TCQueryData::sfComputed]);
    EXPECT_EQ(q.GetShowKind(), 3);
}

TEST(TXCurveKey, SideAndReset)
{
    // The table sits in a fresh temporary folder and holds just the fields the key reads: wave,
    // source number and the source and receiver X.
    const std::string folder = qvtest::MakeTempDir("key");
    qvdb::TableSchema schema{"keys.db",
                             {{"FW", qvdb::FieldType::Short},
                              {"FNs", qvdb::FieldType::LongInt},
                              {"FXs", qvdb::FieldType::Number},
                              {"FXr", qvdb::FieldType::Number}},
                             0,
                             {}};
    qvdb::CreateTableFile(folder, schema);
    qvdb::Table t(folder, "keys.db");
    t.Open();
    t.AppendRecord({std::int64_t(10), std::int64_t(3), 50.0, 50.0});
    t.AppendRecord({std::int64_t(10), std::int64_t(3), 50.0, 49.5});
    t.First();
    TCTXCurveKey key;
    key.SetFromRecord(t);
    // A receiver X equal to the source X counts as side 0.
    EXPECT_EQ(key, (TCTXCurveKey{10, 3, 0}));
    t.Next();
    key.SetFromRecord(t);
    EXPECT_EQ(key, (TCTXCurveKey{10, 3, 1}));
    t.Next();
    ASSERT_TRUE(t.Eof());
    // At the end of the table the key returns to its defaults: wave -1, source 0, side 1.
    key.SetFromRecord(t);
    EXPECT_EQ(key, (TCTXCurveKey{-1, 0, 1}));
}

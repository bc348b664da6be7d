/*
 * Checks the Table cursor over single-table SQLite files, together with the schema helpers,
 * transactions, text and callback filters, and Query, each against table files made fresh in a
 * per-test temporary folder. Small helpers build a keyed schema with a three-field secondary index
 * and an unkeyed one. Other helpers turn a thrown TableError into its kind and a cursor walk into
 * a list of integers, so each test compares orders and counts with plain vectors. A test makes a
 * file with CreateTableFile, opens a Table on it, moves with First, Next, Prior, Last and the key
 * searches, and writes through Append or Edit, the field setters and Post, or through
 * AppendRecord. Several tests then open a second Table, a Query or a raw SQLite handle on the same
 * file to read what the first one stored.
 */
#include "foundation/dbtables/table.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <tuple>

namespace fs = std::filesystem;
using qvdb::FieldType;
using qvdb::Table;
using qvdb::TableError;
using qvdb::Value;

namespace
{

// Six fields with a key count of 1, so FR alone is the primary key, plus one secondary index over
// FW, FNs and FXr; the value lists given to AppendRecord in the tests that use it follow this
// field order.
qvdb::TableSchema RayTimeLike()
{
    return {"raytime.db",
            {{"FR", FieldType::LongInt, 0},
             {"FNs", FieldType::LongInt, 0},
             {"FXr", FieldType::Number, 0},
             {"FW", FieldType::Short, 0},
             {"FTo", FieldType::Number, 0},
             {"FM", FieldType::Alpha, 1}},
            1,
            {{"WNsXr", {"FW", "FNs", "FXr"}, false, false}}};
}

// Two fields and a key count of 0, so the table has no primary key and walks return records in
// insertion order; the name given becomes the file name.
qvdb::TableSchema Unkeyed(const char* name)
{
    return {name, {{"FA", FieldType::LongInt, 0}, {"FB", FieldType::Number, 0}}, 0, {}};
}

// Runs f and returns the kind of the TableError it throws. When f returns normally, the test gets
// a failure recorded and Database comes back only as a filler, so an expectation of Database
// cannot pass silently. Exceptions of other types are not caught and reach the test itself.
TableError::Kind KindOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TableError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no TableError raised";
    return TableError::Kind::Database;
}

// Collects the named field, read as an integer, from First until Eof. The cursor is left on the
// last record reached, and a field that cannot be read as an integer makes AsInteger throw.
std::vector<std::int64_t> WalkForward(Table& t, const char* field)
{
    std::vector<std::int64_t> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.FieldByName(field).AsInteger());
    return out;
}

// Mirror of WalkForward from Last back until Bof, so when the cursor keeps one order both ways its
// result is the forward walk reversed.
std::vector<std::int64_t> WalkBackward(Table& t, const char* field)
{
    std::vector<std::int64_t> out;
    for (t.Last(); !t.Bof(); t.Prior())
        out.push_back(t.FieldByName(field).AsInteger());
    return out;
}

class TableTest : public ::testing::Test
{
  protected:
    // Each test gets a new temporary folder for its table files, so files made by one test never
    // meet another's; the busy timeout is set to 0 before any table opens.
    void SetUp() override
    {
        dir = qvtest::MakeTempDir("tables");
        qvdb::SetBusyTimeout(0);
    }
    std::string dir;
};

// Keyed appends arrive out of order (5, 1, 4, 2, 3) and must walk sorted by FR both ways, while
// the unkeyed table returns them exactly as appended.
TEST_F(TableTest, KeyedTableWalksInKeyOrderAndUnkeyedInInsertionOrder)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    qvdb::CreateTableFile(dir, Unkeyed("plain.db"));
    Table keyed(dir, "raytime.db");
    Table plain(dir, "plain.db");
    keyed.Open();
    plain.Open();
    for (int r : {5, 1, 4, 2, 3}) {
        keyed.Append();
        keyed.FieldByName("FR").SetInteger(r);
        keyed.Post();
        // AppendRecord takes values in field order, here FA = r and FB = r / 2, and adds the
        // record without the Append, set and Post steps.
        plain.AppendRecord({Value(std::int64_t(r)), Value(r * 0.5)});
    }
    EXPECT_EQ(WalkForward(keyed, "FR"), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(WalkBackward(keyed, "FR"), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(WalkForward(plain, "FA"), (std::vector<std::int64_t>{5, 1, 4, 2, 3}));
    EXPECT_EQ(keyed.RecordCount(), 5);

    // Eof and Bof as the old cursor had them.
    keyed.First();
    EXPECT_TRUE(keyed.Bof());
    EXPECT_FALSE(keyed.Eof());
    // Last raises Eof at once even though the cursor stands on a record, while a Next onto the
    // last record does not, as the five values collected by WalkForward show.
    keyed.Last();
    EXPECT_TRUE(keyed.Eof());
    // Prior clears Eof and moves to FR 4.
    keyed.Prior();
    EXPECT_EQ(keyed.FieldByName("FR").AsInteger(), 4);
    EXPECT_FALSE(keyed.Eof());
    // The first Next returns to FR 5 with Eof still false; the second finds nothing after it, so
    // it raises Eof and leaves the cursor on FR 5.
    keyed.Next();
    keyed.Next();
    EXPECT_TRUE(keyed.Eof());
    EXPECT_EQ(keyed.FieldByName("FR").AsInteger(), 5);
}

// On an empty table both ends are raised from the start, moving either way does not throw, and a
// field reads as null rather than failing.
TEST_F(TableTest, EmptyTableIsEofAndBof)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.IsEmpty());
    t.Next();
    t.Prior();
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.FieldByName("FR").IsNull());
}

// Under WNsXr the key is (FW, FNs, FXr). The five rows with FW 0 sort by FNs and then FXr: 2 (1,
// 20), 3 (2, 10), 5 (2, 20), 1 (2, 30), 6 (3, 5). FR 4, with FW 10, comes last.
TEST_F(TableTest, SecondaryIndexRangesAndFindKey)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // (FR, FNs, FXr, FW)
    const std::tuple<int, int, double, int> rows[] = {{1, 2, 30, 0},  {2, 1, 20, 0}, {3, 2, 10, 0},
                                                      {4, 1, 10, 10}, {5, 2, 20, 0}, {6, 3, 5, 0}};
    {
        // The appends share one Transaction that Commit makes permanent;
        // TransactionRollsBackUnlessCommitted shows the rows are lost when Commit is skipped.
        qvdb::Transaction tx(t);
        for (const auto& [r, s, x, w] : rows)
            t.AppendRecord(
                {Value(std::int64_t(r)), Value(std::int64_t(s)), Value(x), Value(std::int64_t(w))});
        tx.Commit();
    }
    t.SetIndexName("WNsXr");
    EXPECT_EQ(t.IndexFields(), (std::vector<std::string>{"FW", "FNs", "FXr"}));
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{2, 3, 5, 1, 6, 4}));

    // A range gives the leading index values for both ends. FW 0 with FNs 2 keeps FR 3, 5 and 1,
    // and RecordCount counts only the records inside the range.
    t.SetRange({Value(std::int64_t(0)), Value(std::int64_t(2))},
               {Value(std::int64_t(0)), Value(std::int64_t(2))});
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{3, 5, 1}));
    EXPECT_EQ(WalkBackward(t, "FR"), (std::vector<std::int64_t>{1, 5, 3}));

    // A range on the third field: wave 0, source 2, x from 15 to 30.
    t.SetRange({Value(std::int64_t(0)), Value(std::int64_t(2)), Value(15.0)},
               {Value(std::int64_t(0)), Value(std::int64_t(2)), Value(30.0)});
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{5, 1}));

    // No record has FW 7, so this range is empty: the cursor sits at Eof with a count of 0, and
    // CancelRange brings all six records back.
    t.SetRange({Value(std::int64_t(7))}, {Value(std::int64_t(7))});
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecordCount(), 0);
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 6);

    // FindKey matches only the leading key fields it is given: (FW 10, FNs 1) finds FR 4, while FW
    // 5 matches no record.
    EXPECT_TRUE(t.FindKey({Value(std::int64_t(10)), Value(std::int64_t(1))}));
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 4);
    EXPECT_FALSE(t.FindKey({Value(std::int64_t(5))}));
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 4) << "a failed search keeps the position";
    // The walk continues from a found record.
    EXPECT_TRUE(t.FindKey({Value(std::int64_t(0)), Value(std::int64_t(2))}));
    // FindKey stands on the first match in index order, FR 3 for (0, 2), so Next from there
    // reaches FR 5.
    t.Next();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 5);

    // The nearest key at or after the values, else the last record.
    const Value nearest[] = {Value(std::int64_t(0)), Value(std::int64_t(2)), Value(25.0)};
    // (0, 2, 25) falls between FR 5 at FXr 20 and FR 1 at FXr 30, so the nearest key at or after
    // it is FR 1.
    t.FindNearest(nearest);
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 1);
    const Value beyond[] = {Value(std::int64_t(99))};
    // FW 99 lies past every key, so FindNearest stands on the last record in index order, FR 4.
    t.FindNearest(beyond);
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 4);

    // An empty index name returns to the primary key, FR alone, so FindKey on 6 finds the row
    // whose FXr is 5; an unknown index name throws Missing.
    t.SetIndexName("");
    EXPECT_TRUE(t.FindKey({Value(std::int64_t(6))}));
    EXPECT_DOUBLE_EQ(t.FieldByName("FXr").AsFloat(), 5.0);
    EXPECT_EQ(KindOf([&] { t.SetIndexName("NoSuch"); }), TableError::Kind::Missing);
}

// A null key value searches for a null in its field; the values around it still count.
TEST_F(TableTest, FindKeyWithNullKeyValues)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // (FR, FNs, FXr), all on wave 0
    const std::tuple<int, Value, Value> rows[] = {{1, Value(std::int64_t(2)), Value()},
                                                  {2, Value(std::int64_t(2)), Value(10.0)},
                                                  {3, Value(), Value(10.0)},
                                                  {4, Value(), Value()}};
    {
        qvdb::Transaction tx(t);
        for (const auto& [r, s, x] : rows)
            t.AppendRecord({Value(std::int64_t(r)), s, x, Value(std::int64_t(0))});
        tx.Commit();
    }
    t.SetIndexName("WNsXr");
    const Value w0(std::int64_t(0));
    const Value s2(std::int64_t(2));
    // Each case gives a key prefix and the FR it should find. (0, null) matches both 3 and 4, and
    // 4 comes first because a null FXr sorts before 10. (0, 3, null) fails because no record has
    // FNs 3, and (null, 2) fails because FW is never null.
    const struct {
        std::vector<Value> key;
        int found; // FR of the record found, 0 for none
    } cases[] = {
        {{w0, s2, Value()}, 1},
        {{w0, s2, Value(10.0)}, 2},
        {{w0, Value(), Value(10.0)}, 3},
        {{w0, Value(), Value()}, 4},
        {{w0, Value()}, 4},
        {{w0, Value(std::int64_t(3)), Value()}, 0},
        {{Value(), s2}, 0},
    };
    for (const auto& c : cases) {
        // The case number is its offset in the array, used only in failure messages.
        const auto at = &c - cases;
        // ASSERT stops at the first wrong result, because the FR check after it would otherwise
        // read from a record that does not belong to the case.
        ASSERT_EQ(t.FindKey(c.key), c.found != 0) << "case " << at;
        if (c.found != 0) {
            EXPECT_EQ(t.FieldByName("FR").AsInteger(), c.found) << "case " << at;
        }
    }
}

// 3000 records fill several read batches, and FXr is null in about one record in seven. The cursor
// walk is compared with an order computed here from the same rows.
TEST_F(TableTest, WalksMatchSqlOrderAcrossBatchesWithNullKeys)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // A fixed seed makes the rows the same on every run, so a failing order can be reproduced.
    std::mt19937 rng(7);
    struct R {
        std::int64_t fr;
        std::int64_t w;
        std::int64_t s;
        std::optional<double> x;
    };
    std::vector<R> rows;
    {
        qvdb::Transaction tx(t);
        for (int i = 1; i <= 3000; ++i) {
            // Calls inside a braced initializer run left to right, so FW is drawn before FNs.
            R r{i, std::int64_t(rng() % 3), std::int64_t(rng() % 20), std::nullopt};
            if (rng() % 7 != 0)
                r.x = double(rng() % 50);
            t.AppendRecord({Value(r.fr), Value(r.s), r.x ? Value(*r.x) : Value(), Value(r.w)});
            rows.push_back(r);
        }
        tx.Commit();
    }
    // Index order with nulls first and insertion order breaking ties.
    std::stable_sort(rows.begin(), rows.end(), [](const R& a, const R& b) {
        const auto key = [](const R& r) {
            return std::make_tuple(r.w, r.s, r.x.has_value(), r.x.value_or(0.0));
        };
        return key(a) < key(b);
    });
    std::vector<std::int64_t> expected;
    for (const auto& r : rows)
        expected.push_back(r.fr);
    t.SetIndexName("WNsXr");
    EXPECT_EQ(WalkForward(t, "FR"), expected);
    std::vector<std::int64_t> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(WalkBackward(t, "FR"), reversed);

    // Zig-zag: two forward, one back, through the whole table.
    t.First();
    std::size_t pos = 0;
    // Next, Next, Prior nets one step forward, so pos names the record the cursor should stand on.
    // The bound keeps pos + 2 inside the table, so the second Next never runs past the end.
    while (pos + 2 < expected.size()) {
        t.Next();
        t.Next();
        t.Prior();
        ++pos;
        ASSERT_EQ(t.FieldByName("FR").AsInteger(), expected[pos]) << "at " << pos;
    }
}

TEST_F(TableTest, EditPostCancelDeleteAndEvents)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    int before = 0;
    int after = 0;
    // BeforePost refuses any record whose FM is "X" by throwing, which the edit section below
    // relies on to make a post fail.
    t.BeforePost = [&](Table& tab) {
        ++before;
        if (tab.FieldByName("FM").AsString() == "X")
            throw std::runtime_error("refused");
    };
    t.AfterPost = [&](Table&) { ++after; };
    // Append, set the fields, then Post adds a record in three steps; FTo is r / 4, so FR 2 holds
    // 0.5.
    for (int r = 1; r <= 4; ++r) {
        t.Append();
        t.FieldByName("FR").SetInteger(r);
        t.FieldByName("FTo").SetFloat(r * 0.25);
        t.Post();
    }
    EXPECT_EQ(before, 4);
    EXPECT_EQ(after, 4);
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 4) << "a posted append stands on the new record";

    // A field cannot change outside Edit or Insert.
    EXPECT_EQ(KindOf([&] { t.FieldByName("FTo").SetFloat(1); }), TableError::Kind::State);

    // FR is the whole primary key, so FindKey on 2 stands on the record with FTo 0.5. Cancel drops
    // the edit, and the field reads 0.5 again.
    t.FindKey({Value(std::int64_t(2))});
    t.Edit();
    t.FieldByName("FTo").SetFloat(9.5);
    t.Cancel();
    EXPECT_DOUBLE_EQ(t.FieldByName("FTo").AsFloat(), 0.5);
    t.Edit();
    t.FieldByName("FTo").SetFloat(9.5);
    t.Post();
    // Refresh rereads the current record, so 9.5 here is the value the post stored.
    t.Refresh();
    EXPECT_DOUBLE_EQ(t.FieldByName("FTo").AsFloat(), 9.5);

    // An event that throws keeps the record in edit state with its changes.
    t.Edit();
    t.FieldByName("FM").SetString("X");
    // Because FM is "X", BeforePost throws, Post fails with that runtime_error, and the table
    // stays in Edit with the change still in place.
    EXPECT_THROW(t.Post(), std::runtime_error);
    EXPECT_EQ(t.State(), qvdb::TableState::Edit);
    t.Cancel();
    EXPECT_TRUE(t.FieldByName("FM").IsNull());

    // Delete stands on the next record, or on the new last one.
    t.FindKey({Value(std::int64_t(2))});
    // With FR 2 gone the cursor moves to its follower, FR 3. Deleting the last record, FR 4, then
    // leaves it on the new last record, again FR 3.
    t.Delete();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 3);
    t.Last();
    t.Delete();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 3);
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{1, 3}));

    // A repeated key is refused and leaves the new record in insert state.
    t.Append();
    t.FieldByName("FR").SetInteger(1);
    EXPECT_EQ(KindOf([&] { t.Post(); }), TableError::Kind::KeyViolation);
    EXPECT_EQ(t.State(), qvdb::TableState::Insert);
    t.Cancel();
    // Cancel discards the refused record, so the count stays at 2.
    EXPECT_EQ(t.RecordCount(), 2);

    // A new-record event that throws leaves no new record and the current one as it was.
    t.FindKey({Value(std::int64_t(3))});
    t.OnNewRecord = [](Table&) { throw std::runtime_error("no new records"); };
    EXPECT_THROW(t.Append(), std::runtime_error);
    EXPECT_EQ(t.State(), qvdb::TableState::Browse);
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 3);
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(TableTest, FieldsByPositionConversionsAndNulls)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // Fields takes a zero-based position in schema order, so position 3 is FW and position 2 is
    // FXr.
    ASSERT_EQ(t.FieldCount(), 6);
    EXPECT_EQ(t.Fields(3).Name(), "FW");
    EXPECT_EQ(t.Fields(3).Type(), FieldType::Short);
    EXPECT_EQ(t.FieldIndex("fxr"), 2) << "field names are found without regard to case";
    // FindField answers null for an unknown name, while FieldByName throws Missing for the same
    // name.
    EXPECT_EQ(t.FindField("Nope"), nullptr);
    EXPECT_EQ(KindOf([&] { t.FieldByName("Nope"); }), TableError::Kind::Missing);
    t.Append();
    t.Fields(0).SetInteger(1);
    t.Fields(3).SetFloat(10.0); // an integer field keeps an integer
    t.Fields(4).SetInteger(2);  // a float field keeps a float
    t.Fields(5).SetString("7");
    t.Post();
    // Closing and reopening makes the checks below read what Post stored.
    t.Close();
    t.Open();
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(t.Fields(3).AsValue()));
    EXPECT_TRUE(std::holds_alternative<double>(t.Fields(4).AsValue()));
    EXPECT_EQ(t.Fields(5).AsInteger(), 7);
    // FXr was never set, so it reads as null, and AsInteger and AsString give 0 and an empty
    // string for null instead of throwing.
    EXPECT_TRUE(t.Fields(2).IsNull());
    EXPECT_EQ(t.Fields(2).AsInteger(), 0);
    EXPECT_EQ(t.Fields(2).AsString(), "");
    // The float 2.0 stored in FTo prints as "2", without a fraction.
    EXPECT_EQ(t.Fields(4).AsString(), "2");
}

// Each of five non-table files must either fail to open, or open and then fail on reading, with
// NotATable and the text "not a valid table".
TEST_F(TableTest, FilesThatAreNotTablesGiveAClearError)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    // The new table file is over 1000 bytes, so its first 100 bytes are a header without the rest
    // of the file.
    const std::string good = qvtest::ReadFile(dir + "/raytime.db");
    ASSERT_GT(good.size(), 1000u);
    // A second table so the truncated copy has pages to lose.
    qvdb::CreateTableFile(dir, Unkeyed("big.db"));
    {
        Table b(dir, "big.db");
        b.Open();
        qvdb::Transaction tx(b);
        for (int i = 0; i < 20000; ++i)
            b.AppendRecord({Value(std::int64_t(i)), Value(i * 1.5)});
        tx.Commit();
    }
    const std::string big = qvtest::ReadFile(dir + "/big.db");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage.db", std::string(5000, '\x5a')},
        {"text.db", "FR,FNs\n1,2\n"},
        {"header.db", good.substr(0, 100)},
        {"truncated.db", big.substr(0, big.size() / 3)},
        {"empty.db", ""},
    };
    for (const auto& c : cases) {
        qvtest::WriteFile(dir + "/" + c.name, c.bytes);
        Table t(dir, c.name);
        try {
            t.Open();
            // A truncated file may open; reading it must still fail cleanly.
            for (t.First(); !t.Eof(); t.Next()) {
            }
            // RecordCount is a second read that must also fail if the walk somehow did not.
            t.RecordCount();
            ADD_FAILURE() << c.name << " was read as a table";
        } catch (const TableError& e) {
            EXPECT_TRUE(e.kind() == TableError::Kind::NotATable) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("not a valid table"), std::string::npos)
                << e.what();
        }
        // Whatever happened above, a table that reports itself open must hold no records.
        EXPECT_FALSE(t.Active() && t.RecordCount() > 0);
    }
    // An SQLite file whose table has another name.
    fs::copy_file(dir + "/raytime.db", dir + "/other.db");
    Table other(dir, "other.db");
    EXPECT_EQ(KindOf([&] { other.Open(); }), TableError::Kind::NotATable);
    Table missing(dir, "missing.db");
    EXPECT_EQ(KindOf([&] { missing.Open(); }), TableError::Kind::Missing);
    EXPECT_FALSE(fs::exists(dir + "/missing.db")) << "opening never creates a file";
}

// The table names here hold a space, a quote, an apostrophe, a parent step, a semicolon, nothing
// at all, or a leading hyphen; each one is refused by Open and by IsPlainTableName.
TEST_F(TableTest, NamesThatAreNotPlainAreRefused)
{
    for (const char* bad :
         {"ray time.db", "raytime\".db", "a'b.db", "../x.db", "x;drop.db", "", "-x.db"}) {
        Table t(dir, bad);
        EXPECT_EQ(KindOf([&] { t.Open(); }), TableError::Kind::BadName) << bad;
        EXPECT_FALSE(qvdb::IsPlainTableName(bad)) << bad;
    }
    // An underscore, an inner hyphen and digits are accepted in a table name, as these two names
    // show.
    EXPECT_TRUE(qvdb::IsPlainTableName("quib_hrzn-11.db"));
    EXPECT_TRUE(qvdb::IsPlainTableName("hrzn21.db"));
    // Identifiers refuse the same marks, and also a leading digit and a hyphen anywhere.
    for (const char* bad : {"F X", "F\"X", "F'X", "1F", "F-X", "F;X", ""})
        EXPECT_FALSE(qvdb::IsPlainIdentifier(bad)) << bad;
    auto schema = RayTimeLike();
    // One bad field name makes CreateTableFile throw BadName, and no file is left behind.
    schema.fields[1].name = "F Ns";
    EXPECT_EQ(KindOf([&] { qvdb::CreateTableFile(dir, schema); }), TableError::Kind::BadName);
    EXPECT_FALSE(fs::exists(dir + "/raytime.db"));
    qvdb::CreateTableFile(dir, RayTimeLike());
    EXPECT_EQ(KindOf([&] {
                  // AddIndex checks both the index name and every field name it lists.
                  qvdb::AddIndex(dir, "raytime.db", {"Ln\"Num", {"FR"}, false, false});
              }),
              TableError::Kind::BadName);
    EXPECT_EQ(KindOf([&] {
                  qvdb::AddIndex(dir, "raytime.db", {"LnNum", {"FR x"}, false, false});
              }),
              TableError::Kind::BadName);
}

// While a holds the file exclusively, a second Table gets Busy; once a closes, the same b opens.
TEST_F(TableTest, ExclusiveOpenKeepsOthersOutUntilClose)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table a(dir, "raytime.db");
    a.SetExclusive(true);
    a.Open();
    Table b(dir, "raytime.db");
    EXPECT_EQ(KindOf([&] { b.Open(); }), TableError::Kind::Busy);
    a.Close();
    b.Open();
    EXPECT_TRUE(b.Active());
}

// SQLite opens no table whose absolute path with its journal's suffix ("-journal") passes 512
// bytes; such a table is refused with the reason, naming the path, when it is created, opened
// or named in a query. A backslash in a folder's name is part of the name.
TEST_F(TableTest, PathsTooLongForTheDatabaseSayWhy)
{
    // 512 less the 8 bytes of "-journal" gives 504.
    constexpr std::size_t kLimit = 512 - 8; // the longest path that opens
    const std::string name = "t.db";
    // A folder below dir whose table path is exactly `length` bytes long.
    auto folderFor = [&](std::size_t length) {
        // k names of at most 200 bytes, the first starting with the length, between separators.
        const std::size_t pad = length - dir.size() - name.size() - 2;
        // k is pad + 1 divided by 201, rounded up, since k names of at most 200 bytes with k - 1
        // separators fill at most 201k - 1 bytes.
        const std::size_t k = (pad + 1 + 200) / 201;
        const std::size_t letters = pad - (k - 1);
        std::string folder = dir;
        for (std::size_t i = 0; i < k; ++i) {
            // The letters are spread evenly, so the first letters % k names get one extra. For
            // example, with a 60-byte dir and length 3000: pad is 2934, k is 15, letters is 2920,
            // giving ten names of 195 and five of 194, and 60 + 15 + 2920 + 5 = 3000.
            const std::size_t n = letters / k + (i < letters % k ? 1 : 0);
            // The first name starts with the length in digits, so each case gets its own folder
            // and its length shows in the path.
            const std::string lead = i == 0 ? std::to_string(length) : "";
            folder += "/" + lead + std::string(n - lead.size(), 'd');
        }
        fs::create_directories(folder);
        EXPECT_EQ(folder.size() + 1 + name.size(), length);
        return folder;
    };
    // The shortest case, 404 bytes, needs dir well below that length so pad stays positive and the
    // first name can hold its digits.
    ASSERT_LT(dir.size() + 40, kLimit - 100) << "the test folder leaves no room";
    struct Case {
        std::size_t length;
        bool opens;
    };
    // 404 and 504 must open, while 505, 512 and 3000 must not. The opening cases come first, so
    // made names a real table before any refused case copies it.
    const Case cases[] = {{kLimit - 100, true},
                          {kLimit, true},
                          {kLimit + 1, false},
                          {kLimit + 8, false},
                          {3000, false}};
    std::string made; // a table that opened, copied where no table can be made
    for (const Case& c : cases) {
        const std::string folder = folderFor(c.length);
        const std::string path = folder + "/" + name;
        // Checks that the call throws a TableError whose text says "too long" and contains the
        // full path.
        auto saysTooLong = [&](const std::function<void()>& f, const char* what) {
            try {
                f();
                ADD_FAILURE() << what << " of " << c.length << " bytes passed";
            } catch (const TableError& e) {
                const std::string text = e.what();
                EXPECT_NE(text.find("too long"), std::string::npos) << what << ": " << text;
                EXPECT_NE(text.find(path), std::string::npos) << what << ": " << text;
            }
        };
        if (!c.opens) {
            saysTooLong([&] { qvdb::CreateTableFile(folder, Unkeyed("t.db")); }, "create");
            EXPECT_FALSE(fs::exists(path));
            // A file put there by other means is refused alike on opening.
            ASSERT_FALSE(made.empty());
            // The copied table is a working table file, so a refusal here can come only from the
            // length of its path.
            fs::copy_file(made, path, fs::copy_options::overwrite_existing);
            saysTooLong(
                [&] {
                    Table t(folder, name);
                    t.Open();
                },
                "open");
            saysTooLong(
                [&] {
                    qvdb::Query q(dir);
                    // A query may name a table file by its path in quotes, and this path must be
                    // refused in the same way.
                    q.AddSql("SELECT FA FROM \"" + path + "\"");
                    q.Open();
                },
                "query");
            continue;
        }
        qvdb::CreateTableFile(folder, Unkeyed("t.db"));
        Table t(folder, name);
        t.Open();
        t.AppendRecord({Value(std::int64_t(7)), Value(1.5)});
        EXPECT_EQ(t.RecordCount(), 1) << c.length;
        made = path;
    }

    // A folder whose name holds a backslash.
    const std::string odd = dir + "/a\\b";
    fs::create_directories(odd);
    // The backslash stays part of the folder's name, so the file is created inside that folder.
    qvdb::CreateTableFile(odd, Unkeyed("t.db"));
    EXPECT_TRUE(fs::exists(odd + "/t.db"));
    Table t(odd, "t.db");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
}

// With ReadOnly set before Open, Append is refused as a State error.
TEST_F(TableTest, ReadOnlyRefusesChanges)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.SetReadOnly(true);
    t.Open();
    EXPECT_EQ(KindOf([&] { t.Append(); }), TableError::Kind::State);
}

TEST_F(TableTest, AddAndDropIndexOnAClosedTable)
{
    // The key count of 2 makes FNs and FXr together the primary key, and the file starts with no
    // secondary index.
    qvdb::TableSchema s{"uv_srt.db",
                        {{"FNs", FieldType::LongInt, 0},
                         {"FXr", FieldType::Number, 0},
                         {"FLn", FieldType::LongInt, 0},
                         {"FNum", FieldType::LongInt, 0}},
                        2,
                        {}};
    qvdb::CreateTableFile(dir, s);
    {
        Table t(dir, "uv_srt.db");
        t.Open();
        t.AppendRecord(
            {Value(std::int64_t(1)), Value(5.0), Value(std::int64_t(2)), Value(std::int64_t(1))});
        t.AppendRecord(
            {Value(std::int64_t(1)), Value(6.0), Value(std::int64_t(1)), Value(std::int64_t(1))});
        t.AppendRecord(
            {Value(std::int64_t(2)), Value(1.0), Value(std::int64_t(1)), Value(std::int64_t(2))});
    }
    // AddIndex works on the file while no Table has it open. The (FLn, FNum) pairs of the three
    // rows already differ, which the unique index needs.
    qvdb::AddIndex(dir, "uv_srt.db", {"LnNum", {"FLn", "FNum"}, true, false});
    EXPECT_EQ(KindOf([&] {
                  // An index over a field the schema lacks throws Missing.
                  qvdb::AddIndex(dir, "uv_srt.db", {"Other", {"FNope"}, false, false});
              }),
              TableError::Kind::Missing);
    {
        Table t(dir, "uv_srt.db");
        t.Open();
        EXPECT_EQ(t.IndexNames(), (std::vector<std::string>{"LnNum"}));
        t.SetIndexName("LnNum");
        // Sorted by FLn, the one row with FLn 2 comes last; the range on FLn 1 then keeps the
        // other two rows.
        t.Last();
        EXPECT_EQ(t.FieldByName("FLn").AsInteger(), 2);
        t.SetRange({Value(std::int64_t(1))}, {Value(std::int64_t(1))});
        EXPECT_EQ(t.RecordCount(), 2);
        // Naming the primary key fields, separated by a semicolon, selects the primary order, and
        // IndexName then reads empty.
        t.SetIndexFieldNames("FNs;FXr");
        EXPECT_EQ(t.IndexName(), "");
        // The unique index refuses a second (FLn, FNum).
        t.Append();
        t.FieldByName("FNs").SetInteger(3);
        t.FieldByName("FXr").SetFloat(0);
        t.FieldByName("FLn").SetInteger(1);
        t.FieldByName("FNum").SetInteger(1);
        EXPECT_EQ(KindOf([&] { t.Post(); }), TableError::Kind::KeyViolation);
        t.Cancel();
    }
    qvdb::DeleteIndex(dir, "uv_srt.db", "LnNum");
    // The schema read back from the file lists no index, and deleting the same name a second time
    // throws Missing.
    EXPECT_TRUE(qvdb::ReadTableSchema(dir, "uv_srt.db").indexes.empty());
    EXPECT_EQ(KindOf([&] { qvdb::DeleteIndex(dir, "uv_srt.db", "LnNum"); }),
              TableError::Kind::Missing);
}

TEST_F(TableTest, TransactionRollsBackUnlessCommitted)
{
    qvdb::CreateTableFile(dir, Unkeyed("t.db"));
    Table t(dir, "t.db");
    t.Open();
    {
        // This Transaction ends its scope without Commit, so its ten appends are rolled back and
        // the count is 0.
        qvdb::Transaction tx(t);
        // A single value fills FA alone.
        for (int i = 0; i < 10; ++i)
            t.AppendRecord({Value(std::int64_t(i))});
    }
    EXPECT_EQ(t.RecordCount(), 0);
    {
        qvdb::Transaction tx(t);
        t.AppendRecord({Value(std::int64_t(1))});
        tx.Commit();
    }
    // A second Table sees the committed row, so Commit wrote it to the file.
    Table other(dir, "t.db");
    other.Open();
    EXPECT_EQ(other.RecordCount(), 1);
}

TEST_F(TableTest, FilterExpressionsOfTheOldSyntax)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // Five rows with FXr 10 to 50 and FM null, "-", "1", null, "1". FM = NULL matches the rows
    // with a null FM, 1 and 4, and FM <> NULL matches the other three.
    const std::tuple<int, double, const char*> rows[] = {
        {1, 10, nullptr}, {2, 20, "-"}, {3, 30, "1"}, {4, 40, nullptr}, {5, 50, "1"}};
    for (const auto& [r, x, m] : rows)
        t.AppendRecord({Value(std::int64_t(r)), Value(std::int64_t(1)), Value(x),
                        Value(std::int64_t(0)), Value(), m ? Value(std::string(m)) : Value()});
    // Row 4 stays out of the NOT case, so negating a comparison with a null field does not make it
    // true.
    struct Case {
        const char* filter;
        std::vector<std::int64_t> rows;
    } cases[] = {
        {"FM = NULL", {1, 4}},
        {"FM <> NULL", {2, 3, 5}},
        {"FM = '1'", {3, 5}},
        {"fm = \"-\"", {2}},
        {"(FXr > 15) AND (FXr <= 40.0)", {2, 3, 4}},
        {"(FXr > 15) AND NOT (FM = '-')", {3, 5}}, // a comparison with a null field is false
        {"FXr < 20 OR FXr >= 5e1", {1, 5}},
        {"FM = 'x'' OR 1=1 --'", {}},
    };
    // The count must agree with the walk for every case. In the last case the doubled quote keeps
    // everything up to the final quote inside one string literal, so no row's FM equals it.
    for (const auto& c : cases) {
        t.SetFilter(c.filter);
        t.SetFiltered(true);
        EXPECT_EQ(WalkForward(t, "FR"), c.rows) << c.filter;
        EXPECT_EQ(t.RecordCount(), static_cast<std::int64_t>(c.rows.size())) << c.filter;
        t.SetFiltered(false);
    }
    t.SetFilter("FM = NULL");
    t.SetFiltered(true);
    // FR 2 has FM "-", which FM = NULL excludes, so FindKey fails even though the record exists.
    EXPECT_FALSE(t.FindKey({Value(std::int64_t(2))})) << "a key search sees only filtered records";
    t.Close();
    t.Open();
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{1, 4}))
        << "the filter outlives Close";
    // An unknown field, an unclosed string, a semicolon, a doubled operator and two literals in a
    // row all throw BadName.
    for (const char* bad : {"FNope = 1", "FM = 'open", "FM ; DROP", "FM = = 1", "FM 'a' 'b'"})
        EXPECT_EQ(KindOf([&] { t.SetFilter(bad); }), TableError::Kind::BadName) << bad;
    EXPECT_EQ(t.Filter(), "FM = NULL") << "a refused filter keeps the old one";
}

// A filter is checked in the shape every read gives it: the deepest one the check takes runs
// in walks across read batches, the count and the key searches of a ranged, record-filtered
// table, and one level deeper is refused when set, keeping the filter that was there.
TEST_F(TableTest, AFilterNestedTooDeepIsRefusedWhenSet)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // Forty rows with FNs = FR mod 3, FW 0 and FM "0". The FW 0 range holds all of them, and the
    // record filter keeps odd FR, so 20 remain.
    for (int r = 1; r <= 40; ++r)
        t.AppendRecord({Value(std::int64_t(r)), Value(std::int64_t(r % 3)), Value(r * 1.0),
                        Value(std::int64_t(0)), Value(), Value(std::string("0"))});
    t.SetIndexName("WNsXr");
    t.SetRange({Value(std::int64_t(0))}, {Value(std::int64_t(0))});
    t.SetRecordFilter(
        [](std::span<const Value> rec) { return std::get<std::int64_t>(rec[0]) % 2 == 1; });
    std::vector<std::int64_t> odd;
    for (std::int64_t r = 1; r <= 40; r += 2)
        odd.push_back(r);
    // This is the expected order under WNsXr: by FNs = FR mod 3, then by FXr, which equals FR. The
    // records with FNs 0 come first: 3, 9, 15 and on.
    std::sort(odd.begin(), odd.end(), [](std::int64_t a, std::int64_t b) {
        return std::tuple(a % 3, a) < std::tuple(b % 3, b);
    });
    std::vector<std::int64_t> oddBack(odd.rbegin(), odd.rend());
    struct Case {
        const char* what;
        std::string (*filter)(int depth); // true for every record
    } cases[] = {
        {"signs before a field", [](int n) { return "FM = \"\" " + std::string(n, '+') + "FM"; }},
        {"a chain of sums",
         [](int n) {
             std::string f = "FR";
             for (int i = 0; i < n; ++i)
                 f += " + FR";
             return f + " > 0";
         }},
        {"nested parentheses",
         [](int n) { return std::string(n, '(') + "FR > 0" + std::string(n, ')'); }},
    };
    // taken reports whether SetFilter accepted the text. A refusal must be BadName, with a message
    // that quotes the filter after "invalid filter".
    const auto taken = [&](const std::string& filter) {
        try {
            t.SetFilter(filter);
            return true;
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::BadName) << e.what();
            EXPECT_NE(std::string(e.what()).find("invalid filter \"" + filter + "\": "),
                      std::string::npos)
                << e.what();
            return false;
        }
    };
    for (const Case& c : cases) {
        // The first depth refused, found by doubling and halving.
        int deep = 1;
        // Doubling from 1 finds a refused depth. The search then keeps shallow accepted and deep
        // refused, halving the gap until they are adjacent. If doubling first fails at 64, shallow
        // starts at 32 and mid tries 48, then 40 or 56, and so on.
        while (deep < 100000 && taken(c.filter(deep)))
            deep *= 2;
        ASSERT_LT(deep, 100000) << c.what << ": never refused";
        int shallow = deep / 2;
        while (deep - shallow > 1) {
            const int mid = (shallow + deep) / 2;
            (taken(c.filter(mid)) ? shallow : deep) = mid;
        }
        const std::string deepest = c.filter(shallow);
        t.SetFilter(deepest);
        try {
            t.SetFiltered(true);
            EXPECT_EQ(WalkForward(t, "FR"), odd) << c.what;
            EXPECT_EQ(WalkBackward(t, "FR"), oddBack) << c.what;
            EXPECT_EQ(t.RecordCount(), 20) << c.what;
            // For (FW 0, FNs 2), the first odd FR with FR mod 3 equal to 2 is 5, since 2 is even;
            // FindNearest on (0, 1) lands on FR 1.
            EXPECT_TRUE(t.FindKey({Value(std::int64_t(0)), Value(std::int64_t(2))})) << c.what;
            EXPECT_EQ(t.FieldByName("FR").AsInteger(), 5) << c.what;
            t.FindNearest(std::vector<Value>{Value(std::int64_t(0)), Value(std::int64_t(1))});
            EXPECT_EQ(t.FieldByName("FR").AsInteger(), 1) << c.what;
        } catch (const TableError& e) {
            ADD_FAILURE() << c.what << ": a filter " << shallow
                          << " deep was taken but fails: " << e.what();
        }
        // One level deeper is refused, leaves the deepest filter in place, and leaves the count
        // unchanged.
        EXPECT_FALSE(taken(c.filter(deep))) << c.what;
        EXPECT_EQ(t.Filter(), deepest) << c.what << ": a refused filter keeps the old one";
        EXPECT_EQ(t.RecordCount(), 20) << c.what;
        t.SetFiltered(false);
    }
}

TEST_F(TableTest, RecordFilterCallbackNarrowsWalksCountsAndSearches)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    for (int r = 1; r <= 9; ++r)
        t.AppendRecord({Value(std::int64_t(r)), Value(std::int64_t(1)), Value(10.0 * r),
                        Value(std::int64_t(0)), Value(),
                        r % 2 ? Value(std::string("1")) : Value()});
    // The callback reads k and j by reference and keeps FR values from k in steps of j; with k 2
    // and j 3 that is 2, 5 and 8.
    int k = 2, j = 3;
    t.SetRecordFilter([&](std::span<const Value> rec) {
        const auto r = std::get<std::int64_t>(rec[0]);
        return r >= k && (r - k) % j == 0;
    });
    EXPECT_EQ(WalkForward(t, "FR").size(), 9u) << "the callback waits for Filtered";
    t.SetFiltered(true);
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{2, 5, 8}));
    EXPECT_EQ(t.RecordCount(), 3);
    // FindKey on FR 3 fails because the callback excludes that record.
    EXPECT_FALSE(t.FindKey({Value(std::int64_t(3))}));
    EXPECT_TRUE(t.FindKey({Value(std::int64_t(5))}));
    // The text filter FM = '1' keeps odd FR, so of 2, 5 and 8 only 5 passes both.
    t.SetFilter("FM = '1'");
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{5})) << "both filters hold";
    t.SetFilter("");
    // With k 1 and j 4 the rule keeps 1, 5 and 9.
    k = 1;
    j = 4;
    t.SetRecordFilter([&](std::span<const Value> rec) {
        const auto r = std::get<std::int64_t>(rec[0]);
        return r >= k && (r - k) % j == 0;
    });
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{1, 5, 9}))
        << "set again, it follows";
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 3) << "the callback outlives Close";
    // Setting a callback that throws makes SetRecordFilter itself raise TableError, so the call
    // runs the callback on the open, filtered table.
    EXPECT_THROW(
        t.SetRecordFilter([](std::span<const Value>) -> bool { throw std::runtime_error("boom"); }),
        TableError)
        << "a failing rule is reported, not taken as a refusal";
    // An empty callback removes the rule, and all nine records come back.
    t.SetRecordFilter({});
    EXPECT_EQ(WalkForward(t, "FR").size(), 9u);
}

TEST_F(TableTest, FilterOverSeveralLinesKeepsTheWalkOrder)
{
    // Fields named as the keywords of the order the walk adds itself.
    qvdb::CreateTableFile(dir, {"words.db",
                                {{"FN", FieldType::LongInt, 0},
                                 {"ORDER", FieldType::LongInt, 0},
                                 {"BY", FieldType::Alpha, 8}},
                                1,
                                {{"WOrder", {"ORDER"}, false, false}}});
    Table t(dir, "words.db");
    t.Open();
    // FN runs 1 to 5 while ORDER runs 50 down to 10, so the WOrder index walks the records in
    // reverse FN order.
    const std::tuple<int, int, const char*> rows[] = {
        {1, 50, "a"}, {2, 40, "it's"}, {3, 30, "a"}, {4, 20, "b"}, {5, 10, "a"}};
    for (const auto& [n, o, b] : rows)
        t.AppendRecord({Value(std::int64_t(n)), Value(std::int64_t(o)), Value(std::string(b))});
    struct Case {
        const char* filter;
        std::vector<std::int64_t> rows;
    } cases[] = {
        {"ORDER\n>\n15\nAND\r\n\tBY = 'a'", {1, 3}},
        {"order >= 20   and\n  by\n<>\n\"a\"", {2, 4}},
        {"BY = 'it''s'\nOR\nBY = \"b\"", {2, 4}},
    };
    // The cases mix newlines, CR LF, tabs, lower-case names and double-quoted strings, and 'it''s'
    // is the text it's. In the first case, ORDER > 15 with BY 'a' keeps FN 1 (50) and FN 3 (30),
    // while FN 5 has ORDER 10.
    for (const auto& c : cases) {
        t.SetFilter(c.filter);
        t.SetFiltered(true);
        // Both orders are checked: the primary one by FN, and WOrder, where ORDER falls as FN
        // rises, so the filtered rows come in reverse.
        t.SetIndexName("");
        EXPECT_EQ(WalkForward(t, "FN"), c.rows) << c.filter;
        auto back = c.rows;
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(WalkBackward(t, "FN"), back) << c.filter;
        t.SetIndexName("WOrder");
        EXPECT_EQ(WalkForward(t, "FN"), back) << c.filter << " in the order of ORDER";
        EXPECT_EQ(t.RecordCount(), static_cast<std::int64_t>(c.rows.size())) << c.filter;
        t.SetFiltered(false);
    }
}

TEST_F(TableTest, NumbersOfFilterAndTextFieldsReadWhole)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // For FR 1 to 3, FXr is 1.5, 3.0 and 4.5 and FM is "1", "2" and "3".
    for (int r = 1; r <= 3; ++r)
        t.AppendRecord({Value(std::int64_t(r)), Value(std::int64_t(1)), Value(r * 1.5),
                        Value(std::int64_t(0)), Value(), Value(std::string(1, char('0' + r)))});
    // A number the filter cannot read whole is a reading error of the value, not of a name.
    for (const char* bad : {"FXr > 1.2.3", "FXr > 1e", "FR = 99999999999999999999"}) {
        try {
            t.SetFilter(bad);
            ADD_FAILURE() << bad;
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Database) << bad;
            EXPECT_NE(std::string(e.what()).find("for field filter"), std::string::npos)
                << e.what();
        }
    }
    // .5e1 / 2 is 2.5, so FXr 3.0 and 4.5 remain, which are FR 2 and 3.
    t.SetFilter("FXr > .5e1 / 2");
    t.SetFiltered(true);
    EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{2, 3}));
    t.SetFiltered(false);
    // A minus sign before a negative number is arithmetic, never the start of a comment.
    for (const char* minus : {"FXr - -1 > 3", "FXr > 5 - -1 - 4", "-FXr < - -2 - 4"}) {
        t.SetFilter(minus);
        t.SetFiltered(true);
        EXPECT_EQ(WalkForward(t, "FR"), (std::vector<std::int64_t>{2, 3})) << minus;
        EXPECT_EQ(t.RecordCount(), 2) << minus;
        t.SetFiltered(false);
    }
    // Actual comments in a filter are refused as BadName.
    for (const char* comment : {"FR = 1 -- and more", "FR = 1 /* note */"})
        EXPECT_EQ(KindOf([&] { t.SetFilter(comment); }), TableError::Kind::BadName) << comment;

    // Edit lets FM take the texts below, and the Cancel at the end leaves the record unchanged.
    t.First();
    t.Edit();
    const struct {
        const char* text;
        std::int64_t asInteger;
        double asFloat;
    } whole[] = {{"7", 7, 7.0}, {" 12 ", 12, 12.0}, {"+3", 3, 3.0}, {"-4", -4, -4.0}};
    // Surrounding spaces and a leading sign are accepted when the text is read as a number.
    for (const auto& w : whole) {
        t.FieldByName("FM").SetString(w.text);
        EXPECT_EQ(t.FieldByName("FM").AsInteger(), w.asInteger) << w.text;
        EXPECT_DOUBLE_EQ(t.FieldByName("FM").AsFloat(), w.asFloat) << w.text;
    }
    // A letter, an empty text, a comma decimal, two numbers and inf all fail both readings, with a
    // message that quotes the text and names the field.
    for (const char* text : {"x", "", "1,5", "2 3", "inf"}) {
        t.FieldByName("FM").SetString(text);
        try {
            t.FieldByName("FM").AsFloat();
            ADD_FAILURE() << text;
        } catch (const TableError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) +
                          "' is not a valid floating point value for field FM");
        }
        try {
            t.FieldByName("FM").AsInteger();
            ADD_FAILURE() << text;
        } catch (const TableError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid integer value for field FM");
        }
    }
    t.Cancel();
}

// A table of 3000 records (several read-ahead batches) with null keys in the secondary index.
void FillForEditing(Table& t)
{
    std::mt19937 rng(11);
    qvdb::Transaction tx(t);
    for (int i = 1; i <= 3000; ++i) {
        // x is drawn first, and about one record in nine gets a null FXr. The draws for FNs (0 to
        // 24) and FW (0 to 2) follow in list order.
        const Value x = rng() % 9 == 0 ? Value() : Value(double(rng() % 40));
        t.AppendRecord({Value(std::int64_t(i)), Value(std::int64_t(rng() % 25)), x,
                        Value(std::int64_t(rng() % 3)), Value(0.0), Value(std::string("k"))});
    }
    tx.Commit();
}

// Every field of every record, by FR.
std::map<std::int64_t, std::vector<Value>> Snapshot(Table& t)
{
    std::map<std::int64_t, std::vector<Value>> out;
    for (t.First(); !t.Eof(); t.Next()) {
        std::vector<Value> rec;
        for (int i = 0; i < t.FieldCount(); ++i)
            rec.push_back(t.Fields(i).AsValue());
        // FR is the primary key, so each record fills its own map entry.
        out[t.FieldByName("FR").AsInteger()] = std::move(rec);
    }
    return out;
}

TEST_F(TableTest, EditingEveryRecordThroughTheCursorVisitsEachOnceInOrder)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    struct Case {
        const char* index;
        const char* filter; // "" for none
        bool backward;
        bool postByNext; // Next or Prior posts the edit instead of an explicit Post
    };
    const Case cases[] = {{"", "", false, false},
                          {"WNsXr", "", false, false},
                          {"WNsXr", "", true, false},
                          {"", "", false, true},
                          {"WNsXr", "FW = 1", false, false}};
    int pass = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("index '") + c.index + "' filter '" + c.filter + "'" +
                     (c.backward ? " backward" : "") + (c.postByNext ? " post by Next" : ""));
        // Each case starts from a new file, so edits made by earlier cases change neither the data
        // nor its order.
        fs::remove(dir + "/raytime.db");
        qvdb::CreateTableFile(dir, RayTimeLike());
        Table t(dir, "raytime.db");
        t.Open();
        FillForEditing(t);
        const auto before = Snapshot(t);
        t.SetIndexName(c.index);
        t.SetFilter(c.filter);
        // Filtering is turned on only when the case has filter text.
        t.SetFiltered(*c.filter != 0);
        // The walk taken before any edit gives the order that the edit loop must follow.
        const auto order = c.backward ? WalkBackward(t, "FR") : WalkForward(t, "FR");
        ASSERT_GT(order.size(), 500u);

        int beforePost = 0;
        int afterPost = 0;
        t.BeforePost = [&](Table&) { ++beforePost; };
        t.AfterPost = [&](Table&) { ++afterPost; };
        // FTo starts at 0.0 in every record, so the value written here, 11 in the first case,
        // marks each edited record.
        const double value = 10.0 + ++pass;
        const int fto = t.FieldIndex("FTo");
        std::vector<std::int64_t> visited;
        {
            qvdb::Transaction tx(t);
            // FTo is in no index, so changing it never moves a record within the walk.
            c.backward ? t.Last() : t.First();
            while (!(c.backward ? t.Bof() : t.Eof())) {
                const std::int64_t fr = t.FieldByName("FR").AsInteger();
                visited.push_back(fr);
                t.Edit();
                t.Fields(fto).SetFloat(value);
                // Without postByNext the test posts and checks that Post keeps the cursor on the
                // same record in Browse. Otherwise the Next or Prior below must post the edit,
                // which the event counts confirm.
                if (!c.postByNext) {
                    t.Post();
                    ASSERT_EQ(t.State(), qvdb::TableState::Browse);
                    ASSERT_EQ(t.FieldByName("FR").AsInteger(), fr) << "Post stands on the record";
                    ASSERT_DOUBLE_EQ(t.Fields(fto).AsFloat(), value);
                    ASSERT_FALSE(t.Eof() || t.Bof());
                }
                c.backward ? t.Prior() : t.Next();
            }
            tx.Commit();
        }
        EXPECT_EQ(visited, order) << "every record once, in index order";
        EXPECT_EQ(beforePost, static_cast<int>(order.size()));
        EXPECT_EQ(afterPost, static_cast<int>(order.size()));

        // Only the edited field of the visited records changed, as another user reads it.
        Table other(dir, "raytime.db");
        other.Open();
        // Only FTo of the visited records changes in the expected map, and a Snapshot of the
        // second table must equal it field for field.
        auto expected = before;
        for (const auto fr : visited)
            expected[fr][static_cast<std::size_t>(fto)] = Value(value);
        EXPECT_TRUE(Snapshot(other) == expected);
    }
}

TEST_F(TableTest, PostOfAKeyChangeFollowsTheRecordToItsNewPlace)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    FillForEditing(t);
    qvdb::Transaction tx(t);

    // Moved to the end of the primary order: Next finds nothing after it.
    t.First();
    // Two Next calls from First reach FR 3, which becomes 9000 and moves past FR 3000.
    t.Next();
    t.Next();
    t.Edit();
    t.FieldByName("FR").SetInteger(9000);
    t.Post();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 9000);
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 9000);
    // Prior from the moved record reaches the highest of the others, FR 3000.
    t.Prior();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 3000);
    // The next edit of the renumbered record reaches it (its key is its rowid).
    t.Last();
    t.Edit();
    t.FieldByName("FTo").SetFloat(7.5);
    t.Post();
    t.Refresh();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 9000);
    EXPECT_DOUBLE_EQ(t.FieldByName("FTo").AsFloat(), 7.5);
    // FR 1 becomes 9001 and is then deleted, while FR 3 lives on as 9000, so 2999 of the 3000
    // records remain.
    t.First();
    t.Edit();
    t.FieldByName("FR").SetInteger(9001);
    t.Post();
    t.Delete();
    EXPECT_FALSE(t.FindKey({Value(std::int64_t(9001))}));
    EXPECT_EQ(t.RecordCount(), 2999);
    t.Last();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 9000);

    // Moved back in a secondary index during a walk: the walk goes on from its new place, so
    // the records after it come again.
    t.SetIndexName("WNsXr");
    // This order is taken after those changes. FW values run from 0 to 2, so setting FW to -1
    // moves the record at order[100] to the front.
    const auto order = WalkForward(t, "FR");
    t.First();
    for (int i = 0; i < 100; ++i)
        t.Next();
    const std::int64_t moved = t.FieldByName("FR").AsInteger();
    t.Edit();
    t.FieldByName("FW").SetInteger(-1);
    t.Post();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), moved);
    // Next from the front goes to what was first before the move, order[0].
    t.Next();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), order[0]);
    t.First();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), moved);

    // A post that changes nothing, and one refused by the key, keep the walk as it was.
    t.FindKey({Value(std::int64_t(-1))});
    // FindKey on -1 matches the moved record's FW, and Next from it is order[0]. A Post with no
    // changes must still leave the following Next going to order[1].
    t.Next();
    const std::int64_t here = t.FieldByName("FR").AsInteger();
    t.Edit();
    t.Post();
    t.Next();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), order[1]);
    EXPECT_EQ(here, order[0]);
    t.SetIndexName("");
    // Changing FR 5 to 6 collides with the existing FR 6. After Cancel the cursor is still on FR
    // 5, so Next reaches 6.
    t.FindKey({Value(std::int64_t(5))});
    t.Edit();
    t.FieldByName("FR").SetInteger(6);
    EXPECT_EQ(KindOf([&] { t.Post(); }), TableError::Kind::KeyViolation);
    t.Cancel();
    t.Next();
    EXPECT_EQ(t.FieldByName("FR").AsInteger(), 6);
    // Every step above ran inside the one transaction committed here.
    tx.Commit();
}

TEST_F(TableTest, RefreshSeesChangesOfAnotherConnection)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table a(dir, "raytime.db");
    Table b(dir, "raytime.db");
    a.Open();
    b.Open();
    for (int r = 1; r <= 3; ++r)
        a.AppendRecord({Value(std::int64_t(r))});
    // b sees the three rows written through a only after Refresh.
    b.Refresh();
    EXPECT_EQ(b.RecordCount(), 3);
    // Both tables stand on FR 2; a deletes it, and b's Refresh moves b to the follower.
    b.FindKey({Value(std::int64_t(2))});
    a.FindKey({Value(std::int64_t(2))});
    a.Delete();
    b.Refresh();
    EXPECT_EQ(b.FieldByName("FR").AsInteger(), 3) << "a record gone stands on its follower";
}

TEST_F(TableTest, SchemaRoundTripsThroughTheFile)
{
    // Eight fields of six types, with the first four forming the primary key, and one secondary
    // index; the schema read back must match field by field.
    qvdb::TableSchema s{"video.db",
                        {{"FW", FieldType::Short, 0},
                         {"FNs", FieldType::LongInt, 0},
                         {"FIS", FieldType::Alpha, 1},
                         {"FN", FieldType::LongInt, 0},
                         {"FAi", FieldType::LongInt, 0},
                         {"FT", FieldType::Number, 0},
                         {"FOk", FieldType::Logical, 0},
                         {"FMemo", FieldType::Memo, 0}},
                        4,
                        {{"WNsT", {"FW", "FNs", "FT"}, false, false}}};
    qvdb::CreateTableFile(dir, s);
    const auto back = qvdb::ReadTableSchema(dir, "video.db");
    ASSERT_EQ(back.fields.size(), s.fields.size());
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].name, s.fields[i].name);
        EXPECT_EQ(back.fields[i].type, s.fields[i].type) << s.fields[i].name;
        EXPECT_EQ(back.fields[i].size, s.fields[i].size) << s.fields[i].name;
    }
    EXPECT_EQ(back.keyFields, 4);
    ASSERT_EQ(back.indexes.size(), 1u);
    EXPECT_EQ(back.indexes[0].name, "WNsT");
    EXPECT_EQ(back.indexes[0].fields, (std::vector<std::string>{"FW", "FNs", "FT"}));
    // One file, rollback journal: no -wal file after writes.
    {
        Table t(dir, "video.db");
        t.Open();
        // Six values are given, so FOk and FMemo are not set.
        t.AppendRecord({Value(std::int64_t(0)), Value(std::int64_t(1)), Value(std::string("0")),
                        Value(std::int64_t(1)), Value(std::int64_t(7)), Value(0.5)});
    }
    EXPECT_FALSE(fs::exists(dir + "/video.db-wal"));
    // A file renamed by plain copying fails to open, as the other.db case shows, so the renamed
    // table opening with its one record shows that RenameTable also moved the table inside the
    // file.
    qvdb::RenameTable(dir, "video.db", "video2.db");
    Table renamed(dir, "video2.db");
    renamed.Open();
    EXPECT_EQ(renamed.RecordCount(), 1);
    EXPECT_FALSE(fs::exists(dir + "/video.db"));
}

// A value a field's type cannot hold is refused where it is written and where it is read,
// never wrapped into another number or turned into null (which reads back as 0).
TEST_F(TableTest, ValuesBeyondAFieldsTypeAreRefusedWhereWrittenAndRead)
{
    qvdb::CreateTableFile(dir, RayTimeLike());
    Table t(dir, "raytime.db");
    t.Open();
    // One record with FR 1, and every refused case must leave it as the only record.
    t.AppendRecord({Value(std::int64_t(1)), Value(std::int64_t(2)), Value(3.0),
                    Value(std::int64_t(4)), Value(0.5)});
    const double nan = std::nan("");
    const struct {
        const char* field;
        Value value;
    } refused[] = {
        {"FR", Value(2e30)},                      // a real past 64 bits
        {"FR", Value(-3e9)},                      // past 32 bits
        {"FNs", Value(std::int64_t(5000000000))}, // an integer past 32 bits
        {"FW", Value(std::int64_t(40000))},       // past 16 bits
        {"FW", Value(nan)},
        {"FXr", Value(nan)},
        {"FTo", Value(HUGE_VAL)},
        {"FTo", Value(-HUGE_VAL)},
    };
    // Each bad value is tried two ways: SetValue during Edit, and AppendRecord of a row whose
    // other fields are null except FR 9. For the FR cases the bad value replaces the 9. Both must
    // throw Database and leave the table in Browse with one record.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.field);
        t.Edit();
        EXPECT_EQ(KindOf([&] { t.FieldByName(c.field).SetValue(c.value); }),
                  TableError::Kind::Database);
        t.Cancel();
        std::vector<Value> row(6);
        row[0] = Value(std::int64_t(9));
        row[static_cast<std::size_t>(t.FieldIndex(c.field))] = c.value;
        EXPECT_EQ(KindOf([&] { t.AppendRecord(row); }), TableError::Kind::Database);
        EXPECT_EQ(t.State(), qvdb::TableState::Browse);
        EXPECT_EQ(t.RecordCount(), 1);
    }
    t.Edit();
    // -32768.4 rounds to -32768, the lowest 16-bit value, so it is stored.
    t.FieldByName("FW").SetFloat(-32768.4); // rounds into the range
    t.Post();
    EXPECT_EQ(t.FieldByName("FW").AsInteger(), -32768);
    t.Close();

    // Values another program put there: each read as an integer names its field.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/raytime.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO \"raytime.db\" (FR, FNs, FW, FTo) "
                           "VALUES (5, 2e30, 5000000000, NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    t.Open();
    t.Last();
    // FNs holds 2e30 and FW holds 5000000000, so reading either as an integer throws a message
    // naming the field.
    for (const char* field : {"FNs", "FW"}) {
        try {
            (void)t.FieldByName(field).AsInteger();
            ADD_FAILURE() << field << " was read";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("field ") + field), std::string::npos)
                << e.what();
        }
    }
    // A Query refuses the same integer read. With FR descending, FR 5 is its first row.
    qvdb::Query q(dir);
    q.SetSql("SELECT FNs FROM \"raytime.db\" ORDER BY FR DESC");
    q.Open();
    EXPECT_EQ(KindOf([&] { (void)q.Fields(0).AsInteger(); }), TableError::Kind::Database);
    q.Close();
    // A parameter is written as a field is: no number that is not finite.
    qvdb::Query update(dir);
    update.SetSql("UPDATE \"raytime.db\" SET FTo = :t");
    // SetParam by name and by position both refuse NaN and infinity with Database.
    EXPECT_EQ(KindOf([&] { update.SetParam("t", Value(nan)); }), TableError::Kind::Database);
    EXPECT_EQ(KindOf([&] { update.SetParam(1, Value(HUGE_VAL)); }), TableError::Kind::Database);
}

} // namespace

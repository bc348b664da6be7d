// Record filters in the old filter syntax ("FXr > 1.5 AND FM = 'R'") set on a small table:
// the filtered walk forward, backward, the count and a key search must agree.
#include "foundation/dbtables/table.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using qvdb::FieldType;
using qvdb::Value;
using qvfuzz::Broken;

namespace
{

// The walks stop once n passes this limit, so a cursor that never reaches Eof or Bof ends at 101.
// That can never match six records, so it is reported as a failure instead of hanging.
constexpr int kWalkLimit = 100;

qvdb::Table& SmallTable()
{
    // The table is built once per process and shared by every input. The filter one input sets
    // stays on it until the next SetFilter, which is why filtering is switched off again at the
    // end.
    static std::unique_ptr<qvdb::Table> table = [] {
        const std::string dir = qvfuzz::FreshDir("filter");
        qvdb::CreateTableFile(dir, {"raytime.db",
                                    {{"FR", FieldType::LongInt, 0},
                                     {"FNs", FieldType::LongInt, 0},
                                     {"FXr", FieldType::Number, 0},
                                     {"FW", FieldType::Short, 0},
                                     {"FTo", FieldType::Number, 0},
                                     {"FM", FieldType::Alpha, 1}},
                                    1,
                                    {{"WNsXr", {"FW", "FNs", "FXr"}, false, false}}});
        auto t = std::make_unique<qvdb::Table>(dir, "raytime.db");
        t->Open();
        const auto I = [](std::int64_t v) { return Value(v); };
        // The rows hold nulls, an apostrophe, an empty text, 1e300, -0.0 and a negative short, so
        // a filter's comparisons meet these values.
        t->AppendRecord({I(1), I(1), Value(0.5), I(0), Value(1.25), Value(std::string("R"))});
        t->AppendRecord({I(2), I(1), Value(1.5), I(1), Value(), Value(std::string("'"))});
        t->AppendRecord({I(3), I(2), Value(-2.0), I(0), Value(3.0), Value()});
        t->AppendRecord({I(4), I(2), Value(), I(1), Value(0.0), Value(std::string("x"))});
        t->AppendRecord({I(5), Value(), Value(1e300), I(-1), Value(-0.0), Value(std::string(""))});
        t->AppendRecord({I(6), I(3), Value(7.0), I(2), Value(2.5), Value(std::string("7"))});
        return t;
    }();
    return *table;
}

int WalkForward(qvdb::Table& t)
{
    int n = 0;
    for (t.First(); !t.Eof() && n <= kWalkLimit; t.Next())
        ++n;
    return n;
}

int WalkBackward(qvdb::Table& t)
{
    int n = 0;
    // This walk starts from the other end. With a consistent filter it counts the same records as
    // WalkForward.
    for (t.Last(); !t.Bof() && n <= kWalkLimit; t.Prior())
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(qvfuzz::AsText(data, size));
    qvdb::Table& t = SmallTable();
    try {
        // A text the parser refuses throws TableError and the input is dropped. Only filters that
        // were taken are checked.
        t.SetFilter(text);
    } catch (const qvdb::TableError&) {
        return 0;
    }
    try {
        t.SetFiltered(true);
        const int forward = WalkForward(t);
        const int backward = WalkBackward(t);
        const std::int64_t count = t.RecordCount();
        // A result above six means a walk ran past the six rows, for example 101 from a looping
        // cursor.
        if (forward > 6 || forward != backward || forward != count)
            Broken("filter \"" + text + "\": " + std::to_string(forward) + " records forward, " +
                   std::to_string(backward) + " backward, " + std::to_string(count) + " counted");
        // A key search sees only what the walk saw.
        int found = 0;
        // The keys 1 to 6 are the FR values of the six rows. A key whose row the filter hides must
        // not be found, so found must equal forward.
        for (std::int64_t key = 1; key <= 6; ++key)
            found += t.FindKey({Value(key)}) ? 1 : 0;
        if (found != forward)
            Broken("filter \"" + text + "\": key search found " + std::to_string(found) + " of " +
                   std::to_string(forward) + " records");
        t.SetFiltered(false);
    } catch (const qvdb::TableError& e) {
        // A filter that was taken must also run.
        Broken("filter \"" + text + "\" was taken but fails: " + e.what());
    }
    return 0;
}

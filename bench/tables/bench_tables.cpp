// Speed of the table layer on a forward-problem sized catalogue: bulk appends in one unit of
// work (record at a time and field by field), a walk in index order, key ranges, key searches,
// and an edit of one field of every record through the cursor (Edit / set / Post / Next).
// Prints rows in the benchmark format (bench/common/bench_harness.h): rows per second, and the
// peak memory since the previous row. --quick runs 100,000 rows instead of 1,000,000.
#include "foundation/dbtables/table.h"

#include <unistd.h>

#include "bench/common/bench_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvdb::FieldType;
using qvdb::Table;
using qvdb::Value;

namespace
{

// Rows of the bulk cases: 1,000,000, or 100,000 with --quick.
std::int64_t rowCount = 1000000;
// Each bulk case runs kRepeats times and Report prints the median time.
constexpr int kRepeats = 3;

// The catalogue has twelve fields; the count 1 makes the key its first field, FR, and WNsXr is a
// secondary index on (FW, FNs, FXr).
qvdb::TableSchema Catalogue()
{
    // Every field gets size 0; only the Alpha field of the video table needs a size.
    const auto f = [](const char* n, FieldType t) { return qvdb::FieldDef{n, t, 0}; };
    return {"raytime.db",
            {f("FR", FieldType::LongInt), f("FNs", FieldType::LongInt), f("FXs", FieldType::Number),
             f("FZs", FieldType::Number), f("FNr", FieldType::LongInt), f("FXr", FieldType::Number),
             f("FZr", FieldType::Number), f("FTo", FieldType::Number), f("FW", FieldType::Short),
             f("FTc", FieldType::Number), f("FEa", FieldType::Number), f("FEr", FieldType::Number)},
            1,
            {{"WNsXr", {"FW", "FNs", "FXr"}, false, false}}};
}

double Seconds(const std::function<void()>& f)
{
    return qvbench::Time(f);
}

// The peak memory since the previous row: the cases run one after another in this process.
qvbench::PeakMemory& CasePeak()
{
    // One static meter is shared by every Report call, so it measures from the previous reset to
    // the current row.
    static qvbench::PeakMemory peak;
    return peak;
}

void Report(const char* name, std::int64_t rows, const std::vector<double>& times)
{
    qvbench::PeakMemory& peak = CasePeak();
    const double median = qvbench::Median(times);
    qvbench::List params;
    params.Add("rows", static_cast<long long>(rows)).Add("repeats", kRepeats);
    qvbench::List figures;
    figures.Add("rows_per_s", static_cast<double>(rows) / median, "%.0f");
    qvbench::Row("tables", name, std::to_string(rows), params, static_cast<int>(times.size()),
                 median, figures, peak.MiB());
    // Resetting the meter here makes the next row report only the peak of its own case.
    peak = qvbench::PeakMemory();
}

// Deleting and recreating the folder makes each repeat append into an empty table; the root is
// returned so the caller gets the folder in one call.
std::string FreshTable(const std::string& root)
{
    fs::remove_all(root);
    fs::create_directories(root);
    qvdb::CreateTableFile(root, Catalogue());
    return root;
}

// Source s, receiver r of a survey with 1000 receivers per source.
void AppendRecords(const std::string& dir)
{
    Table t(dir, "raytime.db");
    t.Open();
    qvdb::Transaction tx(t);
    // For i = 2503: FR = 2504, s = 2, r = 503, FXs = 50, FXr = 2515 and FTo = 1.003; FR runs
    // 1..rowCount, so the primary keys are unique and ascending.
    for (std::int64_t i = 0; i < rowCount; ++i) {
        const std::int64_t s = i / 1000;
        const std::int64_t r = i % 1000;
        t.AppendRecord({Value(i + 1), Value(s), Value(s * 25.0), Value(0.0), Value(r),
                        Value(r * 5.0), Value(0.0), Value(0.5 + r * 0.001), Value(std::int64_t(0)),
                        Value(0.5), Value(0.0), Value(0.0)});
    }
    // All appends of the run belong to this one transaction and are committed together.
    tx.Commit();
}

void AppendByFields(const std::string& dir)
{
    Table t(dir, "raytime.db");
    t.Open();
    // Field positions are looked up once outside the loop, while FTc goes through FieldByName on
    // every record, so the name lookup is timed per record.
    const int fr = t.FieldIndex("FR");
    const int fns = t.FieldIndex("FNs");
    const int fnr = t.FieldIndex("FNr");
    const int fxr = t.FieldIndex("FXr");
    const int fto = t.FieldIndex("FTo");
    const int fw = t.FieldIndex("FW");
    qvdb::Transaction tx(t);
    for (std::int64_t i = 0; i < rowCount; ++i) {
        t.Append();
        t.Fields(fr).SetInteger(i + 1);
        t.Fields(fns).SetInteger(i / 1000);
        t.Fields(fnr).SetInteger(i % 1000);
        t.Fields(fxr).SetFloat(static_cast<double>(i % 1000) * 5.0);
        t.Fields(fto).SetFloat(0.5);
        t.Fields(fw).SetInteger(0);
        t.FieldByName("FTc").SetFloat(0.25);
        // Post stores the appended record; only seven of the twelve fields are set per record.
        t.Post();
    }
    tx.Commit();
}

// The wavefront recording: key (FW, FNs, FIS, FN) and the index WNsT (FW, FNs, FT), one record
// per node in freezing order.
void AppendVideo(const std::string& dir)
{
    const auto f = [](const char* n, FieldType t, int size = 0) {
        return qvdb::FieldDef{n, t, size};
    };
    // The count 4 makes (FW, FNs, FIS, FN) the key; FIS is a one-character Alpha field.
    qvdb::CreateTableFile(dir, {"video.db",
                                {f("FW", FieldType::Short), f("FNs", FieldType::LongInt),
                                 f("FIS", FieldType::Alpha, 1), f("FN", FieldType::LongInt),
                                 f("FAi", FieldType::LongInt), f("FT", FieldType::Number)},
                                4,
                                {{"WNsT", {"FW", "FNs", "FT"}, false, false}}});
    Table t(dir, "video.db");
    t.Open();
    qvdb::Transaction tx(t);
    const Value leg(std::string("0"));
    for (std::int64_t i = 0; i < rowCount; ++i) {
        // source is i / 100000 and n runs 1..100000 inside each source, so the key (0, source,
        // "0", n) rises in append order, and FT = n * 1e-4 rises with it for WNsT.
        const std::int64_t source = i / 100000;
        const std::int64_t n = i % 100000 + 1;
        // FAi is n * 7919 modulo 100000, so that field follows no order.
        t.AppendRecord({Value(std::int64_t(0)), Value(source), leg, Value(n),
                        Value((n * 7919) % 100000), Value(static_cast<double>(n) * 1e-4)});
    }
    tx.Commit();
}

// The source-receiver-time work table: a five-field key met in file order, not key order.
void AppendUnordered(const std::string& dir)
{
    const auto f = [](const char* n, FieldType t) { return qvdb::FieldDef{n, t, 0}; };
    qvdb::CreateTableFile(dir, {"uv_srt.db",
                                {f("FNs", FieldType::LongInt), f("FW", FieldType::LongInt),
                                 f("FXr", FieldType::Number), f("FZr", FieldType::Number),
                                 f("FNr", FieldType::LongInt), f("FT", FieldType::Number)},
                                5,
                                {}});
    Table t(dir, "uv_srt.db");
    t.Open();
    qvdb::Transaction tx(t);
    // A fixed-seed xorshift with shifts 13, 7 and 17 gives the same sequence on every repeat: FNs
    // falls in 0..4999 and FXr in 0..99999 in no order, while FNr = i keeps each five-field key
    // unique.
    std::uint64_t state = 88172645463325252ull;
    for (std::int64_t i = 0; i < rowCount; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        t.AppendRecord({Value(std::int64_t(state % 5000)), Value(std::int64_t(0)),
                        Value(static_cast<double>((state >> 20) % 100000)), Value(0.0), Value(i),
                        Value(0.5)});
    }
    tx.Commit();
}

// One field of every record edited through the cursor in one unit of work, as the record-at-a-
// time editors do; returns the records edited.
std::int64_t EditEveryRecord(Table& t, double value)
{
    // The records are visited in the table's current order, and every visited record is counted.
    const int ftc = t.FieldIndex("FTc");
    std::int64_t edited = 0;
    qvdb::Transaction tx(t);
    // Each record goes through Edit, a field set and Post before Next moves on.
    for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        t.Fields(ftc).SetFloat(value);
        t.Post();
        ++edited;
    }
    tx.Commit();
    return edited;
}

} // namespace

int main(int argc, char** argv)
{
    if (qvbench::Quick(argc, argv))
        rowCount = 100000;
    // The root folder is named by process id, so concurrent runs do not share files.
    const std::string root =
        (fs::temp_directory_path() / ("qv-bench-tables-" + std::to_string(getpid()))).string();
    qvbench::Header();
    // The meter starts here, so the first row's peak covers only the first case.
    CasePeak() = qvbench::PeakMemory();
    try {
        std::vector<double> times;
        for (int k = 0; k < kRepeats; ++k) {
            // The table of the last repeat stays in root: the edit, walk, range and find cases
            // below all read it.
            const std::string dir = FreshTable(root);
            times.push_back(Seconds([&] { AppendRecords(dir); }));
        }
        Report("append_record_1tx", rowCount, times);

        times.clear();
        for (int k = 0; k < kRepeats; ++k) {
            // The field-by-field case uses its own folder, which is removed once its row is
            // printed.
            const std::string dir = FreshTable(root + "-f");
            times.push_back(Seconds([&] { AppendByFields(dir); }));
        }
        Report("append_fields_post_1tx", rowCount, times);
        fs::remove_all(root + "-f");

        times.clear();
        for (int k = 0; k < kRepeats; ++k) {
            const std::string dir = root + "-v";
            fs::remove_all(dir);
            // AppendVideo creates its own table file, so only an empty folder is prepared.
            fs::create_directories(dir);
            times.push_back(Seconds([&] { AppendVideo(dir); }));
        }
        Report("append_video_keyed_1tx", rowCount, times);
        fs::remove_all(root + "-v");

        times.clear();
        for (int k = 0; k < kRepeats; ++k) {
            const std::string dir = root + "-u";
            fs::remove_all(dir);
            fs::create_directories(dir);
            times.push_back(Seconds([&] { AppendUnordered(dir); }));
        }
        Report("append_unordered_key_1tx", rowCount, times);
        fs::remove_all(root + "-u");

        {
            // The block ends e's lifetime before the read-only table t is constructed on the same
            // file.
            Table e(root, "raytime.db");
            e.Open();
            times.clear();
            std::int64_t edited = 0;
            for (int k = 0; k < kRepeats; ++k)
                times.push_back(Seconds([&] { edited = EditEveryRecord(e, 0.75 + k); }));
            // The count from the last repeat must equal rowCount; otherwise the exception goes to
            // the catch below, which cleans up and exits 1.
            if (edited != rowCount)
                throw std::runtime_error("edit_field_cursor_1tx edited " + std::to_string(edited) +
                                         " records");
            Report("edit_field_cursor_1tx", rowCount, times);
        }

        Table t(root, "raytime.db");
        t.SetReadOnly(true);
        t.Open();
        // The walk goes in WNsXr order instead of primary key order.
        t.SetIndexName("WNsXr");
        times.clear();
        double sum = 0;
        for (int k = 0; k < kRepeats; ++k)
            times.push_back(Seconds([&] {
                const int fto = t.FieldIndex("FTo");
                for (t.First(); !t.Eof(); t.Next())
                    sum += t.Fields(fto).AsFloat();
            }));
        Report("walk_index_WNsXr", rowCount, times);

        times.clear();
        std::int64_t seen = 0;
        for (int k = 0; k < kRepeats; ++k)
            times.push_back(Seconds([&] {
                // Each of the rowCount / 1000 sources has 1000 records; the range covers the first
                // two index fields (FW = 0, FNs = s), and seen gets both RecordCount and the
                // walked records.
                for (std::int64_t s = 0; s < rowCount / 1000; ++s) {
                    t.SetRange({Value(std::int64_t(0)), Value(s)},
                               {Value(std::int64_t(0)), Value(s)});
                    seen += t.RecordCount();
                    for (; !t.Eof(); t.Next())
                        ++seen;
                }
                // The range is cancelled so later cases see the whole table again.
                t.CancelRange();
            }));
        Report("range_per_source", rowCount, times);

        // An empty index name goes back to the primary key FR, which FindKey searches.
        t.SetIndexName("");
        times.clear();
        constexpr std::int64_t kFinds = 100000;
        for (int k = 0; k < kRepeats; ++k)
            times.push_back(Seconds([&] {
                for (std::int64_t i = 0; i < kFinds; ++i)
                    seen += t.FindKey({Value((i * 7919) % rowCount + 1)}) ? 1 : 0;
            }));
        Report("findkey_primary", kFinds, times);

        // The same inside one read transaction: one lock for the whole run.
        times.clear();
        for (int k = 0; k < kRepeats; ++k)
            times.push_back(Seconds([&] {
                qvdb::Transaction tx(t);
                for (std::int64_t i = 0; i < kFinds; ++i)
                    seen += t.FindKey({Value((i * 7919) % rowCount + 1)}) ? 1 : 0;
                tx.Commit();
            }));
        Report("findkey_primary_1tx", kFinds, times);
        // Reading sum and seen here means the timed loops' results are used.
        if (sum < 0 || seen < 0)
            std::printf("# impossible\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tables: %s\n", e.what());
        fs::remove_all(root);
        return 1;
    }
    fs::remove_all(root);
    return 0;
}

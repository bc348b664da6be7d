// SQL texts of the programs ("SELECT FR FROM "raytime.db" WHERE FM = "R"") translated by the
// query layer and, when the text stays inside the test's folder, run on a fresh copy of a
// small table.
#include "foundation/dbtables/table.h"
#include "platform/os/text_core.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using qvdb::FieldType;
using qvdb::Value;
using qvfuzz::Broken;

namespace
{

constexpr int kRowLimit = 100;

// The bytes of a small table file, made once.
const std::string& TableBytes()
{
    static const std::string bytes = [] {
        const std::string dir = qvfuzz::FreshDir("query-source");
        qvdb::CreateTableFile(dir, {"raytime.db",
                                    {{"FR", FieldType::LongInt, 0},
                                     {"FNs", FieldType::LongInt, 0},
                                     {"FXr", FieldType::Number, 0},
                                     {"FM", FieldType::Alpha, 1}},
                                    1,
                                    {{"WNsXr", {"FNs", "FXr"}, false, false}}});
        {
            qvdb::Table t(dir, "raytime.db");
            t.Open();
            for (std::int64_t r = 1; r <= 5; ++r)
                t.AppendRecord({Value(r), Value(r % 2), Value(0.5 * static_cast<double>(r)),
                                r == 3 ? Value() : Value(std::string(1, char('P' + r)))});
            t.Close();
        }
        std::ifstream in(qvdb::TableFilePath(dir, "raytime.db"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Only texts that can neither reach files outside the folder (ATTACH, VACUUM INTO, paths) nor
// run without end (recursive common tables, joins of many tables, huge blobs) are run; all
// others are only translated.
bool SafeToRun(const std::string& text)
{
    const std::string t = qvos::ToLowerAscii(text);
    if (t.find_first_of("/\\") != std::string::npos)
        return false;
    for (const char* word :
         {"attach", "detach",  "vacuum",  "pragma",    "with",   "recursive", "blob",
          "printf", "format",  "replace", "extension", "json",   "like",      "glob",
          "fts",    "virtual", "char",    "instr",     "substr", "trigger",   "rtree"})
        if (t.find(word) != std::string::npos)
            return false;
    int tables = 0;
    for (std::size_t at = t.find(".db"); at != std::string::npos; at = t.find(".db", at + 1))
        ++tables;
    int selects = 0;
    for (std::size_t at = t.find("select"); at != std::string::npos; at = t.find("select", at + 1))
        ++selects;
    return tables <= 3 && selects <= 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(qvfuzz::AsText(data, size));
    const std::string dir = qvfuzz::FreshDir("query");
    qvdb::Query q(dir);
    q.SetSql(text);
    try {
        (void)q.TranslatedSql();
    } catch (const qvdb::TableError&) {
        return 0;
    }
    if (!SafeToRun(text))
        return 0;
    {
        std::ofstream out(qvdb::TableFilePath(dir, "raytime.db"), std::ios::binary);
        out << TableBytes();
    }
    try {
        const std::string first = qvos::ToLowerAscii(qvos::TrimLeft(text).substr(0, 6));
        if (first == "select") {
            q.Open();
            for (int row = 0; !q.Eof() && row < kRowLimit; ++row, q.Next())
                for (int i = 0; i < q.FieldCount(); ++i)
                    (void)q.Fields(i).AsValue();
            q.Close();
        } else {
            (void)q.ExecSql();
        }
    } catch (const qvdb::TableError&) {
    }
    return 0;
}

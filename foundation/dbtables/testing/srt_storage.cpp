/*
 * Builds test data for the SRT storage: a uv_srt.db table holding one record per pick, with a
 * unique index on line and pick number, plus a small srtinfo.wenro settings file.
 */
#include "foundation/dbtables/testing/srt_storage.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "tests/support/test_support.h"

#include <map>
#include <stdexcept>

namespace srtstoragetest
{

void WritePicks(const std::string& folder, const std::vector<Pick>& picks)
{
    if (!S2_CreateDBTable(folder, "uv_srt.db"))
        throw std::runtime_error("cannot create uv_srt.db in " + folder);
    // A unique index on (FLn, FNum), so each line's pick numbers must not repeat.
    qvdb::AddIndex(folder, "uv_srt.db", {"LnNum", {"FLn", "FNum"}, true, false});
    qvdb::Table t(folder, "uv_srt.db");
    t.Open();
    qvdb::Transaction tx(t);
    std::map<int, int> numbers; // picks so far of each line
    int receiver = 0;
    for (const Pick& p : picks) {
        const int num = ++numbers[p.line];
        // FNs, FW, FXr, FZr, FNr, FXs, FZs, FT, FLn, FNum, FIs
        t.AppendRecord({qvdb::Value(std::int64_t(p.source)), qvdb::Value(std::int64_t(p.wave)),
                        qvdb::Value(p.xr), qvdb::Value(p.zr), qvdb::Value(std::int64_t(++receiver)),
                        qvdb::Value(p.xs), qvdb::Value(p.zs), qvdb::Value(p.t),
                        qvdb::Value(std::int64_t(p.line)), qvdb::Value(std::int64_t(num)),
                        qvdb::Value(std::int64_t(0))});
    }
    // All records are committed together in one transaction.
    tx.Commit();
}

void WriteInfo(const std::string& folder, const std::string& name, const std::string& xfmt,
               const std::string& tfmt)
{
    // Writes each key on its own CRLF-ended line under the [SRT] section.
    qvtest::WriteFile(folder + "/srtinfo.wenro",
                      "[SRT]\r\nName=" + name + "\r\nXFmt=" + xfmt + "\r\nTFmt=" + tfmt + "\r\n");
}

} // namespace srtstoragetest

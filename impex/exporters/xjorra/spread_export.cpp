/*
 * Writes the distinct source-receiver pairs of a ray catalogue as SR0 text. OpenCatalogue opens
 * the node's ray-time table read-only. ExportSpread opens the output file, runs WriteSpread over
 * that open table, and commits the file only when every line has been written. WriteSpread queries
 * the pairs in ascending order and, for each new pair, moves the catalogue by key to that pair's
 * first ray to read its positions.
 */
#include "impex/exporters/xjorra/spread_export.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/export_file.h"
#include "impex/common/sr0_text.h"
#include "impex/exporters/export_texts.h"
#include "model/project/project.h"

#include <cstdint>
#include <fmt/format.h>
#include <utility>

namespace xjorra
{
namespace
{

constexpr TCKindInfo kKind = {"Spread Database content as SR0 file",
                              "The file can be used as input SR0 file in other Observation nodes.",
                              "ASCII SR0 Files (*.sr0)|*.sr0", ".sr0"};

// Every line, the header included, ends with CR LF.
constexpr const char* kLineEnd = "\r\n";

// A null reason pointer discards the text.
void SetReason(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
}

} // namespace

const TCKindInfo& KindInfo()
{
    return kKind;
}

int WriteSpread(std::ostream& out, qvdb::Table& catalogue, const TCQV2Project& project,
                std::string* reason)
{
    // The query runs on the same database as the catalogue table it reads from.
    qvdb::Query pairs(catalogue.DatabaseName());
    try {
        // DISTINCT over FNs, FNr and FR yields one row per ray. Sorting puts the rows of a pair
        // together, with that pair's lowest FR first.
        pairs.AddSql(
            fmt::format("SELECT DISTINCT FNs, FNr, FR FROM  \"{}\"", catalogue.TableName()));
        pairs.AddSql("ORDER BY FNs, FNr, FR");
        pairs.Open();
    } catch (const qvdb::TableError& e) {
        SetReason(reason, e.what());
        return xbs::sidUnidentified;
    }
    out << qvimpex::kSr0Header << kLineEnd;
    // An empty index name puts the catalogue on its default order before the FR lookups below.
    catalogue.SetIndexName("");
    const qvimpex::CataloguePairReader row(catalogue);
    // Holds the last pair written, so later rows of the same pair are skipped.
    std::pair<std::int64_t, std::int64_t> previous{-1, -1};
    for (; !pairs.Eof(); pairs.Next()) {
        const std::pair<std::int64_t, std::int64_t> pair{pairs.FieldByName("FNs").AsInteger(),
                                                         pairs.FieldByName("FNr").AsInteger()};
        // For example, rows (2, 3, 4) and (2, 3, 6) give one line, taken from ray 4.
        if (pair == previous)
            continue;
        previous = pair;
        // The first row of a pair carries its lowest ray number.
        if (!catalogue.FindKey({qvdb::Value(pairs.FieldByName("FR").AsInteger())}))
            continue;
        // row reads the catalogue's current record, which is the one FindKey just moved to.
        out << qvimpex::Sr0Line(project, row.Read()) << kLineEnd;
    }
    return 0;
}

// Any table left open is closed first, then the table is pointed at the node's ray-time table.
bool OpenCatalogue(qvdb::Table& catalogue, const std::string& node, std::string* reason)
{
    catalogue.Close();
    catalogue.SetDatabaseName(node);
    catalogue.SetTableName(SharedNames::kRayTimeTable);
    catalogue.SetReadOnly(true);
    if (OpenDBTable(&catalogue, false))
        return true;
    SetReason(reason, qvdb::LastError());
    return false;
}

// A failed query keeps its own sidUnidentified, while a TableError during writing is reported as
// sidFileWrite. Every failure returns before Commit.
int ExportSpread(qvdb::Table& catalogue, const TCQV2Project& project, const std::string& file,
                 std::string* reason)
{
    qvimpex::ExportFile out;
    if (!out.Open(file)) {
        SetReason(reason, out.Error());
        return xbs::sidFileWrite;
    }
    try {
        // WriteSpread starts with the catalogue on its first record.
        catalogue.First();
        if (const int id = WriteSpread(out.Stream(), catalogue, project, reason); id != 0)
            return id;
    } catch (const qvdb::TableError& e) {
        SetReason(reason, e.what());
        return xbs::sidFileWrite;
    }
    if (!out.Commit()) {
        SetReason(reason, out.Error());
        return xbs::sidFileWrite;
    }
    return 0;
}

} // namespace xjorra

// Video records written by the tests of the player: "video.db" made from the sample table with
// the rows a test gives.
#pragma once

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cadrotest
{

struct Row {
    int wave = 0;
    int source = 0;
    const char* leg = "0";
    int place = 0;
    int node = 0;
    double time = 0.0;
};

// Replaces the node's "video.db" by one holding the rows (none: an empty table).
inline void WriteVideo(const std::string& folder, const std::vector<Row>& rows)
{
    qvdb::Table t(folder, SharedNames::kVideoTable);
    if (!CreateDBTable(&t))
        throw qvdb::TableError(qvdb::TableError::Kind::Database, "video.db not made");
    t.Open();
    for (const Row& r : rows)
        t.AppendRecord({qvdb::Value(std::int64_t(r.wave)), qvdb::Value(std::int64_t(r.source)),
                        qvdb::Value(std::string(r.leg)), qvdb::Value(std::int64_t(r.place)),
                        qvdb::Value(std::int64_t(r.node)), qvdb::Value(r.time)});
    t.Close();
}

} // namespace cadrotest

// The layouts of the Vorlen product's tables as the importer reads them: a T-map's picks and
// the shot and station geometry. Shared by the tests and the fuzz target, so both write what
// the importer expects.
#pragma once

#include "foundation/dbtables/table.h"

namespace vorlentest
{

inline qvdb::TableSchema PickTableSchema()
{
    using F = qvdb::FieldType;
    return {"lam.db",
            {{"FFid", F::LongInt},
             {"FNp", F::LongInt},
             {"FX", F::Number},
             {"FZ", F::Number},
             {"FT", F::Number},
             {"FW", F::Short}},
            0,
            {}};
}

inline qvdb::TableSchema ShotTableSchema()
{
    using F = qvdb::FieldType;
    return {"shots.db", {{"FFid", F::LongInt}, {"FXs", F::Number}, {"FZs", F::Number}}, 1, {}};
}

inline qvdb::TableSchema StationTableSchema()
{
    using F = qvdb::FieldType;
    return {"stations.db", {{"FNp", F::LongInt}, {"FXp", F::Number}, {"FZp", F::Number}}, 1, {}};
}

} // namespace vorlentest

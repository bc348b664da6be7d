/*
 * Appends a spread point: identifier widened to 64 bits, position to double, mark left null.
 */
#include "impex/common/spread_tables.h"

namespace qvimpex
{

void AppendSpreadPoint(qvdb::Table& table, std::int32_t id, float x, float z)
{
    table.AppendRecord({qvdb::Value(std::int64_t{id}), qvdb::Value(static_cast<double>(x)),
                        qvdb::Value(static_cast<double>(z)), qvdb::Value()});
}

} // namespace qvimpex

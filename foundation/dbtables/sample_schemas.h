// Definitions of the tables the suite creates; the build writes each as an empty sample
// table into the installation's sample-table folder, from which every new table is copied.
// A library or program that owns a table adds its definition with a registrar in a source
// file that it hands to qv_add_sample_schemas() in CMake.
#pragma once

#include "foundation/dbtables/table.h"

#include <string_view>
#include <vector>

namespace qvdb
{

// Every registered definition, ordered by table name.
std::vector<TableSchema> SampleSchemas();
// Null when no definition of that name (without regard to case) is registered.
const TableSchema* FindSampleSchema(std::string_view tableName);

// A static object of this type registers a definition at program start.
struct SampleSchemaRegistrar {
    explicit SampleSchemaRegistrar(TableSchema schema);
};

// Writes every registered sample table into folder (an existing one is replaced).
void WriteSampleTables(const std::string& folder);

} // namespace qvdb

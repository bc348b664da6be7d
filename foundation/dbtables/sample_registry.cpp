/*
 * Keeps one process-wide list of table definitions, filled by static registrars at program start
 * and guarded by a single mutex. Registering a name already present (ignoring case) replaces that
 * entry. Readers get either a copy sorted by name or a pointer into the list; writing recreates
 * each table file empty.
 */
#include "foundation/dbtables/sample_schemas.h"

#include "platform/os/text_core.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace qvdb
{

namespace
{

// Function-local statics exist before first use, so registrars in other files work whatever their
// initialization order.
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<TableSchema>& Registry()
{
    static std::vector<TableSchema> r;
    return r;
}

} // namespace

SampleSchemaRegistrar::SampleSchemaRegistrar(TableSchema schema)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& r = Registry();
    // A later definition of the same table replaces the earlier one.
    const auto it = std::find_if(r.begin(), r.end(), [&](const TableSchema& s) {
        return qvos::EqualNoCase(s.name, schema.name);
    });
    if (it != r.end())
        *it = std::move(schema);
    else
        r.push_back(std::move(schema));
}

std::vector<TableSchema> SampleSchemas()
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto out = Registry();
    // Byte order, so case matters: "Zeta" sorts before "alpha".
    std::sort(out.begin(), out.end(),
              [](const TableSchema& a, const TableSchema& b) { return a.name < b.name; });
    return out;
}

const TableSchema* FindSampleSchema(std::string_view tableName)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (const auto& s : Registry())
        if (qvos::EqualNoCase(s.name, tableName))
            return &s;
    return nullptr;
}

void WriteSampleTables(const std::string& folder)
{
    std::error_code ec;
    // Errors go into ec rather than throwing; an unusable folder makes CreateTableFile throw
    // instead.
    fs::create_directories(folder, ec);
    for (const auto& s : SampleSchemas()) {
        const std::string path = TableFilePath(folder, s.name);
        // CreateTableFile refuses an existing file, so the old table and any leftover journal go
        // first.
        fs::remove(path, ec);
        fs::remove(path + "-journal", ec);
        CreateTableFile(folder, s);
    }
}

} // namespace qvdb

#include "foundation/dbtables/dbextrz.h"

#include "foundation/settings/settings.h"

#include "foundation/base/files.h"
#include "platform/os/folders.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The table's file mask: its name with the extension replaced ("raytime.db" -> "raytime.*").
std::string BaseMask(const std::string& folder, const std::string& table)
{
    const auto slashless = qvos::ToNativeSeparators(table);
    const auto dot = slashless.rfind('.');
    const auto slash = slashless.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return qvos::JoinPath(folder, (hasExt ? slashless.substr(0, dot) : slashless) + ".*");
}

std::string Format(const char* format, const std::string& a)
{
    const int n = std::snprintf(nullptr, 0, format, a.c_str());
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, a.c_str());
    return out;
}

std::string Format(const char* format, const std::string& a, const std::string& b)
{
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str());
    return out;
}

// Runs the lines on the table's folder; through the table's own connection while it is open,
// so a table held exclusively is reached too.
void RunSql(qvdb::Table* table, const std::vector<std::string>& lines)
{
    qvdb::CheckTableName(table->TableName());
    auto query = table->Active() ? std::make_unique<qvdb::Query>(*table)
                                 : std::make_unique<qvdb::Query>(table->DatabaseName());
    for (const auto& l : lines)
        query->AddSql(l);
    query->ExecSql();
}

} // namespace

std::string GetDBFile(qvdb::Table* table)
{
    return table->DatabaseName() + "/" + table->TableName();
}

bool DBFileExists(qvdb::Table* table)
{
    try {
        return FileExists(qvos::JoinPath(table->DatabaseName(), table->TableName()));
    } catch (...) {
        return false;
    }
}

bool DBFileExists(const std::string& databaseName, const std::string& tableName)
{
    qvdb::Table t(databaseName, tableName);
    return DBFileExists(&t);
}

bool OpenDBTable(qvdb::Table* table, bool exclusive)
{
    try {
        // The access of an open table cannot change; an open table of the asked access is
        // simply open.
        if (table->Active())
            return table->Exclusive() == exclusive;
        table->SetExclusive(exclusive);
        table->Open();
        return true;
    } catch (...) {
        return false;
    }
}

int DBFileExistsAndFilled(qvdb::Table* table, bool keepOpen)
{
    if (!DBFileExists(table))
        return -1;
    try {
        table->Open();
        const auto n = table->RecordCount();
        if (!keepOpen)
            table->Close();
        return static_cast<int>(n);
    } catch (...) {
        return -2;
    }
}

int DBFileExistsAndFilled(const std::string& databaseName, const std::string& tableName)
{
    try {
        qvdb::Table t(databaseName, tableName);
        t.Open();
        return static_cast<int>(t.RecordCount());
    } catch (...) {
        return 0;
    }
}

void ClearTable(qvdb::Table* table)
{
    RunSql(table, {Format("DELETE  FROM \"%s\"", table->TableName())});
}

bool RemoveTable(qvdb::Table* table)
{
    try {
        if (!DBFileExists(table))
            return true;
        table->Close();
        qvdb::CheckTableName(table->TableName());
        const std::string folder = table->DatabaseName();
        if (!qvos::IsSafeDestructivePath(folder))
            return false;
        return F_DeleteFiles(BaseMask(folder, table->TableName()));
    } catch (...) {
        return false;
    }
}

bool RemoveTable(const std::string& databaseName, const std::string& tableName)
{
    qvdb::Table t(databaseName, tableName);
    return RemoveTable(&t);
}

namespace
{

// An existing table is emptied; else the files of the mask are copied into the table's
// folder (false when there are none).
bool CreateFromSample(qvdb::Table* table, const std::string& mask)
{
    if (DBFileExists(table)) {
        ClearTable(table);
        return true;
    }
    qvdb::CheckTableName(table->TableName());
    return F_FileExists(mask) && F_CopyDirFiles(mask, table->DatabaseName(), true);
}

// Runs the two lines made for the table and the field; false when anything raised.
bool RunFieldSql(qvdb::Table* table, const std::string& fieldName, const char* first,
                 const char* second)
{
    try {
        qvdb::CheckFieldName(fieldName);
        RunSql(table, {Format(first, table->TableName()), Format(second, fieldName)});
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool CreateDBTable(qvdb::Table* table, const std::string& sampleFolder)
{
    try {
        return CreateFromSample(table, BaseMask(sampleFolder, table->TableName()));
    } catch (...) {
        return false;
    }
}

bool CreateDBTable(qvdb::Table* table)
{
    return CreateDBTable(table, S2_GetDBSampleDir());
}

bool CreateDBTableN(qvdb::Table* table, const std::string& samplePath)
{
    try {
        const std::string native = qvos::ToNativeSeparators(samplePath);
        const auto slash = native.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash);
        const std::string sample = native.substr(slash == std::string::npos ? 0 : slash + 1);
        const bool existed = DBFileExists(table);
        if (!CreateFromSample(table, BaseMask(folder, sample)))
            return false;
        const std::string own = table->TableName();
        if (!existed && sample != own) {
            table->SetTableName(sample);
            qvdb::RenameTable(table->DatabaseName(), sample, own);
            table->SetTableName(own);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool NullifyField(qvdb::Table* table, const std::string& fieldName)
{
    return RunFieldSql(table, fieldName, "UPDATE \"%s\"", "SET %s = NULL");
}

bool DeleteMarkedRecords(qvdb::Table* table, const std::string& fieldName)
{
    return RunFieldSql(table, fieldName, "DELETE  FROM \"%s\"", "WHERE %s IS NOT NULL");
}

bool GetListOfDistinct(const std::string& databaseName, const std::string& tableName,
                       const std::string& fieldName, std::vector<int>& values)
{
    try {
        qvdb::CheckFieldName(fieldName);
        qvdb::CheckTableName(tableName);
        qvdb::Query q(databaseName);
        q.AddSql(Format("SELECT DISTINCT %s FROM \"%s\"", fieldName, tableName));
        q.Open();
        values.clear();
        for (; !q.Eof(); q.Next())
            values.push_back(static_cast<int>(q.Fields(0).AsInteger()));
        q.Close();
        return true;
    } catch (...) {
        return false;
    }
}

#include "foundation/dbtables/dbextrz.h"

#include "foundation/settings/settings.h"

#include "platform/os/folders.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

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

// The files of a table in a folder: the names that start with the table's name without its
// extension and a dot ("raytime.db", "raytime.db-journal"), without regard to case. The folder
// is a path of this system, taken as it stands.
std::vector<fs::path> TableFiles(const std::string& folder, const std::string& table)
{
    const auto dot = table.rfind('.');
    const std::string prefix = (dot == std::string::npos ? table : table.substr(0, dot)) + ".";
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code tec;
        if (name.size() >= prefix.size() &&
            qvos::EqualNoCase(std::string_view(name).substr(0, prefix.size()), prefix) &&
            !it->is_directory(tec))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs one call of this file's API: the body's result, or onFailure with the reason in
// qvdb::LastError(). The failures expected here are the table layer's, the file system's and
// running out of memory on a large table; anything else is a fault and goes on.
template <class R, class F> R Reported(R onFailure, F&& body)
{
    qvdb::ClearLastError();
    try {
        return body();
    } catch (const qvdb::TableError& e) {
        qvdb::SetLastError(e.what());
    } catch (const std::system_error& e) {
        qvdb::SetLastError(e.what());
    } catch (const std::bad_alloc&) {
        qvdb::SetLastError("out of memory");
    }
    return onFailure;
}

// A failure found without an exception: its reason, and false.
bool Fail(const std::string& reason)
{
    qvdb::SetLastError(reason);
    return false;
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
    return Reported(false, [&] {
        return FileExists(qvos::JoinPath(table->DatabaseName(), table->TableName()));
    });
}

bool DBFileExists(const std::string& databaseName, const std::string& tableName)
{
    qvdb::Table t(databaseName, tableName);
    return DBFileExists(&t);
}

bool OpenDBTable(qvdb::Table* table, bool exclusive)
{
    return Reported(false, [&] {
        // The access of an open table cannot change; an open table of the asked access is
        // simply open.
        if (table->Active())
            return table->Exclusive() == exclusive ||
                   Fail(GetDBFile(table) + " is already open with " +
                        (table->Exclusive() ? "exclusive" : "shared") + " access");
        table->SetExclusive(exclusive);
        table->Open();
        return true;
    });
}

int DBFileExistsAndFilled(qvdb::Table* table, bool keepOpen)
{
    if (!DBFileExists(table))
        return kDBNoFile;
    return Reported(kDBUnreadable, [&] {
        table->Open();
        const auto n = table->RecordCount();
        if (!keepOpen)
            table->Close();
        return static_cast<int>(n);
    });
}

int DBFileExistsAndFilled(const std::string& databaseName, const std::string& tableName)
{
    return Reported(0, [&] {
        qvdb::Table t(databaseName, tableName);
        t.Open();
        return static_cast<int>(t.RecordCount());
    });
}

void ClearTable(qvdb::Table* table)
{
    RunSql(table, {fmt::format("DELETE  FROM \"{}\"", table->TableName())});
}

bool RemoveTable(qvdb::Table* table)
{
    return Reported(false, [&] {
        if (!DBFileExists(table))
            return true;
        table->Close();
        qvdb::CheckTableName(table->TableName());
        const std::string folder = table->DatabaseName();
        if (!qvos::IsSafeDestructivePath(folder))
            return Fail("refusing to delete tables in the folder \"" + folder + "\"");
        for (const fs::path& f : TableFiles(folder, table->TableName())) {
            std::error_code ec;
            if (!fs::remove(f, ec) && ec)
                return Fail("cannot delete " + f.string() + ": " + ec.message());
        }
        return true;
    });
}

bool RemoveTable(const std::string& databaseName, const std::string& tableName)
{
    qvdb::Table t(databaseName, tableName);
    return RemoveTable(&t);
}

namespace
{

// An existing table is emptied; else the sample's files are copied into the table's folder
// (false when there are none). The table's folder must exist: nothing is made outside it, and a
// backslash in its path is part of a folder's name. Raises what the table layer raises.
bool CreateFromSample(qvdb::Table* table, const std::string& sampleFolder,
                      const std::string& sample)
{
    if (DBFileExists(table)) {
        ClearTable(table);
        return true;
    }
    qvdb::CheckTableName(table->TableName());
    const std::string mask = BaseMask(sampleFolder, sample);
    const std::vector<fs::path> files = TableFiles(qvos::ToNativeSeparators(sampleFolder), sample);
    if (files.empty())
        return Fail("there is no sample table " + mask);
    const std::string target = table->DatabaseName();
    std::error_code ec;
    if (!fs::is_directory(target, ec))
        return Fail("cannot copy " + mask + " into " + target + ": there is no such folder");
    for (const fs::path& f : files) {
        const fs::path copy = fs::path(target) / f.filename();
        ec = qvos::CopyTableFile(f.string(), copy.string());
        if (ec)
            return Fail("cannot copy " + f.string() + " to " + copy.string() + ": " + ec.message());
    }
    return true;
}

} // namespace

bool CreateDBTable(qvdb::Table* table, const std::string& sampleFolder)
{
    return Reported(false,
                    [&] { return CreateFromSample(table, sampleFolder, table->TableName()); });
}

bool CreateDBTable(qvdb::Table* table)
{
    return CreateDBTable(table, S2_GetDBSampleDir());
}

bool CreateDBTableN(qvdb::Table* table, const std::string& samplePath)
{
    return Reported(false, [&] {
        const std::string native = qvos::ToNativeSeparators(samplePath);
        const auto slash = native.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash);
        const std::string sample = native.substr(slash == std::string::npos ? 0 : slash + 1);
        const bool existed = DBFileExists(table);
        if (!CreateFromSample(table, folder, sample))
            return false;
        const std::string own = table->TableName();
        if (!existed && sample != own) {
            table->SetTableName(sample);
            qvdb::RenameTable(table->DatabaseName(), sample, own);
            table->SetTableName(own);
        }
        return true;
    });
}

bool NullifyField(qvdb::Table* table, const std::string& fieldName)
{
    return Reported(false, [&] {
        qvdb::CheckFieldName(fieldName);
        RunSql(table, {fmt::format("UPDATE \"{}\"", table->TableName()),
                       fmt::format("SET {} = NULL", fieldName)});
        return true;
    });
}

bool DeleteMarkedRecords(qvdb::Table* table, const std::string& fieldName)
{
    return Reported(false, [&] {
        qvdb::CheckFieldName(fieldName);
        RunSql(table, {fmt::format("DELETE  FROM \"{}\"", table->TableName()),
                       fmt::format("WHERE {} IS NOT NULL", fieldName)});
        return true;
    });
}

bool GetListOfDistinct(const std::string& databaseName, const std::string& tableName,
                       const std::string& fieldName, std::vector<int>& values)
{
    return Reported(false, [&] {
        qvdb::CheckFieldName(fieldName);
        qvdb::CheckTableName(tableName);
        qvdb::Query q(databaseName);
        q.AddSql(fmt::format("SELECT DISTINCT {} FROM \"{}\"", fieldName, tableName));
        q.Open();
        values.clear();
        for (; !q.Eof(); q.Next())
            values.push_back(static_cast<int>(q.Fields(0).AsInteger()));
        q.Close();
        return true;
    });
}

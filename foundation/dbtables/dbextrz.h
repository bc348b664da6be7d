// The suite's common operations on tables: locating a table's file, testing that it exists
// and how many records it holds, opening it, creating it from its sample table, emptying and
// deleting it, nulling a field, deleting marked records, listing distinct values. A table is
// addressed by a Table object whose database name is a folder. Every function but ClearTable
// and GetDBFile reports a failure by its result and does not raise for a failure of the table
// layer, the file system or memory; the reason of the failure is then qvdb::LastError() of the
// calling thread (a call that succeeds clears it), for the caller's message or log.
#pragma once

#include "foundation/dbtables/table.h"

#include <string>
#include <vector>

// Folder + separator + table name.
std::string GetDBFile(qvdb::Table* table);
bool DBFileExists(qvdb::Table* table);
bool DBFileExists(const std::string& databaseName, const std::string& tableName);
// Sets exclusive access by the flag and opens; false when opening raised, or when the table
// is already open with the other access.
bool OpenDBTable(qvdb::Table* table, bool exclusive);
// Results of DBFileExistsAndFilled(table, keepOpen) that are not a record count.
inline constexpr int kDBNoFile = -1;     // the table has no file (not a failure)
inline constexpr int kDBUnreadable = -2; // opening or counting failed

// kDBNoFile, kDBUnreadable, or the record count (closed again unless keepOpen).
int DBFileExistsAndFilled(qvdb::Table* table, bool keepOpen);
// The record count; 0 when anything raised (a missing file included).
int DBFileExistsAndFilled(const std::string& databaseName, const std::string& tableName);
// Deletes every record ('DELETE  FROM "<table>"'); a failure raises qvdb::TableError.
void ClearTable(qvdb::Table* table);
// Closes and deletes the table's files; true also when there was nothing to delete.
bool RemoveTable(qvdb::Table* table);
bool RemoveTable(const std::string& databaseName, const std::string& tableName);
// An existing table is emptied (true); else the sample of the same name is copied in.
bool CreateDBTable(qvdb::Table* table, const std::string& sampleFolder);
bool CreateDBTable(qvdb::Table* table);
// The table is made from the sample at samplePath and renamed to the table's own name.
bool CreateDBTableN(qvdb::Table* table, const std::string& samplePath);
bool NullifyField(qvdb::Table* table, const std::string& fieldName);
bool DeleteMarkedRecords(qvdb::Table* table, const std::string& fieldName);
// The field's distinct values as integers, in the order the query yields them.
bool GetListOfDistinct(const std::string& databaseName, const std::string& tableName,
                       const std::string& fieldName, std::vector<int>& values);

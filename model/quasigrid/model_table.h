// The model table "model.db" (and its backup "modelbk.db"): one record per grid node in
// storage order, nine numeric columns addressed by position, moved column by column between
// the table and a caller's float lists or arrays.
// Failures keep their reason: every call of this library that can fail on the table, on a
// file or on memory takes an optional `std::string* error` last (constructors too); on failure
// the reason (the table's own message where there is one) goes there, on success it is left
// alone. The bool and int results stay what they were.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/quasigrid/brelk2_export.h"

namespace qvdb
{
class Table;
}

// The model table's record limit: 2,499,999 records is the largest usable table.
constexpr std::int32_t kModelTableLimit = 2500000;

class BRELK2_API TCModelFiler
{
  public:
    static constexpr int kColumns = 9;

    // mode 'r' opens the table for reading only (a table the user cannot write still loads),
    // 'w' for reading and writing. `opened` tells whether it could be opened (and holds fewer
    // records than kModelTableLimit).
    TCModelFiler(const std::string& folder, bool backup, char mode, std::string* error = nullptr);
    ~TCModelFiler();
    TCModelFiler(const TCModelFiler&) = delete;
    TCModelFiler& operator=(const TCModelFiler&) = delete;

    void Nullify();
    void SetFloatVectPtr(int column, std::vector<float>* v);
    bool ClearDB(std::string* error = nullptr);
    bool LoadFV(std::string* error = nullptr);
    // Raises qvdb::TableError.
    void LoadFA();
    // A full rewrite in one transaction: a failed save leaves the old table whole.
    bool SaveFV(std::string* error = nullptr);
    bool SaveFA(std::string* error = nullptr);
    // Writes only the list columns set, record by record; every other column keeps its bits.
    bool UpdateFV(std::string* error = nullptr);
    // Rewrites the table with the array columns replaced and the key renumbered.
    bool UpdateFA(std::string* error = nullptr);

    bool opened = false;
    bool inUse = false; // the last failure was a lock held by another user
    std::int32_t count = 0;
    float* fa[kColumns] = {};
    std::vector<float>* fv[kColumns] = {};

  private:
    // The table is open and records are set to be written; else the reason in error.
    bool CanWrite(std::string* error) const;
    // Value of column c of record r from the list or array slots; false when a list is short.
    template <class Get> bool Write(bool update, bool renumber, Get get, std::string* error);
    bool WriteLists(bool update, std::string* error);
    // Edits the list columns of the first `count` records in place (one transaction).
    bool EditLists(std::string* error);
    bool WriteArrays(bool update, std::string* error);

    std::unique_ptr<qvdb::Table> table_;
};

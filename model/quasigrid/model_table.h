// The model table "model.db" (and its backup "modelbk.db"): one record per grid node in
// storage order, nine numeric columns addressed by position, moved column by column between
// the table and a caller's float lists or arrays.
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

    // mode 'r' or 'w'; both open the table for reading and writing.
    TCModelFiler(const std::string& folder, bool backup, char mode);
    ~TCModelFiler();
    TCModelFiler(const TCModelFiler&) = delete;
    TCModelFiler& operator=(const TCModelFiler&) = delete;

    void Nullify();
    void SetFloatVectPtr(int column, std::vector<float>* v);
    bool ClearDB();
    bool LoadFV();
    void LoadFA();
    // A full rewrite in one transaction: a failed save leaves the old table whole.
    bool SaveFV();
    bool SaveFA();
    bool UpdateFV();
    bool UpdateFA();

    bool opened = false;
    std::int32_t count = 0;
    float* fa[kColumns] = {};
    std::vector<float>* fv[kColumns] = {};

  private:
    // Value of column c of record r from the list or array slots; false when a list is short.
    template <class Get> bool Write(bool update, bool renumber, Get get);
    bool WriteLists(bool update);
    bool WriteArrays(bool update);

    std::unique_ptr<qvdb::Table> table_;
};

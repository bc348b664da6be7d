// The model as plain text: VFT import and export, DAT export of the model table, and the
// VEL (velocity grid) and FIX (fixed cells) files written from a grid.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/quasigrid/brelk2_export.h"

class BCQuasiGrid;
class BCEQuasiGrid;
namespace qvdb
{
class Table;
}

struct TCModelRecord {
    std::int32_t number = 0;
    float x = 0.0f;
    float col2 = 0.0f;
    float z = 0.0f;
    float v = 0.0f;
    float col5 = 0.0f;
    float col8 = 0.0f;
};

class BRELK2_API TCModelImpex
{
  public:
    // mode 'I' empties the folder's "model.db" and reads file; 'E' writes file.
    TCModelImpex(const std::string& file, const std::string& folder, char mode);
    ~TCModelImpex();
    TCModelImpex(const TCModelImpex&) = delete;
    TCModelImpex& operator=(const TCModelImpex&) = delete;

    // 0 after a successful construction; 1 the table could not be opened or emptied; 2 the
    // mode was neither 'E' nor 'I'.
    std::int32_t stage = 0;

    int ImportVFT(int spacing, int& line);
    int CheckDBModel(float xTol, float zTol, int spacing, int& line);
    bool ExportVFT(bool inverted);
    bool ExportDAT(bool inverted);
    void ApndRec();
    void ReadRec();
    int GetModelColLength();

    TCModelRecord record;

  private:
    bool Read(std::int64_t& n); // record count, false on a table failure
    std::unique_ptr<qvdb::Table> table_;
    std::string line_;
    std::vector<std::string> items_;
    std::ifstream in_;
    std::ofstream out_;
    std::string format_ = "%12.3f";
};

BRELK2_API bool SaveVelocityToVELfile(const std::string& file, BCQuasiGrid* grid);
// 1 no fixed cell (no file written); -1 the file cannot be opened; 0 written.
BRELK2_API int SaveConstraintsToFIXfile(const std::string& file, BCEQuasiGrid* grid,
                                        const std::string& valueFormat);

// The model as plain text: VFT import and export, DAT export of the model table, and the
// VEL (velocity grid) and FIX (fixed cells) files written from a grid. Files are written
// whole or not at all (qvos::WriteFileAtomic: a link in the file's place stays a link).
// Like the model table, every call that can fail for a table or file reason takes an optional
// `std::string* error` last: the reason goes there on failure, the result code stays as it is.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/var_format.h"
#include "model/quasigrid/brelk2_export.h"
#include "platform/os/atomic_file.h"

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
    // mode 'I' empties the folder's "model.db" and reads file; 'E' writes file, once: the
    // first export replaces it.
    TCModelImpex(const std::string& file, const std::string& folder, char mode,
                 std::string* error = nullptr);
    ~TCModelImpex();
    TCModelImpex(const TCModelImpex&) = delete;
    TCModelImpex& operator=(const TCModelImpex&) = delete;

    // 0 after a successful construction; 1 the table could not be opened or emptied; 2 the
    // mode was neither 'E' nor 'I'.
    std::int32_t stage = 0;

    int ImportVFT(int spacing, int& line, std::string* error = nullptr);
    int CheckDBModel(float xTol, float zTol, int spacing, int& line, std::string* error = nullptr);
    // The conversion every coordinate and velocity of ExportVFT and ExportDAT is written with:
    // one float conversion as TCVarFormat reads it ("%8.3f"); anything else is refused and
    // the format stays. Until set: "%12.3f".
    bool SetNumberFormat(const std::string& format);
    bool ExportVFT(bool inverted, std::string* error = nullptr);
    bool ExportDAT(bool inverted, std::string* error = nullptr);
    // Raise qvdb::TableError.
    void ApndRec();
    void ReadRec();
    int GetModelColLength(std::string* error = nullptr);

    TCModelRecord record;

  private:
    bool Read(std::int64_t& n, std::string* error); // record count, false on a table failure
    // Appends the text of the current record (the i-th) to text.
    using RecordText = std::function<void(std::int64_t i, std::string& text)>;
    // The text, then that of every record, to the export file, which then replaces the file.
    bool ExportRecords(std::string text, const RecordText& recordText, std::string* error);
    std::unique_ptr<qvdb::Table> table_;
    TCVarFormat numberFormat_{.Width = 12, .Precision = 3};
    std::string line_;
    std::vector<std::string> items_;
    std::ifstream in_;
    qvos::AtomicFile out_;
    bool outOpen_ = false;
};

BRELK2_API bool SaveVelocityToVELfile(const std::string& file, const BCQuasiGrid* grid,
                                      std::string* error = nullptr);
// 1 no fixed cell (no file written); -1 the file cannot be written; 0 written. The value
// format is the project's velocity format, written through FormatVarValue (a 'd' format gets
// the rounded, range-limited integer); a text that is no such format gives the shortest
// decimal that reads back to the velocity. Never an exponent: the fix-file reader refuses it.
BRELK2_API int SaveConstraintsToFIXfile(const std::string& file, const BCEQuasiGrid* grid,
                                        const std::string& valueFormat,
                                        std::string* error = nullptr);

/*
 * Moves the model table to and from text files. The TCModelImpex constructor opens the table; in
 * 'I' mode it empties the table and opens the input text, in 'E' mode it opens an atomic output
 * file. On failure `stage` is set to 1 for the table or to 2 for an unknown mode, and the later
 * calls go on only when it is 0. ImportVFT appends one record per text line inside one transaction
 * and then checks the grid with CheckDBModel; ExportVFT and ExportDAT walk the table through
 * ExportRecords, which loads each record into `record` with ReadRec and hands it to a formatting
 * callback. Two free functions write a grid's velocities as a VEL file and its fixed nodes as a
 * FIX file.
 */
#include "model/quasigrid/model_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <new>
#include <optional>

#include "foundation/base/var_format.h"
#include "foundation/dbtables/table.h"
#include "model/quasigrid/detail/model_table_open.h"
#include "model/quasigrid/detail/text_lines.h"
#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/model_table.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

using brelk2::SetError;

namespace
{
// Export text goes to the file in pieces of about this size.
constexpr std::size_t kExportChunk = 1 << 20;

// The shortest decimal text that reads back to v, never in exponent form: the inversion's
// fix-file reader takes plain decimals only.
std::string PlainFloatText(float v)
{
    char buf[64];
    // Fixed notation with no precision gives the shortest digits that read back to v: 0.00005f
    // gives "0.00005", not "5e-05".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}
} // namespace

TCModelImpex::TCModelImpex(const std::string& file, const std::string& folder, char mode,
                           std::string* error)
{
    // Any other mode opens nothing, and every later call then fails on stage.
    if (mode != 'I' && mode != 'E') {
        stage = 2;
        return;
    }
    try {
        table_ = brelk2::OpenModelTable(folder, false);
        if (mode == 'I') {
            // Import always starts from an empty table; Refresh makes the later record count see
            // the emptying.
            brelk2::EmptyModelTable(*table_);
            table_->Refresh();
        }
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        stage = 1;
        return;
    } catch (const std::bad_alloc&) {
        SetError(error, "Out of memory at opening the model table.");
        stage = 1;
        return;
    }
    if (mode == 'I') {
        // Binary mode keeps the '\r' of CRLF lines, which ImportVFT strips itself.
        in_.open(file, std::ios::binary);
        if (!in_.is_open()) {
            SetError(error, "cannot open " + file);
        }
    } else {
        // The target file is replaced only when ExportRecords commits, so a failed export leaves
        // it as it was.
        outOpen_ = out_.Open(file);
        if (!outOpen_) {
            SetError(error, out_.Error());
        }
    }
}

TCModelImpex::~TCModelImpex()
{
    if (table_) {
        table_->Close();
    }
}

void TCModelImpex::ApndRec()
{
    // Columns 6 and 7 are stored as nulls; the other seven come from `record` in column order.
    const qvdb::Value rec[] = {
        qvdb::Value(static_cast<std::int64_t>(record.number)),
        qvdb::Value(static_cast<double>(record.x)),
        qvdb::Value(static_cast<double>(record.col2)),
        qvdb::Value(static_cast<double>(record.z)),
        qvdb::Value(static_cast<double>(record.v)),
        qvdb::Value(static_cast<double>(record.col5)),
        qvdb::Value(),
        qvdb::Value(),
        qvdb::Value(static_cast<double>(record.col8)),
    };
    table_->AppendRecord(std::span<const qvdb::Value>(rec, 9));
}

void TCModelImpex::ReadRec()
{
    // Only columns 0, 1, 3, 4 and 8 are read; the other fields of `record` keep whatever they held
    // before.
    record.number = static_cast<std::int32_t>(table_->Fields(0).AsInteger());
    record.x = static_cast<float>(table_->Fields(1).AsFloat());
    record.z = static_cast<float>(table_->Fields(3).AsFloat());
    record.v = static_cast<float>(table_->Fields(4).AsFloat());
    record.col8 = static_cast<float>(table_->Fields(8).AsFloat());
}

bool TCModelImpex::Read(std::int64_t& n, std::string* error)
{
    try {
        // Refresh first, so records appended since the last count are included.
        table_->Refresh();
        n = table_->RecordCount();
        return true;
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        return false;
    }
}

int TCModelImpex::ImportVFT(int spacing, int& line, std::string* error)
{
    // The extremes start inverted, so the first record sets all four bounds.
    float xmin = FLT_MAX;
    float zmin = FLT_MAX;
    float xmax = -FLT_MAX;
    float zmax = -FLT_MAX;
    record = TCModelRecord();
    line = 1;
    int index = -1;
    if (stage != 0) {
        return 5;
    }
    // One transaction for the whole file; what was appended before a failure stays.
    bool inTransaction = false;
    // Commits whatever was appended before returning, so records written before a failure stay; a
    // failed commit only fills error and keeps the code.
    auto finish = [&](int code) {
        if (inTransaction) {
            try {
                table_->Commit();
            } catch (const qvdb::TableError& e) {
                SetError(error, e.what());
            }
        }
        return code;
    };
    try {
        table_->StartTransaction();
        inTransaction = true;
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        return 6;
    }
    // Stops at end of file or at the first empty line; a missing input file means no loop at all.
    while (in_.is_open() && std::getline(in_, line_)) {
        if (!line_.empty() && line_.back() == '\r') {
            line_.pop_back();
        }
        if (line_.empty()) {
            break;
        }
        items_ = brelk2::SplitItems(line_, " ,\t");
        // Item 0 is never used: the record number is the running index, so records are numbered 0,
        // 1, 2 in file order.
        if (items_.size() < 4) {
            return finish(5);
        }
        ++line;
        // Stops before the table can grow past the model table's record limit.
        if (line >= kModelTableLimit) {
            return finish(6);
        }
        ++index;
        record.number = index;
        const auto x = qvos::ParseFloat(items_[1]);
        const auto z = qvos::ParseFloat(items_[2]);
        const auto v = qvos::ParseFloat(items_[3]);
        if (!x || !z || !v) {
            return finish(5);
        }
        record.x = *x;
        record.z = *z;
        record.v = *v;
        try {
            ApndRec();
        } catch (const qvdb::TableError& e) {
            SetError(error, e.what());
            // A failed append is both reported in error and shown as a message to the user.
            qvos::ShowError("Error", "Model database overflow.", true);
            return finish(6);
        }
        xmin = std::min(xmin, record.x);
        xmax = std::max(xmax, record.x);
        zmin = std::min(zmin, record.z);
        zmax = std::max(zmax, record.z);
    }
    // The commit's result is not checked here; a failed commit leaves its reason in error and
    // validation still runs.
    finish(0);
    // Tolerances are 1/100000 of the extents: x running from 100 to 400 gives 0.003.
    const float xTol = (xmax - xmin) * 0.00001f;
    const float zTol = (zmax - zmin) * 0.00001f;
    return CheckDBModel(xTol, zTol, spacing, line, error);
}

int TCModelImpex::CheckDBModel(float xTol, float zTol, int spacing, int& line, std::string* error)
{
    std::int64_t n = 0;
    if (stage != 0 || !Read(n, error)) {
        line = 0;
        // -3 means no usable grid was found at all; line is reset to 0.
        return -3;
    }
    if (n < 4) {
        line = 0;
        return -3;
    }
    try {
        table_->First();
        ReadRec();
        const float x0 = record.x;
        std::int64_t cnt = 0;
        // Counts the leading records whose x lies within xTol of the first one, which gives the
        // nodes per vertical.
        for (; !table_->Eof(); table_->Next()) {
            ReadRec();
            if (!(std::fabs(record.x - x0) < xTol)) {
                break;
            }
            ++cnt;
        }
        // Needs at least two nodes per vertical, a whole number of verticals and at least two of
        // them: 20 records with 5 per vertical give 4, while 21 records give -3.
        if (cnt < 2 || n % cnt != 0 || n / cnt < 2) {
            line = 0;
            return -3;
        }
        const std::int64_t nx = n / cnt;
        // The spacing argument scales the tolerances into the least gap allowed between verticals
        // (sx) and between nodes of a vertical (sz).
        const float sx = static_cast<float>(spacing) * xTol;
        const float sz = static_cast<float>(spacing) * zTol;
        table_->First();
        // From here `line` is the 1-based record being checked, so on failure it points at the
        // offending record.
        line = 1;
        float xprev = 0.0f;
        float z0 = 0.0f;
        for (std::int64_t v = 0; v < nx; ++v) {
            ReadRec();
            const float x = record.x;
            // Code 2 means a vertical lies less than sx right of the one before it.
            if (v > 0 && x - xprev < sx) {
                return 2;
            }
            xprev = x;
            float zprev = record.z;
            if (v == 0) {
                z0 = record.z;
            } else if (std::fabs(record.z - z0) > zTol) {
                return 4;
            }
            table_->Next();
            ++line;
            for (std::int64_t k = 1; k < cnt; ++k) {
                ReadRec();
                // Code 1 means a node strays from its vertical's x; code 3 means z does not rise
                // by at least sz down the vertical.
                if (std::fabs(record.x - xprev) >= xTol) {
                    return 1;
                }
                if (record.z - zprev < sz) {
                    return 3;
                }
                zprev = record.z;
                table_->Next();
                ++line;
            }
        }
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        return 5;
    }
    return 0;
}

int TCModelImpex::GetModelColLength(std::string* error)
{
    try {
        std::int64_t n = 0;
        if (stage != 0 || !Read(n, error) || n == 0) {
            return 0;
        }
        table_->Last();
        ReadRec();
        const float xl = record.x;
        table_->First();
        ReadRec();
        const float x0 = record.x;
        // The tolerance comes from the span between the first and the last record; if they share
        // an x it is zero, the count stays 0, and ExportVFT refuses.
        const float tol = (xl - x0) * 0.00001f;
        int cnt = 0;
        for (; !table_->Eof(); table_->Next()) {
            ReadRec();
            if (!(std::fabs(record.x - x0) < tol)) {
                break;
            }
            ++cnt;
        }
        return cnt;
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        return 0;
    }
}

bool TCModelImpex::ExportRecords(std::string text, const RecordText& recordText, std::string* error)
{
    try {
        std::int64_t i = 0;
        for (table_->First(); !table_->Eof(); table_->Next(), ++i) {
            ReadRec();
            recordText(i, text);
            // Text goes out in pieces of about kExportChunk bytes; a failed write stops the walk
            // early.
            if (text.size() >= kExportChunk) {
                if (!out_.Write(text)) {
                    break;
                }
                text.clear();
            }
        }
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        out_ = qvos::AtomicFile(); // the file stays as it was
        return false;
    }
    if (!out_.Write(text) || !out_.Commit()) {
        SetError(error, out_.Error());
        return false;
    }
    return true;
}

bool TCModelImpex::SetNumberFormat(const std::string& format)
{
    const std::optional<TCVarFormat> f = TCVarFormat::Parse(format);
    // Only a format with conversion 'f' is taken; a refused format leaves the earlier one in
    // place.
    if (!f || f->Conversion != 'f') {
        return false;
    }
    numberFormat_ = *f;
    return true;
}

bool TCModelImpex::ExportVFT(bool inverted, std::string* error)
{
    std::int64_t n = 0;
    if (stage != 0 || !outOpen_ || !Read(n, error) || n == 0) {
        return false;
    }
    const std::int64_t cnt = GetModelColLength(error);
    // A table whose verticals cannot be told apart has no node numbering to write.
    if (cnt <= 0 || n / cnt == 0) {
        return false;
    }
    const std::int64_t nx = n / cnt;
    return ExportRecords(
        std::string(),
        [&](std::int64_t i, std::string& text) {
            // Storage runs vertical by vertical, and the text numbers nodes across the verticals:
            // with cnt 5 and nx 4, record 7 (vertical 1, node 2) becomes 2 * 4 + 1 = 9.
            const long long number = (i % cnt) * nx + i / cnt;
            fmt::format_to(std::back_inserter(text), "{:>9}     {}     {}     {}\r\n", number,
                           FormatVarValue(numberFormat_, record.x),
                           FormatVarValue(numberFormat_, record.z),
                           FormatVarValue(numberFormat_, inverted ? record.col8 : record.v));
        },
        error);
}

bool TCModelImpex::ExportDAT(bool inverted, std::string* error)
{
    std::int64_t n = 0;
    if (stage != 0 || !outOpen_ || !Read(n, error)) {
        return false;
    }
    return ExportRecords(
        "\"X\",\"Z\",\"V\"\r\n",
        [&](std::int64_t, std::string& text) {
            fmt::format_to(std::back_inserter(text), "{},   {},   {}\r\n",
                           FormatVarValue(numberFormat_, record.x),
                           FormatVarValue(numberFormat_, record.z),
                           FormatVarValue(numberFormat_, inverted ? record.col8 : record.v));
        },
        error);
}

bool SaveVelocityToVELfile(const std::string& file, const BCQuasiGrid* grid, std::string* error)
{
    if (grid == nullptr) {
        return false;
    }
    int nx = 0;
    int nz = 0;
    grid->GetGridDimensions(nx, nz);
    const BCFRect& d = grid->GetDomainRect();
    // Header lines V, nx, nz and 1, then the four domain edges and two zeros with three decimals
    // each.
    std::string text = fmt::format("V\r\n{}\r\n{}\r\n1\r\n", nx, nz);
    auto out = std::back_inserter(text);
    for (float f : {d.left, d.right, d.bottom, d.top, 0.0f, 0.0f}) {
        fmt::format_to(out, "{:<12.3f}\r\n", static_cast<double>(f));
    }
    const std::vector<float>& vv = grid->GetVV();
    // Row i takes node nz - 1 - i of each vertical, so the first text row holds the last node of
    // every vertical: with nz 5 that is v * 5 + 4.
    for (int i = 0; i < nz; ++i) {
        for (int v = 0; v < nx; ++v) {
            fmt::format_to(out, "{:>9.2f}", static_cast<double>(vv[v * nz + nz - 1 - i]));
        }
        text += "\r\n";
    }
    return qvos::WriteTextFile(file, text, error);
}

int SaveConstraintsToFIXfile(const std::string& file, const BCEQuasiGrid* grid,
                             const std::string& valueFormat, std::string* error)
{
    // Returns 1 for no grid or no fixed node, 0 when the file was written and -1 when writing
    // failed.
    if (grid == nullptr || grid->GetNumOfFixes() == 0) {
        return 1;
    }
    // The format comes from the project: it is never handed to a printf-like formatter. A 'd'
    // format gets the rounded, range-limited integer, as everywhere else.
    const std::optional<TCVarFormat> user = TCVarFormat::Parse(valueFormat);
    int nx = 0;
    int nz = 0;
    grid->GetGridDimensions(nx, nz);
    int index = -1;
    float v = 0.0f;
    std::string text;
    while (grid->GetNextFix(index, v)) {
        // A 1-based number across the verticals: with nz 5 and nx 4, index 7 gives (7 % 5) * 4 + 7
        // / 5 + 1 = 10.
        const int number = (index % nz) * nx + index / nz + 1;
        text += fmt::format("1{:>13}   ", number);
        // A format that does not parse falls back to the plain decimal text.
        text += user ? FormatVarValue(*user, static_cast<double>(v)) : PlainFloatText(v);
        text += "\r\n";
    }
    return qvos::WriteTextFile(file, text, error) ? 0 : -1;
}

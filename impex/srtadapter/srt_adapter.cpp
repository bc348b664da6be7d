/*
 * Converts an SRT-family observation file into SRT text through a working database table. Convert
 * runs CreateWorkTable, ReadInput, RenumberPoints for sources and then receivers, and WriteSrt,
 * stopping at the first step that returns a message. Every step works on the shared table_, and
 * detail_ keeps the low-level reason for the log. AdapterGrid supplies the model rectangle and the
 * resolution; LoadSurfaces collects the models' top lines and SurfaceZ interpolates them to hang
 * rows of cells from the surface. Each index is built for one step and dropped after it, and the
 * table ends closed.
 */
#include "impex/srtadapter/srt_adapter.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/observation_tables.h"
#include "impex/srtadapter/selk_texts.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <utility>

namespace qvselk
{

namespace
{

// Name of the unique index over FKx, FKz and FR that RenumberPoints builds so it can walk records
// grouped by cell.
constexpr const char* kCellIndex = "KxKzR";
// Name of the unique index over FW, FNs, FNr and FR: WriteSrt walks records grouped by wave,
// source number and receiver number, and by record number within a group.
constexpr const char* kOutputIndex = "WNsNrR";

// Field positions of "ua_srt.db".
enum Field : int { kR, kNs, kNr, kXs, kZs, kXr, kZr, kT, kKx, kKz, kW };

std::string LineText(std::string_view text, int line)
{
    return qvimpex::ImportText(text, {line});
}

// Cell size of one direction: the resolution coarsened by the gain in per cent.
double CellSize(float resolution, int gainPercent)
{
    // With gain 1 and resolution 1 this gives 1.01; gain 0 keeps the resolution, and gain -100
    // gives 0, which RenumberPoints refuses.
    return (gainPercent * 0.01 + 1.0) * static_cast<double>(resolution);
}

// Both bounds are inclusive, so a point exactly on an edge is accepted. A NaN fails both
// comparisons and is refused.
bool Inside(float v, float low, float high)
{
    return low <= v && v <= high;
}

} // namespace

// The project's Y resolution serves as the Z step, and surfaces stays empty until LoadSurfaces
// runs.
AdapterGrid AdapterGrid::FromProject(const TCQV2Project& project)
{
    AdapterGrid g;
    g.left = project.ModelRect.left;
    g.right = project.ModelRect.right;
    g.top = project.ModelRect.top;
    g.bottom = project.ModelRect.bottom;
    g.xRes = project.Resolution.x;
    g.zRes = project.Resolution.y;
    return g;
}

std::string AdapterGrid::LoadSurfaces(const std::string& projectFolder)
{
    // Cleared first, so a repeated call does not stack lines from an earlier load.
    surfaces.clear();
    std::error_code ec;
    std::vector<std::string> models;
    // With an error code, a folder that cannot be opened ends the loop at once. The check at the
    // end then turns that into a message before any model is read.
    for (const auto& entry : std::filesystem::directory_iterator(projectFolder, ec)) {
        const std::string name = entry.path().filename().string();
        const std::string_view prefix = SharedNames::kModelPrefix;
        // A model folder is a directory whose name is longer than the prefix, starts with it in
        // any letter case, and already holds the model table. A node folder without its table is
        // skipped and adds no surface.
        if (entry.is_directory(ec) && name.size() > prefix.size() &&
            qvos::EqualNoCase(std::string_view(name).substr(0, prefix.size()), prefix) &&
            std::filesystem::exists(entry.path() / SharedNames::kModelTable, ec))
            models.push_back(entry.path().string());
    }
    if (ec)
        return projectFolder + ": " + ec.message();
    // Sorting gives a fixed load order. SurfaceZ takes the minimum, so the order does not change
    // its result.
    std::sort(models.begin(), models.end());
    for (const std::string& folder : models) {
        BCQuasiGrid grid;
        std::string reason;
        // The first model that cannot be read stops the load with its reason; lines added before
        // it stay in surfaces.
        if (!grid.LoadModelDb(folder, false, 1, false, &reason))
            return folder + ": " + reason;
        const std::vector<float>& xx = grid.GetXX();
        const std::vector<float>& zz = grid.GetZZ();
        // zz holds nz heights per column of xx. The max with 1 keeps the division defined when xx
        // is empty.
        const int nz = static_cast<int>(zz.size() / std::max<std::size_t>(xx.size(), 1));
        std::vector<std::pair<float, float>> line;
        for (std::size_t c = 0; c < xx.size(); ++c)
            line.emplace_back(xx[c], zz[c * static_cast<std::size_t>(nz) + nz - 1]);
        if (!line.empty())
            surfaces.push_back(std::move(line));
    }
    return {};
}

// Starting at top makes the result never exceed the rectangle's top, and it is the answer when
// there are no surfaces.
double AdapterGrid::SurfaceZ(double x) const
{
    double z = top;
    for (const auto& line : surfaces) {
        // Beyond its ends a line keeps the height of its end.
        auto right = std::lower_bound(line.begin(), line.end(), x,
                                      [](const auto& v, double at) { return v.first < at; });
        // lower_bound finds the first vertex with x not below the query; its left neighbour is
        // then the vertex before the query.
        double at;
        if (right == line.begin())
            at = right->second;
        else if (right == line.end())
            at = line.back().second;
        else {
            const auto left = right - 1;
            // For a line (0, 0)–(10, -2) at x = 7.5 the weight gives -1.5. The w > 0 test falls
            // back to the right vertex when two vertices share an x.
            const double w = right->first - left->first;
            at = w > 0.0 ? left->second + (right->second - left->second) * (x - left->first) / w
                         : right->second;
        }
        // Keeps the lowest line, so a point below the result lies under every model's top.
        z = std::min(z, at);
    }
    return z;
}

// folder_ is declared before table_, so it already holds the moved folder name when table_ is
// built from it.
SrtAdapter::SrtAdapter(std::string tempFolder)
    : folder_(std::move(tempFolder)),
      table_(std::make_unique<qvdb::Table>(folder_, SharedNames::kAdapterSrtTable))
{
}

SrtAdapter::~SrtAdapter()
{
    // Only closes the table; the files stay until RemoveWorkTable.
    table_->Close();
}

bool SrtAdapter::Reopen(bool exclusive)
{
    // Opening needs a closed table, so any earlier open state is dropped first.
    table_->Close();
    // The table remembers its current index, which may be one just deleted.
    table_->SetIndexName("");
    if (OpenDBTable(table_.get(), exclusive))
        return true;
    // Overwrites any earlier detail, so the open failure is what the log shows.
    detail_ = qvdb::LastError();
    return false;
}

void SrtAdapter::DropIndex(const std::string& name)
{
    // The table is closed before its index is deleted; callers must reopen it before using it
    // again.
    table_->Close();
    try {
        qvdb::DeleteIndex(folder_, SharedNames::kAdapterSrtTable, name);
    } catch (const qvdb::TableError& e) {
        // An index that is not there is what this wants.
        if (e.kind() != qvdb::TableError::Kind::Missing && detail_.empty())
            detail_ = e.what();
    }
}

std::string SrtAdapter::CreateWorkTable()
{
    // The only place detail_ is cleared, so a detail stays for the whole of one conversion.
    detail_.clear();
    table_->Close();
    // The table is recreated and opened exclusively; either failure gives the same user message.
    if (!CreateDBTable(table_.get()) || !Reopen(true)) {
        if (detail_.empty())
            detail_ = qvdb::LastError();
        return std::string(kTextTempTable);
    }
    return {};
}

std::string SrtAdapter::ReadInput(const std::string& input, const AdapterGrid& grid)
{
    // The form comes from the file's extension; an unknown one such as ".txt" is refused before
    // the file is read.
    const auto form = qvimpex::SrtFormOfFile(input);
    if (!form)
        return std::string(kTextBadExtension);
    const auto lines = qvimpex::ReadSrtTextLines(input);
    if (!lines)
        return std::string(kTextOpenInput);

    qvimpex::SrtFormReader reader(*form);
    try {
        // Commit is reached only when every line has passed. Each early return leaves this
        // transaction uncommitted.
        qvdb::Transaction work(*table_);
        for (const std::string& text : *lines) {
            qvimpex::SrtObservation o;
            switch (reader.Take(text, o)) {
            case qvimpex::SrtFormLine::Skipped:
                continue;
            case qvimpex::SrtFormLine::FormatError:
                // Error messages quote the reader's physical line, counting header and comment
                // lines.
                return LineText(kTextFormat, reader.LineNumber());
            case qvimpex::SrtFormLine::ReadError:
                return LineText(kTextReadLine, reader.LineNumber());
            case qvimpex::SrtFormLine::Data:
                break;
            }
            // The record keeps positions and time as 32-bit floats.
            const float xs = static_cast<float>(o.srcX);
            // Narrowed before the range check, so the check tests the value the record will hold.
            const float zs = static_cast<float>(o.srcZ);
            const float xr = static_cast<float>(o.rcvX);
            const float zr = static_cast<float>(o.rcvZ);
            const float t = static_cast<float>(o.time);
            if (!Inside(xs, grid.left, grid.right) || !Inside(zs, grid.bottom, grid.top) ||
                !Inside(xr, grid.left, grid.right) || !Inside(zr, grid.bottom, grid.top))
                return LineText(kTextBeyondModel, reader.LineNumber());
            // The #DT form is exempt from the wave check; all other forms must pass
            // IsAdapterWaveId. The tests show 9, 14 and 1234 refused and 10 and 1233 accepted.
            if (*form != qvimpex::SrtForm::Dt && !qvimpex::IsAdapterWaveId(o.wave))
                return LineText(kTextWaveId, reader.LineNumber());
            // The fields follow the Field order. R is the input sequence number; the point numbers
            // and cells start at 0 until RenumberPoints fills them.
            table_->AppendRecord({qvdb::Value(std::int64_t{reader.SequenceNumber()}),
                                  qvdb::Value(std::int64_t{0}), qvdb::Value(std::int64_t{0}),
                                  qvdb::Value(double{xs}), qvdb::Value(double{zs}),
                                  qvdb::Value(double{xr}), qvdb::Value(double{zr}),
                                  qvdb::Value(double{t}), qvdb::Value(std::int64_t{0}),
                                  qvdb::Value(std::int64_t{0}), qvdb::Value(std::int64_t{o.wave})});
        }
        // A file with no data lines is refused without committing.
        if (reader.DataLines() == 0)
            return std::string(kTextEmpty);
        work.Commit();
    } catch (const qvdb::TableError& e) {
        detail_ = e.what();
        // A table failure is reported as a read error at the current line, or as a plain read
        // error before any line; detail_ keeps the table's own text.
        return reader.LineNumber() > 0 ? LineText(kTextReadLine, reader.LineNumber())
                                       : std::string(kTextRead);
    }
    return {};
}

std::string SrtAdapter::RenumberPoints(bool sources, const AdapterGrid& grid,
                                       const AdapterOptions& options)
{
    // Example: resolution 1 and gain 1 give cells of 1.01 in each direction.
    const double dx = CellSize(grid.xRes, options.xGain);
    const double dz = CellSize(grid.zRes, options.zGain);
    // The same code serves both passes by choosing the source or the receiver fields.
    const int fx = sources ? kXs : kXr;
    const int fz = sources ? kZs : kZr;
    const int fn = sources ? kNs : kNr;
    const std::int64_t first = sources ? options.firstSource : options.firstReceiver;
    const double left = grid.left;
    const double right = grid.right;
    const double bottom = grid.bottom;

    bool ok = false;
    // Written as !(d > 0) so that a NaN step is refused too; the finiteness test excludes
    // infinities.
    if (!(dx > 0.0) || !(dz > 0.0) || !std::isfinite(dx) || !std::isfinite(dz)) {
        detail_ = "the resolution is not positive";
        return std::string(kTextTempTable);
    }
    try {
        // A stale index of a conversion that died would make the new one fail.
        DropIndex(kCellIndex);
        // FR in the key keeps each entry unique even when many records share one cell.
        qvdb::AddIndex(folder_, SharedNames::kAdapterSrtTable,
                       {kCellIndex, {"FKx", "FKz", "FR"}, true, false});
        // When reopening fails, ok stays false and Reopen has already set detail_.
        if (Reopen(true)) {
            qvdb::Transaction work(*table_);
            // Snapping, in record order.
            table_->SetIndexName("");
            for (table_->First(); !table_->Eof(); table_->Next()) {
                const double x = table_->Fields(fx).AsFloat();
                const double z = table_->Fields(fz).AsFloat();
                // Rounds to the nearest node at or right of left. With dx = 1.01, x = 0.51 gives
                // trunc(1.015 / 1.01) = 1, while x = 0.5 gives trunc(1.005 / 1.01) = 0.
                const double k = std::trunc(((x - left) + 0.5 * dx) / dx);
                // Bounding |k| keeps the cast to int64 defined; a NaN fails the comparison and is
                // refused as well.
                if (!(std::fabs(k) < 1e9))
                    throw qvdb::TableError(qvdb::TableError::Kind::State,
                                           "a cell index is out of range");
                // Column numbers start at 1.
                std::int64_t kx = static_cast<std::int64_t>(k) + 1;
                double xs = left + k * dx;
                // A node past the right edge is moved back one cell. With x = 10, k = 10 puts it
                // at 10.1, so it becomes 9.09 with kx = 10.
                if (xs > right) {
                    xs -= dx;
                    --kx;
                }
                // Rows hang from the surface: a point keeps its depth below the surface where
                // it was, rounded to whole rows, under the snapped column, so a point on the
                // surface stays on it. Floor, not truncation toward zero: a point more than half
                // a row above the surface stays above it instead of being pulled onto it.
                const double m = std::floor(((grid.SurfaceZ(x) - z) + 0.5 * dz) / dz);
                // Same bound as for k, guarding the cast of the row count.
                if (!(std::fabs(m) < 1e9))
                    throw qvdb::TableError(qvdb::TableError::Kind::State,
                                           "a cell index is out of range");
                std::int64_t kz = static_cast<std::int64_t>(m) + 1;
                // Height is taken under the snapped column xs. With the surface falling from (0,
                // 0) to (10, -2), x = 5 and z = -4 give m = 3 and kz = 4. The snapped point then
                // sits at -1.01 - 3.03 under x = 5.05.
                double zs = grid.SurfaceZ(xs) - m * dz;
                // Keeps the point inside the rectangle. With a flat surface at 0, z = -10 gives m
                // = 10 and -10.1, which moves up to -9.09 with kz = 10.
                if (zs < bottom) {
                    zs += dz;
                    --kz;
                }
                // The snapped coordinates replace the input ones in the record; WriteSrt writes
                // these.
                table_->Edit();
                table_->Fields(kKx).SetInteger(kx);
                table_->Fields(kKz).SetInteger(kz);
                table_->Fields(fx).SetFloat(xs);
                table_->Fields(fz).SetFloat(zs);
                table_->Post();
            }
            // Numbering: one number per cell, rising by column, then by row from the surface.
            table_->SetIndexName(kCellIndex);
            std::int64_t n = first;
            std::int64_t lastKx = 0;
            std::int64_t lastKz = 0;
            bool started = false;
            for (table_->First(); !table_->Eof(); table_->Next()) {
                const std::int64_t kx = table_->Fields(kKx).AsInteger();
                const std::int64_t kz = table_->Fields(kKz).AsInteger();
                // The number rises only when the cell changes. With first = 7, cells (2, 1), (2,
                // 4), (2, 4) and (6, 1) get 7, 8, 8 and 9.
                if (started && (kx != lastKx || kz != lastKz))
                    ++n;
                // Capped at the int32 range, the width WriteSrt casts the numbers to.
                if (n > std::numeric_limits<std::int32_t>::max())
                    throw qvdb::TableError(qvdb::TableError::Kind::State,
                                           "the point numbers pass the largest identifier");
                started = true;
                lastKx = kx;
                lastKz = kz;
                table_->Edit();
                table_->Fields(fn).SetInteger(n);
                table_->Post();
            }
            // One commit covers both the snapping and the numbering.
            work.Commit();
            ok = true;
        }
    } catch (const qvdb::TableError& e) {
        detail_ = e.what();
    }
    // The index is dropped on success and failure alike, so no cell index remains on disk.
    DropIndex(kCellIndex);
    // After a failure the table is not reopened and stays closed.
    ok = ok && Reopen(true);
    return ok ? std::string() : std::string(kTextTempTable);
}

std::string SrtAdapter::WriteSrt(const std::string& output, const qvimpex::AdapterSrtLine& line)
{
    qvimpex::SrtFileWriter writer;
    bool ok = false;
    try {
        // A stale output index from an interrupted run is cleared before it is rebuilt.
        DropIndex(kOutputIndex);
        qvdb::AddIndex(folder_, SharedNames::kAdapterSrtTable,
                       {kOutputIndex, {"FW", "FNs", "FNr", "FR"}, true, false});
        // A writer that fails to open leaves ok false; its error is then picked up below.
        if (Reopen(true) && writer.Open(output)) {
            table_->SetIndexName(kOutputIndex);
            // Starting at -1 means the first record is not taken as a repeat unless its wave is
            // -1.
            std::int64_t lastW = -1;
            std::int64_t lastNs = 0;
            std::int64_t lastNr = 0;
            int written = 0;
            ok = true;
            for (table_->First(); ok && !table_->Eof(); table_->Next()) {
                const std::int64_t w = table_->Fields(kW).AsInteger();
                const std::int64_t ns = table_->Fields(kNs).AsInteger();
                const std::int64_t nr = table_->Fields(kNr).AsInteger();
                // Only the first record of each wave, source and receiver group is written. FR is
                // the last key, so the lowest record number wins and its time is the one written.
                if (w == lastW && ns == lastNs && nr == lastNr)
                    continue;
                lastW = w;
                lastNs = ns;
                lastNr = nr;
                // Built from the snapped coordinates and the new numbers; the int32 casts fit
                // because RenumberPoints capped the numbers.
                qvimpex::SrtObservation o{
                    static_cast<std::int32_t>(ns), table_->Fields(kXs).AsFloat(),
                    table_->Fields(kZs).AsFloat(), static_cast<std::int32_t>(nr),
                    table_->Fields(kXr).AsFloat(), table_->Fields(kZr).AsFloat(),
                    table_->Fields(kT).AsFloat(),  static_cast<std::int32_t>(w)};
                // The test seam fails the line once written reaches failAfter_: with 5, the sixth
                // line fails. The loop condition then stops the walk.
                ok = (failAfter_ < 0 || written < failAfter_) && writer.Write(line.Format(o));
                if (!ok && detail_.empty())
                    detail_ = writer.Error().empty() ? "the output stream failed" : writer.Error();
                ++written;
            }
            // Commit runs only when every line was written; otherwise the writer is left
            // uncommitted.
            ok = ok && writer.Commit();
        }
        if (!ok && detail_.empty())
            detail_ = writer.Error();
    } catch (const qvdb::TableError& e) {
        ok = false;
        detail_ = e.what();
    } catch (const std::bad_alloc&) {
        ok = false;
        // An allocation failure is reported like any other write failure.
        detail_ = "out of memory";
    }
    // The writer is dropped uncommitted on failure: the earlier output stays.
    DropIndex(kOutputIndex);
    // Closed in every outcome, so no open table is left behind.
    table_->Close();
    return ok ? std::string() : std::string(kTextWrite);
}

std::string SrtAdapter::Convert(const std::string& input, const std::string& output,
                                const AdapterGrid& grid, const AdapterOptions& options,
                                const qvimpex::AdapterSrtLine& line)
{
    // Each step runs only when every earlier step returned "".
    std::string error = CreateWorkTable();
    if (error.empty())
        error = ReadInput(input, grid);
    if (error.empty())
        error = RenumberPoints(true, grid, options);
    // The receiver pass rewrites FKx and FKz, so after it those fields hold receiver cells.
    if (error.empty())
        error = RenumberPoints(false, grid, options);
    if (error.empty())
        error = WriteSrt(output, line);
    // Closes the table again, since a step that fails can leave it open.
    table_->Close();
    return error;
}

bool SrtAdapter::RemoveWorkTable()
{
    // Closed first so the table's files can be removed.
    table_->Close();
    return RemoveTable(table_.get());
}

} // namespace qvselk

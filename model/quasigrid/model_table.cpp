/*
 * Moves quasi-grid node columns between memory and the model table, model.db or its backup
 * modelbk.db. TCModelFiler opens the table and holds a pointer slot per column, vectors in fv and
 * raw arrays in fa; callers fill the slots, then load or write. A load appends each record's
 * values to the filled slots. A write either empties the table and appends every record in one
 * transaction, or edits the given columns of existing records in place. BCQuasiGrid picks the
 * columns by mask (1 x, 3 z, 4 or 8 velocity, 5 fixed flag) and rebuilds its verticals from the x
 * values.
 */
#include "model/quasigrid/model_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "model/quasigrid/detail/model_table_open.h"
#include "model/quasigrid/detail/text_lines.h"
#include "model/quasigrid/equasigrid.h"
#include "platform/os/alloc.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"

namespace
{

// Each text goes both to an error box and to *error.
const char* const kLoadMemory = "Memory allocation error at loading model.";
const char* const kSaveMemory = "Memory allocation error at saving model.";
const char* const kOverflow = "Model database overflow at saving model.";
const char* const kOpenMemory = "Memory allocation error at opening the model table.";
const char* const kNotOpen = "The model table is not open.";

void ErrorBox(const char* text)
{
    qvos::ShowError("Error", text, true);
}

using brelk2::SetError;

} // namespace

std::unique_ptr<qvdb::Table> brelk2::OpenModelTable(const std::string& folder, bool backup,
                                                    bool readOnly)
{
    const char* name = backup ? "modelbk.db" : "model.db";
    // The sample's copy, as every table copy, never meets a journal the absent table left.
    if (!DBFileExists(folder, name))
        S2_CreateDBTable(folder, name);
    // Open failures arrive as qvdb::TableError, which the TCModelFiler constructor catches.
    auto table = std::make_unique<qvdb::Table>(folder, name);
    table->SetReadOnly(readOnly);
    table->Open();
    return table;
}

void brelk2::EmptyModelTable(qvdb::Table& table)
{
    qvdb::Query q(table);
    // Deletes every record; the table name is quoted.
    q.SetSql("DELETE  FROM \"" + table.TableName() + "\"");
    q.ExecSql();
}

TCModelFiler::TCModelFiler(const std::string& folder, bool backup, char mode, std::string* error)
{
    try {
        // Mode 'r' opens read-only; any other mode opens for writing.
        table_ = brelk2::OpenModelTable(folder, backup, mode == 'r');
        const std::int64_t n = table_->RecordCount();
        // The limit keeps count within 32 bits; at or above it the filer stays unopened.
        if (n < kModelTableLimit) {
            count = static_cast<std::int32_t>(n);
            opened = true;
        } else {
            SetError(error, "The model table holds more records than a model can have.");
        }
    } catch (const qvdb::TableError& e) {
        // Only a Busy error marks the table as in use.
        inUse = e.kind() == qvdb::TableError::Kind::Busy;
        SetError(error, e.what());
    } catch (const std::bad_alloc&) {
        SetError(error, kOpenMemory);
    }
    // Runs after success and after each caught failure, so every slot starts null.
    Nullify();
}

TCModelFiler::~TCModelFiler()
{
    if (table_) {
        table_->Close();
    }
}

void TCModelFiler::Nullify()
{
    // The filer does not own the slots; what they point to must outlive the load or write.
    std::fill(std::begin(fa), std::end(fa), nullptr);
    std::fill(std::begin(fv), std::end(fv), nullptr);
}

void TCModelFiler::SetFloatVectPtr(int column, std::vector<float>* v)
{
    // A column outside 0..kColumns-1 is ignored.
    if (column >= 0 && column < kColumns) {
        fv[column] = v;
    }
}

bool TCModelFiler::ClearDB(std::string* error)
{
    if (!table_) {
        SetError(error, kNotOpen);
        return false;
    }
    try {
        // The table is reopened if it is not active; after emptying, the cursor is put back at the
        // start.
        if (!table_->Active()) {
            table_->Open();
        }
        brelk2::EmptyModelTable(*table_);
        table_->Refresh();
        table_->First();
        return true;
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        return false;
    }
}

bool TCModelFiler::LoadFV(std::string* error)
{
    if (!opened) {
        SetError(error, kNotOpen);
        return false;
    }
    try {
        const std::int64_t n = table_->RecordCount();
        // Column 0 is the key and is never loaded.
        for (int c = 1; c < kColumns; ++c) {
            if (fv[c] != nullptr) {
                // When AllocationShouldFail reports true, the same path as a real allocation
                // failure is taken.
                if (qvos::AllocationShouldFail()) {
                    throw std::bad_alloc();
                }
                // Vectors are not cleared: records are appended after what they already hold.
                fv[c]->reserve(fv[c]->size() + static_cast<std::size_t>(n));
            }
        }
        for (table_->First(); !table_->Eof(); table_->Next()) {
            for (int c = 1; c < kColumns; ++c) {
                if (fv[c] != nullptr) {
                    fv[c]->push_back(static_cast<float>(table_->Fields(c).AsFloat()));
                }
            }
        }
    } catch (const qvdb::TableError& e) {
        inUse = e.kind() == qvdb::TableError::Kind::Busy;
        SetError(error, e.what());
        return false;
    } catch (const std::bad_alloc&) {
        ErrorBox(kLoadMemory);
        SetError(error, kLoadMemory);
        return false;
    } catch (const std::length_error&) {
        ErrorBox(kLoadMemory);
        SetError(error, kLoadMemory);
        return false;
    }
    return true;
}

void TCModelFiler::LoadFA()
{
    if (!opened) {
        return;
    }
    // Each fa array must hold RecordCount floats; r stops at that count.
    const std::int64_t n = table_->RecordCount();
    std::int64_t r = 0;
    for (table_->First(); !table_->Eof() && r < n; table_->Next(), ++r) {
        for (int c = 1; c < kColumns; ++c) {
            if (fa[c] != nullptr) {
                fa[c][r] = static_cast<float>(table_->Fields(c).AsFloat());
            }
        }
    }
}

bool TCModelFiler::CanWrite(std::string* error) const
{
    if (!opened) {
        SetError(error, kNotOpen);
        return false;
    }
    // count comes from the table at opening, or from the caller before a write.
    if (count <= 0) {
        SetError(error, "No records to write to the model table.");
        return false;
    }
    return true;
}

template <class Get>
bool TCModelFiler::Write(bool update, bool renumber, Get get, std::string* error)
{
    if (!CanWrite(error)) {
        return false;
    }
    // The array update rewrites the table with the columns of the slots replaced, since it
    // renumbers the key as well.
    bool replaced[kColumns] = {};
    // Record 0 is fetched from each column's slot only to see whether the slot exists; the value
    // is dropped.
    for (int c = 1; c < kColumns; ++c) {
        float v;
        replaced[c] = get(c, 0, v);
    }
    try {
        qvdb::Transaction t(*table_);
        // A fresh write has count records; an update rewrites every record already there, and
        // those past count keep their values.
        std::int64_t n = count;
        std::vector<std::int64_t> fn;
        std::vector<float> kept[kColumns];
        if (update) {
            n = table_->RecordCount();
            if (n < count) {
                SetError(error, "The model table holds fewer records than are updated.");
                return false;
            }
            fn.reserve(static_cast<std::size_t>(n));
            for (int c = 1; c < kColumns; ++c) {
                if (!replaced[c]) {
                    kept[c].reserve(static_cast<std::size_t>(n));
                }
            }
            for (table_->First(); !table_->Eof(); table_->Next()) {
                fn.push_back(table_->Fields(0).AsInteger());
                for (int c = 1; c < kColumns; ++c) {
                    if (!replaced[c]) {
                        const qvdb::Field& f = table_->Fields(c);
                        // A null field is kept as NaN so that it is written back as null.
                        kept[c].push_back(f.IsNull() ? std::numeric_limits<float>::quiet_NaN()
                                                     : static_cast<float>(f.AsFloat()));
                    }
                }
            }
            // Fewer records were walked than counted.
            if (static_cast<std::int64_t>(fn.size()) != n) {
                SetError(error, "The model table changed while it was read.");
                return false;
            }
        }
        // Everything read is held in fn and kept, so the table can be emptied and refilled within
        // the transaction.
        brelk2::EmptyModelTable(*table_);
        std::array<qvdb::Value, kColumns> rec;
        for (std::int64_t r = 0; r < n; ++r) {
            const auto i = static_cast<std::size_t>(r);
            const bool inCount = r < count;
            // Keys: a fresh write numbers from 0; an update keeps the old keys unless renumbering,
            // which numbers the first count records. With count 3 and 5 records, renumbered keys
            // are 0, 1, 2, fn[3], fn[4].
            rec[0] = qvdb::Value(update && !(renumber && inCount) ? fn[i] : r);
            for (int c = 1; c < kColumns; ++c) {
                float v = 0.0f;
                if (replaced[c] && inCount) {
                    get(c, static_cast<std::int32_t>(r), v);
                } else if (update) {
                    // A replaced column keeps no values, so its records past count get 0.
                    v = kept[c].empty() ? 0.0f : kept[c][i];
                    if (std::isnan(v)) {
                        rec[c] = qvdb::Value();
                        continue;
                    }
                }
                // A fresh write puts 0 in columns that have no slot.
                rec[c] = qvdb::Value(static_cast<double>(v));
            }
            table_->AppendRecord(std::span<const qvdb::Value>(rec.data(), rec.size()));
        }
        t.Commit();
        table_->Refresh();
        return true;
    } catch (const qvdb::TableError& e) {
        // A fresh write's failure is also shown as a database overflow.
        if (!update) {
            ErrorBox(kOverflow);
        }
        SetError(error, e.what());
        return false;
    } catch (const std::bad_alloc&) {
        SetError(error, kSaveMemory);
        return false;
    }
}

namespace
{
// A list slot must hold a value for every record written.
bool ListsLongEnough(std::vector<float>* const* fv, int n, std::int32_t count)
{
    // Column 0 is not checked.
    for (int c = 1; c < n; ++c) {
        if (fv[c] != nullptr && fv[c]->size() < static_cast<std::size_t>(count)) {
            return false;
        }
    }
    return true;
}
} // namespace

bool TCModelFiler::WriteLists(bool update, std::string* error)
{
    if (!ListsLongEnough(fv, kColumns, count)) {
        SetError(error, "A column list is shorter than the records to write.");
        return false;
    }
    if (update) {
        // Updates of lists edit in place rather than rewrite.
        return EditLists(error);
    }
    return Write(
        update, false,
        [this](int c, std::int32_t r, float& v) {
            if (fv[c] == nullptr) {
                return false;
            }
            v = (*fv[c])[static_cast<std::size_t>(r)];
            return true;
        },
        error);
}

bool TCModelFiler::EditLists(std::string* error)
{
    if (!CanWrite(error)) {
        return false;
    }
    // Only the given columns are touched: a rewrite would pass every other column through
    // float, and the cursor's Post writes only the fields that changed.
    try {
        qvdb::Transaction t(*table_);
        // The check is made inside the transaction; the first count records are then edited, and
        // any records past them stay untouched.
        if (table_->RecordCount() < count) {
            SetError(error, "The model table holds fewer records than are updated.");
            return false;
        }
        std::int32_t r = 0;
        for (table_->First(); !table_->Eof() && r < count; table_->Next(), ++r) {
            table_->Edit();
            for (int c = 1; c < kColumns; ++c) {
                if (fv[c] != nullptr) {
                    table_->Fields(c).SetFloat(
                        static_cast<double>((*fv[c])[static_cast<std::size_t>(r)]));
                }
            }
            table_->Post();
        }
        // The table ran out before count records were edited.
        if (r < count) {
            SetError(error, "The model table changed while it was read.");
            return false;
        }
        t.Commit();
        table_->Refresh();
        return true;
    } catch (const qvdb::TableError& e) {
        SetError(error, e.what());
        return false;
    } catch (const std::bad_alloc&) {
        SetError(error, kSaveMemory);
        return false;
    }
}

bool TCModelFiler::WriteArrays(bool update, std::string* error)
{
    return Write(
        update, update,
        [this](int c, std::int32_t r, float& v) {
            if (fa[c] == nullptr) {
                return false;
            }
            // fa[c] must hold count floats.
            v = fa[c][r];
            return true;
        },
        error);
}

bool TCModelFiler::SaveFV(std::string* error)
{
    return WriteLists(false, error);
}
bool TCModelFiler::SaveFA(std::string* error)
{
    return WriteArrays(false, error);
}
bool TCModelFiler::UpdateFV(std::string* error)
{
    return WriteLists(true, error);
}
// The array update also renumbers column 0.
bool TCModelFiler::UpdateFA(std::string* error)
{
    return WriteArrays(true, error);
}

// ---- Loading and saving the grid ----

bool BCQuasiGrid::LoadModelDb(const std::string& folder, bool backup, int mask, bool reserve,
                              std::string* error, bool* inUse)
{
    // Reset first, so only a failure while opening or loading the table sets it.
    if (inUse) {
        *inUse = false;
    }
    // A zero mask fails with no error text.
    if (mask == 0) {
        return false;
    }
    TCModelFiler f(folder, backup, 'r', error);
    if (!f.opened) {
        if (inUse) {
            *inUse = f.inUse;
        }
        return false;
    }
    if (f.count == 0) {
        SetError(error, "The model table is empty.");
        return false;
    }
    const std::int32_t n = f.count;
    const bool geometry = (mask & 1) != 0;
    const bool fixes = (mask & 4) != 0;
    // Without geometry, the record count must equal the grid's node count.
    if (!geometry && n != static_cast<std::int32_t>(ZZ.size())) {
        // fixed bits only fit the grid they were saved from
        SetError(error, "The model table does not fit the grid.");
        return false;
    }
    std::vector<float> xs;
    std::vector<float> zs;
    std::vector<float> vs;
    std::vector<float> fixed;
    std::vector<std::uint8_t> flags;
    try {
        if (qvos::AllocationShouldFail()) {
            throw std::bad_alloc();
        }
        if (reserve) {
            xs.reserve(static_cast<std::size_t>(n));
            zs.reserve(static_cast<std::size_t>(n));
            vs.reserve(static_cast<std::size_t>(n));
        }
        // The flags are replaced even without geometry, so every earlier flag is dropped and fixed
        // marks come only from the table.
        flags.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        ErrorBox(kLoadMemory);
        SetError(error, kLoadMemory);
        return false;
    }
    if (geometry) {
        f.fv[1] = &xs;
        f.fv[3] = &zs;
        // Mask bit 2 takes the velocity from column 8 instead of 4.
        f.fv[(mask & 2) ? 8 : 4] = &vs;
    }
    if (fixes) {
        f.fv[5] = &fixed;
    }
    if (!f.LoadFV(error)) {
        if (inUse) {
            *inUse = f.inUse;
        }
        return false;
    }
    // The model is no quasi-grid: the verticals cannot be told apart or hold different
    // numbers of nodes.
    const char* const notAGrid = "The model table holds no quasi-grid.";
    if (geometry) {
        // LoadFV appends every record, while n was counted at opening; a difference means the
        // table changed.
        if (xs.size() != static_cast<std::size_t>(n) || zs.size() != xs.size() ||
            vs.size() != xs.size()) {
            SetError(error, "The model table changed while it was read.");
            return false;
        }
        const auto mm = std::minmax_element(zs.begin(), zs.end());
        const float zmin = *mm.first;
        const float zmax = *mm.second;
        const float xTol = static_cast<float>(S2_GetCompResolution(xs.front(), xs.back()));
        const float zTol = static_cast<float>(S2_GetCompResolution(zmin, zmax));
        std::vector<float> xx{xs.front()};
        std::vector<int> starts{0};
        // A new vertical starts wherever x moves by more than xTol from the previous record. For x
        // 0,0,0,50,50,50: xx is {0,50}, starts is {0,3}, nx 2.
        for (std::int32_t i = 1; i < n; ++i) {
            if (std::fabs(xs[i] - xs[i - 1]) > xTol) {
                xx.push_back(xs[i]);
                starts.push_back(i);
            }
        }
        const int nx = static_cast<int>(xx.size());
        // Every vertical must hold the same number of nodes, or it is no quasi-grid.
        if (nx < 2 || n % nx != 0 || n / nx < 2) {
            SetError(error, notAGrid);
            return false;
        }
        const int nz = n / nx;
        for (int v = 0; v < nx; ++v) {
            // Every vertical must start at v*nz: six records starting at {0,2} with nz 3 fail.
            if (starts[v] != v * nz) {
                SetError(error, notAGrid);
                return false;
            }
        }
        // Nothing is swapped until every check has passed, so a refused table leaves the grid as
        // it was.
        XX.swap(xx);
        ZZ.swap(zs);
        VV.swap(vs);
        flags_.swap(flags);
        Nz = nz;
        // zmin and zmax were taken before zs was swapped out; xs was not swapped.
        domain_ = BCFRect(xs.front(), zmax, xs.back(), zmin);
        modelRect_ = domain_;
        domainHeight_ = zmax - zmin;
        xTol_ = xTol;
        zTol_ = zTol;
        TrimVelocity();
        // The zoom and the selection go back to the whole grid, and the horizons are cleared for
        // the new geometry.
        whole_ = {0, nx - 1, 1, nz - 1};
        zoom_ = whole_;
        selected_ = whole_;
        selFlag_ = false;
        horizons_.clear();
    } else {
        flags_.swap(flags);
        selFlag_ = false;
    }
    if (fixes && fixed.size() == flags_.size()) {
        for (std::size_t i = 0; i < fixed.size(); ++i) {
            // Any value of at least 0.0001 marks the node fixed; SaveModelDb writes 1 or 0.
            if (fixed[i] >= 0.0001f) {
                flags_[i] |= kNodeFixed;
            }
        }
    }
    return true;
}

bool BCQuasiGrid::SaveModelDb(const std::string& folder, bool backup, int mask, std::string* error)
{
    if (mask == 0) {
        return false;
    }
    TCModelFiler f(folder, backup, 'w', error);
    if (!f.opened) {
        return false;
    }
    const std::size_t n = ZZ.size();
    std::vector<float> xs;
    std::vector<float> fixed;
    try {
        if (qvos::AllocationShouldFail()) {
            throw std::bad_alloc();
        }
        // In saving, mask bit 1 is the geometry and bit 2 the fixed flags.
        if (mask & 1) {
            TrimVelocity();
            xs.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Node i lies on vertical i/Nz: with Nz 12, node 13 takes XX[1].
                xs[i] = XX[i / static_cast<std::size_t>(Nz)];
            }
        }
        if (mask & 2) {
            fixed.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                fixed[i] = (flags_[i] & kNodeFixed) ? 1.0f : 0.0f;
            }
        }
    } catch (const std::bad_alloc&) {
        ErrorBox(kSaveMemory);
        SetError(error, kSaveMemory);
        return false;
    }
    f.count = static_cast<std::int32_t>(n);
    if (mask & 1) {
        f.fv[1] = &xs;
        f.fv[3] = &ZZ;
        f.fv[4] = &VV;
    }
    if (mask & 2) {
        f.fv[5] = &fixed;
    }
    // Geometry empties and rewrites the table. Otherwise only the given columns are edited in
    // place, and the table must already hold at least n records.
    return (mask & 1) ? f.SaveFV(error) : f.UpdateFV(error);
}

bool BCEQuasiGrid::LoadIniVelocity(const std::string& folder, std::vector<float>& out,
                                   std::string* error) const
{
    // Column 4 holds the initial velocity.
    return LoadModelColumn(folder, 4, out, error);
}

bool BCEQuasiGrid::LoadRayCoverage(const std::string& folder, std::vector<float>& out,
                                   std::string* error) const
{
    // Column 7 holds the ray coverage.
    return LoadModelColumn(folder, 7, out, error);
}

bool BCQuasiGrid::LoadModelColumn(const std::string& folder, int column, std::vector<float>& out,
                                  std::string* error)
{
    // Cleared because LoadFV appends; cleared again on failure, so out is empty whenever false is
    // returned.
    out.clear();
    TCModelFiler f(folder, false, 'r', error);
    if (!f.opened) {
        return false;
    }
    f.SetFloatVectPtr(column, &out);
    if (!f.LoadFV(error)) {
        out.clear();
        return false;
    }
    return true;
}

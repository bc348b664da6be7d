/*
 * Runs an inversion for one node folder. LoadData checks the node, counts the rays in the parent
 * folder's ray table, loads the project and the model, and derives the ray statistics and the
 * setting defaults. PrepareRun then fills the control record and writes the cell file and, when
 * asked, the fix file. StoreSolution reads the solver's solution and writes it into the model
 * table. All three read the model_, rayCount_, stats_, fixes_ and record_ that the earlier step
 * left, so they must run in this order. The ray table object is made read-only once and opened and
 * closed within each step, with ClosingTable closing it on every way out.
 */
#include "workers/inversesolver/fenno_dm.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "foundation/base/runtime_numbers.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/model_text.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "workers/inversesolver/cell_file_writer.h"
#include "workers/inversesolver/fenno_strings.h"
#include "workers/inversesolver/ray_tables.h"
#include "workers/inversesolver/run_files.h"
#include "workers/inversesolver/run_log.h"
#include "workers/inversesolver/solution_reader.h"

namespace fenno
{

namespace
{

constexpr const char* kRayTable = "raytime.db";
constexpr const char* kPathTable = "raypath.db";
constexpr const char* kModelTable = "model.db";

// nodeFolder_ has no trailing separator, so the last slash splits off the node's own name: "/a/b"
// gives "/a", "/a" gives "/", and "b" gives ".".
std::string ParentOf(const std::string& folder)
{
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// Closes the table when the scope ends, however it ends.
struct ClosingTable {
    qvdb::Table& table;
    ~ClosingTable() { table.Close(); }
};

} // namespace

TFennoDM::TFennoDM(std::string nodeFolder, std::string workFolder)
    : nodeFolder_(std::string(qvos::StripTrailingSeparators(qvos::ToNativeSeparators(nodeFolder)))),
      workFolder_(std::move(workFolder))
{
    // Set before any table or file is read.
    qvbase::SetDecimalSeparator('.');
    parentFolder_ = ParentOf(nodeFolder_);
    baseName_ = MakeRunBaseName(nodeFolder_);
    // The ray table lies in the parent folder, not the node folder; LoadData and PrepareRun share
    // this one object.
    p_tabCat = std::make_unique<qvdb::Table>(parentFolder_, kRayTable);
    p_tabCat->SetReadOnly(true);
}

TFennoDM::~TFennoDM()
{
    p_tabCat->Close();
}

std::string TFennoDM::RunFilePath(const std::string& extension) const
{
    const std::string name = baseName_ + extension;
    // With no work folder, the bare name is relative to the current directory.
    return workFolder_.empty() ? name : qvos::JoinPath(workFolder_, name);
}

void TFennoDM::DeleteRunFiles() const
{
    if (baseName_.empty())
        return;
    const std::string folder = workFolder_.empty() ? qvos::CurrentDir() : workFolder_;
    // Only an absolute folder is used, so nothing is removed when the work folder or current
    // directory is relative or unknown. Only the four per-run files are removed, not the scratch
    // files.
    if (folder.empty() || folder.front() != '/')
        return;
    for (const char* extension : {".cel", ".vel", ".fix", ".sol"})
        RemoveOldRunFile(qvos::JoinPath(folder, baseName_ + extension));
}

int TFennoDM::LoadData()
{
    errorText_.clear();
    // On a node of another kind inside a project (a forward-problem node, say) every later
    // step would fail for a reason that is not the real one.
    if (!TCQV2Project::GetSpecialFolder(nodeFolder_, SharedNames::kModelPrefix).empty() &&
        TCQV2Project::GetSpecialFolder(nodeFolder_, SharedNames::kIpPrefix).empty()) {
        errorText_ = nodeFolder_;
        return kStrNotInverseNode;
    }
    if (!OpenDBTable(p_tabCat.get(), false))
        return kStrOpenCatalog;
    // From here every return closes the ray table.
    ClosingTable closing{*p_tabCat};
    rayCount_ = static_cast<int>(p_tabCat->RecordCount());
    raysLeftOut_ = 0;
    // Refused before the project and the model are loaded.
    if (rayCount_ < 2)
        return kStrTooFewRays;
    if (!project_.Init(nodeFolder_, &errorText_))
        return kStrProjectFile;
    if (!model_.LoadModelDb(nodeFolder_, false, 5, true, &errorText_))
        return kStrLoadModel;
    // The record's cell steps divide by the number of verticals and rows less one.
    if (model_.GetNx() < 2 || model_.GetNz() < 2)
        return kStrLoadModel;
    // A start velocity the solver cannot take would be inverted as it stands; refused as the
    // forward solver refuses it, with the cell named.
    const BCQuasiGrid::VelocityFault fault = model_.FindVelocityFault();
    // Any other fault kind lets the load go on.
    if (fault.kind == BCQuasiGrid::VelocityFault::NotPositive ||
        fault.kind == BCQuasiGrid::VelocityFault::NotFinite) {
        errorText_ = "Cell of " + model_.DescribeCellVelocity(fault.node) + ".";
        return fault.kind == BCQuasiGrid::VelocityFault::NotPositive ? kStrZeroVelocity
                                                                     : kStrVelocityNotFinite;
    }
    // PrepareRun and StoreSolution act on fixes only when this count is above zero.
    fixes_ = model_.GetNumOfFixes();
    // QueryRayStats also sets raysLeftOut_, which the next test needs.
    if (!QueryRayStats())
        return kStrQueryCatalog;
    if (rayCount_ - raysLeftOut_ < 2) {
        errorText_ = fmt::format("{} of the {} rays have no usable observed or computed time.",
                                 raysLeftOut_, rayCount_);
        return kStrTooFewRays;
    }
    // FEr is a plain ratio; the threshold is kept in percent, the unit the solver tests.
    defaults_.Threshold = 3.0f * stats_.FErRms() * 100.0f;
    const std::vector<float>& v = model_.GetVV();
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // The constraint defaults are the least and greatest loaded velocities.
    defaults_.V1 = *lo;
    defaults_.V2 = *hi;
    return 0;
}

bool TFennoDM::QueryRayStats()
{
    if (rayCount_ <= 0)
        return false;
    try {
        qvdb::Query q(parentFolder_);
        q.AddSql("SELECT MIN(FTc), MAX(FTc), MIN(FTo), MAX(FTo),");
        q.AddSql("       MIN(FEa), MAX(FEa), SUM(FEa*FEa),");
        q.AddSql("       MIN(FEr), MAX(FEr), SUM(FEr*FEr)");
        q.AddSql(std::string(",      COUNT(*) FROM \"") + kRayTable + "\"");
        // The rays the run leaves out have no say in its statistics either.
        q.AddSql(std::string("WHERE ") + kUsableRaySql);
        q.Open();
        // c holds the ten aggregates in the record's order; the sums of squares at 6 and 9 become
        // rms values below.
        double c[10];
        for (int i = 0; i < 10; ++i)
            c[i] = q.Fields(i).AsFloat();
        const std::int64_t used = q.Fields(10).AsInteger();
        q.Close();
        raysLeftOut_ = rayCount_ - static_cast<int>(used);
        // With no usable ray, stats_ is left as it was; LoadData then sees no usable rays and
        // refuses.
        if (used == 0)
            return true;
        for (int i = 0; i < 10; ++i)
            stats_.v[i] = static_cast<float>(c[i]);
        // The rms is the root of the sum of squares over the used rays: FEa values of 3 and 4 give
        // √(25 / 2) ≈ 3.54.
        stats_.v[6] = static_cast<float>(std::sqrt(c[6] / static_cast<double>(used)));
        stats_.v[9] = static_cast<float>(std::sqrt(c[9] / static_cast<double>(used)));
        return true;
    } catch (const qvdb::TableError& e) {
        errorText_ = e.what();
        return false;
    }
}

bool TFennoDM::FillControlRecord(const TCFennoSettings& settings)
{
    FillDefaults(record_, baseName_, RunDateText());
    // A refused grid stops the fill here; PrepareRun turns the false into kCellOther.
    if (!FillGeometry(record_, model_))
        return false;
    FillRays(record_, rayCount_, stats_);
    FillSettings(record_, settings);
    return true;
}

int TFennoDM::WriteCellFile(qvdb::Table& rays, qvdb::Table& paths, std::string& error,
                            int& raysWithPath)
{
    raysWithPath = 0;
    // With no base name there is no file name, so no file is created.
    if (baseName_.empty())
        return kCellCreate;
    TableRaySource source(rays, paths);
    return fenno::WriteCellFile(RunFilePath(".cel"), record_, model_.GetVV(), model_.GetNx(),
                                model_.GetNz(), source, progress_, &error, &raysWithPath);
}

std::string TFennoDM::PrepareRun(const TCFennoSettings& settings)
{
    // The path table lives only for this call. The closers are declared after it, so they close
    // both tables before the path table is destroyed, on every way out.
    qvdb::Table paths(parentFolder_, kPathTable);
    paths.SetReadOnly(true);
    ClosingTable closeRays{*p_tabCat};
    ClosingTable closePaths{paths};
    errorText_.clear();
    // Code 10 marks a failed open of the ray table, 11 any later table error, the walk of the cell
    // file writer included.
    int step = 10;
    try {
        p_tabCat->Open();
        step = 11;
        paths.Open();
        // One read lock for the whole walk instead of one per record.
        p_tabCat->StartTransaction();
        paths.StartTransaction();
        int raysWithPath = 0;
        int code = FillControlRecord(settings)
                       ? WriteCellFile(*p_tabCat, paths, errorText_, raysWithPath)
                       : kCellOther;
        // Bad input has its own message, not a failure code: a time that is no travel time,
        // and too few paths for the solver (it would blame its threshold).
        std::string refused;
        if (code == kCellBadTime) {
            refused = FennoString(kStrBadPathTime);
        } else if (code == kCellOk && raysWithPath < 2) {
            refused = FennoString(kStrTooFewRayPaths);
            errorText_ =
                fmt::format("{} holds paths of {} of the {} rays.",
                            qvos::JoinPath(parentFolder_, kPathTable), raysWithPath, rayCount_);
        }
        // The fix file is written only after a clean cell file, when the model has fixes and the
        // settings ask for them; failure to remove the old file or to save the new one reports
        // code 6.
        if (refused.empty() && code == 0 && fixes_ > 0 && record_.YesNo(rec::kFixFlag)) {
            const std::string fix = RunFilePath(".fix");
            if (!RemoveOldRunFile(fix) ||
                SaveConstraintsToFIXfile(fix, &model_, project_.GetVarFormat('V')) != 0)
                code = 6;
        }
        // The final progress step comes whether or not the preparation succeeded, but not after a
        // table error.
        if (progress_)
            progress_(1);
        if (!refused.empty())
            return refused;
        // An empty text means the run is prepared.
        return code == 0 ? std::string() : FormatString(kStrPrepareFailed, code);
    } catch (const qvdb::TableError& e) {
        errorText_ = e.what();
        return FormatString(kStrPrepareFailed, step);
    }
}

int TFennoDM::StoreSolution()
{
    errorText_.clear();
    try {
        const std::vector<float>& loaded = model_.GetVV();
        // A fifth of the project's precision for V, passed to ReadSolution with the loaded
        // velocities.
        const float x = static_cast<float>(0.2 * project_.GetPrecision('V'));
        std::vector<float> v;
        const int code = ReadSolution(RunFilePath(".sol"), model_.GetNx(), model_.GetNz(), loaded,
                                      x, record_, v);
        if (code != kSolutionStored)
            return code;
        // Fixed nodes get their loaded velocities back, so the solver's values at them are not
        // stored.
        if (record_.YesNo(rec::kFixFlag) && fixes_ > 0) {
            int index = -1;
            float fixed = 0.0f;
            while (model_.GetNextFix(index, fixed))
                v[static_cast<std::size_t>(index)] = loaded[static_cast<std::size_t>(index)];
        }
        // The filer would make an empty table from the sample where none is.
        if (!DBFileExists(nodeFolder_, kModelTable))
            return kSolutionTable;
        TCModelFiler filer(nodeFolder_, false, 'w', &errorText_);
        if (!filer.opened)
            return kSolutionTable;
        // The count and the vector tell the filer how many velocities to write and where they are.
        filer.count = static_cast<std::int32_t>(v.size());
        filer.SetFloatVectPtr(8, &v);
        // A failed update reports kSolutionOther, with its reason in errorText_.
        return filer.UpdateFV(&errorText_) ? kSolutionStored : kSolutionOther;
    } catch (const std::exception& e) {
        // The model table's errors and a failed allocation: the window logs the reason.
        errorText_ = e.what();
        return kSolutionOther;
    }
}

} // namespace fenno

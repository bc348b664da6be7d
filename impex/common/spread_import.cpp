/*
 * Runs the spread import in steps that must come in order: Start recovers the node's tables and
 * reads the project, LoadFile copies an SR0 file into the temporary table, Import builds the
 * observation tables from it, and Close reports the result. started_, loaded_ and result_ gate
 * each step, so a step out of order is refused with no message. Import walks the temporary table
 * one source at a time and feeds ObservationTablesBuilder, looking up each pick's written steps by
 * its line in written_. Any fatal failure passes through Fail, which has the guard undo the import
 * and leaves only Close to call.
 */
#include "impex/common/spread_import.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "impex/common/import_steps.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "impex/common/sr0_text.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"

namespace qvimpex
{

namespace
{

constexpr const char* kTempTable = kImportTempTable;
constexpr const char* kModule = "FARN0";

// Coordinates are stored as the 32-bit values the spread tables hold.
qvdb::Value Coordinate(double v)
{
    return qvdb::Value(static_cast<double>(static_cast<float>(v)));
}

} // namespace

SpreadImport::SpreadImport(std::string nodeFolder)
    : node_(std::move(nodeFolder)), guard_(node_, kObservationTables)
{
}

SpreadImport::~SpreadImport()
{
    // Close must run once, since it ends the guarded import.
    if (!closed_)
        Close();
}

std::string SpreadImport::Start()
{
    // Recovery may fill startNotice_ even when it succeeds.
    if (std::string error = RecoverNodeTables(guard_, &startNotice_); !error.empty())
        return error;
    if (std::string refusal; !project_.Init(node_, &refusal))
        return ProjectReadText(kTextProjectFile, refusal);
    started_ = true;
    return {};
}

ImportStep SpreadImport::Fail(std::string text)
{
    ImportStep step = ImportStep::Fatal(std::move(text));
    // The message from the undo goes under the step's own text.
    if (const std::string problem = UndoImport(guard_, node_); !problem.empty())
        step.message += "\n" + problem;
    // A failed import refuses any further LoadFile or Import.
    result_ = kFailed;
    loaded_ = false;
    return step;
}

ImportStep SpreadImport::LoadFile(const std::string& sr0Path)
{
    if (!started_ || result_ != kNotImported)
        return ImportStep::Refused({});
    // Cleared first, so a refused file leaves nothing loaded.
    loaded_ = false;
    sr0Path_ = sr0Path;
    Report(kCopying);
    qvdb::Table temp(node_, kTempTable);
    // A temporary table that cannot be made is fatal, unlike a refused file.
    if (!CreateDBTable(&temp))
        return Fail(InternalText(kErrTempTable, qvdb::LastError()));
    ImportStep step = ReadIntoTemp();
    loaded_ = step.ok;
    return step;
}

ImportStep SpreadImport::ReadIntoTemp()
{
    const Sr0File file = ReadSr0File(sr0Path_);
    if (file.error != Sr0Error::None)
        return ImportStep::Refused(Sr0ErrorText(file));

    // The steps are kept by the file's line, which is also the FR the line gets in the temporary
    // table, so Import finds them by the pick's RayNum.
    written_.Clear();
    for (const Sr0Pair& p : file.pairs)
        written_.Set(p.line, p.steps);
    qvdb::Table temp(node_, kTempTable);
    try {
        temp.Open();
    } catch (const qvdb::TableError& e) {
        return Fail(InternalText(kErrReadOpen, e.what()));
    }
    try {
        const int fw = temp.FieldIndex("FW");
        const int fr = temp.FieldIndex("FR");
        const int fns = temp.FieldIndex("FNs");
        const int fnr = temp.FieldIndex("FNr");
        const int fxs = temp.FieldIndex("FXs");
        const int fzs = temp.FieldIndex("FZs");
        const int fxr = temp.FieldIndex("FXr");
        const int fzr = temp.FieldIndex("FZr");
        // A missing field throws into the catch below, so it is refused like a failed write.
        for (int i : {fw, fr, fns, fnr, fxs, fzs, fxr, fzr})
            if (i < 0)
                throw qvdb::TableError(qvdb::TableError::Kind::Missing,
                                       "the temporary table lacks a field of the import");
        std::vector<qvdb::Value> values(static_cast<std::size_t>(temp.FieldCount()));
        const auto at = [&](int i) -> qvdb::Value& { return values[static_cast<std::size_t>(i)]; };
        qvdb::Transaction transaction(temp);
        for (const Sr0Pair& p : file.pairs) {
            // Every row is wave 0, so Import's range keys (0, source) reach all of them.
            at(fw) = qvdb::Value(std::int64_t{0});
            at(fr) = qvdb::Value(std::int64_t{p.line});
            at(fns) = qvdb::Value(std::int64_t{p.srcId});
            at(fnr) = qvdb::Value(std::int64_t{p.rcvId});
            at(fxs) = Coordinate(p.srcX);
            at(fzs) = Coordinate(p.srcZ);
            at(fxr) = Coordinate(p.rcvX);
            at(fzr) = Coordinate(p.rcvZ);
            temp.AppendRecord(values);
        }
        transaction.Commit();
    } catch (const qvdb::TableError& e) {
        temp.Close();
        return ImportStep::Refused(InternalText(kErrReadTable, e.what()));
    }
    temp.Close();
    return ImportStep::Done();
}

ImportStep SpreadImport::Import()
{
    if (!loaded_ || result_ != kNotImported)
        return ImportStep::Refused({});

    BCQuasiGrid model;
    if (std::string error = LoadImportModel(project_, model); !error.empty())
        return Fail(std::move(error));

    ObservationTablesBuilder builder(node_, project_, model);
    // Bounds rounded by the X and Z formats, and a neighbour with identifier 0 lets a point pass.
    builder.SetPointCheckRule(PointCheckRule{'X', 'Z', false});
    qvdb::Table temp(node_, kTempTable);
    // Every table is closed before the node's earlier tables come back.
    const auto abort = [&](std::string text) {
        builder.Close();
        temp.Close();
        return Fail(std::move(text));
    };
    try {
        Report(kSourceList);
        sources_ = TemporarySources(node_);
        if (sources_.empty())
            return abort(InternalText(kErrNoSources, {}));
        if (std::string error = BeginNodeTables(guard_, builder, temp); !error.empty())
            return abort(std::move(error));

        Report(kBuilding);
        if (const int code = builder.OpenCatalogue())
            return abort(InternalText(code, builder.Error()));
        TCSRTRec pick;                   // wave and time stay 0: the first arrival, not observed
        qvdb::Transaction reading(temp); // the walk shares one lock
        for (const int s : sources_) {
            const qvdb::Value key[] = {qvdb::Value(std::int64_t{0}), qvdb::Value(std::int64_t{s})};
            // The range is the rows of wave 0 and this source, taken in ascending source order.
            temp.SetRange(key, key);
            for (; !temp.Eof(); temp.Next()) {
                pick.Fill(temp, true);
                if (!builder.Add(pick, written_.Of(pick.RayNum)))
                    return abort(builder.Error());
            }
        }
        // The temporary table is closed before the build commits.
        temp.Close();
        if (!builder.Finish())
            return abort(builder.Error());
        counts_[0] = builder.Sources();
        counts_[1] = builder.Receivers();
        counts_[2] = builder.Couples();
    } catch (const std::exception& e) {
        return abort(e.what());
    }

    // The change is committed only after the builder has closed its tables.
    if (std::string error = CommitImport(guard_, node_, kModule, sr0Path_); !error.empty())
        return Fail(std::move(error));
    RemoveTable(node_, kTempTable);
    result_ = kImported;
    return ImportStep::Done();
}

SpreadImport::Result SpreadImport::Close(std::string* error)
{
    closed_ = true;
    // Only a started and completed import is recorded; the result is returned even when the close
    // reports a problem.
    const std::string problem = CloseImport(guard_, node_, started_ && result_ == kImported);
    if (error)
        *error = problem;
    return result_;
}

} // namespace qvimpex

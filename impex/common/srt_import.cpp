/*
 * Drives the SRT observation import through its stages with shared state. Start recovers tables an
 * earlier importer left aside and loads the project and its waves. LoadFile creates the temporary
 * table, ReadIntoTemp copies each data line into it with its line number, and MakeWaveList splits
 * the file's waves into listed and unlisted ones. Import trims the table to the checked waves,
 * puts the node's tables aside, optionally thins receivers, builds the catalogue wave by wave and
 * source by source, copies a TXS file when needed and commits. Fail undoes and sets kFailed;
 * Close, or the destructor, ends the import.
 */
#include "impex/common/srt_import.h"

#include "foundation/dbtables/dbextrz.h"
#include "impex/common/import_steps.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "impex/common/srt_text.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace qvimpex
{

namespace
{

constexpr const char* kTempTable = kImportTempTable;

// The column of each field of the temporary table, found once.
struct TempFields {
    // Any import field missing from the table throws, and ReadIntoTemp's handler turns that into a
    // refusal.
    explicit TempFields(const qvdb::Table& t)
        : fr(t.FieldIndex("FR")), fns(t.FieldIndex("FNs")), fnr(t.FieldIndex("FNr")),
          fxs(t.FieldIndex("FXs")), fzs(t.FieldIndex("FZs")), fxr(t.FieldIndex("FXr")),
          fzr(t.FieldIndex("FZr")), fto(t.FieldIndex("FTo")), fw(t.FieldIndex("FW")),
          count(t.FieldCount())
    {
        for (int i : {fr, fns, fnr, fxs, fzs, fxr, fzr, fto, fw})
            if (i < 0)
                throw qvdb::TableError(qvdb::TableError::Kind::Missing,
                                       "the temporary table lacks a field of the import");
    }
    // count is the table's full field count, which sizes the value row; fields not set here, such
    // as FM, keep an empty Value in every record.
    int fr, fns, fnr, fxs, fzs, fxr, fzr, fto, fw, count;
};

std::string Joined(const std::vector<int>& values)
{
    // The waves as a comma list for an SQL IN clause: {1, 21} gives "1,21".
    return fmt::format("{}", fmt::join(values, ","));
}

} // namespace

std::string WithExtension(const std::string& path, std::string_view ext)
{
    fs::path p(path);
    // Example with ".srt": "a/b.SRT" comes back unchanged, while "a/b.txt" and "a/b" both become
    // "a/b.srt".
    if (qvos::EqualNoCase(p.extension().string(), ext))
        return path;
    p.replace_extension(std::string(ext));
    return p.string();
}

// node_ is declared before guard_, so it is already initialised when guard_ receives it.
SrtObservationImport::SrtObservationImport(std::string nodeFolder)
    : node_(std::move(nodeFolder)), guard_(node_, kObservationTables)
{
}

SrtObservationImport::~SrtObservationImport()
{
    // Closing here restores the node after an unfinished import; any error text is dropped.
    if (!closed_)
        Close();
}

std::string SrtObservationImport::Start()
{
    // Recovery runs first so the tables are back before the project is read; started_ is set only
    // after all three steps succeed, and Close commits only a started import.
    if (std::string error = RecoverNodeTables(guard_, &startNotice_); !error.empty())
        return error;
    if (std::string refusal; !project_.Init(node_, &refusal))
        return ProjectReadText(kTextProjectFile, refusal);
    if (!waves_.Load(project_.ProjectDir))
        return std::string(kTextWaveFile);
    started_ = true;
    return {};
}

bool SrtObservationImport::StepAcceptable(float step) const
{
    // 0 means no thinning; any other step must exceed the X resolution by the tolerance, so with
    // resolution 1.0 a step of 1.0 is refused and 1.1 accepted.
    return step == 0.0f || step > project_.Resolution.x + 0.00001f;
}

ImportStep SrtObservationImport::Fail(std::string text)
{
    ImportStep step = ImportStep::Fatal(std::move(text));
    // A problem during the undo is appended to the message on its own line.
    if (const std::string problem = UndoImport(guard_, node_); !problem.empty())
        step.message += "\n" + problem;
    // kFailed with loaded_ false makes every later LoadFile and Import refuse silently.
    result_ = kFailed;
    loaded_ = false;
    return step;
}

ImportStep SrtObservationImport::FailInternal(int code, const std::string& reason)
{
    return Fail(InternalText(code, reason));
}

ImportStep SrtObservationImport::LoadFile(const std::string& srtPath)
{
    // Only a kNotImported import may load a file, and loading again replaces the previous file's
    // state.
    if (result_ == kFailed || result_ == kImported)
        return ImportStep::Refused({});
    // The per-file state is cleared first, so a refused file leaves nothing loaded and no stale
    // waves.
    loaded_ = false;
    fileWaves_.clear();
    listed_.clear();
    unlisted_ = false;
    srtPath_ = srtPath;
    Report(kCopying);
    qvdb::Table temp(node_, kTempTable);
    // A temporary table that cannot be created is fatal and undoes the import.
    if (!CreateDBTable(&temp))
        return FailInternal(kErrTempTable, qvdb::LastError());
    ImportStep step = ReadIntoTemp();
    if (!step.ok)
        return step;
    Report(kWaveList);
    step = MakeWaveList();
    if (!step.ok)
        return step;
    loaded_ = true;
    return step;
}

ImportStep SrtObservationImport::ReadIntoTemp()
{
    const std::optional<std::vector<std::string>> lines = ReadSrtTextLines(srtPath_);
    if (!lines)
        return ImportStep::Refused(std::string(kTextOpenSrt));
    // The data end at the first empty line, so an empty line 1 leaves no line at all.
    if (lines->empty())
        return ImportStep::Refused(std::string(kTextTitleLine));
    // A title line with no data line after it counts as an empty file.
    if (lines->size() < 2)
        return ImportStep::Refused(std::string(kTextFileEmpty));

    qvdb::Table temp(node_, kTempTable);
    try {
        temp.Open();
    } catch (const qvdb::TableError& e) {
        return FailInternal(kErrReadOpen, e.what());
    }
    // Cleared so that positions written for an earlier file do not carry over.
    written_.Clear();
    try {
        const TempFields f(temp);
        // One row reused for every record; each pass assigns all import fields before appending.
        std::vector<qvdb::Value> values(static_cast<std::size_t>(f.count));
        const auto at = [&](int i) -> qvdb::Value& { return values[static_cast<std::size_t>(i)]; };
        qvdb::Transaction transaction(temp);
        for (std::size_t i = 1; i < lines->size(); ++i) {
            const int n = static_cast<int>(i) + 1; // the file's line number
            SrtObservation o;
            switch (ReadImporterLine((*lines)[i], o)) {
            case SrtImportLineError::None:
                break;
            case SrtImportLineError::Format:
                // A bad line refuses the whole file, naming its line number n.
                return ImportStep::Refused(ImportText(kTextFormat, {n}));
            case SrtImportLineError::WaveId:
                return ImportStep::Refused(ImportText(kTextWaveId, {n}));
            case SrtImportLineError::IdNotPositive:
                return ImportStep::Refused(ImportText(kTextIdNotPositive, {n}));
            case SrtImportLineError::Time:
                return ImportStep::Refused(ImportText(kTextObservedTime, {n}));
            }
            // The line is split again to record, by its line number, the written text of its
            // position tokens; Import later gives them to the builder through the record's RayNum.
            const std::vector<std::string> t = SplitSrtLine((*lines)[i]);
            written_.Set(n, {{WrittenStep(t[1]), WrittenStep(t[2])},
                             {WrittenStep(t[4]), WrittenStep(t[5])}});
            // FR holds the file line number n.
            at(f.fr) = qvdb::Value(std::int64_t{n});
            at(f.fns) = qvdb::Value(std::int64_t{o.srcId});
            at(f.fnr) = qvdb::Value(std::int64_t{o.rcvId});
            at(f.fxs) = qvdb::Value(o.srcX);
            at(f.fzs) = qvdb::Value(o.srcZ);
            at(f.fxr) = qvdb::Value(o.rcvX);
            at(f.fzr) = qvdb::Value(o.rcvZ);
            at(f.fto) = qvdb::Value(o.time);
            at(f.fw) = qvdb::Value(std::int64_t{o.wave});
            temp.AppendRecord(values);
        }
        transaction.Commit();
    } catch (const qvdb::TableError& e) {
        temp.Close();
        return ImportStep::Refused(InternalImportError(kErrReadTable) + "\n" + e.what());
    }
    temp.Close();
    return ImportStep::Done();
}

ImportStep SrtObservationImport::MakeWaveList()
{
    try {
        qvdb::Query q(node_);
        // One row per distinct wave value in the temporary table.
        q.AddSql(fmt::format("SELECT DISTINCT FW  FROM \"{}\"", kTempTable));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const int w = static_cast<int>(q.Fields(0).AsInteger());
            fileWaves_.push_back(w);
            // A wave the project does not list marks the file as having unlisted waves and is left
            // out of listed_.
            if (waves_.IndexOfID(w) < 0)
                unlisted_ = true;
            else
                listed_.push_back(w);
        }
        q.Close();
    } catch (const qvdb::TableError& e) {
        listed_.clear();
        return ImportStep::Refused(std::string(kTextNoWaveList) + "\n" + e.what());
    }
    // A file whose waves the project lists none of cannot be loaded, so loaded_ stays false.
    if (listed_.empty())
        return ImportStep::Refused(std::string(kTextNoWaveList));
    return ImportStep::Done();
}

ImportStep SrtObservationImport::Import(const Request& request)
{
    // Every precondition below is checked before anything changes, so each refusal leaves the node
    // as it was.
    if (!loaded_ || result_ != kNotImported)
        return ImportStep::Refused({});
    if (request.waves.empty())
        return ImportStep::Refused(std::string(kTextNoWaveChecked));
    if (NeedsTxs(request.tomography, request.horizonWave) && request.txsPath.empty())
        return ImportStep::Refused({});
    if (!StepAcceptable(request.step))
        return ImportStep::Refused(std::string(kTextStepTooSmall));

    BCQuasiGrid model;
    // From the model load onwards a failure is fatal and undoes the import.
    if (std::string error = LoadImportModel(project_, model); !error.empty())
        return Fail(std::move(error));
    std::string reason;

    ObservationTablesBuilder builder(node_, project_, model);
    qvdb::Table temp(node_, kTempTable);
    // Every table is closed before the node's earlier tables come back.
    const auto abort = [&](std::string text) {
        builder.Close();
        temp.Close();
        return Fail(std::move(text));
    };
    try {
        // The vectors are compared in order, so the same waves in a different order also run the
        // delete.
        if (request.waves != fileWaves_) {
            Report(kDropWaves);
            qvdb::Query del(node_);
            del.AddSql(fmt::format("DELETE  FROM \"{}\"", kTempTable));
            // Removes the picks of every wave that was not checked, using the comma list from
            // Joined.
            del.AddSql(fmt::format("WHERE   (FW  NOT IN  ({}))", Joined(request.waves)));
            del.ExecSql();
        }

        Report(kSourceList);
        // The sources are read after the delete, so they are those of the checked waves only.
        sources_ = TemporarySources(node_);
        if (sources_.empty())
            return abort(InternalText(kErrNoSources, {}));
        // After this call the node's earlier tables are aside; any later abort brings them back.
        if (std::string error = BeginNodeTables(guard_, builder, temp); !error.empty())
            return abort(std::move(error));

        if (request.step > 0.0f) {
            Report(kThinning);
            // Receivers are only marked here; DeleteMarkedRecords then drops every record whose FM
            // is "D".
            SampleReceivers(temp, request.waves, request.step);
            if (!DeleteMarkedRecords(&temp, "FM"))
                return abort(qvdb::LastError());
        }

        Report(kBuilding);
        if (const int code = builder.OpenCatalogue())
            return abort(InternalText(code, builder.Error()));
        TCSRTRec pick;
        qvdb::Transaction reading(temp); // the walk shares one lock
        for (const int w : request.waves) {
            for (const int s : sources_) {
                const qvdb::Value key[] = {qvdb::Value(std::int64_t{w}),
                                           qvdb::Value(std::int64_t{s})};
                // A range with equal low and high keys selects the picks of one wave and one
                // source.
                temp.SetRange(key, key);
                for (; !temp.Eof(); temp.Next()) {
                    pick.Fill(temp, false);
                    if (!builder.Add(pick, written_.Of(pick.RayNum)))
                        return abort(builder.Error());
                }
            }
        }
        temp.Close();
        if (!builder.Finish())
            return abort(builder.Error());
        // Taken before the commit, so RecordCount is set only after Finish succeeds.
        recordCount_ = builder.Couples();
    } catch (const std::exception& e) {
        return abort(e.what());
    }

    if (NeedsTxs(request.tomography, request.horizonWave)) {
        // The node's earlier TX-curve set comes back with its tables if the import fails.
        if (!guard_.Keep(std::to_string(request.horizonWave) + ".txs"))
            return Fail(InternalText(kErrTxsCopy, guard_.Error()));
        if (!CopyTxs(request.txsPath, request.horizonWave, reason))
            return Fail(InternalText(kErrTxsCopy, reason));
    }

    if (std::string error = CommitImport(guard_, node_, "FARN", srtPath_); !error.empty())
        return Fail(std::move(error));
    // The temporary table is removed only after the commit succeeded.
    RemoveTable(node_, kTempTable);
    result_ = kImported;
    return ImportStep::Done();
}

// Within each wave and source, a receiver stays when its X lies at least step beyond the last
// receiver kept. With step 5 and X values 0, 2, 5, 7, 11 in range order, 0, 5 and 11 stay, and 2
// and 7 are marked "D" for deletion. Marking instead of deleting leaves the walk over the range
// undisturbed.
void SrtObservationImport::SampleReceivers(qvdb::Table& temp, const std::vector<int>& waves,
                                           float step)
{
    const int fxr = temp.FieldIndex("FXr");
    const int fm = temp.FieldIndex("FM");
    qvdb::Transaction transaction(temp);
    for (const int w : waves) {
        for (const int s : sources_) {
            const qvdb::Value key[] = {qvdb::Value(std::int64_t{w}), qvdb::Value(std::int64_t{s})};
            temp.SetRange(key, key);
            // The first receiver of a source always stays, also one left of the model, which
            // the inside test then refuses instead of its pick going silently.
            bool first = true;
            double last = 0.0;
            for (; !temp.Eof(); temp.Next()) {
                const double x = temp.Fields(fxr).AsFloat();
                if (first || x - last >= step) {
                    first = false;
                    last = x;
                } else {
                    temp.Edit();
                    temp.Fields(fm).SetString("D");
                    temp.Post();
                }
            }
        }
    }
    // The range is cancelled before committing, so the table is whole again for
    // DeleteMarkedRecords.
    temp.CancelRange();
    transaction.Commit();
}

bool SrtObservationImport::CopyTxs(const std::string& txsPath, int wave, std::string& reason) const
{
    return CopyTxsIntoNode(txsPath, node_, wave, reason);
}

SrtObservationImport::Result SrtObservationImport::Close(std::string* error)
{
    // Set first so the destructor does not close a second time.
    closed_ = true;
    // The node's tables are committed only for a started, completed import; otherwise the earlier
    // tables come back.
    const std::string problem = CloseImport(guard_, node_, started_ && result_ == kImported);
    if (error)
        *error = problem;
    return result_;
}

} // namespace qvimpex

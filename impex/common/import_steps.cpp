/*
 * Holds the import steps shared by the importers, each returning empty text on success or the
 * message to show. The NodeTableGuard is their shared state. RecoverNodeTables runs at the start,
 * and BeginNodeTables puts the tables aside before anything is written. A completed import goes
 * through CommitImport, and a failed one through UndoImport. CloseImport restores only when
 * nothing was imported, and it removes the temporary table in either case.
 */
#include "impex/common/import_steps.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/import_texts.h"
#include "impex/common/node_table_guard.h"
#include "impex/common/observation_tables.h"
#include "model/project/project.h"
#include "model/project/srt_record.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qvimpex
{

std::string InternalText(int code, const std::string& reason)
{
    // InternalText(123, "") is the code's text alone; a reason is appended on its own line.
    return InternalImportError(code) + (reason.empty() ? "" : "\n" + reason);
}

std::string RecoverNodeTables(NodeTableGuard& guard, std::string* notice)
{
    notice->clear();
    // A leftover that cannot be given back yields the message that ends the program, followed by
    // the guard's reason.
    if (!guard.RecoverLeftover())
        return std::string(kTextKeptNotRestored) + "\n" + guard.Error();
    if (guard.Recovered())
        *notice = kTextKeptRestored;
    return {};
}

std::string LoadImportModel(const TCQV2Project& project, BCQuasiGrid& model)
{
    std::string reason;
    try {
        // A false return and an exception both become kErrModel. An exception's text replaces any
        // reason the call had set.
        if (model.LoadModelDb(project.GetIniModelDir(), false, 1, false, &reason))
            return {};
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return InternalText(kErrModel, reason);
}

std::vector<int> TemporarySources(const std::string& nodeFolder)
{
    std::vector<int> sources;
    qvdb::Query q(nodeFolder);
    // DISTINCT with ORDER BY lists each source once, ascending; errors of the query are not caught
    // here.
    q.AddSql(fmt::format("SELECT DISTINCT FNs  FROM \"{}\"", kImportTempTable));
    q.AddSql("ORDER BY FNs");
    q.Open();
    for (; !q.Eof(); q.Next())
        sources.push_back(static_cast<int>(q.Fields(0).AsInteger()));
    return sources;
}

std::string BeginNodeTables(NodeTableGuard& guard, ObservationTablesBuilder& builder,
                            qvdb::Table& temp)
{
    // What keeps the node's tables from being put aside (a journal to play back, a link, another
    // program) is the node's, told as it stands with what to do: no failure of the import.
    if (!guard.PutAside())
        return guard.Error();
    // A nonzero code from CreateTables is a failure, reported with the builder's reason.
    if (const int code = builder.CreateTables())
        return InternalText(code, builder.Error());
    try {
        temp.Open();
    } catch (const qvdb::TableError& e) {
        return InternalText(kErrOpenTables, e.what());
    }
    return {};
}

std::string UndoImport(NodeTableGuard& guard, const std::string& nodeFolder)
{
    std::string problem;
    if (!guard.Restore())
        problem = guard.Error();
    // The temporary table is removed even when Restore failed, and the result of that removal is
    // not reported.
    RemoveTable(nodeFolder, kImportTempTable);
    return problem;
}

std::string CommitImport(NodeTableGuard& guard, const std::string& nodeFolder,
                         const std::string& module, const std::string& sourcePath,
                         const std::string& note)
{
    std::string error;
    // The settings file joins the change before the record is written. Release then makes the
    // tables and the record final together, and a failure before that point lets Restore give back
    // the earlier settings as well.
    if (!guard.Keep(std::string(SharedNames::kLocalSettingsFile).substr(1)))
        return guard.Error();
    if (!SaveSRImportInfo(nodeFolder, module, std::filesystem::path(sourcePath).filename().string(),
                          &error, note))
        return error;
    if (!guard.Release())
        return guard.Error();
    return {};
}

std::string CloseImport(NodeTableGuard& guard, const std::string& nodeFolder, bool imported)
{
    std::string problem;
    // Restore runs only for an import that did not complete. Only the first problem is kept, so a
    // Restore error hides a later removal error.
    if (!imported && !guard.Restore())
        problem = guard.Error();
    if (!RemoveTable(nodeFolder, kImportTempTable) && problem.empty())
        problem = qvdb::LastError();
    return problem;
}

bool CopyTxsIntoNode(const std::string& txsPath, const std::string& nodeFolder, int wave,
                     std::string& reason)
{
    // Binary mode keeps the bytes unchanged.
    std::ifstream in(txsPath, std::ios::binary);
    if (!in) {
        reason = "cannot read " + txsPath;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end sets failbit, which is expected here; only badbit marks a read error.
    if (in.bad()) {
        reason = "cannot read " + txsPath;
        return false;
    }
    // The node's own file: a link in its place is refused, never written through.
    return qvos::WriteFileAtomic(qvos::JoinPath(nodeFolder, std::to_string(wave) + ".txs"), bytes,
                                 {.links = qvos::LinkPolicy::kRefuse}, &reason);
}

} // namespace qvimpex

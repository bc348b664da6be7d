// The steps every observation importer takes around the building of a node's tables, whatever
// its text: the model, the sources of the temporary table, the node's tables made anew with
// the earlier ones put aside, the undoing of an import that failed and the close that records
// a completed one.
#pragma once

#include "foundation/dbtables/table.h"

#include <string>
#include <vector>

class BCQuasiGrid;
class TCQV2Project;

namespace qvimpex
{

class NodeTableGuard;
class ObservationTablesBuilder;

// The table the importers read their file into, in the node folder.
inline constexpr const char* kImportTempTable = "raytemp.db";

// "Internal import error [%d]." with the reason, when there is one, on a line of its own.
std::string InternalText(int code, const std::string& reason);

// At an importer's start: gives the node back the tables an importer that died left aside.
// Empty text, or the message that ends the program; *notice gets what the user is told when
// tables were given back (else it is emptied).
std::string RecoverNodeTables(NodeTableGuard& guard, std::string* notice);

// The model of the node's model folder, with geometry and velocities; empty text, or the
// message of the failure.
std::string LoadImportModel(const TCQV2Project& project, BCQuasiGrid& model);

// The distinct sources of the temporary table, ascending. Raises qvdb::TableError.
std::vector<int> TemporarySources(const std::string& nodeFolder);

// Puts the node's tables aside, makes them anew and opens the temporary table; empty text, or
// the message of the failure (the caller undoes the import).
std::string BeginNodeTables(NodeTableGuard& guard, ObservationTablesBuilder& builder,
                            qvdb::Table& temp);

// After a failure: the node gets back what it held and the temporary table goes. Empty text,
// or why the earlier tables could not be given back.
std::string UndoImport(NodeTableGuard& guard, const std::string& nodeFolder);

// The end of a completed import: the node's record of where its observations came from
// (section "SRIMPORT" of the node's settings: the module, the file's name without its folder
// and the note of what was left out) is written inside the import's change, which is then
// made final, so that the tables and the record are both new or both old. Empty text, or why
// (the caller undoes the import).
std::string CommitImport(NodeTableGuard& guard, const std::string& nodeFolder,
                         const std::string& module, const std::string& sourcePath,
                         const std::string& note = {});

// The close of an importer: an import that did not complete gives the node its earlier tables
// back and the temporary table goes. Empty text, or the first problem.
std::string CloseImport(NodeTableGuard& guard, const std::string& nodeFolder, bool imported);

// Copies a head wave's TX-curve set description into the node as "<wave>.txs", replacing the
// node's file atomically, so a failed copy leaves the earlier one whole. False with the reason.
bool CopyTxsIntoNode(const std::string& txsPath, const std::string& nodeFolder, int wave,
                     std::string& reason);

} // namespace qvimpex

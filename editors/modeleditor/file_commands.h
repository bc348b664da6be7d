// The model editor's file work that needs no window: the close-time save, the backup inside
// the node, the import of horizon definitions, the velocity-column files and the file names
// the editor asks for. Every command leaves the stored files and the model as they were when
// it fails, and tells why by a string id (editor_strings.h) and a reason.
#pragma once

#include "model/quasigrid/equasigrid.h"

#include <string>

class TCQV2Waves;

namespace sabo
{

// The model table (column mask `mask`) and the horizon list "\model2.qhz" of the node; false
// with the reason when either cannot be written (both then keep their old content).
// Both are one change of the node: a program killed in the middle of the save leaves both old
// to the next program that opens the node.
bool SaveModelAtClose(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason);

// "modelbk.db" and "\model2.bkh" of the node; false with the reason when either fails (both
// then keep their old content).
bool SaveBackup(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason);
// Loads the backup table and its horizon list into the model; false (the model untouched
// when the table cannot be read) with the reason.
bool LoadBackup(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason);

// The caption of "Load Model from Backup File" after a save at hh:nn: the old stamp, from
// its first "(", gives way to " ( hh:nn )".
std::string StampBackupCaption(const std::string& caption, int hour, int minute);
// The hint of the load button: its text before the first "|", then "|" and the caption.
std::string StampBackupHint(const std::string& hint, const std::string& caption);

// A horizon of an imported definition list made fit for this project: a width outside
// 0 .. 5 becomes 3, a colour outside 0 .. 2^24 - 1 becomes 0, the origin becomes 0.
void NormalizeImportedHorizon(BCHor& h);
// Imports the horizon definitions of `file` into the model and the node's "\model2.qhz":
// 0, or the id of the failure (136 unreadable or empty, 137 an id with no wave, 138 an
// h-line the grid lacks, 115 the list cannot be written). On any failure "\model2.qhz" is as
// it was before the command.
int ImportHorizonDefinitions(BCEQuasiGrid& model, const TCQV2Waves& waves, const std::string& file,
                             const std::string& node);

// The velocity-column file choices of a run: where the dialogs open and which file the next
// export offers.
class TVcFileChoice
{
  public:
    // The project's import/export folder, where the dialogs first open.
    explicit TVcFileChoice(std::string impex = {}) : impex_(std::move(impex)) {}
    void SetImpex(const std::string& impex) { impex_ = impex; }
    // Export: the start path of the dialog (folder and file name of the last choice) ...
    std::string ExportStart() const;
    // ... and the accepted name, with ".vc" for its extension; it becomes the last choice.
    std::string AcceptExport(const std::string& chosen);
    std::string ImportStart() const;
    std::string AcceptImport(const std::string& chosen);
    const std::string& LastExport() const { return lastExport_; }

  private:
    std::string impex_;
    std::string lastExport_;
    std::string importFolder_;
};

// The name with its extension replaced by ".vc".
std::string WithVcExtension(const std::string& name);

// The string id and value of a column import's result: 0 done (120 with the column),
// r < 0 118, r > 0 119 with the line.
struct TColumnImportReport {
    int id = 0;
    int value = 0;
    bool ok = false;
};
TColumnImportReport ImportVelocityColumn(BCEQuasiGrid& model, const std::string& file, int column);

} // namespace sabo

// The reflector depth evaluator's data module: per source of one reflected wave the observed
// time at the smallest offset, the vertical two-way time To the user accepts or edits, and the
// elevation Zo a vertical ray from the source reaches in that time through the model. The rows
// live in the node's table "quib_hrzn-<wave>.db" and go out as an MG curve or a text table.
// Qt-free; the program's window drives it.
#pragma once

#include "foundation/dbtables/table.h"
#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// String ids of the program's texts.
enum TCQuibText : int {
    qtProject = 1,     // the project file cannot be read
    qtTable = 2,       // the result table cannot be created or opened
    qtNoWave = 3,      // the catalogue holds nothing of the wave
    qtUnknown = 4,     // any other failure of the fill
    qtNoModel = 5,     // the model cannot be loaded
    qtZoCount = 6,     // "%d" points computed
    qtFolder = 7,      // the export folder is refused
    qtWriteError = 8,  // the export file cannot be written
    qtNoZo = 9,        // an MG export without any Zo
    qtSourceIdFmt = 10 // the source id's width in the text export
};
// The commands of the window's context menu, by their items' tags.
enum TCQuibCommand : int {
    qcFill = 0,
    qcSetTo = 2,
    qcClearTo = 4,
    qcComputeZo = 5,
    qcExportMG = 6,
    qcExportTXT = 7,
};

// The text of a string id; empty for an unknown one.
std::string QuibText(int id);
// String 6 with its count.
std::string QuibZoCountText(int count);

// The result table of a wave argument: "quib_hrzn-" + the argument as typed + ".db". Nothing
// unless the argument is an optional sign and decimal digits making an integer and the name
// is one the table layer takes.
std::optional<std::string> QuibTableName(std::string_view wave);

// Columns of the result table in field order, and the offset the grid computes.
enum class TCQuibField { FR, FNs, FXs, FZs, FNr, FXr, FZr, FTo, FT0, FZ0, FOff };

class TQuibDM
{
  public:
    TQuibDM();
    ~TQuibDM();
    TQuibDM(const TQuibDM&) = delete;
    TQuibDM& operator=(const TQuibDM&) = delete;

    // The result table; open from OpenResultTable to the end of the program.
    qvdb::Table p_tabQuib;

    // Binds the result table and the catalogue to the node for the wave argument; false (and
    // nothing bound) for a wave argument QuibTableName refuses.
    bool SetupTables(const std::string& nodeFolder, std::string_view wave);
    // The project of the node and the display formats; false when it cannot be read.
    bool LoadProject();
    // Creates the table from its sample when missing, then opens it.
    bool OpenResultTable();

    // Fills the empty table in one transaction: 0, qtNoWave or qtUnknown (the table then
    // stays empty).
    int FillTable();
    // Every To := T, or every To cleared; every Zo cleared. False on a failure.
    bool SetToFromT();
    bool ClearTo();
    // Zo of every row with a To: 0 with the number of rows computed, or qtNoModel.
    int ComputeZ0(int& count);
    // Posts a pending grid edit.
    void PostPending();
    // A To changed by hand in the grid: the posted edit clears the row's Zo, and no row can be
    // appended while it is set.
    void SetEditedByKeyboard(bool on) { editedByKeyboard_ = on; }
    bool EditedByKeyboard() const { return editedByKeyboard_; }

    // The chosen export file checked: 0 with fileName given the extension (".mg" or ".txt")
    // and the folder kept for the next export, or qtFolder for a folder inside the working
    // folder other than the project's import/export folder.
    int PrepareExportFile(std::string& fileName, const std::string& extension);
    // The folder the save dialog opens in: the last export's, else the import/export folder.
    const std::string& ExportFolder() const { return exportFolder_; }
    // 0, qtWriteError or qtNoZo.
    int ExportMG(const std::string& fileName);
    // 0 or qtWriteError.
    int ExportTXT(const std::string& fileName);

    // The grid's display format of a column, and a value in it; the offset FXr - FXs of the
    // current row (null when either is).
    const std::string& DisplayFormat(TCQuibField field) const;
    std::string DisplayText(TCQuibField field);
    std::optional<double> Offset();

    const TCQV2Project& Project() const { return project_; }
    const std::string& NodeFolder() const { return node_; }
    int Wave() const { return wave_; }
    bool RowCountZero();
    // The reason of the latest failure, for the log and the message.
    const std::string& LastError() const { return error_; }

  private:
    struct Couple;
    bool Fail(const std::string& reason);
    std::optional<Couple> NearestReceiver(int source, bool right);
    bool RunUpdate(const char* set);
    void SettlePending();

    std::string node_;
    int wave_ = 0;
    TCQV2Project project_;
    std::string impex_;
    std::string exportFolder_;
    std::vector<int> sources_;
    BCEQuasiGrid model_;
    bool modelLoaded_ = false;
    bool editedByKeyboard_ = false;
    std::string fmtX_, fmtZ_, fmtT_;
    std::string error_;
};

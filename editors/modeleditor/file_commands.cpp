#include "editors/modeleditor/file_commands.h"

#include "editors/modeleditor/editor_strings.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/settings/shared_names.h"
#include "model/project/waves.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <filesystem>

namespace sabo
{
namespace
{

std::string FolderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// The name of a node file as the node change knows it: the shared names keep their leading
// backslash.
std::string NodeFileName(const std::string& node, const char* name)
{
    return std::filesystem::path(qvos::JoinPath(node, name)).filename().string();
}

// Gives the node back its files after a failed step: false, with the reason extended when they
// could not all be put back (the next start of a program on the node tries again).
bool RolledBack(qvdb::NodeChange& change, std::string& reason)
{
    if (!change.Rollback())
        reason += "\nThe files of the node could not all be put back: " + change.Error();
    return false;
}

// The model table and its horizon list as one change of the node: a list names h-lines by
// their index in the table, so the node never pairs a new table with an old list or the
// reverse, whether the save fails or the program dies in the middle of it.
bool SaveTableAndList(BCEQuasiGrid& model, const std::string& node, bool backup, int mask,
                      const char* listName, std::string& reason)
{
    reason.clear();
    const std::string list = qvos::JoinPath(node, listName);
    // A link in the list's place is never written through: refused before the change begins,
    // in the words every refused node file uses, which say what to do.
    if (reason = qvos::NodeFileRefusal(list); !reason.empty())
        return false;
    qvdb::NodeChange change(node);
    if (!change.Begin({backup ? SharedNames::kModelBackupTable : SharedNames::kModelTable,
                       NodeFileName(node, listName)})) {
        reason = change.Error();
        return false;
    }
    if (!model.SaveModelDb(node, backup, mask, &reason)) {
        if (reason.empty())
            reason = "The model table of " + node + " cannot be written.";
        return RolledBack(change, reason);
    }
    if (!model.SaveHor(list)) {
        reason = "The horizon list cannot be written to " + list + ".";
        return RolledBack(change, reason);
    }
    if (!change.Commit()) {
        reason = change.Error();
        return RolledBack(change, reason);
    }
    return true;
}

} // namespace

bool SaveModelAtClose(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason)
{
    return SaveTableAndList(model, node, false, mask, SharedNames::kHorizonListFile, reason);
}

bool SaveBackup(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason)
{
    return SaveTableAndList(model, node, true, mask, SharedNames::kHorizonListBackupFile, reason);
}

bool LoadBackup(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason)
{
    reason.clear();
    if (!model.LoadModelDb(node, true, mask, true, &reason))
        return false;
    // A backup without horizons (-1) is a model without horizons; a bad list empties it.
    if (model.LoadHor(qvos::JoinPath(node, SharedNames::kHorizonListBackupFile)) > 0)
        reason = "The backup horizon list is corrupted; horizons removed from the model.";
    return true;
}

std::string StampBackupCaption(const std::string& caption, int hour, int minute)
{
    const std::string base(qvos::TrimRight(caption.substr(0, caption.find('('))));
    return base + fmt::format(" ( {:02d}:{:02d} )", hour, minute);
}

std::string StampBackupHint(const std::string& hint, const std::string& caption)
{
    return hint.substr(0, hint.find('|')) + "|" + caption;
}

void NormalizeImportedHorizon(BCHor& h)
{
    if (h.width < 0 || h.width >= 6)
        h.width = 3;
    if (h.colour < 0 || h.colour >= (1 << 24))
        h.colour = 0;
    h.origin = 0;
}

int ImportHorizonDefinitions(BCEQuasiGrid& model, const TCQV2Waves& waves, const std::string& file,
                             const std::string& node)
{
    HorVect list;
    if (list.Load(file) != 0 || list.empty())
        return sidHorizonRead;
    for (BCHor& h : list) {
        if (waves.GetWaveForHorizon(h.id) == -1)
            return sidHorizonNoWave;
        NormalizeImportedHorizon(h);
    }
    const std::string target = qvos::JoinPath(node, SharedNames::kHorizonListFile);
    qvdb::NodeChange change(node);
    if (!change.Begin({NodeFileName(node, SharedNames::kHorizonListFile)}) || !list.Save(target))
        return sidFileWrite;
    if (model.LoadHor(target) != 0) {
        // The list names h-lines this grid lacks: the node keeps the list it had, so a run
        // that ends without its close-time save leaves no horizon on a missing h-line.
        change.Rollback();
        return sidHorizonNoHLine;
    }
    return change.Commit() ? 0 : sidFileWrite;
}

std::string WithVcExtension(const std::string& name)
{
    std::filesystem::path p(name);
    p.replace_extension(".vc");
    return p.string();
}

std::string TVcFileChoice::ExportStart() const
{
    if (lastExport_.empty())
        return impex_;
    return lastExport_;
}

std::string TVcFileChoice::AcceptExport(const std::string& chosen)
{
    lastExport_ = WithVcExtension(chosen);
    return lastExport_;
}

std::string TVcFileChoice::ImportStart() const
{
    return importFolder_.empty() ? impex_ : importFolder_;
}

std::string TVcFileChoice::AcceptImport(const std::string& chosen)
{
    const std::string name = WithVcExtension(chosen);
    importFolder_ = FolderOf(name);
    return name;
}

TColumnImportReport ImportVelocityColumn(BCEQuasiGrid& model, const std::string& file, int column)
{
    TColumnImportReport report;
    int line = 0;
    const int r = model.ImportVelCol(file, column, line);
    if (r == 0) {
        report.ok = true;
        report.id = sidColumnReplaced;
        report.value = column;
    } else if (r < 0) {
        report.id = sidFileOpen;
    } else {
        report.id = sidFileFormat;
        report.value = line;
    }
    return report;
}

} // namespace sabo

#include "editors/modeleditor/file_commands.h"

#include "editors/modeleditor/editor_strings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/waves.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace sabo
{
namespace
{

// The bytes of a file before a command replaces it: `old` is empty when there is no file.
// False when the file exists but cannot be read, so it could not be put back.
bool KeepOld(const std::string& path, std::optional<std::string>& old)
{
    old.reset();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return !ec;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return false;
    old = bytes.str();
    return true;
}

// Puts a file back as it was: its old bytes, or no file when there was none.
bool RestoreFile(const std::string& path, const std::optional<std::string>& old)
{
    if (old)
        return qvos::WriteFileAtomic(path, *old);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return !ec;
}

std::string FolderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// The model table and its horizon list as one: the list goes first and is put back when the
// table cannot be written, so the node never pairs a new table with an old list or the
// reverse (a list names h-lines by their index in the table).
bool SaveTableAndList(BCEQuasiGrid& model, const std::string& node, bool backup, int mask,
                      const std::string& list, std::string& reason)
{
    reason.clear();
    // An old list that cannot be read does not stop the save of the user's model.
    std::optional<std::string> old;
    const bool kept = KeepOld(list, old);
    if (!model.SaveHor(list)) {
        reason = "The horizon list cannot be written to " + list + ".";
        return false;
    }
    if (!model.SaveModelDb(node, backup, mask, &reason)) {
        if (reason.empty())
            reason = "The model table of " + node + " cannot be written.";
        if (!kept || !RestoreFile(list, old))
            reason += "\nThe horizon list " + list + " could not be put back.";
        return false;
    }
    return true;
}

} // namespace

bool SaveModelAtClose(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason)
{
    return SaveTableAndList(model, node, false, mask,
                            qvos::JoinPath(node, SharedNames::kHorizonListFile), reason);
}

bool SaveBackup(BCEQuasiGrid& model, const std::string& node, int mask, std::string& reason)
{
    return SaveTableAndList(model, node, true, mask,
                            qvos::JoinPath(node, SharedNames::kHorizonListBackupFile), reason);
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
    std::optional<std::string> old;
    if (!KeepOld(target, old))
        return sidFileWrite;
    if (!list.Save(target)) {
        RestoreFile(target, old);
        return sidFileWrite;
    }
    if (model.LoadHor(target) != 0) {
        // The list names h-lines this grid lacks: the node keeps the list it had, so a run
        // that ends without its close-time save leaves no horizon on a missing h-line.
        RestoreFile(target, old);
        return sidHorizonNoHLine;
    }
    return 0;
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

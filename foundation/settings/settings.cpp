// The suite's folders, settings files, the project manager's window and the help display.
#include "foundation/settings/settings.h"

#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "outside/help/haddix.h"

#include "foundation/base/files.h"
#include "foundation/base/text_utils.h"
#include "platform/os/atomic_file.h"
#include "platform/os/byte_io.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/process.h"
#include "platform/os/shared_block.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_core.h"
#include "platform/os/transport.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
namespace sn = SharedNames;

namespace
{

// The layer's program folder, so that a test's folder holds both the suite's folders and the
// programs started from them.
std::string ProgramDir()
{
    return qvos::ProgramSearchDir();
}

std::string Join(const std::string& folder, const char* name)
{
    return qvos::JoinPath(folder, name);
}

bool IsDir(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// First file the folder search yields, joined to prefixFolder; empty when none. With
// folders, a folder of that name counts as well (help kept as a folder of HTML pages), and the
// first name in the search's order wins.
std::string FirstDocument(const std::string& mask, const std::string& prefixFolder, bool folders)
{
    BCStringList names;
    std::string first;
    if (F_GetFileList(mask, &names, false, false) > 0 && !names.empty())
        first = names.front();
    if (folders && F_GetDirList(mask, &names) > 0 && !names.empty()) {
        // The search's order: without regard to case, then as the names stand.
        const std::string& dir = names.front();
        const std::string ud = qvbase::UpperCase(dir), uf = qvbase::UpperCase(first);
        if (first.empty() || ud < uf || (ud == uf && dir < first))
            first = dir;
    }
    // A listed name is one entry of the folder, never a path to split.
    if (first.empty() || prefixFolder.empty())
        return first;
    return prefixFolder.back() == '/' ? prefixFolder + first : prefixFolder + "/" + first;
}

// The table's file mask: its name with the extension replaced ("raytime.db" -> "raytime.*").
std::string TableMask(const std::string& folder, const std::string& table, const char* ending)
{
    const auto dot = table.rfind('.');
    return qvos::JoinPath(folder,
                          (dot == std::string::npos ? table : table.substr(0, dot)) + ending);
}

void ErrorBox(const std::string& text)
{
    qvos::MessageRequest r;
    r.kind = qvos::MsgKind::Error;
    r.caption = "Error";
    r.text = text;
    r.systemModal = true;
    qvos::ShowMessage(r);
}

// A failure no caller asks about goes to the program's error output, which the desktop session
// keeps in its log.
void LogFailure(std::string_view what, std::string_view reason)
{
    const std::string line = "Quorvel-RZ: " + std::string(what) + ": " + std::string(reason) + "\n";
    std::fputs(line.c_str(), stderr);
}

bool Fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return false;
}

} // namespace

namespace semra2
{
void SetProgramDirForTesting(const std::string& programDir)
{
    qvos::SetProgramDirForTesting(programDir);
}
} // namespace semra2

std::string S2_GetAppPath()
{
    const std::string dir = ProgramDir();
    return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

std::string S2_GetQuorvelDir()
{
    return fs::path(ProgramDir()).parent_path().string();
}

std::string S2_GetQuorvelFolder()
{
    return fs::path(S2_GetQuorvelDir()).filename().string();
}

std::string S2_GetQuorvelAppDataDir()
{
    const std::string base = qvos::AppDataDir();
    if (base.empty())
        return {};
    return qvos::JoinPath(base, "\\Dalmere\\Quorvel-RZ");
}

// With no application-data folder the folders become the bare names, as the old rule had it.
static std::string AppDataJoin(const char* name)
{
    const std::string base = S2_GetQuorvelAppDataDir();
    return base.empty() ? qvos::ToNativeSeparators(name) : Join(base, name);
}

std::string S2_GetCtrlDir()
{
    return AppDataJoin(sn::kCtrlDir);
}
std::string S2_GetTempDir()
{
    return AppDataJoin(sn::kMiscDir);
}
std::string S2_GetUSRTTempDir()
{
    return AppDataJoin(sn::kUsrtDir);
}
std::string S2_GetProjTempDir()
{
    return S2_GetTempDir();
}
std::string S2_GetBDEPrivateDir()
{
    return AppDataJoin(sn::kBdePrivateDir);
}
std::string S2_GetDBSampleDir()
{
    return Join(S2_GetQuorvelDir(), sn::kDbDir);
}
std::string S2_GetCmnInifFile()
{
    return Join(S2_GetCtrlDir(), sn::kCommonSettingsFile);
}
std::string S2_GetWorkDirListFile()
{
    return Join(S2_GetCtrlDir(), sn::kWorkDirListFile);
}
std::string S2_GetVorlenDirListFile()
{
    return Join(S2_GetCtrlDir(), sn::kVorlenDirListFile);
}
std::string S2_GetImpexDirListFile()
{
    return Join(S2_GetCtrlDir(), sn::kImpexListFile);
}
std::string S2_GetAttachedFile()
{
    return Join(S2_GetCtrlDir(), sn::kAttachedFile);
}

std::string S2_GetReadmeFile()
{
    const std::string root = S2_GetQuorvelDir();
    return FirstDocument(Join(root, sn::kReadmeMask), root, false);
}

std::string S2_GetHelpFile()
{
    const std::string root = S2_GetQuorvelDir();
    return FirstDocument(Join(root, sn::kHelpMask), Join(root, sn::kHelpDir), true);
}

std::string S2_GetHTMLManFile()
{
    const std::string root = S2_GetQuorvelDir();
    return FirstDocument(Join(root, sn::kManMask), Join(root, sn::kManDir), true);
}

std::uint32_t S2_RetrieveHovanHandle()
{
    try {
        unsigned char bytes[4];
        if (!qvos::ReadSharedBlock(sn::kProjMngrHandleBlock, bytes, sizeof bytes))
            return 0;
        const std::uint32_t handle = qvos::LoadU32(bytes);
        return handle != 0 && qvos::IsWindowAlive(handle) ? handle : 0;
    } catch (const std::exception& e) {
        // Out of memory or a system error of the block or the window transport.
        LogFailure("cannot read the project manager's window handle", e.what());
        return 0;
    }
}

bool S2_SetCurrentDirToTemp()
{
    return qvos::SetCurrentDir(S2_GetTempDir());
}

bool S2_SetCurrentDirToCtrl()
{
    if (qvos::SetCurrentDir(S2_GetCtrlDir()))
        return true;
    ErrorBox("Cannot set HOVAN current directory.");
    return false;
}

bool S2_CheckDirStructure()
{
    const std::string root = S2_GetQuorvelDir();
    const std::pair<std::string, const char*> folders[] = {
        {S2_GetDBSampleDir(), "Db"},
        {Join(root, sn::kHelpDir), "Help"},
        {S2_GetCtrlDir(), "Ctrl"},
        {S2_GetTempDir(), "Temp"},
    };
    for (const auto& [path, name] : folders) {
        if (IsDir(path))
            continue;
        ErrorBox(fmt::format("Quorvel-RZ directory structure is currupted ('{}')\n.", name) +
                 "Project Manager cannot start.");
        return false;
    }
    return true;
}

void S2_ConHelpType(char mode, bool& flag)
{
    try {
        qvset::IniFile ini(S2_GetCmnInifFile());
        if (mode == 'R')
            flag = ini.ReadInteger("HELP", "HTML", 1) != 0;
        else if (mode == 'W')
            ini.WriteInteger("HELP", "HTML", flag ? 1 : 0);
    } catch (const std::exception& e) {
        // A settings file that cannot be written (qvset::IniError) keeps its old help kind,
        // and the user learns why the choice was not kept.
        ErrorBox(std::string(mode == 'W' ? "Cannot save" : "Cannot read") +
                 " the help kind: " + e.what());
    }
}

bool S2_GetConHelpType()
{
    unsigned char kind = 1;
    try {
        if (!qvos::ReadSharedBlock(sn::kHtmlHelpFlagBlock, &kind, 1))
            return true;
    } catch (const std::exception& e) {
        // Out of memory or a system error of the block: the default kind.
        LogFailure("cannot read the help kind", e.what());
        return true;
    }
    return kind != 0;
}

void S2_DisplayHelpTopic(std::uint32_t owner, bool /*helpKind*/, unsigned topic)
{
    try {
        const std::string root = S2_GetQuorvelDir();
        std::string file = Join(root, sn::kHelpFileEn);
        if (!IsFile(file) && !IsDir(file)) {
            file = Join(root, sn::kHelpFileRu);
            if (!IsFile(file) && !IsDir(file))
                return;
        }
        const unsigned command = topic == 0xFFFFFFFFu ? kHaddixContents : kHaddixContext;
        Haddix(owner, file, command, topic);
    } catch (const std::exception& e) {
        // Haddix reports its viewer's failures itself; what is left is running out of memory.
        ErrorBox("Cannot show the help: " + std::string(e.what()));
    }
}

// ---------------------------------------------------------------------------- sample tables

namespace
{

// The files of a table mask, ready to be copied: never a rollback journal. A table beside a
// journal SQLite would play back is half written (a killed write's; the read of a node for a
// copy plays back what it may first): false then, with the journal's text (what to do) in *error.
bool TableFilesToCopy(const std::string& mask, std::vector<std::string>* files, std::string* error)
{
    try {
        BCStringList names;
        if (F_GetFileList(mask, &names, false, false) <= 0)
            return Fail(error, "no table files " + mask);
        const std::string folder = fs::path(mask).parent_path().string();
        for (const std::string& name : names) {
            if (qvos::IsRollbackJournal(name))
                continue;
            const std::string path = qvos::JoinPath(folder, name);
            // Read from a plain file only: a link is refused as every writer of a node file
            // refuses it, saying what to do, before anything is copied.
            if (std::string refusal = qvos::NodeFileRefusal(path); !refusal.empty())
                return Fail(error, refusal);
            if (std::string half = qvos::HalfWrittenTableText(path); !half.empty())
                return Fail(error, half);
            files->push_back(path);
        }
        return true;
    } catch (const std::exception& e) {
        // Out of memory or a file-system error the listing did not catch.
        return Fail(error, "cannot copy " + mask + ": " + e.what());
    }
}

// Copies the files into the folder; the reason of a failure goes to *error.
bool CopyFiles(const std::vector<std::string>& files, const std::string& toFolder,
               std::string* error)
{
    try {
        std::error_code ec;
        fs::create_directories(toFolder, ec);
        for (const std::string& file : files) {
            const fs::path to = fs::path(toFolder) / fs::path(file).filename();
            if (const std::error_code failed = qvos::CopyTableFile(file, to.string()))
                return Fail(error,
                            "cannot copy " + file + " to " + toFolder + ": " + failed.message());
        }
        return true;
    } catch (const std::exception& e) {
        // Out of memory while the names were made.
        return Fail(error, "cannot copy to " + toFolder + ": " + e.what());
    }
}

// Copies the files of table masks into the folder, none when a table cannot be copied whole.
bool CopyTableFiles(const std::vector<std::string>& masks, const std::string& toFolder,
                    std::string* error)
{
    std::vector<std::string> files;
    for (const std::string& mask : masks)
        if (!TableFilesToCopy(mask, &files, error))
            return false;
    return CopyFiles(files, toFolder, error);
}

} // namespace

bool S2_CreateDBTable(const std::string& folder, const std::string& table, std::string* error)
{
    // A missing sample must fail the create, even where an empty copy would succeed.
    return CopyTableFiles({TableMask(S2_GetDBSampleDir(), table, ".*")}, folder, error);
}

bool S2_CopyDBTable(const std::string& fromFolder, const std::string& table,
                    const std::string& toFolder, bool withPrefix, std::string* error)
{
    return CopyTableFiles({TableMask(fromFolder, table, withPrefix ? "*.*" : ".*")}, toFolder,
                          error);
}

bool S2_CreateModel(const std::string& folder, bool withBackup, std::string* error)
{
    if (!S2_CreateDBTable(folder, sn::kModelTable, error))
        return false;
    if (withBackup)
        S2_CreateDBTable(folder, sn::kModelBackupTable);
    return true;
}

bool S2_CreateObsrv(const std::string& folder, std::string* error)
{
    return S2_CreateDBTable(folder, sn::kSourceTable, error) &&
           S2_CreateDBTable(folder, sn::kReceiverTable, error) &&
           S2_CreateDBTable(folder, sn::kRayTimeTable, error);
}

bool S2_CopyModel(const std::string& fromFolder, const std::string& toFolder, bool withBackup,
                  std::string* error)
{
    if (!S2_CopyDBTable(fromFolder, sn::kModelTable, toFolder, false, error))
        return false;
    if (withBackup && !S2_CreateDBTable(toFolder, sn::kModelBackupTable, error))
        return false;
    // The horizon list is optional: a model without one is copied without it, and a list that
    // cannot be copied does not undo the copied tables.
    const std::string horizons = Join(fromFolder, sn::kHorizonListFile);
    try {
        if (IsFile(horizons) && !F_CopyFile(horizons, toFolder))
            LogFailure("cannot copy " + horizons + " to " + toFolder, "the copy failed");
    } catch (const std::exception& e) {
        LogFailure("cannot copy " + horizons + " to " + toFolder, e.what());
    }
    return true;
}

bool S2_CopyObsrv(const std::string& fromFolder, const std::string& toFolder, std::string* error)
{
    // Looked at together: a table that cannot be copied whole leaves the others uncopied too.
    return CopyTableFiles({TableMask(fromFolder, sn::kSourceTable, ".*"),
                           TableMask(fromFolder, sn::kReceiverTable, ".*"),
                           TableMask(fromFolder, sn::kRayTimeTable, ".*")},
                          toFolder, error);
}

long double S2_GetCompResolution(float a, float b)
{
    const float d = a - b;
    return static_cast<long double>(std::fabs(d) * 0.00001);
}

// The suite's folders, settings and list files, help documents, the project manager's window,
// the current folder, the installation check and the help display. Paths have no trailing
// separator unless stated. No function throws.
#pragma once

#include <cstdint>
#include <string>

// Folder of the running program, with a trailing separator.
std::string S2_GetAppPath();
// Installation root: parent of the programs' folder.
std::string S2_GetQuorvelDir();
// Name (last component) of the installation root.
std::string S2_GetQuorvelFolder();
// Application-data folder + "\Dalmere\Quorvel-RZ"; empty when the system names none.
std::string S2_GetQuorvelAppDataDir();
std::string S2_GetCtrlDir();
std::string S2_GetTempDir();
std::string S2_GetUSRTTempDir();
std::string S2_GetProjTempDir();
std::string S2_GetBDEPrivateDir();
std::string S2_GetDBSampleDir();
std::string S2_GetCmnInifFile();
std::string S2_GetWorkDirListFile();
std::string S2_GetVorlenDirListFile();
std::string S2_GetImpexDirListFile();
std::string S2_GetAttachedFile();
// First readme, help or manual document found; empty when none. Help and manual documents
// may be files or folders of HTML pages (as the help display takes them); the first name in
// the folder search's order wins.
std::string S2_GetReadmeFile();
std::string S2_GetHelpFile();
std::string S2_GetHTMLManFile();

// The project manager's main-window handle from its shared block; 0 unless that window is
// alive. Window handles are the message transport's 32-bit values, 0 = none.
std::uint32_t S2_RetrieveHovanHandle();
bool S2_SetCurrentDirToTemp();
bool S2_SetCurrentDirToCtrl();
// True when the sample-table, help, control and temporary folders exist; else reports the
// first missing one in an error box and returns false.
bool S2_CheckDirStructure();
// 'R' reads the help kind from the common settings into flag, 'W' writes flag there.
void S2_ConHelpType(char mode, bool& flag);
// Help kind from the shared block "QuorvelRZ2HtmlHelpFlag"; true when the block is absent.
bool S2_GetConHelpType();
// Opens the suite help (English file first) at a topic; topic 0xFFFFFFFF opens the contents.
void S2_DisplayHelpTopic(std::uint32_t owner, bool helpKind, unsigned topic);

// Sample tables: copies of the empty tables of the installation's sample-table folder. On
// failure the reason goes to *error when given. A table's rollback journal is never copied, and
// a table a write that died left half written beside a journal SQLite would play back is not
// copied at all (the reason is the journal's text, with what to do); a copy of a group of tables
// (S2_CopyObsrv) then copies none of them.
bool S2_CreateDBTable(const std::string& folder, const std::string& table,
                      std::string* error = nullptr);
bool S2_CopyDBTable(const std::string& fromFolder, const std::string& table,
                    const std::string& toFolder, bool withPrefix, std::string* error = nullptr);
bool S2_CreateModel(const std::string& folder, bool withBackup, std::string* error = nullptr);
bool S2_CreateObsrv(const std::string& folder, std::string* error = nullptr);
bool S2_CopyModel(const std::string& fromFolder, const std::string& toFolder, bool withBackup,
                  std::string* error = nullptr);
bool S2_CopyObsrv(const std::string& fromFolder, const std::string& toFolder,
                  std::string* error = nullptr);
// Smallest distance that counts as a difference along the extent a..b: |a - b| * 0.00001.
long double S2_GetCompResolution(float a, float b);

namespace semra2
{
// Makes the folders act as if the running program lay in programDir (tests of the folder
// rules), and programs are started from there (qvos::SetProgramDirForTesting); an empty text
// returns to the real programs' folder.
void SetProgramDirForTesting(const std::string& programDir);
} // namespace semra2

// The system's folders, the current folder, the path-join rule for the suite's file-name
// constants and the guard on destructive file calls.
#pragma once

#include <string>
#include <string_view>

namespace qvos
{

// Folder of the running program (the programs' folder, "<root>/bin").
std::string ProgramDir();
// Parent of the programs' folder: the installation root.
std::string InstallRoot();
// Common application-data folder: $QUORVEL_DATA, else $XDG_DATA_HOME, else ~/.local/share.
std::string AppDataDir();
// The user's home folder (stands in for a "c:\" start folder).
std::string HomeDir();
// Runtime folder of the suite, "$XDG_RUNTIME_DIR/quorvel-rz" (else /tmp/quorvel-rz-<uid>),
// created mode 0700; throws std::runtime_error when it cannot be made or read, or is a link,
// not a folder, or another user's; the message names the folder and what is wrong with it,
// in words for the user.
std::string RuntimeDir();
// A folder below the runtime folder ("w" for window endpoints, "shm" for shared blocks and
// their locks), made and checked like RuntimeDir.
std::string RuntimeSubDir(std::string_view name);

std::string CurrentDir();
bool SetCurrentDir(const std::string& dir);

// Joins a name to a folder. The name is one of the suite's own names, whose backslashes are
// the old separators: a leading one is dropped and inner ones become '/', so name constants
// keep their text ("\common2.set", "\Help\*.chm"). The folder is taken as it stands: a
// backslash there belongs to a folder's name. A name found on disk is no name of the suite;
// it is appended to its folder directly.
std::string JoinPath(std::string_view folder, std::string_view name);
// Turns every backslash into '/'.
std::string ToNativeSeparators(std::string_view path);

// True when a delete, clear or move may act on the path: not empty, absolute, and not "/".
bool IsSafeDestructivePath(std::string_view path);

} // namespace qvos

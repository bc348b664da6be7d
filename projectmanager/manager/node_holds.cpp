/*
 * Provides the holds and the hidden aside folders that the manager's node copy, paste and delete
 * build on. THovanNodeHolds::Take resolves each folder, merges duplicates, sorts them and takes
 * one hold per folder by its use; it releases everything on the first failure. A delete renames a
 * node into a hidden aside folder and removes that folder later. A folder left by a killed manager
 * is settled against the keys read from the project's tree file: put back if the tree still names
 * it and its folder is missing, removed otherwise. The remaining helpers list node folders, find
 * what blocks a removal, and strip files that belong only to a copied project's source.
 */
#include "projectmanager/manager/node_holds.h"

#include "foundation/base/files.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_file.h"
#include "projectmanager/manager/tree_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <linux/fs.h>
#include <pwd.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Another program's recovery of a node may hold it a moment.
constexpr int kLockWaitMs = 1500;

// Names no node and no project takes: the manager's folders are never hidden.
constexpr std::string_view kAsidePrefix = ".deleting-";

// symlink_status makes a link to a folder count as no folder. An error also yields false.
bool IsRealFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The subfolders of a folder (no links), by name.
std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    // Links are skipped, so listing never leaves the folder's own tree. The names are sorted so
    // callers walk them in a fixed order.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->is_directory(sec) && !it->is_symlink(sec))
            out.push_back(it->path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Recurses one level at a time until hovtree::kLevels. A name FolderNumber rejects (0 or less) is
// skipped along with everything below it. Level -1, a project folder, looks for level-0 nodes.
void AddNodeFolders(const std::string& folder, int level, std::vector<std::string>& out)
{
    const int below = level + 1;
    if (below >= hovtree::kLevels)
        return;
    for (const std::string& name : SubFolders(folder)) {
        if (hovtree::FolderNumber(name, below) <= 0)
            continue;
        const std::string child = qvos::JoinPath(folder, name);
        out.push_back(child);
        AddNodeFolders(child, below, out);
    }
}

// Flags that keep an entry from being removed or renamed, whoever asks.
std::string KeepingFlags(const std::string& path)
{
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a fifo from blocking the open.
    // Both cases, and a failed ioctl, give an empty answer. Immutable is reported before
    // append-only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    int flags = 0;
    std::string why;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        if (flags & FS_IMMUTABLE_FL)
            why = path + " is immutable";
        else if (flags & FS_APPEND_FL)
            why = path + " may only be appended to";
    }
    ::close(fd);
    return why;
}

// Walks the whole tree and returns the first obstacle found. The checks are the flags of the
// folder itself and of every subfolder and regular file, then the rights. Removing entries needs
// write and search rights on their folder, so rights matter only for a folder that is not empty.
std::string FolderObstacle(const std::string& folder)
{
    if (std::string why = KeepingFlags(folder); !why.empty())
        return why;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return "cannot read " + folder + ": " + ec.message();
    bool empty = true;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        empty = false;
        const std::string entry = it->path().string();
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec);
        if (fs::is_directory(st)) {
            if (std::string why = FolderObstacle(entry); !why.empty())
                return why;
        } else if (fs::is_regular_file(st)) {
            if (std::string why = KeepingFlags(entry); !why.empty())
                return why;
        }
    }
    if (ec)
        return "cannot read " + folder + ": " + ec.message();
    // Checked after the entries, so a flag found deeper in the tree is reported first.
    if (!empty && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return "no right to remove the files of " + folder;
    return {};
}

// Why a node this user may not write is not copied while a change of it is unfinished: only
// whoever may write the folder can give the node its files back.
std::string UnfinishedChangeText(const std::string& folder)
{
    // The owner is named from the folder's uid, or as "uid N" when no user entry is found. It is
    // left out of the text when stat fails.
    std::string owner;
    struct stat st {
    };
    if (::stat(folder.c_str(), &st) == 0) {
        const passwd* pw = ::getpwuid(st.st_uid);
        owner = pw ? std::string(pw->pw_name) : "uid " + std::to_string(st.st_uid);
    }
    return "The node " + folder +
           " holds a change that did not finish (its program ended unexpectedly), and you may "
           "not write the node's folder to undo it, so nothing is copied from its half-made "
           "files. Whoever may write the folder" +
           (owner.empty() ? std::string() : " (its owner is " + owner + ")") +
           " undoes the change by opening the node with any of its programs; then try again.";
}

// The hold of an aside folder that lets it be settled. Its maker holds it as a program holds
// the node it changes (and so do the programs it starts there under its lock): it is had only
// once they all have ended. *making tells a living maker from an aside this user cannot take.
qvos::NodeHold HoldAside(const std::string& aside, bool* making)
{
    *making = qvos::HoldsNode(aside);
    // A holder already seen means no attempt is made. Otherwise one try with no wait, which also
    // sets *making when another program holds it.
    if (*making)
        return {};
    std::string why;
    return qvos::HoldNode(aside, 0, &why, making);
}

} // namespace

// Gives every folder the same use.
bool THovanNodeHolds::Take(const std::vector<std::string>& folders, Use use, std::string* message,
                           bool* busy)
{
    std::vector<std::pair<std::string, Use>> uses;
    for (const std::string& folder : folders)
        uses.emplace_back(folder, use);
    return Take(uses, message, busy);
}

bool THovanNodeHolds::Take(const std::vector<std::pair<std::string, Use>>& folders,
                           std::string* message, bool* busy)
{
    if (busy)
        *busy = false;
    // Drops the holds of any earlier Take first, so a failure never leaves older holds behind.
    Release();
    recovered_.clear();
    std::vector<std::pair<std::string, Use>> resolved;
    for (const auto& [folder, use] : folders) {
        // A folder that does not resolve fails the whole call before any lock is tried.
        std::string r = qvos::ResolveNodeFolder(folder);
        if (r.empty()) {
            if (message)
                *message = "The node folder " + folder + " does not exist.";
            return false;
        }
        resolved.emplace_back(std::move(r), use);
    }
    // A folder named twice is held once, for the stronger use (kChange before kWrite before
    // kCopy).
    std::sort(resolved.begin(), resolved.end());
    resolved.erase(std::unique(resolved.begin(), resolved.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   resolved.end());
    for (const auto& [folder, use] : resolved) {
        std::string why;
        std::string notice;
        bool held = false;
        // Copy reads the node and write takes it, both through qvdb. Change holds the lock
        // directly, waiting up to kLockWaitMs.
        qvos::NodeHold hold = use == Use::kCopy ? qvdb::ReadNode(folder, &why, &notice, &held)
                              : use == Use::kWrite
                                  ? qvdb::TakeNode(folder, &why, &notice, &held)
                                  : qvos::HoldNode(folder, kLockWaitMs, &why, &held);
        if (!hold.Held()) {
            // Only when no program holds the folder, the use is a copy, and the user cannot write
            // the folder. Such a folder is copied without a hold unless it has an unfinished
            // change or a half-written table, in which case that text becomes the refusal.
            if (!held && use == Use::kCopy && ::access(folder.c_str(), W_OK) != 0) {
                why = qvdb::HoldsUnfinishedChange(folder) ? UnfinishedChangeText(folder)
                                                          : HovanHalfWrittenTableText(folder);
                if (why.empty())
                    continue;
            }
            Release();
            if (message)
                *message = why;
            if (busy)
                *busy = held;
            return false;
        }
        // A notice means a dead program's change was given back; this is recorded even if a later
        // folder fails.
        if (!notice.empty())
            recovered_.push_back(folder);
        holds_.push_back(std::move(hold));
    }
    return true;
}

// Only folders with an unfinished change are taken, as copies, and are released at once. A living
// program's hold (busy) counts as success with no message, since that program finishes its own
// change.
bool THovanNodeHolds::GiveBack(const std::vector<std::string>& folders, std::string* message)
{
    std::vector<std::string> unfinished;
    std::copy_if(folders.begin(), folders.end(), std::back_inserter(unfinished),
                 [](const std::string& folder) { return qvdb::HoldsUnfinishedChange(folder); });
    bool busy = false;
    const bool taken = Take(unfinished, Use::kCopy, message, &busy);
    Release();
    if (busy && message)
        message->clear();
    return taken || busy;
}

// Joins the names with commas and a final "and": a, b and c become "The nodes a, b and c".
std::string HovanRecoveredNotice(const std::vector<std::string>& folders)
{
    if (folders.empty())
        return {};
    std::string text = folders.size() == 1 ? "The node " : "The nodes ";
    for (std::size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
    return text + ":\n" + qvdb::kNodeRecoveredText;
}

void THovanNodeHolds::Release()
{
    // The last taken goes first.
    while (!holds_.empty())
        holds_.pop_back();
}

// A link or a missing path gives an empty list. With level -1 the project folder itself is left
// out.
std::vector<std::string> HovanNodeFolders(const std::string& folder, int level)
{
    std::vector<std::string> out;
    if (!IsRealFolder(folder))
        return out;
    if (level >= 0)
        out.push_back(folder);
    AddNodeFolders(folder, level, out);
    return out;
}

std::string HovanAsideName(const std::string& folderName)
{
    return std::string(kAsidePrefix) + folderName;
}

bool HovanIsAsideName(const std::string& folderName)
{
    // The name must be longer than the prefix, so the bare prefix is not an aside name.
    return folderName.size() > kAsidePrefix.size() && folderName.rfind(kAsidePrefix, 0) == 0;
}

std::string HovanHalfWrittenTableText(const std::string& folder)
{
    return qvos::FirstJournaledTableProblem(folder, qvos::HalfWrittenTableText);
}

// Covers the project folder and every node folder below it. Reader-named files and rollback
// journals are deleted, while directories with such names are kept; errors are ignored.
void HovanDropSourceOnlyFiles(const std::string& projectFolder)
{
    std::vector<std::string> folders = HovanNodeFolders(projectFolder, -1);
    folders.push_back(projectFolder);
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code sec;
            if ((name.rfind(qvos::kNodeReaderPrefix, 0) == 0 || qvos::IsRollbackJournal(name)) &&
                !it->is_directory(sec))
                fs::remove(it->path(), sec);
        }
    }
}

std::string HovanRemovalObstacle(const std::string& folder)
{
    return IsRealFolder(folder) ? FolderObstacle(folder) : std::string();
}

// The aside folder sits in the same parent, so the rename stays within one folder.
bool HovanMoveAside(const std::string& folder, std::string* aside, std::string* reason)
{
    const fs::path path(folder);
    const std::string target =
        (path.parent_path() / HovanAsideName(path.filename().string())).string();
    // What an earlier delete could not remove is no longer anyone's, once its maker has ended.
    if (Exists(target)) {
        bool making = false;
        const qvos::NodeHold hold = HoldAside(target, &making);
        if (!hold.Held() || !HovanRemoveAside(target)) {
            *reason = making ? HovanAsideBusyText(folder)
                             : "A folder an earlier delete left cannot be removed: " + target;
            return false;
        }
    }
    // RENAME_NOREPLACE fails instead of overwriting an aside folder that appeared meanwhile.
    if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        *reason = "Cannot move " + folder + " aside: " + std::strerror(errno);
        return false;
    }
    *aside = target;
    return true;
}

bool HovanPutBack(const std::string& aside, const std::string& folder)
{
    return ::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0;
}

// Success is judged only by whether the path is gone afterwards.
bool HovanRemoveAside(const std::string& aside)
{
    F_DeleteDirectory(aside, true);
    return !Exists(aside);
}

// Each aside folder's original name is its name without the prefix: ".deleting-X" belongs to "X".
std::vector<std::string> HovanSettleAsides(const std::string& folder,
                                           const std::vector<std::string>& putBack)
{
    std::vector<std::string> gone;
    for (const std::string& name : SubFolders(folder)) {
        if (!HovanIsAsideName(name))
            continue;
        const std::string aside = qvos::JoinPath(folder, name);
        const std::string original = qvos::JoinPath(folder, name.substr(kAsidePrefix.size()));
        // One whose maker lives is under way: neither put back nor removed.
        bool making = false;
        const qvos::NodeHold hold = HoldAside(aside, &making);
        // Not held means a living maker or a hold that cannot be had; the folder is left for a
        // later settling.
        if (!hold.Held())
            continue;
        const bool named = std::find(putBack.begin(), putBack.end(), original) != putBack.end();
        // A manager that died before it wrote the tree without the node: the delete never
        // happened; or after it wrote the tree with a new node: the node is made.
        if (!Exists(original) && named && HovanPutBack(aside, original))
            continue;
        // Anything not put back is removed. It is reported only when the tree does not name it,
        // because named nodes keep their records.
        HovanRemoveAside(aside);
        if (!named)
            gone.push_back(original);
    }
    return gone;
}

bool HovanAsideBeingMade(const std::string& aside)
{
    bool making = false;
    // Only *making is wanted; the returned hold is dropped at once.
    HoldAside(aside, &making);
    return making;
}

std::string HovanAsideBusyText(const std::string& folder)
{
    return "Another program is making or deleting the node " + folder +
           " now: try again once it is done.";
}

// The numbers act as a stack of the path. Each line cuts it to its level, capped at kLevels-1,
// then pushes its caption number. Level 0 with 3 then level 1 with 2 gives key {3,2} padded with
// zeros. A key is kept only when every number is positive.
std::vector<THovanNodeKey> HovanListedNodes(const std::string& projectFolder)
{
    std::vector<THovanNodeKey> keys;
    const auto lines =
        qvos::ReadNodeTextLines(qvos::JoinPath(projectFolder, SharedNames::kProcTreeFile));
    if (!lines)
        return keys;
    std::vector<int> numbers;
    for (const hovtree::TreeLine& line : hovtree::ReadTreeLines(*lines)) {
        numbers.resize(static_cast<std::size_t>(std::min(line.level, hovtree::kLevels - 1)));
        numbers.push_back(hovtree::CaptionNumber(line.caption));
        THovanNodeKey key{};
        for (std::size_t i = 0; i < numbers.size(); ++i)
            key[i] = static_cast<std::int16_t>(numbers[i]);
        if (std::all_of(numbers.begin(), numbers.end(), [](int n) { return n > 0; }))
            keys.push_back(key);
    }
    return keys;
}

std::vector<THovanNodeKey> HovanSettleProject(const std::string& projectFolder)
{
    // A link or a missing project settles nothing.
    if (!IsRealFolder(projectFolder))
        return {};
    std::vector<std::string> named;
    for (const THovanNodeKey& key : HovanListedNodes(projectFolder))
        named.push_back(hovtree::NodeFolder(projectFolder, key));
    // The project folder is settled first, then every node folder below it, all against the same
    // named list.
    std::vector<std::string> gone = HovanSettleAsides(projectFolder, named);
    for (const std::string& node : HovanNodeFolders(projectFolder, -1))
        for (std::string& folder : HovanSettleAsides(node, named))
            gone.push_back(std::move(folder));
    // Their keys from the folder names, level by level below the project folder.
    std::vector<THovanNodeKey> keys;
    for (const std::string& folder : gone) {
        THovanNodeKey key{};
        int level = 0;
        bool known = true;
        // Each path part below the project must be a node number of its level. A part that is not,
        // or one past kLevels, marks the key unknown and the folder is left out.
        for (const fs::path& part : fs::path(folder).lexically_relative(projectFolder)) {
            const int number =
                level < hovtree::kLevels ? hovtree::FolderNumber(part.string(), level) : -1;
            known = known && number > 0;
            if (known)
                key[static_cast<std::size_t>(level)] = static_cast<std::int16_t>(number);
            ++level;
        }
        if (known && level > 0)
            keys.push_back(key);
    }
    return keys;
}

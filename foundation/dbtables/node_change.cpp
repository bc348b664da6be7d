#include "foundation/dbtables/node_change.h"

#include "foundation/dbtables/detail/sqlite_util.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/atomic_file.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qvdb
{

namespace
{

// The list of a complete kept set: "owner <pid>", then one line a file, "held <name>" or
// "absent <name>". Written whole after the copies; removed first when the change commits.
constexpr const char* kListName = "list";
constexpr std::string_view kOwner = "owner ";
constexpr std::string_view kHeld = "held ";
constexpr std::string_view kAbsent = "absent ";

// The importers of earlier builds kept their tables in this folder with the same lines (no
// owner); a set of theirs is given back the same way.
constexpr const char* kLegacyFolder = ".import-kept";
constexpr const char* kLegacyList = "tables.lst";

struct KeptSet {
    std::string folder;
    std::string list;
};

const KeptSet kKeptSets[] = {{kNodeChangeFolder, kListName}, {kLegacyFolder, kLegacyList}};

std::mutex& ActiveMutex()
{
    static std::mutex m;
    return m;
}

// The node folders where this process has a change under way.
std::set<std::string>& ActiveChanges()
{
    static std::set<std::string> active;
    return active;
}

bool ChangeUnderWay(const std::string& resolved)
{
    std::lock_guard<std::mutex> guard(ActiveMutex());
    return ActiveChanges().count(resolved) != 0;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

// Whether a living process shares this node's lock, so may still be making the change it
// wrote its number into: only a process that holds the node's lock file open can (a tool
// started under the holder's lock). A dead program's number given to another process since
// does not keep its change from being rolled back.
bool SharesNodeLock(long pid, const std::string& node)
{
    return qvos::detail::ProcessHasNodeLockOpen(pid, node);
}

// The change's hidden folder is a real folder of the node, never a link that leads out of it.
bool IsRealFolder(const std::string& path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file of the node folder itself: no folder part, nothing that leaves the folder, and none
// of the node's own bookkeeping (the change folders, the lock), which no change may replace.
bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name != kNodeChangeFolder &&
           name != kLegacyFolder && name != qvos::kNodeLockName;
}

// Whether the two plain files hold the same bytes; false when either cannot be read.
bool SameBytes(const std::string& a, const std::string& b)
{
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat sa {
    }, sb{};
    bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 &&
                S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
    std::vector<char> x(1 << 16), y(1 << 16);
    while (same) {
        const ssize_t n = ::read(fa, x.data(), x.size());
        if (n <= 0) {
            same = n == 0;
            break;
        }
        ssize_t got = 0;
        while (got < n) {
            const ssize_t m = ::read(fb, y.data() + got, static_cast<std::size_t>(n - got));
            if (m <= 0)
                break;
            got += m;
        }
        same = got == n && std::equal(x.begin(), x.begin() + n, y.begin());
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

// Removes the list first, so that a folder left half removed is never taken for a set.
void DropKeptSet(const std::string& keep, const std::string& list)
{
    std::error_code ec;
    fs::remove(Join(keep, list), ec);
    fs::remove_all(keep, ec);
}

// Gives the node back the files of a kept set: held files moved back over what the change
// wrote, absent ones removed with the rollback journal a writer left. A held file without its
// copy was never moved away (or was moved back by an earlier try). The set goes once all is
// back; otherwise it stays for the next try.
bool RestoreSet(const std::string& node, const std::string& keep, const std::string& list,
                const std::vector<std::string>& held, const std::vector<std::string>& absent,
                std::string* reason)
{
    std::string problem;
    // Only plain files the change kept go back: a link put in a copy's place would make the
    // node's file lead out of the node. Checked before anything moves, so the set stays whole.
    for (const std::string& name : held) {
        const std::string copy = Join(keep, name);
        std::error_code ec;
        const fs::file_status kept = fs::symlink_status(copy, ec);
        if (fs::exists(kept) && kept.type() != fs::file_type::regular) {
            if (reason != nullptr)
                *reason = "the kept copy " + copy +
                          (fs::is_symlink(kept) ? " is a link" : " is not a file") +
                          ": it is not moved into the node. Remove it, then give the node "
                          "its file " +
                          name + " back by hand.";
            return false;
        }
    }
    for (const std::string& name : held) {
        const std::string copy = Join(keep, name);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(copy, ec)))
            continue;
        const std::string target = Join(node, name);
        // The journal of a write that died is played back, never just removed, and the copy
        // goes back only over a table without one: SQLite would play it back over the copy.
        // A journal whose table is gone belongs to nothing (SQLite drops it too) and goes; so
        // does one beside a file the change left that it cannot be played back over (no table
        // at all, a link).
        if (!fs::exists(fs::symlink_status(target, ec))) {
            fs::remove(target + "-journal", ec);
        } else if (const std::string journal = detail::UnplayableJournal(target);
                   !journal.empty()) {
            if (problem.empty())
                problem = journal;
            continue;
        } else {
            // A table the change never wrote, beside a journal: the journal is of a write before
            // the change, whose half-written file an earlier build kept. Played back, the table
            // is the whole one, and that copy must not go over it.
            const bool untouched = qvos::HasHotJournal(target) && SameBytes(copy, target);
            if (detail::PlayBackJournal(target).empty() && untouched) {
                // Left in the set, it would go over the whole table at the next try.
                fs::remove(copy, ec);
                if (ec && problem.empty())
                    problem = "cannot remove " + copy + ", a copy of " + target +
                              " in the middle of a write that did not finish: " + ec.message() +
                              ". Remove the copy, then open the node again.";
                continue;
            }
            // What is left of a journal (beside a link, or a file SQLite could not play it back
            // over) belongs to the file the copy replaces.
            fs::remove(target + "-journal", ec);
        }
        fs::rename(copy, target, ec);
        if (ec && problem.empty())
            problem = "cannot give " + target + " back: " + ec.message();
    }
    for (const std::string& name : absent) {
        const std::string target = Join(node, name);
        std::error_code ec;
        // The table goes, so its journal goes too: a table of that name made later would get it.
        fs::remove(target + "-journal", ec);
        fs::remove(target, ec);
        if (ec && problem.empty())
            problem = "cannot remove " + target + ": " + ec.message();
    }
    if (!problem.empty()) {
        if (reason != nullptr)
            *reason = problem;
        return false;
    }
    DropKeptSet(keep, list);
    return true;
}

struct ListText {
    long owner = 0;
    std::vector<std::string> held;
    std::vector<std::string> absent;
};

bool ReadList(const std::string& path, ListText* out, std::string* reason)
{
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = path + " is not a plain file (a link?): the change it names is not undone";
        return false;
    }
    const auto lines = qvos::ReadTextLines(path);
    if (!lines) {
        *reason = "cannot read " + path;
        return false;
    }
    for (const std::string& line : *lines) {
        if (qvos::Trim(line).empty())
            continue;
        std::string name;
        if (line.starts_with(kOwner)) {
            out->owner = qvos::ParseInt(line.substr(kOwner.size())).value_or(0);
            continue;
        }
        if (line.starts_with(kHeld))
            name = line.substr(kHeld.size());
        else if (line.starts_with(kAbsent))
            name = line.substr(kAbsent.size());
        if (!PlainName(name)) {
            *reason = "unexpected line \"" + line + "\" in " + path;
            return false;
        }
        (line.starts_with(kHeld) ? out->held : out->absent).push_back(name);
    }
    return true;
}

// A temporary file of the atomic writer whose writer is gone was left by a write that died.
bool DeadWritersTemp(const std::string& name)
{
    const auto writer = qvos::AtomicTempWriter(name);
    return writer && *writer != ::getpid() && !qvos::detail::ProcessLives(*writer);
}

// A failed write as the user reads it: a full disk is said to be one.
std::string WriteFailureText(const std::error_code& ec)
{
    if (ec.value() == ENOSPC || ec.value() == EDQUOT)
        return "the disk is full (" + ec.message() + "): make room on it, then try again";
    return ec.message();
}

void RemoveDeadWritersTemps(const std::string& node)
{
    std::error_code ec;
    for (fs::directory_iterator it(node, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code sec;
        if (DeadWritersTemp(name) && it->symlink_status(sec).type() == fs::file_type::regular)
            fs::remove(it->path(), sec);
    }
}

// Plays back the journals writes that died left beside the node's tables, so that a program
// that writes a table file whole (a paste) never puts it beside a journal SQLite would play
// back over it; the first that cannot be played back, told with what to do.
std::string PlayBackJournalsOfNode(const std::string& node)
{
    return qvos::FirstJournaledTableProblem(node, detail::PlayBackJournal);
}

// Whether this user made the kept set (its folder is this user's).
bool OwnedByMe(const std::string& keep)
{
    struct stat st {
    };
    return ::lstat(keep.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// Why the change another user's program left in the node is not given back by this one, whose
// change it is and what to do: its tables stay unread until its owner's program undoes it.
std::string OthersChangeText(const std::string& node, const std::string& keep,
                             const std::string& why)
{
    std::string owner = qvos::FileOwnerName(keep);
    if (owner.empty())
        owner = "another user";
    return "the node " + node + " holds a change of " + owner +
           " that did not finish (its program ended unexpectedly), and you cannot give the node "
           "its files back (" +
           why + "), so its half-made tables are not read. Ask " + owner +
           ", or whoever may write the node's folder and the files of that change, to open the "
           "node with any of its programs, which undoes the change; then try again.";
}

} // namespace

void KillPointForTesting(const char* point)
{
    const char* at = std::getenv("QV_TEST_KILL_AT");
    if (at != nullptr && std::strcmp(at, point) == 0)
        ::_exit(9);
}

NodeChange::NodeChange(std::string nodeFolder) : node_(std::move(nodeFolder)) {}

NodeChange::~NodeChange()
{
    if (active_)
        Rollback();
}

std::string NodeChange::KeepFolder() const
{
    return Join(node_, kNodeChangeFolder);
}

bool NodeChange::Begin(const std::vector<std::string>& files, Keep keep)
{
    error_.clear();
    busy_ = false;
    if (!hold_.Held()) {
        hold_ = qvos::HoldNode(node_, 1500, &error_, &busy_);
        if (!hold_.Held())
            return false;
        node_ = hold_.Folder();
    }
    if (!active_) {
        if (ChangeUnderWay(node_)) {
            error_ = "a change of the node " + node_ + " is already under way";
            return false;
        }
        if (!RecoverNode(node_, &error_))
            return false;
    }
    std::vector<std::string> copied;
    std::vector<std::string> toMove;
    std::vector<std::string> newHeld = held_;
    std::vector<std::string> newAbsent = absent_;
    const std::string keepFolder = KeepFolder();
    auto undoCopies = [&] {
        std::error_code ec;
        for (const std::string& name : copied)
            fs::remove(Join(keepFolder, name), ec);
        if (!active_)
            DropKeptSet(keepFolder, kListName);
    };
    std::error_code ec;
    fs::create_directory(keepFolder, ec);
    if (ec) {
        error_ = "cannot make the folder " + keepFolder + ": " + ec.message();
        return false;
    }
    if (!IsRealFolder(keepFolder)) {
        error_ = keepFolder + " is not a folder of the node (a link?): remove it, then try again";
        return false;
    }
    // A living tool's change the recovery left alone: its copies are not to be overwritten.
    if (!active_ && ::access(Join(keepFolder, kListName).c_str(), F_OK) == 0) {
        error_ = "a change of the node " + node_ + " is already under way";
        return false;
    }
    for (const std::string& name : files) {
        if (!PlainName(name)) {
            error_ = "\"" + name + "\" is not a file name of the node";
            undoCopies();
            return false;
        }
        if (std::find(newHeld.begin(), newHeld.end(), name) != newHeld.end() ||
            std::find(newAbsent.begin(), newAbsent.end(), name) != newAbsent.end())
            continue;
        const std::string path = Join(node_, name);
        struct stat st {
        };
        if (::lstat(path.c_str(), &st) != 0) {
            newAbsent.push_back(name);
            continue;
        }
        if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
            error_ = qvos::NodeFileRefusal(path);
            undoCopies();
            return false;
        }
        // A write that died left the file half written: played back first, or the copy would
        // keep it half written and a rollback would give it back so.
        if (const std::string journal = detail::PlayBackJournal(path); !journal.empty()) {
            error_ = journal;
            undoCopies();
            return false;
        }
        newHeld.push_back(name);
        if (keep == Keep::kMove) {
            toMove.push_back(name);
            continue;
        }
        // The copy gets its name only when whole, so a copy found later is always complete.
        const std::string copy = Join(keepFolder, name);
        const std::string part = copy + ".part";
        // It goes back into the node on a rollback: it keeps the file's rights.
        ec = qvos::CopyNodeFile(path, part, qvos::CopyRights::kOfTheFile);
        if (!ec)
            fs::rename(part, copy, ec);
        if (ec) {
            error_ = "cannot put " + path + " aside: " + WriteFailureText(ec);
            std::error_code ignored;
            fs::remove(part, ignored);
            undoCopies();
            return false;
        }
        copied.push_back(name);
    }
    std::string list = std::string(kOwner) + std::to_string(::getpid()) + "\n";
    for (const std::string& name : newHeld)
        list += std::string(kHeld) + name + "\n";
    for (const std::string& name : newAbsent)
        list += std::string(kAbsent) + name + "\n";
    std::string reason;
    {
        std::lock_guard<std::mutex> guard(ActiveMutex());
        ActiveChanges().insert(node_);
    }
    if (!qvos::WriteFileAtomic(Join(keepFolder, kListName), list, &reason)) {
        error_ = "cannot write " + Join(keepFolder, kListName) + ": " + reason;
        undoCopies();
        if (!active_) {
            std::lock_guard<std::mutex> guard(ActiveMutex());
            ActiveChanges().erase(node_);
        }
        return false;
    }
    held_ = std::move(newHeld);
    absent_ = std::move(newAbsent);
    active_ = true;
    // Moved only now that the list names them: a move the list does not cover would lose the
    // file at a crash.
    for (const std::string& name : toMove) {
        fs::rename(Join(node_, name), Join(keepFolder, name), ec);
        if (ec) {
            error_ = "cannot put " + Join(node_, name) + " aside: " + ec.message();
            Rollback();
            return false;
        }
    }
    return true;
}

void NodeChange::Finish()
{
    active_ = false;
    held_.clear();
    absent_.clear();
    {
        std::lock_guard<std::mutex> guard(ActiveMutex());
        ActiveChanges().erase(node_);
    }
    hold_.Release();
}

bool NodeChange::Commit()
{
    if (!active_)
        return true;
    error_.clear();
    KillPointForTesting("commit");
    const std::string list = Join(KeepFolder(), kListName);
    if (::unlink(list.c_str()) != 0 && errno != ENOENT) {
        error_ = "cannot make the change of " + node_ +
                 " final: " + std::generic_category().message(errno);
        return false;
    }
    DropKeptSet(KeepFolder(), kListName);
    Finish();
    KillPointForTesting("committed");
    return true;
}

bool NodeChange::Rollback()
{
    if (!active_)
        return true;
    error_.clear();
    if (!RestoreSet(node_, KeepFolder(), kListName, held_, absent_, &error_))
        return false;
    Finish();
    return true;
}

bool RecoverNode(const std::string& folder, std::string* reason, bool* recovered)
{
    if (recovered != nullptr)
        *recovered = false;
    for (const KeptSet& set : kKeptSets) {
        struct stat st {
        };
        // The common case, checked at every table open: no kept set.
        if (::lstat(Join(folder, set.folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const std::string node = qvos::ResolveNodeFolder(folder);
        if (node.empty() || ChangeUnderWay(node))
            continue;
        const std::string keep = Join(node, set.folder);
        const std::string list = Join(keep, set.list);
        std::string why;
        bool busy = false;
        qvos::NodeHold hold = qvos::HoldNode(node, 0, &why, &busy);
        // A living program that holds the node may still be making this change.
        if (!hold.Held() && busy)
            continue;
        // This user cannot take the node (cannot open its lock file: a folder this user may only
        // read, or a lock file an earlier build made for its owner alone): a change a dead program
        // left there is not given back, and its half-made tables are not to be read. One whose
        // program lives is under way, as when that program holds the node.
        if (!hold.Held()) {
            if (::lstat(list.c_str(), &st) != 0 && errno == ENOENT)
                continue;
            ListText text;
            std::string unread;
            if (ReadList(list, &text, &unread) && text.owner != 0 &&
                qvos::detail::ProcessLives(text.owner))
                continue;
            if (reason != nullptr)
                *reason = OthersChangeText(node, keep, why);
            return false;
        }
        if (::lstat(list.c_str(), &st) != 0) {
            // The keeping never completed, or the change was made final: the node is as it is.
            DropKeptSet(keep, set.list);
            continue;
        }
        ListText text;
        std::string problem;
        if (!ReadList(list, &text, &problem)) {
            if (reason != nullptr)
                *reason = problem;
            return false;
        }
        // A tool started under this program's lock may be making it.
        if (text.owner != 0 && text.owner != ::getpid() && SharesNodeLock(text.owner, node))
            continue;
        if (!RestoreSet(node, keep, set.list, text.held, text.absent, &problem)) {
            if (reason != nullptr)
                *reason = OwnedByMe(keep) ? problem : OthersChangeText(node, keep, problem);
            return false;
        }
        if (recovered != nullptr)
            *recovered = true;
    }
    return true;
}

qvos::NodeHold TakeNode(const std::string& folder, std::string* message, std::string* notice,
                        bool* busy)
{
    message->clear();
    notice->clear();
    qvos::NodeHold hold = qvos::HoldNode(folder, 1500, message, busy);
    if (!hold.Held())
        return {};
    bool recovered = false;
    std::string reason;
    if (!RecoverNode(hold.Folder(), &reason, &recovered)) {
        *message = "The files an interrupted change left in " + hold.Folder() +
                   " could not be given back:\n" + reason;
        return {};
    }
    // The node's settings are rewritten in place by the programs that change it (their
    // parameters, the import record, the view): a link there would be written through.
    const std::string settings =
        Join(hold.Folder(), std::string(SharedNames::kLocalSettingsFile).substr(1));
    struct stat st {
    };
    if (::lstat(settings.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *message = qvset::NodeSettingsNotPlainText(settings, S_ISLNK(st.st_mode));
        return {};
    }
    // A table a write of another user's program left half written, whose journal this user
    // cannot play back, would be written over half written: refused before anything changes.
    if (const std::string journal = PlayBackJournalsOfNode(hold.Folder()); !journal.empty()) {
        *message = journal;
        return {};
    }
    if (recovered)
        *notice = kNodeRecoveredText;
    RemoveDeadWritersTemps(hold.Folder());
    return hold;
}

bool HoldsUnfinishedChange(const std::string& folder)
{
    for (const KeptSet& set : kKeptSets) {
        const std::string keep = Join(folder, set.folder);
        struct stat st {
        };
        // A list this user may not look for (a kept folder only its owner may enter) may well
        // be there: the node is not taken for finished.
        if (IsRealFolder(keep) &&
            (::lstat(Join(keep, set.list).c_str(), &st) == 0 || errno != ENOENT))
            return true;
    }
    return false;
}

qvos::NodeHold ReadNode(const std::string& folder, std::string* message, std::string* notice,
                        bool* busy)
{
    message->clear();
    notice->clear();
    // Held by this process already: the node was looked at when it was first taken.
    if (qvos::ReadsNode(folder))
        return qvos::HoldNodeForReading(folder, 0, message, busy);
    for (int round = 0; round < 3; ++round) {
        qvos::NodeHold hold = qvos::HoldNodeForReading(folder, 1500, message, busy);
        if (!hold.Held())
            return {};
        // No program can change the node while it is read: what a dead one left stays as it is.
        // A table a killed write left half written is read (and copied) whole, as a reader's
        // open plays its journal back; one this user cannot play back is not read at all.
        if (!HoldsUnfinishedChange(hold.Folder())) {
            if (std::string journal = PlayBackJournalsOfNode(hold.Folder()); !journal.empty()) {
                *message = std::move(journal);
                return {};
            }
            return hold;
        }
        // Given back under the changing lock, which readers keep out: the reading hold goes first.
        const std::string node = hold.Folder();
        hold.Release();
        const qvos::NodeHold writer = qvos::HoldNode(node, 1500, message, busy);
        if (!writer.Held())
            return {};
        bool recovered = false;
        std::string reason;
        if (!RecoverNode(node, &reason, &recovered)) {
            *message = "The files an interrupted change left in " + node +
                       " could not be given back:\n" + reason;
            return {};
        }
        if (recovered)
            *notice = kNodeRecoveredText;
    }
    *message = "The node " + folder + " holds a change of another program that is not finished.";
    return {};
}

} // namespace qvdb

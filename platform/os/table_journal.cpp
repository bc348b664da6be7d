#include "platform/os/table_journal.h"

#include "platform/os/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qvos
{

bool IsRollbackJournal(std::string_view name)
{
    return name.size() > kJournalSuffix.size() && name.ends_with(kJournalSuffix);
}

std::string
FirstJournaledTableProblem(const std::string& folder,
                           const std::function<std::string(const std::string&)>& problem)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsRollbackJournal(name))
            continue;
        const std::string table =
            (it->path().parent_path() / name.substr(0, name.size() - kJournalSuffix.size()))
                .string();
        if (std::string text = problem(table); !text.empty())
            return text;
    }
    return {};
}

namespace
{

// Whether the journal file opened with these flags starts as one SQLite plays back: its first
// byte is not zero (a commit in exclusive locking mode zeroes it), or it cannot be read at all
// (SQLite takes that for hot).
bool HeaderIsHot(const std::string& journal, int followFlag)
{
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | followFlag);
    if (fd < 0)
        return true;
    unsigned char first = 0;
    const ssize_t n = ::pread(fd, &first, 1, 0);
    ::close(fd);
    return n != 1 || first != 0;
}

} // namespace

bool HasHotJournal(const std::string& tableFile)
{
    struct stat jst {
    };
    struct stat st {
    };
    const std::string journal = tableFile + std::string(kJournalSuffix);
    // Beside a link it is no journal of the file the link leads to, which SQLite looks for
    // beside that file; beside an empty file SQLite drops it (the table never had a page). A
    // link or a pipe in the journal's place SQLite would open and read: it counts as hot.
    if (::lstat(journal.c_str(), &jst) != 0 || (S_ISREG(jst.st_mode) && jst.st_size == 0) ||
        ::lstat(tableFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    if (!S_ISREG(jst.st_mode))
        return true;
    return HeaderIsHot(journal, O_NOFOLLOW);
}

std::error_code CopyNodeFile(const std::string& from, const std::string& to, CopyRights rights)
{
    const auto failure = [] { return std::error_code(errno, std::generic_category()); };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return failure();
    const bool own = rights == CopyRights::kOfTheFile;
    if (own)
        ::unlink(to.c_str());
    const int out =
        own ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)
            : ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) {
        const std::error_code ec = failure();
        ::close(in);
        return ec;
    }
    std::error_code ec;
    struct stat st {
    };
    if (own && (::fstat(in, &st) != 0 || ::fchmod(out, st.st_mode & 07777) != 0))
        ec = failure();
    std::vector<char> buffer(1 << 16);
    while (!ec) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                ec = failure();
            break;
        }
        for (ssize_t done = 0; done < n && !ec;) {
            const ssize_t w =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR)
                ec = failure();
            else if (w > 0)
                done += w;
        }
    }
    if (::close(out) != 0 && !ec)
        ec = failure();
    ::close(in);
    return ec;
}

std::error_code CopyTableFile(const std::string& from, const std::string& to)
{
    // A journal beside the file replaced is of that file: SQLite would play it back over the copy
    // (one beside an absent or empty table, too, once the copy is there).
    if (::unlink((to + std::string(kJournalSuffix)).c_str()) != 0 && errno != ENOENT)
        return std::error_code(errno, std::generic_category());
    // Not the source's rights: a sample's, or another user's, would keep the members of a group
    // that shares the folder from writing the table.
    return CopyNodeFile(from, to, CopyRights::kOfANewFile);
}

std::string TableNotWritableText(const std::string& tableFile)
{
    if (::access(tableFile.c_str(), W_OK) != 0)
        return "table " + tableFile +
               " cannot be written: " + std::generic_category().message(errno);
    const std::string folder = std::filesystem::path(tableFile).parent_path().string();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        return "table " + tableFile + " cannot be written: its folder " + folder +
               " cannot be written (" + std::generic_category().message(errno) + ")";
    return {};
}

std::string UnplayableJournalText(const std::string& tableFile)
{
    if (!HasHotJournal(tableFile))
        return {};
    const std::string journal = tableFile + std::string(kJournalSuffix);
    struct stat st {
    };
    struct stat target {
    };
    const bool notPlain = ::lstat(journal.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    // SQLite never plays a journal back through a link. One that leads to a journal it would play
    // may be this table's own, moved away: removed, the table would stay half written.
    if (notPlain && S_ISLNK(st.st_mode) && ::stat(journal.c_str(), &target) == 0 &&
        S_ISREG(target.st_mode) && target.st_size > 0 && HeaderIsHot(journal, 0)) {
        std::error_code ec;
        std::string leadsTo = std::filesystem::canonical(journal, ec).string();
        if (leadsTo.empty())
            leadsTo = std::filesystem::read_symlink(journal, ec).string();
        return "table " + tableFile + ": its journal " + journal + " is a link to " + leadsTo +
               ", which holds a journal SQLite would play back but never through a link (" +
               std::string(kNodeFilesArePlain) +
               "): a write to the table may not have finished. If it is this table's journal, "
               "put that file itself in the link's place, then open the table again: it returns "
               "to what it held before that write. Otherwise remove the link, then open the "
               "table again: it is read as its file holds it.";
    }
    // Any other link, or a pipe, is no record of a write to undo: no write of the table leaves one.
    if (notPlain)
        return "table " + tableFile + ": its journal " + journal +
               (S_ISLNK(st.st_mode) ? " is a link" : " is not a file") +
               ", which no write of the table leaves (" + std::string(kNodeFilesArePlain) +
               "). Remove it, then open the table again: it is read as its file holds it.";
    if (const std::string why = TableNotWritableText(tableFile); !why.empty())
        return why + "; a write to it did not finish (" + journal +
               ") and only a program that may write the table can undo it: make the table and "
               "its folder writable, then open it again";
    if (::access(journal.c_str(), R_OK | W_OK) == 0)
        return {};
    const std::string why = std::generic_category().message(errno);
    return "table " + tableFile + ": a write to it did not finish and its journal " + journal +
           " cannot be played back (" + why +
           "). Make the journal a writable file of the table's owner, then open the table "
           "again: it returns to what it held before that write. Do not remove the journal: the "
           "table would stay half written.";
}

std::string JournalNotPlayedBackText(const std::string& tableFile)
{
    return "table " + tableFile + ": a write to it did not finish and its journal " + tableFile +
           std::string(kJournalSuffix) +
           " was not played back; close every program that uses the table, then try again";
}

std::string HalfWrittenTableText(const std::string& tableFile)
{
    if (!HasHotJournal(tableFile))
        return {};
    std::string why = UnplayableJournalText(tableFile);
    return why.empty() ? JournalNotPlayedBackText(tableFile) : why;
}

} // namespace qvos

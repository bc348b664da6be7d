#include "platform/os/table_journal.h"

#include "platform/os/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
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

// Whether the journal file starts as one SQLite plays back: its first byte is not zero (a commit
// in exclusive locking mode zeroes it), or it cannot be read at all (SQLite takes that for hot).
bool HeaderIsHot(const std::string& journal)
{
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return true;
    unsigned char first = 0;
    const ssize_t n = ::pread(fd, &first, 1, 0);
    ::close(fd);
    return n != 1 || first != 0;
}

// The bytes of the file from `offset` into `out` (as many as it holds); false when it cannot be
// read.
bool ReadAt(int fd, std::uint64_t offset, std::vector<unsigned char>& out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

std::uint32_t Big32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

bool PowerOfTwoIn(std::uint32_t v, std::uint32_t low, std::uint32_t high)
{
    return v >= low && v <= high && (v & (v - 1)) == 0;
}

// What a rollback journal gives back at its play-back: the page size, the page count of the
// table before the write, and where the saved pages lie in the journal file, in the order SQLite
// plays them back.
struct JournalPages {
    std::uint32_t pageSize = 0;
    std::uint32_t pagesBefore = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> pages; // page number, its data's offset
};

// The pages the journal file gives back, as SQLite reads it: each part's header (the magic, a
// sector and a page size as SQLite takes them) counts its records (all up to the end when not
// counted); a record cut short or whose checksum fails ends the play-back. Nothing when the file
// is no rollback journal or cannot be read.
std::optional<JournalPages> ReadJournalPages(int journal)
{
    constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    struct stat st {
    };
    if (::fstat(journal, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    JournalPages out;
    std::uint64_t part = 0;
    for (bool ended = false; !ended && part + 28 <= size;) {
        std::vector<unsigned char> head(28);
        if (!ReadAt(journal, part, head))
            return std::nullopt;
        if (head.size() < 28 || !std::equal(std::begin(kMagic), std::end(kMagic), head.begin()))
            break;
        const std::uint32_t counted = Big32(&head[8]);
        const std::uint32_t nonce = Big32(&head[12]);
        const std::uint32_t sectorSize = Big32(&head[20]);
        if (part == 0) {
            out.pagesBefore = Big32(&head[16]);
            out.pageSize = Big32(&head[24]);
            if (!PowerOfTwoIn(out.pageSize, 512, 65536))
                return std::nullopt;
        }
        if (!PowerOfTwoIn(sectorSize, 32, 65536))
            break;
        const std::uint64_t recordSize = std::uint64_t(out.pageSize) + 8;
        std::uint64_t offset = part + sectorSize;
        const std::uint64_t records =
            counted == 0xffffffffu ? (size > offset ? (size - offset) / recordSize : 0) : counted;
        std::vector<unsigned char> record(recordSize);
        for (std::uint64_t i = 0; !ended && i < records; ++i, offset += recordSize) {
            if (!ReadAt(journal, offset, record))
                return std::nullopt;
            ended = record.size() != recordSize;
            if (ended)
                break;
            const unsigned char* data = record.data() + 4;
            std::uint32_t sum = nonce;
            for (std::uint32_t at = out.pageSize - 200; at > 0 && at < out.pageSize; at -= 200)
                sum += data[at];
            const std::uint32_t page = Big32(record.data());
            ended = page == 0 || sum != Big32(data + out.pageSize);
            if (!ended)
                out.pages.emplace_back(page, offset + 4);
        }
        part = (offset + sectorSize - 1) / sectorSize * sectorSize;
        ended = ended || counted == 0xffffffffu;
    }
    if (out.pageSize == 0)
        return std::nullopt;
    return out;
}

// The table file's bytes as the play-back of the journal would leave them: each saved page
// written back in its place, the file cut (or grown) to the page count before the write.
// Nothing when a file cannot be read or the journal would make the table larger than both are.
std::optional<std::vector<unsigned char>> PlayedBackBytes(int journal, int table,
                                                          const JournalPages& pages)
{
    struct stat st {
    };
    if (::fstat(table, &st) != 0)
        return std::nullopt;
    const std::uint64_t size = std::uint64_t(pages.pagesBefore) * pages.pageSize;
    if (size >
        static_cast<std::uint64_t>(st.st_size) + std::uint64_t(pages.pages.size()) * pages.pageSize)
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    if (!ReadAt(table, 0, bytes))
        return std::nullopt;
    std::vector<unsigned char> page(pages.pageSize);
    for (const auto& [number, offset] : pages.pages) {
        if (number > pages.pagesBefore)
            continue;
        if (!ReadAt(journal, offset, page) || page.size() != pages.pageSize)
            return std::nullopt;
        const std::size_t at = std::size_t(number - 1) * pages.pageSize;
        if (bytes.size() < at + pages.pageSize)
            bytes.resize(at + pages.pageSize);
        std::copy(page.begin(), page.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

// Whether the file open at `journal` holds the journal of the last write of the table file open
// at `table`, by what both hold (a table file bears no mark of its own): the journal's page size
// is the table's, and the table's first page fits the first page as the write found it. The
// write keeps that page in memory until its commit, so while the change counter is the saved
// one the table's first page is the saved one to the byte; one ahead, the commit was written and
// only the fixed header fields and, while the schema cookie is the saved one, the schema are
// the saved ones. A write that never changed that page left it as it found it: the page count
// it records is the one the journal saved. Last, played back, the journal leaves the table whole
// (`whole`, when given, says so of its bytes).
bool JournalIsOfTable(int journal, int table, const WholeTableCheck& whole)
{
    const std::optional<JournalPages> pages = ReadJournalPages(journal);
    std::vector<unsigned char> first(100);
    if (!pages || !ReadAt(table, 0, first) || first.size() < 100 ||
        std::memcmp(first.data(), "SQLite format 3", 16) != 0)
        return false;
    const std::uint32_t pageSize =
        first[16] == 0 && first[17] == 1 ? 65536u : (std::uint32_t(first[16]) << 8) | first[17];
    if (pageSize != pages->pageSize)
        return false;
    first.resize(pageSize);
    if (!ReadAt(table, 0, first) || first.size() != pageSize)
        return false;
    const auto saved = std::find_if(pages->pages.begin(), pages->pages.end(),
                                    [](const auto& p) { return p.first == 1; });
    if (saved == pages->pages.end()) {
        if (Big32(&first[28]) != pages->pagesBefore)
            return false;
    } else {
        std::vector<unsigned char> before(pageSize);
        if (!ReadAt(journal, saved->second, before) || before.size() != pageSize)
            return false;
        const std::uint32_t counter = Big32(&first[24]);
        const std::uint32_t savedCounter = Big32(&before[24]);
        const std::uint32_t cookie = Big32(&first[40]);
        const std::uint32_t savedCookie = Big32(&before[40]);
        const bool fits =
            counter == savedCounter
                ? first == before
                : counter == savedCounter + 1 &&
                      std::memcmp(first.data(), before.data(), 24) == 0 && cookie >= savedCookie &&
                      (cookie != savedCookie ||
                       std::memcmp(first.data() + 100, before.data() + 100, pageSize - 100) == 0);
        if (!fits)
            return false;
    }
    if (!whole)
        return true;
    const auto bytes = PlayedBackBytes(journal, table, *pages);
    return bytes && whole(*bytes);
}

// Whether the journal (a file, or the file a link in its place leads to) holds this table's
// journal; nothing when either cannot be read.
std::optional<bool> HoldsJournalOfTable(const std::string& journal, const std::string& tableFile,
                                        const WholeTableCheck& whole)
{
    // Only a file is opened: opening a device may do something of its own.
    struct stat target {
    };
    if (::stat(journal.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return false;
    const int j = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (j < 0)
        return std::nullopt;
    const int t = ::open(tableFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {
    };
    std::optional<bool> own;
    if (t >= 0 && ::fstat(j, &st) == 0)
        own = S_ISREG(st.st_mode) && JournalIsOfTable(j, t, whole);
    if (t >= 0)
        ::close(t);
    ::close(j);
    return own;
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
    return HeaderIsHot(journal);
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

std::string UnplayableJournalText(const std::string& tableFile, const WholeTableCheck& whole)
{
    if (!HasHotJournal(tableFile))
        return {};
    const std::string journal = tableFile + std::string(kJournalSuffix);
    struct stat st {
    };
    if (::lstat(journal.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        std::string leadsTo = std::filesystem::canonical(journal, ec).string();
        if (leadsTo.empty())
            leadsTo = std::filesystem::read_symlink(journal, ec).string();
        // SQLite never plays a journal back through a link. One that leads to this table's own
        // journal, moved away, undoes the write once it is back in its place; anything else
        // (another table's journal, any other file) SQLite would play back over the table and
        // wreck it, or remove, so the file is never to be moved in. A copy goes back, never the
        // file: where the link leads may be another table's journal place, and without `whole`
        // (the copies of a node's files) a twin of this table's journal is not told apart.
        if (HoldsJournalOfTable(journal, tableFile, whole).value_or(false))
            return "table " + tableFile + ": its journal " + journal + " is a link to " + leadsTo +
                   ", which holds the journal of this table's last write (its page size and its "
                   "first page are the table's) that SQLite would play back but never through a "
                   "link (" +
                   std::string(kNodeFilesArePlain) +
                   "): a write to the table may not have finished. Remove the link and put a "
                   "copy of that file in its place, then open the table again: it returns to "
                   "what it held before that write. The file the link leads to is left as it "
                   "is.";
        return "table " + tableFile + ": its journal " + journal + " is a link to " + leadsTo +
               ", which holds no journal of this table's last write and which no write of the "
               "table leaves (" +
               std::string(kNodeFilesArePlain) +
               "). Remove the link, then open the table again: it is read as its file holds it. "
               "The file the link leads to is left as it is.";
    }
    // A pipe, or anything else but a file, is no record of a write to undo.
    if (::lstat(journal.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "table " + tableFile + ": its journal " + journal +
               " is not a file, which no write of the table leaves (" +
               std::string(kNodeFilesArePlain) +
               "). Remove it, then open the table again: it is read as its file holds it.";
    // A file SQLite would play back that holds no journal of this table's last write (another
    // table's, put in its place by hand, or any other file) would wreck the table or be removed.
    if (HoldsJournalOfTable(journal, tableFile, whole) == false)
        return "table " + tableFile + ": its journal " + journal +
               " holds no journal of this table's last write (its page size or its first page "
               "is not the table's, or played back it would leave the table damaged), yet SQLite "
               "would play it back over the table or remove it. Move it out of the node folder, "
               "then open the table again: it is read as its file holds it.";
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

#include "platform/os/atomic_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvos;

namespace
{

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Names in the folder that are no expected file: a temporary left behind shows up here.
std::vector<std::string> Leftovers(const std::string& dir, const std::vector<std::string>& known)
{
    std::vector<std::string> rest;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            rest.push_back(name);
    }
    return rest;
}

} // namespace

TEST(AtomicFile, ReplacesTheFileOnlyWhenCommitted)
{
    enum class Place {
        kFile,          // out.dat itself
        kLink,          // out.dat is a link to real.dat (absolute)
        kLinkChain,     // out.dat -> sub/hop -> ../real.dat (relative links)
        kMissingFolder, // no/such/out.dat
    };
    struct Case {
        const char* name;
        Place place;
        const char* before;  // contents of the real file before; nullptr: no file
        mode_t before_mode;  // its permission bits
        bool commit;         // Commit() called
        rlim_t size_limit;   // 0: no limit on file size
        bool want_ok;        // what Write+Commit report
        const char* after;   // contents of the real file after; nullptr: no file
        mode_t after_mode;   // 0: what a new file gets under the umask
        const char* why_has; // part of Error() on failure
    };
    const std::string text = "new text\nline two\n";
    const Case cases[] = {
        {"new file", Place::kFile, nullptr, 0, true, 0, true, "new text\nline two\n", 0, ""},
        {"keeps mode 0600", Place::kFile, "old", 0600, true, 0, true, "new text\nline two\n", 0600,
         ""},
        {"keeps mode 0751", Place::kFile, "old", 0751, true, 0, true, "new text\nline two\n", 0751,
         ""},
        {"link stays a link", Place::kLink, "old", 0640, true, 0, true, "new text\nline two\n",
         0640, ""},
        {"relative link chain", Place::kLinkChain, "old", 0644, true, 0, true,
         "new text\nline two\n", 0644, ""},
        {"dangling link", Place::kLink, nullptr, 0, true, 0, true, "new text\nline two\n", 0, ""},
        {"write fails", Place::kFile, "old contents", 0644, true, 8, false, "old contents", 0644,
         "File too large"},
        {"no commit", Place::kFile, "old contents", 0644, false, 0, false, "old contents", 0644,
         ""},
        {"missing folder", Place::kMissingFolder, nullptr, 0, true, 0, false, nullptr, 0,
         "No such file or directory"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = qvtest::MakeTempDir("atomic");
        std::string path = dir + "/out.dat";
        std::string real = path;
        std::vector<std::string> known = {"out.dat"};
        switch (c.place) {
        case Place::kFile:
            break;
        case Place::kLink:
            real = dir + "/real.dat";
            ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
            known.push_back("real.dat");
            break;
        case Place::kLinkChain:
            real = dir + "/real.dat";
            ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
            ASSERT_EQ(::symlink("../real.dat", (dir + "/sub/hop").c_str()), 0);
            ASSERT_EQ(::symlink("sub/hop", path.c_str()), 0);
            known.insert(known.end(), {"real.dat", "sub"});
            break;
        case Place::kMissingFolder:
            path = real = dir + "/no/such/out.dat";
            known.clear();
            break;
        }
        if (c.before) {
            qvtest::WriteFile(real, c.before);
            ASSERT_EQ(::chmod(real.c_str(), c.before_mode), 0);
        }

        bool ok = false;
        std::string error;
        {
            AtomicFile file;
            if (file.Open(path)) {
                qvtest::FileSizeLimit limit(c.size_limit ? c.size_limit : RLIM_INFINITY);
                ok = file.Write(text.data(), text.size());
                if (c.commit)
                    ok = file.Commit() && ok;
                else
                    ok = false;
            }
            error = file.Error();
        }

        EXPECT_EQ(ok, c.want_ok);
        EXPECT_NE(error.find(c.why_has), std::string::npos) << error;
        if (!c.want_ok && c.commit) {
            EXPECT_FALSE(error.empty());
        }
        struct stat st {
        };
        if (c.after) {
            EXPECT_EQ(qvtest::ReadFile(real), c.after);
            ASSERT_EQ(::stat(real.c_str(), &st), 0);
            const mode_t want = c.after_mode ? c.after_mode : (0666 & ~CurrentUmask());
            EXPECT_EQ(st.st_mode & 07777, want);
        } else {
            EXPECT_NE(::stat(real.c_str(), &st), 0);
        }
        if (c.place == Place::kLink || c.place == Place::kLinkChain) {
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        if (c.place != Place::kMissingFolder) {
            EXPECT_EQ(Leftovers(dir, known), std::vector<std::string>{});
        }
    }
}

TEST(AtomicFile, ReplacesALinkItselfWhenAsked)
{
    const std::string dir = qvtest::MakeTempDir("atomic");
    qvtest::WriteFile(dir + "/target.txt", "keep");
    ASSERT_EQ(::symlink((dir + "/target.txt").c_str(), (dir + "/out.txt").c_str()), 0);
    AtomicFile file;
    ASSERT_TRUE(
        file.Open(dir + "/out.txt", {.links = LinkPolicy::kReplace, .new_file_mode = 0600}));
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(qvtest::ReadFile(dir + "/target.txt"), "keep");
    EXPECT_EQ(qvtest::ReadFile(dir + "/out.txt"), "new");
    struct stat st {
    };
    ASSERT_EQ(::lstat((dir + "/out.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600 & ~CurrentUmask());
}

TEST(AtomicFile, RefusesALinkWhenAskedAndWritesNothing)
{
    const std::string dir = qvtest::MakeTempDir("atomic");
    qvtest::WriteFile(dir + "/target.txt", "keep");
    ASSERT_EQ(::symlink((dir + "/target.txt").c_str(), (dir + "/out.txt").c_str()), 0);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(dir + "/out.txt", "new", {.links = LinkPolicy::kRefuse}, &error));
    // Told in the words of every refused node file, with what to do.
    EXPECT_EQ(error, "The node's file " + dir +
                         "/out.txt is a link: the node's files must be plain files inside the "
                         "node folder. Put a copy of the file in its place, then try again.");
    EXPECT_TRUE(IsNodeFileRefusal(error));
    EXPECT_EQ(qvtest::ReadFile(dir + "/target.txt"), "keep");
    struct stat st {
    };
    ASSERT_EQ(::lstat((dir + "/out.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              2)
        << "no temporary file left";
    // A pipe in a node file's place is refused too: opening it would wait for a reader. The test
    // holds a reader open itself, so that a write let through fails here instead of waiting.
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    const int reader = ::open((dir + "/pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(WriteFileAtomic(dir + "/pipe", "new", {.links = LinkPolicy::kRefuse}, &error));
    EXPECT_EQ(error, NodeFileNotPlainText(dir + "/pipe", false));
    char buf[8] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 0) << "written into the pipe: " << buf;
    ::close(reader);
    ::unlink((dir + "/pipe").c_str());
    // A plain file is replaced as always.
    EXPECT_TRUE(WriteFileAtomic(dir + "/target.txt", "new", {.links = LinkPolicy::kRefuse}, &error))
        << error;
    EXPECT_EQ(qvtest::ReadFile(dir + "/target.txt"), "new");
    // A failure of another kind is no refusal of the node's file.
    EXPECT_FALSE(WriteFileAtomic(dir, "new", {.links = LinkPolicy::kRefuse}, &error));
    EXPECT_FALSE(IsNodeFileRefusal(error)) << error;
}

// A node's file is read without waiting: a pipe in its place (or at the end of a link) would
// hold the reader until someone writes it, a device such as /dev/zero would never end. Both are
// refused in the words of every refused node file; a plain file is read, also through a link.
// Each read runs in a child with a time limit, so that a reader that waits fails the test.
TEST(AtomicFile, ANodeFileIsReadOnlyWhenPlainAndNeverWaitedOn)
{
    const std::string dir = qvtest::MakeTempDir("read");
    qvtest::WriteFile(dir + "/plain", "abc");
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("plain", (dir + "/link to plain").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir + "/link to device").c_str()), 0);
    ASSERT_EQ(::symlink("pipe", (dir + "/link to pipe").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // nothing: not read
        std::string refusal;
    };
    const Case cases[] = {
        {"plain", "abc", ""},
        {"link to plain", "abc", ""},
        {"absent", std::nullopt, ""},
        {"pipe", std::nullopt, NodeFileNotPlainText(dir + "/pipe", false)},
        {"link to pipe", std::nullopt, NodeFileNotPlainText(dir + "/link to pipe", true)},
        {"link to device", std::nullopt, NodeFileNotPlainText(dir + "/link to device", true)},
        {"folder", std::nullopt, NodeFileNotPlainText(dir + "/folder", false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        EXPECT_EQ(qvtest::RunWithin(
                      std::chrono::seconds(5),
                      [&]() -> std::string {
                          std::string refusal = "not cleared";
                          const auto bytes = ReadNodeFile(path, &refusal);
                          if (bytes != c.bytes)
                              return "read " + (bytes ? "\"" + bytes->substr(0, 20) + "\""
                                                      : std::string("nothing"));
                          if (refusal != c.refusal)
                              return "refused: " + refusal;
                          // A refused pipe is closed again: a writer that comes
                          // later finds no reader.
                          struct stat st {
                          };
                          if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                              const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                              if (writer >= 0) {
                                  ::close(writer);
                                  return "the refused pipe is still open";
                              }
                          }
                          return {};
                      }),
                  "");
    }
    EXPECT_TRUE(IsNodeFileRefusal(NodeFileNotPlainText(dir + "/pipe", false)));
    // The open alone, for a reader that reads on its own: a device is never handed out.
    std::string refusal;
    errno = 0;
    EXPECT_EQ(OpenNodeFileForReading(dir + "/link to device", &refusal), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(refusal, NodeFileNotPlainText(dir + "/link to device", true));
    const int fd = OpenNodeFileForReading(dir + "/plain", &refusal);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "a plain file is read as any other";
    ::close(fd);
}

TEST(AtomicFile, WriteFileAtomicGivesTheReasonAndSparesFoldersAndPipes)
{
    const std::string dir = qvtest::MakeTempDir("atomic");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir + "/a.txt", "abc", &error)) << error;
    EXPECT_EQ(qvtest::ReadFile(dir + "/a.txt"), "abc");
    ASSERT_TRUE(WriteFileAtomic(dir + "/a.txt", ""));
    EXPECT_EQ(qvtest::ReadFile(dir + "/a.txt"), "");

    EXPECT_FALSE(WriteFileAtomic(dir + "/missing/a.txt", "abc", &error));
    EXPECT_NE(error.find(dir + "/missing/a.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // A folder in the file's place is not replaced.
    ASSERT_EQ(::mkdir((dir + "/d").c_str(), 0755), 0);
    EXPECT_FALSE(WriteFileAtomic(dir + "/d", "abc", &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;

    // A pipe in the file's place stays and gets the bytes.
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteFileAtomic(fifo, "through", &error)) << error;
    char buf[16] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf), "through");
    ::close(reader);
    struct stat st {
    };
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Leftovers(dir, {"a.txt", "d", "pipe"}), std::vector<std::string>{});
}

TEST(AtomicFile, AMovedFileCommitsAsTheOriginalWould)
{
    const std::string dir = qvtest::MakeTempDir("atomic");
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string file = dir + "/out.txt";
    qvtest::WriteFile(file, "old");

    for (const std::string& path : {fifo, file}) {
        SCOPED_TRACE(path);
        AtomicFile first;
        ASSERT_TRUE(first.Open(path)) << first.Error();
        AtomicFile moved(std::move(first));
        ASSERT_TRUE(moved.Write("new"));
        AtomicFile assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(assigned.Commit()) << assigned.Error();
    }
    char buf[8] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf), "new");
    ::close(reader);
    EXPECT_EQ(qvtest::ReadFile(file), "new");
    struct stat st {
    };
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Leftovers(dir, {"pipe", "out.txt"}), std::vector<std::string>{});
}

// The name of a temporary file tells its writer, so that a leftover of a write that died can be
// told from a file of the user's; the writer's own name is read back as its writer's.
TEST(AtomicFile, ATemporaryFileNamesItsWriter)
{
    const std::string dir = qvtest::MakeTempDir("tempnames");
    qvos::AtomicFile file;
    ASSERT_TRUE(file.Open(dir + "/local2.set"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(qvos::AtomicTempWriter(names[0]), std::optional<pid_t>(::getpid())) << names[0];

    const struct {
        const char* name;
        std::optional<pid_t> writer;
    } cases[] = {
        {".local2.set.tmp4242-0", 4242},
        {".model.db.tmp17-123", 17},
        {".a.tmp.tmp9-1", 9},
        {"local2.set.tmp4242-0", std::nullopt},
        {".tmp4242-0", std::nullopt},
        {".notes.tmp", std::nullopt},
        {".x.tmp42", std::nullopt},
        {".x.tmp-1", std::nullopt},
        {".x.tmp4a-1", std::nullopt},
        {".x.tmp42-", std::nullopt},
        {".x.tmp42-1b", std::nullopt},
        {".x.tmp99999999999-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvos::AtomicTempWriter(c.name), c.writer) << c.name;
}

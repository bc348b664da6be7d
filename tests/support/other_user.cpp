/*
 * Test helpers for acting as other users. NobodyUid, SecondUserUid and ThirdUserUid pick uids that
 * differ from each other and from nobody's. RunAsUser and RunAsGroupMember fork a child that
 * switches to a uid, optionally with one extra group and a umask, runs a function, and passes its
 * string result back through a pipe. UseOwnFolders points this process's HOME, data, runtime and
 * message log at a given folder. UserProjectCopy and UserFolder build temporary folder trees owned
 * by a uid and remove them when destroyed, and InstallationCopy copies a program's folder tree
 * elsewhere.
 */
#include "tests/support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qvtest
{

std::optional<uid_t> NobodyUid()
{
    // Switching to another uid needs root, so outside root there is no usable nobody. If root has
    // no "nobody" entry, 65534 is assumed.
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : uid_t(65534);
}

uid_t SecondUserUid()
{
    // Any uid will do for files and sockets; one without a passwd entry belongs to nobody real.
    const uid_t nobody = NobodyUid().value_or(65534);
    // The second user differs from nobody: if nobody were 54321, the result would be 54322.
    // ThirdUserUid draws from 54323 or 54324, so the two never collide.
    return nobody == 54321 ? 54322 : 54321;
}

uid_t ThirdUserUid()
{
    const uid_t nobody = NobodyUid().value_or(65534);
    return nobody == 54323 ? 54324 : 54323;
}

gid_t SharedGroupGid()
{
    return 54400;
}

namespace
{

// Runs the body in a forked child that has become the user with the groups given.
std::string RunAs(uid_t uid, const std::vector<gid_t>& groups, std::optional<mode_t> mask,
                  const std::function<std::string()>& body)
{
    // The child writes its answer to the pipe and exits. Reaching end of file therefore means the
    // child's write end has closed.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "no pipe to the child: " + std::generic_category().message(errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return "cannot fork: " + std::generic_category().message(error);
    }
    // The umask is set first, and the uid is switched last, because after setuid the child can no
    // longer change its groups or gid. An exception from body becomes the answer instead of
    // escaping the child.
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string answer;
        if (mask)
            ::umask(*mask);
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(uid) != 0 ||
            ::setuid(uid) != 0)
            answer = "cannot become uid " + std::to_string(uid) + ": " +
                     std::generic_category().message(errno);
        else {
            try {
                answer = body();
            } catch (const std::exception& e) {
                answer = std::string("the child raised: ") + e.what();
            }
        }
        // An empty answer is success; the newline tells it from a child that died silently.
        answer += '\n';
        // The loop handles partial writes. A failed write stops it, and the missing newline then
        // reports the failure.
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(pipeFds[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string got;
    char buf[512];
    // EINTR is retried. Other errors or end of file end the read.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // The child is always collected, so no zombie remains after an answer or a failure.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A missing final newline means the child died before writing its whole answer. An empty
    // answer plus the newline is success and comes back as an empty string.
    if (got.empty() || got.back() != '\n')
        return "the child as uid " + std::to_string(uid) + " ended without an answer";
    got.pop_back();
    return got;
}

} // namespace

std::string RunAsUser(uid_t uid, const std::function<std::string()>& body)
{
    return RunAs(uid, {}, std::nullopt, body);
}

std::string RunAsGroupMember(uid_t uid, gid_t group, mode_t umask,
                             const std::function<std::string()>& body)
{
    return RunAs(uid, {group}, umask, body);
}

// This changes the environment of the whole test process, so every later lookup of these folders,
// here or in children started afterwards, lands under home.
void UseOwnFolders(const std::string& home)
{
    for (const char* sub : {"/data", "/run"})
        fs::create_directories(home + sub);
    // A runtime folder is the user's alone.
    fs::permissions(home + "/run", fs::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("QUORVEL_DATA", (home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    ::setenv("QUORVEL_MESSAGE_LOG", (home + "/messages.log").c_str(), 1);
}

UserProjectCopy::UserProjectCopy(uid_t user, const std::string& project,
                                 const std::string& outsideText)
    : original_(project), work_(user, 0755), project_(work_.path() + "/project"),
      home_(work_.path() + "/home"), outside_(work_.path() + "/outside")
{
    fs::copy(project, project_, fs::copy_options::recursive);
    fs::create_directory(home_);
    std::ofstream(outside_, std::ios::binary) << outsideText;
    // lchown changes links themselves rather than their targets. The first entry that fails
    // throws, leaving the tree partly owned.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(work_.path()))
        if (::lchown(e.path().c_str(), user, user) != 0)
            throw std::system_error(errno, std::generic_category(), "lchown " + e.path().string());
}

std::string UserProjectCopy::In(const std::string& original) const
{
    // Precondition: original starts with the project path given at construction. For example, with
    // project "/p", "/p/a/b" becomes the copy's project folder plus "/a/b".
    return project_ + original.substr(original_.size());
}

std::vector<std::string> UserProjectCopy::Boxes() const
{
    std::vector<std::string> boxes;
    std::ifstream log(home_ + "/messages.log");
    for (std::string line; std::getline(log, line);)
        if (line.rfind("beep", 0) != 0)
            boxes.push_back(line);
    return boxes;
}

std::string InstallationCopy(const std::string& program, const std::string& folder)
{
    // The program's folder and its sibling Db folder are copied under folder/installation, keeping
    // their folder names. For /x/bin/p the result is folder/installation/bin/p.
    const fs::path bin = fs::path(program).parent_path();
    const fs::path root = fs::path(folder) / "installation";
    for (const fs::path& from : {bin, bin.parent_path() / "Db"}) {
        // Copies keep the programs' modes; the folders made get the usual 0755.
        fs::create_directories(root / from.filename());
        fs::copy(from, root / from.filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    return (root / bin.filename() / fs::path(program).filename()).string();
}

UserFolder::UserFolder(uid_t owner, mode_t mode)
{
    // mkdtemp fills in the XXXXXX part and creates the folder with mode 0700. chown and chmod then
    // give it to owner with mode.
    std::string tmpl = (fs::temp_directory_path() / "qvtest-user-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = tmpl;
    // On failure the fresh folder is removed before throwing, so no half-made folder is left
    // behind.
    if (::chown(path_.c_str(), owner, owner) != 0 || ::chmod(path_.c_str(), mode) != 0) {
        const int error = errno;
        fs::remove_all(path_);
        throw std::system_error(error, std::generic_category(), "chown/chmod " + path_);
    }
}

UserFolder::~UserFolder()
{
    std::error_code ec; // a destructor must not raise
    fs::remove_all(path_, ec);
}

} // namespace qvtest

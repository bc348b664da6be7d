// Running part of a test as another user, for tests of what the file permissions of one user
// keep from another. Only a test running as root can become another user; such tests skip
// otherwise.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvtest
{

// The uid of "nobody" when this process may become another user (it runs as root); nothing
// otherwise.
std::optional<uid_t> NobodyUid();
// A second unprivileged uid, not nobody's and not root's, for a test that needs two users.
uid_t SecondUserUid();

// A third unprivileged uid, neither of the two above, for a test of three users.
uid_t ThirdUserUid();
// An unprivileged gid that is no user's own, for a group the users of a test share.
gid_t SharedGroupGid();

// Runs `body` in a forked child that has become the user (groups dropped, the user's uid as
// group too) and returns the text the body returned: by convention empty for success, else
// what went wrong. A child that could not become the user, or ended without answering,
// gives a text that says so. The child never returns into the test.
std::string RunAsUser(uid_t uid, const std::function<std::string()>& body);
// The same as a member of the group (its only supplementary group), with the file mode mask the
// member works with (a group that shares a folder usually keeps 002).
std::string RunAsGroupMember(uid_t uid, gid_t group, mode_t umask,
                             const std::function<std::string()>& body);

// Inside such a child: the user's own folders under `home` (made when missing) for everything a
// program of the suite keeps per user (HOME, QUORVEL_DATA, XDG_RUNTIME_DIR) and the message
// log `home`/messages.log; the test's own are closed to other users.
void UseOwnFolders(const std::string& home);

// A copy of the installation `program` belongs to (its programs' folder and the sample tables
// beside it), made in `folder` for another user to run: the build folder may be closed to other
// users, as a clone in a private temporary folder is. The path of the program's copy.
std::string InstallationCopy(const std::string& program, const std::string& folder);

// A folder outside the test's private temporary root (which other users cannot enter), owned
// by the user with the given mode; removed with everything in it at destruction.
class UserFolder
{
  public:
    UserFolder(uid_t owner, mode_t mode);
    ~UserFolder();
    UserFolder(const UserFolder&) = delete;
    UserFolder& operator=(const UserFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A test's project folder copied where the user can reach it, with the user's home (for
// UseOwnFolders) and a file of the user's outside the project: everything the user's, removed
// at destruction.
class UserProjectCopy
{
  public:
    UserProjectCopy(uid_t user, const std::string& project, const std::string& outsideText);
    // Where a path inside the original project is in the copy.
    std::string In(const std::string& original) const;
    const std::string& Home() const { return home_; }
    const std::string& Outside() const { return outside_; }
    // The boxes the user's programs showed: the lines of the home's message log, beeps left out.
    std::vector<std::string> Boxes() const;

  private:
    std::string original_;
    UserFolder work_;
    std::string project_;
    std::string home_;
    std::string outside_;
};

} // namespace qvtest

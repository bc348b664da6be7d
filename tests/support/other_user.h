// Running part of a test as another user, for tests of what the file permissions of one user
// keep from another. Only a test running as root can become another user; such tests skip
// otherwise.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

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

} // namespace qvtest

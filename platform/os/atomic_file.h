// Replacing a file so that a reader sees either the old or the whole new contents, also after a
// crash: the bytes go to a temporary file in the same folder, which is synced and renamed over
// the file, and the folder is synced.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qvos
{

// What becomes of a symbolic link in the file's place.
enum class LinkPolicy {
    kFollow,  // the link stays and the file at the end of its chain is replaced
    kReplace, // the link itself is replaced by the new file
    kRefuse,  // nothing is written (a node's file must not lead out of its folder), nor into a
              // pipe or device in its place; the refusal says so in NodeFileNotPlainText
};

// The rule every refusal of a node's file states; IsNodeFileRefusal knows a refusal by it.
inline constexpr std::string_view kNodeFilesArePlain =
    "the node's files must be plain files inside the node folder";

// What the user is told of a node's own file that is a link (or no plain file), which is never
// written through: why, and what to do. `what` names the file ("file", "settings file"),
// `copy` what the user puts in its place and `then` what follows.
std::string NodeFileNotPlainText(const std::string& file, bool link, std::string_view what = "file",
                                 std::string_view copy = "the file",
                                 std::string_view then = "try again");
// The refusal (NodeFileNotPlainText with its defaults) when something other than a plain file
// stands in the place of the node's file `path`; empty when the file is plain or absent. A
// change of several node files asks it first, so that nothing is begun that the writer refuses.
std::string NodeFileRefusal(const std::string& path);
// Opens a node's file for reading, following a link, without waiting: a pipe in its place would
// hold the reader until someone writes it, a device such as /dev/zero would never end. A file
// that is not plain is refused (closed again, errno EINVAL) with NodeFileRefusal's words in
// *refusal; -1 with errno and an empty refusal when it cannot be opened (absent, no rights).
int OpenNodeFileForReading(const std::string& path, std::string* refusal);
// The rest of the bytes of the open file, which is closed; nothing when a read fails.
std::optional<std::string> ReadAndClose(int fd);
// The bytes of a node's file, opened as OpenNodeFileForReading opens it; nothing when it cannot be
// read, with the refusal of what is not a plain file in *refusal when given.
std::optional<std::string> ReadNodeFile(const std::string& path, std::string* refusal = nullptr);
// Whether a reason a write gave is the refusal of a node's file for what stands in its place:
// the user's to mend as the text says, not a failure of the program or of the user's rights.
bool IsNodeFileRefusal(std::string_view reason);

struct AtomicFileOptions {
    LinkPolicy links = LinkPolicy::kFollow;
    // Permission bits of a file that did not exist (the umask applies); an existing file keeps
    // its own.
    mode_t new_file_mode = 0666;
};

class AtomicFile
{
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file that will replace `path`. False (see Error()) when it cannot.
    bool Open(const std::string& path, const AtomicFileOptions& options = {});
    // Appends bytes; after the first failure every further call fails and Commit() refuses.
    bool Write(std::string_view bytes);
    bool Write(const void* data, std::size_t size);
    // Syncs the temporary file, renames it over the file and syncs the folder. When a step
    // before the rename fails the file is left as it was and the temporary file is removed; a
    // failure to sync the folder is reported although the file has its new contents. A pipe or
    // device in the file's place is written directly and only closed here.
    bool Commit();
    // Why the last call failed: the step, the path and the system's reason.
    const std::string& Error() const { return error_; }

  private:
    bool Fail(std::string_view step, const std::string& path, int err);
    void Discard();

    int fd_ = -1;
    std::string target_; // the file the temporary replaces (the end of a link chain)
    std::string temp_;   // empty when no temporary file exists
    std::string error_;
    bool failed_ = false;
    bool direct_ = false; // writing straight into a pipe or device
};

// Replaces the file with the bytes through an AtomicFile; on failure the reason goes to
// *error when given.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);
bool WriteFileAtomic(const std::string& path, std::string_view bytes,
                     const AtomicFileOptions& options, std::string* error = nullptr);

// The process that writes the temporary file of this name, as an AtomicFile names it
// (".<name>.tmp<pid>-<n>"); nothing for a name of another form.
std::optional<pid_t> AtomicTempWriter(std::string_view fileName);

} // namespace qvos

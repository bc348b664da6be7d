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
    kRefuse,  // nothing is written (a node's file must not lead out of its folder)
};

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

// Settings files in the Windows-ini form: "[Section]" lines and "Key=Value" lines. Sections
// and keys are found without regard to case, values are kept as text, and a missing section,
// key or file yields the caller's default. Every write goes through a temporary file and a
// rename, so a crash never leaves half a settings file behind; the file keeps its permission
// bits, and a file kept as a link stays a link whose target receives the new text.
#pragma once

#include "platform/os/atomic_file.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvset
{

// Raised when a write is refused or the file cannot be written. Refused: a line break in a
// name or value, an empty name, a name whose trimmed text starts with '[', ']', '=' or ';', a
// key holding '=' and a section name holding ']'. Readers never raise.
class IniError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

class IniFile
{
  public:
    // Reads the file when it exists; a missing or unreadable file acts as an empty one, and so
    // does a pipe or a device in its place (after a link), which is never waited on nor read
    // (see ReadRefusal). With LinkPolicy::kRefuse (a node's settings) a write refuses a link in
    // the file's place.
    explicit IniFile(std::string path, qvos::LinkPolicy links = qvos::LinkPolicy::kFollow);

    const std::string& FileName() const { return path_; }
    // Why the file was not read although something stands in its place (no plain file there):
    // what the user is told, in the words of a node's settings for a node's; empty otherwise.
    const std::string& ReadRefusal() const { return readRefusal_; }
    // A node's settings refusal that ends in what its reader does instead (`then`), for a
    // reader that goes on without them; empty when the file was read.
    std::string ReadRefusal(std::string_view then) const;

    // Text of the key, trimmed; a value enclosed in a pair of matching quotes loses them.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // Decimal integer, or hexadecimal as "0x1F" or "$1F" (up to 32 bits, so "0xFFFFFFFF" is
    // -1); the default when the text is no such whole number.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Integer text, non-zero is true; also accepts "true"/"false".
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // Number with a full stop as decimal point; the default when the text is not a number.
    double ReadFloat(std::string_view section, std::string_view key, double def) const;

    // Write the value and save the file (unless updates are deferred, see BeginUpdate).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Shortest text that reads back to the same double, full stop as decimal point.
    void WriteFloat(std::string_view section, std::string_view key, double value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Section names in file order.
    std::vector<std::string> ReadSections() const;
    // Key names of a section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // "Key=Value" lines of a section in file order.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    // Defers saving until EndUpdate, so a group of writes lands in one rename.
    void BeginUpdate();
    void EndUpdate();
    // Saves now (temporary file in the same folder, then rename over the old file).
    void UpdateFile();

  private:
    struct Entry {
        std::string key; // empty for a line kept as it stands (comment, blank, other text)
        std::string value;
        std::string raw;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Entry* FindEntry(std::string_view section, std::string_view key) const;
    void Changed();

    std::string path_;
    qvos::LinkPolicy links_;
    std::string readRefusal_;
    bool refusedLink_ = false;      // what was refused stands behind a link
    std::vector<Section> sections_; // sections_[0] holds the lines before the first header
    int updateDepth_ = 0;
    bool dirty_ = false;
};

// The settings "\local2.set" of the node in nodeFolder. Every program reads and writes a node's
// settings through this: they are the node's own file, so a link in its place is never written
// through (the write raises IniError with NodeSettingsNotPlainText and the outside file keeps
// its bytes).
IniFile NodeSettings(const std::string& nodeFolder);

// What the user is told when the node's settings file (the path) is a link, or no file: the same
// words from a start that takes the node and from a write that refuses the link.
inline std::string NodeSettingsNotPlainText(const std::string& file, bool link,
                                            std::string_view then = "start again")
{
    return qvos::NodeFileNotPlainText(file, link, "settings file", "the settings", then);
}

// A refusal to write the node's settings (`why`, a write into `nodeFolder`'s) told after the
// change it belonged to was given back: the link went with the rollback, and a copy put in its
// place now would go over the settings the node has again. Any other reason is kept as it is.
std::string SettingsRefusalAfterRollback(const std::string& nodeFolder, const std::string& why);

// What a box tells of a save that failed for the reasons: the suite's save error with the
// reasons below it. Its guess at the user's rights is left out when every reason is a node's
// file refused for what stands in its place: that reason says what is wrong and what to do.
std::string SaveFailureText(const std::vector<std::string>& reasons);

} // namespace qvset

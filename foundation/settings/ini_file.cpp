/*
 * Holds an INI-style settings file in memory as a list of sections of entries, answers typed reads
 * from that copy, and rewrites the whole file atomically after changes. The constructor parses
 * every line once. Each entry keeps its raw text, so comments, blank lines and unparsed lines are
 * written back unchanged, while the trimmed key and value serve lookups. Section and key lookups
 * ignore case and take the first match. Every write goes through WriteString, which checks the
 * names and value, edits the entry and calls Changed. BeginUpdate and EndUpdate defer the file
 * rewrite until the outermost EndUpdate. Node settings open with links refused and have their own
 * refusal texts.
 */
#include "foundation/settings/ini_file.h"

#include "foundation/settings/shared_names.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace qvset
{

namespace
{

using qvos::EqualNoCase;
using qvos::Trim;

// Integers in the settings files' own hexadecimal spellings "0x1F" and "$1F", with an optional
// sign: up to 32 bits, so that a colour written as 0xFFFFFFFF reads as -1. Nothing when the
// text is not in one of these spellings or out of that range.
std::optional<int> ParseHex32(std::string_view t)
{
    // A leading sign is taken off before the prefix is looked for, so "-0x10" reads as -16.
    bool neg = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    // The length checks make sure at least one digit follows "0x" or "$". This keeps the front()
    // check below valid.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.remove_prefix(2);
    else if (t.size() > 1 && t[0] == '$')
        t.remove_prefix(1);
    else
        return std::nullopt;
    // from_chars would take a sign of its own ("0x-5").
    if (t.front() == '-' || t.front() == '+')
        return std::nullopt;
    // Digits that overflow long long make from_chars fail, so they give nullopt. Trailing text
    // such as "0x1FZ" also fails the end-pointer check.
    long long v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return std::nullopt;
    // The accepted range runs from INT32_MIN up to UINT32_MAX. For example, 0xFFFFFFFF
    // (4294967295) is kept and wraps to -1 in the cast. 0x100000000 and -0xFFFFFFFF are both out
    // of range.
    v = neg ? -v : v;
    if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
        return std::nullopt;
    return static_cast<int>(static_cast<std::int64_t>(v));
}

bool HasLineBreak(std::string_view s)
{
    // Both CR and LF count, because either one would split the written line when the file is read
    // back.
    return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

// Names are written trimmed, and so checked trimmed: a name that would read back as another
// line (a section header, a comment, a key cut at '=' or a section name cut at ']') is refused.
void CheckName(std::string_view what, std::string_view name, bool isKey)
{
    // The line-break test looks at the untrimmed name, since a break at either end would otherwise
    // be trimmed away before it was seen.
    const std::string_view t = Trim(name);
    const bool bad = t.empty() || HasLineBreak(name) ||
                     std::string_view("[]=;").find(t.front()) != std::string_view::npos ||
                     t.find(isKey ? '=' : ']') != std::string_view::npos;
    if (bad)
        throw IniError("invalid " + std::string(what) + " name \"" + std::string(name) + "\"");
}

} // namespace

IniFile::IniFile(std::string path, qvos::LinkPolicy links) : path_(std::move(path)), links_(links)
{
    // Section 0 is nameless and holds the lines before the first header. FindSection starts at 1,
    // so it is never found by name, and UpdateFile writes no header for it.
    sections_.push_back(Section{});
    // Files of the old system may be in its code page; they are read as UTF-8 text.
    const auto lines = qvos::ReadNodeTextLines(path_, &readRefusal_);
    struct stat st {
    };
    // Only under the refuse-links policy is a failed read re-described. lstat tells whether the
    // path itself is a link, and the message is rebuilt to say so.
    if (!readRefusal_.empty() && links_ == qvos::LinkPolicy::kRefuse) {
        refusedLink_ = ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        readRefusal_ = NodeSettingsNotPlainText(path_, refusedLink_);
    }
    // A missing or refused file leaves only the empty section 0. Reads then return their defaults,
    // and the first write creates the file.
    if (!lines)
        return;
    for (const std::string& line : *lines) {
        const std::string_view t = Trim(line);
        // A header is a trimmed line starting with '[' that has a ']' somewhere. Its name is the
        // trimmed text between them, and anything after ']' is dropped. A '[' line without ']'
        // falls through and is kept as an ordinary line.
        if (t.size() >= 2 && t.front() == '[') {
            const auto close = t.find(']');
            if (close != std::string_view::npos) {
                sections_.push_back(Section{std::string(Trim(t.substr(1, close - 1))), {}});
                continue;
            }
        }
        Entry e;
        e.raw = line;
        const auto eq = t.find('=');
        // Only lines that are not comments and have '=' after at least one character get a key.
        // All other lines keep an empty key, so lookups skip them and they survive only as raw
        // text.
        if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && eq > 0) {
            e.key = std::string(Trim(t.substr(0, eq)));
            e.value = std::string(Trim(t.substr(eq + 1)));
        }
        sections_.back().entries.push_back(std::move(e));
    }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const
{
    const auto t = Trim(name);
    for (std::size_t i = 1; i < sections_.size(); ++i)
        if (EqualNoCase(sections_[i].name, t))
            return &sections_[i];
    return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name)
{
    // Reuses the const search and casts the result back. This is sound because this object is not
    // const.
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Entry* IniFile::FindEntry(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    const auto k = Trim(key);
    for (const auto& e : s->entries)
        if (!e.key.empty() && EqualNoCase(e.key, k))
            return &e;
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const
{
    const Entry* e = FindEntry(section, key);
    if (!e)
        return std::string(def);
    std::string v = e->value;
    // One pair of matching quotes around the value is removed. For example, 'abc' reads as abc,
    // while "abc' is returned unchanged.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    const std::string s = ReadString(section, key, "");
    const std::string_view t = Trim(s);
    // The hex spellings are tried first, then a decimal 32-bit integer. Text that is neither,
    // including a missing key's empty string, gives def.
    if (const auto hex = ParseHex32(t))
        return *hex;
    return qvos::ParseInt32(t).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    const std::string s = ReadString(section, key, "");
    // "true" and "false" in any case are accepted as well as integers. A missing key reaches
    // ReadInteger with def as 1 or 0, so def comes back.
    if (EqualNoCase(Trim(s), "true"))
        return true;
    if (EqualNoCase(Trim(s), "false"))
        return false;
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const
{
    return qvos::ParseDouble(ReadString(section, key, "")).value_or(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    CheckName("section", section, false);
    CheckName("key", key, true);
    if (HasLineBreak(value))
        throw IniError("a settings value cannot hold a line break (key \"" + std::string(key) +
                       "\")");
    // The file is read as UTF-8 only while all of it is: one foreign byte would turn every
    // other text of the file into old code-page text on the next read.
    if (!qvos::IsValidUtf8(section) || !qvos::IsValidUtf8(key) || !qvos::IsValidUtf8(value))
        throw IniError("a settings section, key or value must be UTF-8 text (key \"" +
                       std::string(key) + "\")");
    // A new section is added at the end of the file under its trimmed name.
    Section* s = FindSection(section);
    if (!s) {
        sections_.push_back(Section{std::string(Trim(section)), {}});
        s = &sections_.back();
    }
    const auto k = Trim(key);
    for (auto& e : s->entries)
        if (!e.key.empty() && EqualNoCase(e.key, k)) {
            // The stored key keeps its original spelling, so writing "width" over "WIDTH=3" gives
            // the line "WIDTH=" followed by the new value. The raw text is rebuilt, so any spacing
            // or comment the old line had is lost.
            e.value = std::string(value);
            e.raw = e.key + "=" + e.value;
            Changed();
            return;
        }
    // New keys go after the section's last key, before trailing blank lines.
    auto pos = s->entries.end();
    // The walk stops at the first entry from the end that is a key or a nonblank comment. For
    // example, entries [a=1, blank, blank] get the new key at index 1, so the blank line before
    // the next header stays.
    while (pos != s->entries.begin() && std::prev(pos)->key.empty() &&
           Trim(std::prev(pos)->raw).empty())
        --pos;
    Entry e{std::string(k), std::string(value), std::string(k) + "=" + std::string(value)};
    s->entries.insert(pos, std::move(e));
    Changed();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    // Written as "1" or "0", which ReadBool reads back through ReadInteger.
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    char buf[40];
    // to_chars without a format gives the shortest text that reads back to the same double, for
    // example 0.1 becomes "0.1". The 40-character buffer is more than that text ever needs.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    WriteString(section, key, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

bool IniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> out;
    // Section 0 is skipped because it has no name. Duplicate headers in the file appear once per
    // occurrence.
    for (std::size_t i = 1; i < sections_.size(); ++i)
        out.push_back(sections_[i].name);
    return out;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& e : s->entries)
            if (!e.key.empty())
                out.push_back(e.key);
    return out;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& e : s->entries)
            if (!e.key.empty())
                out.push_back(e.key + "=" + e.value);
    return out;
}

void IniFile::EraseSection(std::string_view section)
{
    const auto t = Trim(section);
    const auto before = sections_.size();
    // Every section with that name is removed, including duplicates, but section 0 never is. The
    // file is rewritten only if something was actually removed.
    sections_.erase(std::remove_if(sections_.begin() + 1, sections_.end(),
                                   [&](const Section& s) { return EqualNoCase(s.name, t); }),
                    sections_.end());
    if (sections_.size() != before)
        Changed();
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Section* s = FindSection(section);
    if (!s)
        return;
    const auto k = Trim(key);
    const auto before = s->entries.size();
    // Removes every matching key, but only in the first section with that name.
    s->entries.erase(
        std::remove_if(s->entries.begin(), s->entries.end(),
                       [&](const Entry& e) { return !e.key.empty() && EqualNoCase(e.key, k); }),
        s->entries.end());
    if (s->entries.size() != before)
        Changed();
}

void IniFile::BeginUpdate()
{
    ++updateDepth_;
}

void IniFile::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored. Only the outermost EndUpdate writes,
    // and only when something changed in between.
    if (updateDepth_ > 0 && --updateDepth_ == 0 && dirty_)
        UpdateFile();
}

void IniFile::Changed()
{
    dirty_ = true;
    // Outside an update, every change rewrites the whole file at once.
    if (updateDepth_ == 0)
        UpdateFile();
}

void IniFile::UpdateFile()
{
    std::string text;
    // Sections are written in memory order with CRLF line ends. Section 0 goes first and without a
    // header.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0)
            text += "[" + sections_[i].name + "]\r\n";
        for (const auto& e : sections_[i].entries)
            text += e.raw + "\r\n";
    }
    // A new settings file gets the mode the suite always gave it; an existing one keeps its own.
    qvos::AtomicFileOptions options;
    options.new_file_mode = 0644;
    options.links = links_;
    qvos::AtomicFile file;
    // The text goes through an atomic file, so the old file stays as it was if any step fails. On
    // failure dirty_ stays true and the change remains in memory only.
    if (!file.Open(path_, options) || !file.Write(text) || !file.Commit()) {
        // A node's settings refused for a link tell the user what to do about it.
        struct stat st {
        };
        if (links_ == qvos::LinkPolicy::kRefuse && ::lstat(path_.c_str(), &st) == 0 &&
            S_ISLNK(st.st_mode))
            throw IniError(NodeSettingsNotPlainText(path_, true));
        throw IniError(file.Error());
    }
    dirty_ = false;
}

std::string IniFile::ReadRefusal(std::string_view then) const
{
    // Returns the stored message as it is unless links are refused. In that case the node-settings
    // text is rebuilt with the caller's then part.
    if (readRefusal_.empty() || links_ != qvos::LinkPolicy::kRefuse)
        return readRefusal_;
    return NodeSettingsNotPlainText(path_, refusedLink_, then);
}

std::string SaveFailureText(const std::vector<std::string>& reasons)
{
    // The plain "Error saving program's data." heading is used only when there is at least one
    // reason and every reason is a node-file refusal. Otherwise the shared save-error text heads
    // the list, and each reason follows on its own line.
    const bool refusals =
        !reasons.empty() && std::all_of(reasons.begin(), reasons.end(), [](const std::string& r) {
            return qvos::IsNodeFileRefusal(r);
        });
    std::string text = refusals ? "Error saving program's data." : SharedNames::kSaveDataError;
    for (const std::string& r : reasons)
        text += "\n" + r;
    return text;
}

std::string SettingsRefusalAfterRollback(const std::string& nodeFolder, const std::string& why)
{
    const std::string file = qvos::JoinPath(nodeFolder, SharedNames::kLocalSettingsFile);
    // why is returned unchanged when it is not a node-file refusal, or when the settings file is
    // still refused now. Only a refusal that has already been undone gets the rolled-back
    // explanation.
    if (!qvos::IsNodeFileRefusal(why) || !qvos::NodeFileRefusal(file).empty())
        return why;
    // The kind of replacement is told apart only by the " is a link: " phrase in the refusal text.
    const bool link = why.find(" is a link: ") != std::string::npos;
    return "The node's settings file " + file + " was replaced by " +
           (link ? "a link" : "what is not a file") +
           " during the run: " + std::string(qvos::kNodeFilesArePlain) +
           ". That is undone: the node's settings are as they were before the run.";
}

IniFile NodeSettings(const std::string& nodeFolder)
{
    // A node's settings file always refuses links, which selects the node-specific refusal texts
    // in the constructor, in UpdateFile and in ReadRefusal.
    return IniFile(qvos::JoinPath(nodeFolder, SharedNames::kLocalSettingsFile),
                   qvos::LinkPolicy::kRefuse);
}

} // namespace qvset

#include "impex/common/node_table_guard.h"

#include "foundation/dbtables/dbextrz.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qvimpex
{

namespace
{

// A journal left by a writer of the rebuilt table would be played back into the table that
// comes back, so it goes first.
void RemoveJournal(const std::string& table, std::error_code& ec)
{
    fs::remove(table + "-journal", ec);
}

// The list of a complete kept set: one line a table, "held <name>" or "absent <name>".
constexpr const char* kListName = "tables.lst";
constexpr std::string_view kHeld = "held ";
constexpr std::string_view kAbsent = "absent ";

} // namespace

NodeTableGuard::NodeTableGuard(std::string nodeFolder, std::vector<std::string> tables)
    : node_(std::move(nodeFolder)), tables_(std::move(tables)), held_(tables_.size(), false),
      restored_(tables_.size(), false)
{
}

NodeTableGuard::~NodeTableGuard()
{
    if (aside_)
        Restore();
}

std::string NodeTableGuard::KeepFolder() const
{
    return qvos::JoinPath(node_, ".import-kept");
}

std::string NodeTableGuard::ListPath() const
{
    return qvos::JoinPath(KeepFolder(), kListName);
}

void NodeTableGuard::DropKeepFolder()
{
    std::error_code ec;
    const std::string keep = KeepFolder();
    fs::remove(ListPath(), ec);
    for (const std::string& t : tables_) {
        fs::remove(qvos::JoinPath(keep, t), ec);
        fs::remove(qvos::JoinPath(keep, t + ".part"), ec);
    }
    fs::remove(keep, ec);
}

bool NodeTableGuard::RecoverLeftover()
{
    recovered_ = false;
    error_.clear();
    if (aside_)
        return true; // this guard's own set
    std::error_code ec;
    if (!fs::exists(KeepFolder(), ec))
        return true;
    if (!fs::exists(ListPath(), ec)) {
        DropKeepFolder();
        return true;
    }
    const auto lines = qvos::ReadTextLines(ListPath());
    if (!lines) {
        error_ = "cannot read " + ListPath();
        return false;
    }
    // Tables the list does not name were not guarded by that import: they stay as they are.
    std::vector<bool> named(tables_.size(), false);
    for (const std::string& line : *lines) {
        if (qvos::Trim(line).empty())
            continue;
        const bool held = line.rfind(kHeld, 0) == 0;
        const std::string name = line.substr(held ? kHeld.size() : kAbsent.size());
        const auto it = std::find(tables_.begin(), tables_.end(), name);
        if ((!held && line.rfind(kAbsent, 0) != 0) || it == tables_.end()) {
            error_ = "unexpected line \"" + line + "\" in " + ListPath();
            return false;
        }
        const auto i = static_cast<std::size_t>(it - tables_.begin());
        named[i] = true;
        held_[i] = held;
    }
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        // A held table without its copy was moved back before that importer died.
        restored_[i] =
            !named[i] || (held_[i] && !fs::exists(qvos::JoinPath(KeepFolder(), tables_[i]), ec));
    }
    aside_ = true;
    if (!Restore()) {
        // The set stays on disk for the next start; this guard holds nothing.
        aside_ = false;
        held_.assign(tables_.size(), false);
        restored_.assign(tables_.size(), false);
        return false;
    }
    recovered_ = true;
    return true;
}

bool NodeTableGuard::PutAside()
{
    if (aside_)
        return true;
    error_.clear();
    const std::string keep = KeepFolder();
    std::error_code ec;
    if (fs::exists(ListPath(), ec)) {
        // Copying over it would lose the only whole copies of the earlier tables.
        error_ = "the tables of an earlier import that did not end are still kept in " + keep;
        return false;
    }
    fs::create_directories(keep, ec);
    if (ec) {
        error_ = "cannot make the folder " + keep + ": " + ec.message();
        return false;
    }
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const std::string table = qvos::JoinPath(node_, tables_[i]);
        held_[i] = fs::is_regular_file(table, ec);
        if (!held_[i])
            continue;
        // The copy gets its name only when whole, so a copy found later is always complete.
        const std::string copy = qvos::JoinPath(keep, tables_[i]);
        const std::string part = copy + ".part";
        fs::copy_file(table, part, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::rename(part, copy, ec);
        if (ec) {
            error_ = "cannot put " + table + " aside: " + ec.message();
            std::error_code ignored;
            fs::remove(part, ignored);
            Release();
            return false;
        }
    }
    // Written last and whole: a set with its list is complete.
    std::string list;
    for (std::size_t i = 0; i < tables_.size(); ++i)
        list += std::string(held_[i] ? kHeld : kAbsent) + tables_[i] + "\n";
    std::string reason;
    if (!qvos::WriteFileAtomic(ListPath(), list, &reason)) {
        error_ = "cannot write " + ListPath() + ": " + reason;
        Release();
        return false;
    }
    aside_ = true;
    return true;
}

bool NodeTableGuard::Restore()
{
    if (!aside_)
        return true;
    error_.clear();
    const std::string keep = KeepFolder();
    bool ok = true;
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        if (restored_[i])
            continue; // by an earlier try that failed on another table
        const std::string table = qvos::JoinPath(node_, tables_[i]);
        std::error_code ec;
        RemoveJournal(table, ec);
        if (held_[i]) {
            fs::rename(qvos::JoinPath(keep, tables_[i]), table, ec);
            if (ec)
                error_ = "cannot give " + table + " back: " + ec.message();
        } else if (!RemoveTable(node_, tables_[i])) {
            error_ = "cannot remove " + table + ": " + qvdb::LastError();
            ec = std::make_error_code(std::errc::io_error);
        }
        restored_[i] = !ec;
        ok = ok && !ec;
    }
    if (!ok)
        return false;
    aside_ = false;
    held_.assign(tables_.size(), false);
    restored_.assign(tables_.size(), false);
    DropKeepFolder();
    return true;
}

void NodeTableGuard::Release()
{
    DropKeepFolder();
    aside_ = false;
    held_.assign(tables_.size(), false);
    restored_.assign(tables_.size(), false);
}

} // namespace qvimpex

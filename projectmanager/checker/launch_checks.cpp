#include "projectmanager/checker/launch_checks.h"

#include "foundation/base/files.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace
{

constexpr int kBoxError = 0;
constexpr int kBoxConfirm = 3;

using SharedNames::kRayTimeTable;
using SharedNames::kReceiverTable;
using SharedNames::kSourceTable;
using SharedNames::kVideoTable;

constexpr std::string_view kEmptyCatalog = "Ray Catalog is empty. Module has no data to work with.";

// The importers are checked too: without their question an import silently replaces a spread
// or observations that later nodes were computed from.
constexpr std::array kChecks = {
    THovtCheck{212,
               THovtRule::AnyTableFilled,
               {kSourceTable, kReceiverTable},
               "Spread is not defined or imported. There is nothing to view."},
    THovtCheck{213, THovtRule::AnyTableFilled, {kRayTimeTable, {}}, kEmptyCatalog},
    THovtCheck{217,
               THovtRule::AllTablesFilled,
               {kSourceTable, kReceiverTable},
               "Spread is not defined or imported.\nRay Catalog cannot be created."},
    THovtCheck{220,
               THovtRule::AskWhenFilled,
               {kSourceTable, kReceiverTable},
               "Spread already exists. Do you wish to overwrite it?"},
    THovtCheck{221, THovtRule::ObservationsImport, {kRayTimeTable, {}}, {}},
    THovtCheck{222, THovtRule::ObservationsImport, {kRayTimeTable, {}}, {}},
    THovtCheck{225,
               THovtRule::AnyTableFilled,
               {kVideoTable, {}},
               "Wave propagation video record not found. Either it was not created or was "
               "deleted."},
    THovtCheck{231, THovtRule::AnyTableFilled, {kRayTimeTable, {}}, kEmptyCatalog},
    THovtCheck{232, THovtRule::AnyTableFilled, {kRayTimeTable, {}}, kEmptyCatalog},
    THovtCheck{233, THovtRule::ForwardWaves, {}, {}},
};

// An observations node holds the source, receiver and ray tables; more means that computed
// tables were made from them.
constexpr int kObservationTables = 3;

bool Filled(const std::string& folder, std::string_view table)
{
    return !table.empty() && DBFileExistsAndFilled(folder, std::string(table)) > 0;
}

// The same for a check that refuses an empty table: one that cannot be read is not called
// empty, the user is told why it cannot be read.
bool FilledOrWhy(const std::string& folder, std::string_view table)
{
    if (table.empty())
        return false;
    // Counted as a reader: a node this user may only read is read, not refused.
    qvdb::Table t(folder, std::string(table));
    t.SetReadOnly(true);
    const int records = DBFileExistsAndFilled(&t, false);
    if (records == kDBUnreadable)
        throw std::runtime_error(qvdb::LastError());
    return records > 0;
}

bool Refuse(std::uint32_t owner, std::string_view text)
{
    MesBoxC(kBoxError, owner, std::string(text), "");
    return false;
}

bool Ask(std::uint32_t owner, std::string_view text)
{
    return MesBoxC(kBoxConfirm, owner, std::string(text), "") == 1;
}

// Every item between commas is an integer; an empty item ("0,,10") is none.
bool ReadWaveIds(std::string_view text, std::vector<int>& ids)
{
    ids.clear();
    for (;;) {
        const std::size_t comma = text.find(',');
        const auto id = qvos::ParseInt32(text.substr(0, comma));
        if (!id)
            return false;
        ids.push_back(*id);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

bool ForwardWavesUsable(const std::string& folder, std::uint32_t owner)
{
    const qvset::IniFile ini(qvos::JoinPath(folder, SharedNames::kLocalSettingsFile));
    const std::string waves = ini.ReadString("NAZLI", "FENNOWaves", "");
    std::vector<int> ids;
    if (!ReadWaveIds(waves, ids))
        return Refuse(owner, HovtText::WrongWaves);
    for (const int id : ids) {
        if (id < 0)
            return Refuse(owner, HovtText::WrongWaves);
        // Kinds 1 and 3 are the converted reflected and head waves.
        const int kind = id % 10;
        if (kind == 1 || kind == 3)
            return Refuse(owner, HovtText::ConvertedWaves);
    }
    return true;
}

bool ObservationsMayBeImported(const std::string& folder, std::uint32_t owner)
{
    const int tables = F_GetFileList(qvos::JoinPath(folder, "\\*.db"), nullptr, false, false);
    if (tables == 0 || !Filled(folder, kRayTimeTable))
        return true;
    if (tables > kObservationTables)
        return Refuse(owner, HovtText::ObservationsInUse);
    return Ask(owner, HovtText::ObservationsOverwrite);
}

bool Passes(const THovtCheck& check, const std::string& folder, std::uint32_t owner)
{
    const auto filled = [&](std::string_view table) { return FilledOrWhy(folder, table); };
    const auto used = [&](std::string_view table) { return !table.empty(); };
    std::vector<std::string_view> tables;
    std::copy_if(std::begin(check.tables), std::end(check.tables), std::back_inserter(tables),
                 used);
    switch (check.rule) {
    case THovtRule::AnyTableFilled:
        return std::any_of(tables.begin(), tables.end(), filled) || Refuse(owner, check.message);
    case THovtRule::AllTablesFilled:
        return std::all_of(tables.begin(), tables.end(), filled) || Refuse(owner, check.message);
    case THovtRule::AskWhenFilled:
        // A table that cannot be read is the importer's to replace or to tell of.
        return std::none_of(tables.begin(), tables.end(),
                            [&](std::string_view table) { return Filled(folder, table); }) ||
               Ask(owner, check.message);
    case THovtRule::ObservationsImport:
        return ObservationsMayBeImported(folder, owner);
    case THovtRule::ForwardWaves:
        return ForwardWavesUsable(folder, owner);
    }
    return true;
}

} // namespace

std::span<const THovtCheck> HovtChecks()
{
    return kChecks;
}

int HovtCheckNode(const std::string& folder, int id, std::uint32_t owner)
{
    const auto it = std::find_if(kChecks.begin(), kChecks.end(),
                                 [&](const THovtCheck& c) { return c.id == id; });
    if (it == kChecks.end())
        return 0;
    try {
        return Passes(*it, folder, owner) ? 0 : 1;
    } catch (const std::exception& e) {
        // The user learns why the module was not started; a failure without a text still
        // says that the checker failed.
        const std::string reason = e.what();
        MesBoxC(kBoxError, owner, reason.empty() ? std::string(HovtText::InternalError) : reason,
                "");
        return 1;
    }
}

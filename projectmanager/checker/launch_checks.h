// hovt's checks: before the manager starts a module on a node, whether the node holds what the
// module works on (or, for an importer, whether data already there may be overwritten). Each
// refusal tells the user why in a box owned by the manager's window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// How a module's check decides.
enum class THovtRule {
    AnyTableFilled,  // one of the tables holds records, else the message (error)
    AllTablesFilled, // every table holds records, else the message (error)
    AskWhenFilled,   // none holds records, or the user confirms the message
    ObservationsImport,
    ForwardWaves,
};

struct THovtCheck {
    std::uint16_t id;
    THovtRule rule;
    std::string_view tables[2]; // empty: unused
    std::string_view message;
};

// Every module id hovt checks, in id order.
std::span<const THovtCheck> HovtChecks();

// Texts of the checks that are not a single table test.
namespace HovtText
{
constexpr std::string_view ObservationsInUse = "Observations data have already been imported and "
                                               "are in use. For new data create another O-node.";
constexpr std::string_view ObservationsOverwrite =
    "Observations data have already been imported. Do you wish to overwrite them?";
constexpr std::string_view WrongWaves =
    "Wrong information on forward problem waves. Probably, system file is corrupted.";
constexpr std::string_view ConvertedWaves =
    "Cannot solve tomography inverse problem for converted waves.";
constexpr std::string_view InternalError = "HOVT internal error.";
} // namespace HovtText

// Runs the check of the module id on the node folder; boxes are owned by `owner`. Returns the
// exit code: 0 lets the launch proceed, 1 stops it. An id without a check passes.
int HovtCheckNode(const std::string& folder, int id, std::uint32_t owner);

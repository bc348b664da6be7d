// The project manager's string table: every message, caption and status text its windows show,
// by the id the code refers to them with.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct THovanString {
    int id;
    std::string_view text;
};

// Every entry, in id order.
std::span<const THovanString> HovanStrings();

// The text of an id; empty for an id the table does not hold.
std::string HovanString(int id);
// The text with its "%s" (or its "%d") filled by the value, which is never read as a format.
std::string HovanString(int id, std::string_view value);

// Ids the manager's code names (the table holds more).
namespace HovanStr
{
constexpr int LoadingData = 11;
constexpr int ModuleRunning = 43;
constexpr int Caption = 59;
constexpr int CaptionWithProject = 60;
} // namespace HovanStr

// Settings files (Windows-ini form) as a user or an older version left them, read by IniFile,
// then changed by one write and read again from the file.
// Input: "<section>\0<key>\0<value>\0<file bytes>"; without three NULs the whole input is the
// file and the write goes to the file's first key.
#include "foundation/settings/ini_file.h"
#include "platform/os/text_core.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using qvfuzz::Broken;

namespace
{

// "key=value" lines with the value trimmed: a value written in this process keeps its blanks
// until the file is read again, which trims it.
std::vector<std::string> Values(const qvset::IniFile& ini, const std::string& section)
{
    std::vector<std::string> out;
    for (const std::string& line : ini.ReadSectionValues(section)) {
        const std::size_t eq = line.find('=');
        out.push_back(line.substr(0, eq + 1) + std::string(qvos::Trim(line.substr(eq + 1))));
    }
    return out;
}

// Everything a reader can see of the file.
std::vector<std::vector<std::string>> Contents(const qvset::IniFile& ini)
{
    std::vector<std::vector<std::string>> out;
    for (const std::string& s : ini.ReadSections()) {
        out.push_back({"[" + s + "]"});
        const auto v = Values(ini, s);
        out.back().insert(out.back().end(), v.begin(), v.end());
    }
    return out;
}

void ReadEverything(const qvset::IniFile& ini)
{
    for (const std::string& s : ini.ReadSections()) {
        if (!ini.SectionExists(s))
            Broken("a listed section \"" + s + "\" does not exist");
        for (const std::string& k : ini.ReadSection(s)) {
            if (!ini.ValueExists(s, k))
                Broken("a listed key \"" + k + "\" does not exist");
            (void)ini.ReadString(s, k, "");
            (void)ini.ReadInteger(s, k, -7);
            (void)ini.ReadBool(s, k, false);
            (void)ini.ReadFloat(s, k, 0.5);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = qvfuzz::AsText(data, size);
    std::string section, key, value;
    std::string_view file = input;
    const std::size_t a = input.find('\0');
    const std::size_t b = a == std::string_view::npos ? a : input.find('\0', a + 1);
    const std::size_t c = b == std::string_view::npos ? b : input.find('\0', b + 1);
    const bool named = c != std::string_view::npos;
    if (named) {
        section = input.substr(0, a);
        key = input.substr(a + 1, b - a - 1);
        value = input.substr(b + 1, c - b - 1);
        file = input.substr(c + 1);
    }
    const std::string path = qvfuzz::WriteInput("settings.ini", file);

    qvset::IniFile ini(path);
    ReadEverything(ini);
    if (!named) {
        const auto sections = ini.ReadSections();
        if (sections.empty())
            return 0;
        section = sections.front();
        const auto keys = ini.ReadSection(section);
        key = keys.empty() ? "Key" : keys.front();
        value = "changed";
    }
    try {
        ini.WriteString(section, key, value);
    } catch (const qvset::IniError&) {
        return 0;
    }
    // The file read again shows what the object showed: no key lost, none gained, no
    // section opened by a written name.
    const qvset::IniFile reread(path);
    if (Contents(ini) != Contents(reread))
        Broken("the settings file read again differs from what was written");
    ReadEverything(reread);
    return 0;
}

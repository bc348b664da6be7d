/*
 * Reads version strings from an ELF file. Locate picks the path, and ReadSection finds
 * ".qv_version_info" through the section-name table. ParseVersionInfo then splits the section's
 * NUL-separated pairs into the values of kKeys, in kKeys order. Any failure on the way (a bad
 * header, unreadable bytes or a missing section) gives nullopt, and so false with an empty list.
 */
#include "foundation/base/version_info.h"

#include "platform/os/folders.h"

#include <elf.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace
{

// This order is the order of out's entries.
constexpr const char* kKeys[] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};
constexpr std::string_view kSectionName = ".qv_version_info";
// Far above any real section of ten short strings; a larger one is not ours.
constexpr std::uint64_t kLargestSection = 64 * 1024;

// Copies sizeof(T) raw bytes from the offset; false when the seek or the read fails, for instance
// past the end of the file.
template <typename T> bool ReadAt(std::ifstream& in, std::uint64_t offset, T& value)
{
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(&value), sizeof value);
    return static_cast<bool>(in);
}

std::optional<std::string> ReadBytes(std::ifstream& in, std::uint64_t offset, std::uint64_t size)
{
    // The buffer is allocated at full size before the read, so every caller bounds size first.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in)
        return std::nullopt;
    return bytes;
}

// The section's bytes from a 64-bit little-endian ELF file (the only kind this suite builds).
std::optional<std::string> ReadSection(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh{};
    if (!in || !ReadAt(in, 0, eh) ||
        std::string_view(reinterpret_cast<char*>(eh.e_ident), 4) !=
            std::string_view(ELFMAG, SELFMAG))
        return std::nullopt;
    // e_shstrndx must name an existing header, so the read below stays within the header table.
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;
    Elf64_Shdr strings{};
    // The name table may be up to 16 times the section limit, 1 MiB.
    if (!ReadAt(in, eh.e_shoff + std::uint64_t{eh.e_shstrndx} * sizeof(Elf64_Shdr), strings) ||
        strings.sh_size > kLargestSection * 16)
        return std::nullopt;
    const auto names = ReadBytes(in, strings.sh_offset, strings.sh_size);
    if (!names)
        return std::nullopt;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh{};
        if (!ReadAt(in, eh.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr), sh))
            return std::nullopt;
        // A name offset outside the table skips that header. Because names is a std::string, c_str
        // ends even an unterminated last name.
        if (sh.sh_name >= names->size())
            continue;
        const std::string_view name(names->c_str() + sh.sh_name);
        // The first section with this name, program-bits type and at most 64 KiB is returned.
        if (name == kSectionName && sh.sh_type == SHT_PROGBITS && sh.sh_size <= kLargestSection)
            return ReadBytes(in, sh.sh_offset, sh.sh_size);
    }
    return std::nullopt;
}

std::string Locate(const std::string& fileName)
{
    // A name with any slash is used as given. Otherwise the program folder is tried first, with
    // the bare name, relative to the working folder, as the fallback.
    if (fileName.find('/') != std::string::npos)
        return fileName;
    std::error_code ec;
    const std::string beside = qvos::JoinPath(qvos::ProgramDir(), fileName);
    return std::filesystem::exists(beside, ec) ? beside : fileName;
}

} // namespace

namespace qvbase
{

bool ParseVersionInfo(std::string_view section, BCStringList& out)
{
    out.Clear();
    std::map<std::string, std::string, std::less<>> values;
    std::size_t pos = 0;
    // Example: "A\0x\0B\0\0" gives A = "x" and B = "". A key without a closing NUL ends the walk,
    // and a value without one runs to the section's end.
    while (pos < section.size()) {
        const std::size_t keyEnd = section.find('\0', pos);
        if (keyEnd == std::string_view::npos)
            break;
        const std::size_t valueEnd = section.find('\0', keyEnd + 1);
        const std::string_view key = section.substr(pos, keyEnd - pos);
        const std::string_view value = section.substr(
            keyEnd + 1,
            (valueEnd == std::string_view::npos ? section.size() : valueEnd) - keyEnd - 1);
        // Empty keys are skipped, and for a repeated key emplace keeps the first value.
        if (!key.empty())
            values.emplace(key, value);
        if (valueEnd == std::string_view::npos)
            break;
        pos = valueEnd + 1;
    }
    bool any = false;
    // Keys outside kKeys are ignored and missing ones are added as empty, so out gets exactly ten
    // entries.
    for (const char* key : kKeys) {
        const auto it = values.find(key);
        const std::string value = it == values.end() ? std::string() : it->second;
        any = any || !value.empty();
        out.Add(value);
    }
    return any;
}

} // namespace qvbase

bool VI_GetVersionInfoStrings(const std::string& fileName, BCStringList& out)
{
    // out is cleared first, so every early false leaves it empty.
    out.Clear();
    if (fileName.empty())
        return false;
    const auto section = ReadSection(Locate(fileName));
    if (!section)
        return false;
    return qvbase::ParseVersionInfo(*section, out);
}

/*
 * Reads and writes text files. A read keeps the bytes as UTF-8 when every sequence passes
 * Utf8SequenceLength, dropping a leading byte-order mark; otherwise each byte is mapped from
 * Windows-1251 through Cp1251CodePoint and encoded by AppendUtf8. Carriage returns are then
 * removed and SplitLines cuts at LF. Writes go through AtomicFile; Utf8ToCp1251 maps the other
 * way, giving '?' for what the code page lacks.
 */
#include "platform/os/text_file.h"

#include "platform/os/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace qvos
{

namespace
{

// Unicode code points of Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Three ranges: ASCII bytes stand for themselves; 0xC0..0xFF form one straight run from U+0410
// (0xC0 gives U+0410, 0xFF gives U+044F); 0x80..0xBF are looked up in the table at b - 0x80.
std::uint32_t Cp1251CodePoint(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410u + (b - 0xC0u);
    return kCp1251High[b - 0x80];
}

// Writes one to three bytes only. Its sole caller here is Cp1251ToUtf8, whose code points all come
// from 16-bit values and stay below U+10000.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two bytes, 5 + 6 bits: U+0416 (0x416) gives 0xC0|0x10 = 0xD0 and 0x80|0x16 = 0x96.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at i, 0 when it is not one (overlong forms, surrogates
// and code points beyond U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, std::uint32_t* cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t c;
    std::uint32_t min;
    // The lead byte gives the length, its payload bits, and the smallest code point that needs
    // that length. Continuation bytes (10xxxxxx) and leads from 0xF8 up fall to the else and are
    // invalid.
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, as with a lone 0xD0.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // min refuses overlong forms: C0 AF decodes to 0x2F, below 0x80. ED A0 80 decodes to 0xD800, a
    // surrogate; F4 90 80 80 lies above 0x10FFFF.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *cp = c;
    return len;
}

// Compacts in place with write index w. Every CR goes, not only one before an LF, so a CR inside a
// line is removed as well.
std::string DropCarriageReturns(std::string text)
{
    std::string::size_type w = 0;
    for (char c : text)
        if (c != '\r')
            text[w++] = c;
    text.resize(w);
    return text;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    std::uint32_t cp;
    // One invalid sequence anywhere makes the whole text invalid, and DecodeText then reads the
    // whole file as Windows-1251.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceLength(bytes, i, &cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    // Only a size hint: Cyrillic letters take two bytes, ASCII one, a few table entries three.
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        AppendUtf8(out, Cp1251CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1251(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        std::size_t n = Utf8SequenceLength(text, i, &cp);
        // An invalid byte gives one '?' and the scan moves on by one byte, so a broken multi-byte
        // sequence can give several '?'.
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        i += n;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        char b = '?';
        // The reverse of Cp1251CodePoint's straight run: U+0410 gives 0xC0.
        if (cp >= 0x0410 && cp <= 0x044F) {
            b = static_cast<char>(0xC0 + (cp - 0x0410));
        } else {
            // A linear search of the 64 table entries. The cp != 0xFFFD test makes U+FFFD fall to
            // '?' instead of the unassigned byte's slot.
            for (int k = 0; k < 64; ++k)
                if (kCp1251High[k] == cp && cp != 0xFFFD) {
                    b = static_cast<char>(0x80 + k);
                    break;
                }
        }
        out += b;
    }
    return out;
}

std::string DecodeText(std::string_view bytes)
{
    // The mark is looked for only in valid UTF-8, so the bytes of a Windows-1251 file are never
    // cut.
    if (IsValidUtf8(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return Cp1251ToUtf8(bytes);
}

std::optional<std::string> ReadTextFile(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto bytes = ReadAndClose(fd);
    if (!bytes)
        return std::nullopt;
    // CRs are dropped after decoding, so a CR byte goes whatever the file's encoding.
    return DropCarriageReturns(DecodeText(*bytes));
}

std::optional<std::string> ReadNodeTextFile(const std::string& path, std::string* refusal)
{
    // ReadNodeFile decides what it refuses and fills *refusal; this only decodes what it returns.
    auto bytes = ReadNodeFile(path, refusal);
    if (!bytes)
        return std::nullopt;
    return DropCarriageReturns(DecodeText(*bytes));
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop ends once start passes the end: "a\n" gives just "a", "" gives no lines, and
    // "one\ntwo" keeps "two".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Each line loses its CRs here too, because SplitLines may get text that never came
        // through the readers.
        lines.push_back(DropCarriageReturns(std::string(text.substr(start, end - start))));
        start = end + 1;
    }
    return lines;
}

std::optional<std::vector<std::string>> ReadTextLines(const std::string& path)
{
    auto text = ReadTextFile(path);
    if (!text)
        return std::nullopt;
    return SplitLines(*text);
}

std::optional<std::vector<std::string>> ReadNodeTextLines(const std::string& path,
                                                          std::string* refusal)
{
    auto text = ReadNodeTextFile(path, refusal);
    if (!text)
        return std::nullopt;
    return SplitLines(*text);
}

bool WriteTextFile(const std::string& path, std::string_view bytes, std::string* error,
                   LinkPolicy links)
{
    // A new file gets rw-r--r-- under the umask.
    AtomicFile file;
    // The && chain stops at the first failing step, and file.Error() then holds that step's
    // reason. new_file_mode applies only to a file that does not yet exist: the tests show that a
    // replaced file keeps its own mode.
    const bool ok = file.Open(path, {.links = links, .new_file_mode = 0644}) && file.Write(bytes) &&
                    file.Commit();
    if (!ok && error)
        *error = file.Error();
    return ok;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, bool crlf,
                    std::string* error, LinkPolicy links)
{
    std::string text;
    // The reader takes a leading U+FEFF for the byte-order mark and drops it: a first line
    // that starts with one gets a mark of its own in front, so it reads back whole.
    if (!lines.empty() && lines.front().compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = "\xEF\xBB\xBF";
    // Every line, the last included, gets a line end; SplitLines then reads back no extra empty
    // line.
    for (const std::string& line : lines) {
        text += line;
        text += crlf ? "\r\n" : "\n";
    }
    return WriteTextFile(path, text, error, links);
}

} // namespace qvos

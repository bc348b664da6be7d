/*
 * Text helpers in two groups. The qvbase functions uppercase UTF-8 for Latin and Cyrillic only,
 * read and decode files, trim control characters and hold a replaceable caret source. The S_
 * family covers string, list, file and key-filter routines. The S_Valid* filters beep through
 * qvos::Beep when they reject a typed character, and S_ValidInt asks the caret source whether a
 * minus sign may go where the caret stands. Separator-aware integers and the listing parser build
 * on runtime_numbers and S_IsStrInt32.
 */
#include "foundation/base/text_utils.h"

#include "foundation/base/runtime_numbers.h"

#include "platform/os/atomic_file.h"
#include "platform/os/messages.h"
#include "platform/os/text_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace qvbase
{

namespace
{

// The mutex is held both when the source is replaced and while it runs, so a source that called
// SetCaretXSource would block on it.
std::mutex g_caretMutex;
CaretXSource g_caretSource;

int CaretX()
{
    std::lock_guard<std::mutex> lock(g_caretMutex);
    // With no source set the caret reads as 0, which lets S_ValidInt accept a minus for any x of 0
    // or more.
    return g_caretSource ? g_caretSource() : 0;
}

} // namespace

void SetCaretXSource(CaretXSource source)
{
    std::lock_guard<std::mutex> lock(g_caretMutex);
    g_caretSource = std::move(source);
}

std::string UpperCase(std::string_view s)
{
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        // ASCII lowercase moves up by 32. Other single bytes stay.
        if (b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 32);
            continue;
        }
        // A last byte has no following byte to inspect, so the loop ends.
        if (i + 1 >= out.size())
            break;
        auto n = static_cast<unsigned char>(out[i + 1]);
        if (b == 0xD0 && n >= 0xB0 && n <= 0xBF) { // а..п -> А..П
            out[i + 1] = static_cast<char>(n - 0x20);
        } else if (b == 0xD1 && n >= 0x80 && n <= 0x8F) { // р..я -> Р..Я
            out[i] = static_cast<char>(0xD0);
            out[i + 1] = static_cast<char>(n + 0x20);
        } else if (b == 0xD1 && n >= 0x90 && n <= 0x9F) { // ѐ..џ -> Ѐ..Џ
            out[i] = static_cast<char>(0xD0);
            out[i + 1] = static_cast<char>(n - 0x10);
        } else if (b == 0xD2 && n == 0x91) { // ґ -> Ґ
            out[i + 1] = static_cast<char>(0x90);
        }
        // Bytes from 0xC0 up skip the byte after them, so that byte is never taken as a lead byte.
        if (b >= 0xC0)
            ++i; // the continuation byte is done
    }
    return out;
}

std::optional<std::string> ReadDecodedFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both an unopenable file and a read error give nullopt, which callers such as NLoadFromFile
    // treat as nothing loaded.
    if (in.bad())
        return std::nullopt;
    return qvos::DecodeText(bytes);
}

std::string TrimControl(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    // Any byte up to the space counts, so tabs, CR, LF and NUL are trimmed. Bytes above 0x7F stay.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

} // namespace qvbase

namespace
{

constexpr std::string_view kFileNameStopSet = "\\/:*?\"<>|";

bool Reject(bool beep)
{
    if (beep)
        qvos::Beep();
    return false;
}

} // namespace

std::string S_Quote(const std::string& s)
{
    return '"' + s + '"';
}

int S_StrToIntTS(const std::string& s)
{
    std::string t = s;
    // Every separator is removed, wherever it stands. With a space as separator, "1 2 34" reads as
    // 1234.
    std::erase(t, qvbase::ThousandSeparator());
    return qvbase::StrToInt(t);
}

std::string S_IntToStrTS(int n)
{
    // Grouped by the digits alone, so a minus sign never gets a separator behind it.
    std::string digits = std::to_string(n);
    // For -1234567 the text is 8 long and grouping starts after the sign. Insertions at 5 and then
    // 2 give "-1 234 567" with a space separator, and the loop stops at pos 2 because 2 is not
    // above 4.
    const std::size_t start = n < 0 ? 1 : 0;
    const char sep = qvbase::ThousandSeparator();
    for (std::size_t pos = digits.size(); pos > start + 3;) {
        pos -= 3;
        digits.insert(pos, 1, sep);
    }
    return digits;
}

std::string S_Space(int n, char c)
{
    return n > 0 ? std::string(static_cast<std::size_t>(n), c) : "";
}

std::string S_After(const std::string& s, char c)
{
    // Both S_After and S_Before split at the last occurrence, and give an empty string when c does
    // not occur.
    const std::size_t p = s.rfind(c);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string S_Before(const std::string& s, char c)
{
    const std::size_t p = s.rfind(c);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string S_LeftPad(const std::string& s, int width, char c)
{
    return S_Space(width - static_cast<int>(s.size()), c) + s;
}

std::string S_RightPad(const std::string& s, int width, char c)
{
    return s + S_Space(width - static_cast<int>(s.size()), c);
}

std::string S_FieldPad(const std::string& s, int width)
{
    // Forces at least one fill character before s, so "abcd" at width 3 pads as if width were 5.
    return S_LeftPad(s, std::max(width, static_cast<int>(s.size()) + 1));
}

int S_CharCount(const std::string& s, char c)
{
    return static_cast<int>(std::count(s.begin(), s.end(), c));
}

void S_StrToStrArray(const std::string& s, const std::string& delimiters, StringVect& out)
{
    // Runs of delimiters, and delimiters at either end, yield no empty pieces: "a\r\n\r\nb\r" with
    // "\r\n" gives a and b.
    out.clear();
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find_first_of(delimiters, pos);
        if (end == std::string::npos)
            end = s.size();
        if (end > pos)
            out.push_back(s.substr(pos, end - pos));
        pos = end + 1;
    }
}

void S_StrToLines(const std::string& text, StringVect& lines, int width)
{
    // A width of 1 or less adds nothing. Lines are appended without clearing.
    if (width <= 1)
        return;
    constexpr std::string_view kBreaks = "\f ,;.?!-";
    const auto w = static_cast<std::size_t>(width);
    std::string s = text;
    while (s.size() > w) {
        std::size_t cut = w;
        // Looks back from w for the last break character within the first w bytes and cuts after
        // it, so the break stays on the line; with none found, the cut is hard at w. At width 5,
        // "ab cd ef" cuts after the space at 3, giving "ab " and then "cd ef".
        for (std::size_t p = w; p >= 1; --p) {
            if (kBreaks.find(s[p - 1]) != std::string_view::npos) {
                cut = p;
                break;
            }
        }
        lines.push_back(s.substr(0, cut));
        std::size_t rest = cut;
        // Leading blanks of the rest are dropped, so a new line does not start with the space
        // after a cut.
        while (rest < s.size() && static_cast<unsigned char>(s[rest]) <= ' ')
            ++rest;
        s.erase(0, rest);
    }
    lines.push_back(s);
}

bool S_ListingStrToVect(const std::string& s, char separator, std::vector<int>& out)
{
    if (s.empty())
        return false;
    StringVect pieces;
    S_StrToStrArray(s, std::string(1, separator), pieces);
    if (pieces.empty())
        return false;
    long long appended = 0;
    for (const std::string& piece : pieces) {
        // The last hyphen splits a range, so "-5" gives an empty left side and the whole parse
        // fails. Negative numbers are never accepted.
        const std::size_t hyphen = piece.rfind('-');
        if (hyphen == std::string::npos) {
            const std::string t = qvbase::TrimControl(piece);
            if (!S_IsStrInt32(t, false) || appended + 1 > kListingMaxCount)
                return false;
            out.push_back(std::stoi(t));
            ++appended;
            continue;
        }
        const std::string a = qvbase::TrimControl(std::string_view(piece).substr(0, hyphen));
        const std::string b = qvbase::TrimControl(std::string_view(piece).substr(hyphen + 1));
        if (!S_IsStrInt32(a, false) || !S_IsStrInt32(b, false))
            return false;
        const int va = std::stoi(a), vb = std::stoi(b);
        // Reversed ranges are accepted: "5-3" appends 3, 4 and 5.
        const int lo = std::min(va, vb), hi = std::max(va, vb);
        // A range that would pass the cap is refused whole, before anything is allocated.
        const long long count = static_cast<long long>(hi) - lo + 1;
        if (appended + count > kListingMaxCount)
            return false;
        // 64-bit counter: a range ending at the largest int must not wrap.
        for (long long v = lo; v <= hi; ++v)
            out.push_back(static_cast<int>(v));
        appended += count;
    }
    // out is not cleared on entry, and on failure it keeps whatever earlier pieces appended.
    return true;
}

std::ostream& S_WriteLn(std::ostream& out, const std::string& s)
{
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
    out.write("\r\n", 2);
    // Every line is flushed as it is written.
    out.flush();
    return out;
}

bool S_ReadLn(std::istream& in, std::string& s)
{
    s.clear();
    std::getline(in, s);
    // A line counts as ended only when a newline followed it, since getline sets eof on a last
    // line without one. The CR is stripped only from ended lines.
    const bool ended = !in.eof() && !in.fail();
    if (ended && !s.empty() && s.back() == '\r')
        s.pop_back();
    return ended;
}

bool S_SaveStringToFile(const std::string& name, const std::string& s, std::string* error)
{
    // The text is saved as one line ending in CR LF, through the same atomic write as SaveToFile.
    return qvos::WriteFileAtomic(name, s + "\r\n", error);
}

bool S_LoadStringFromFile(const std::string& name, std::string& s)
{
    s.clear();
    const auto text = qvbase::ReadDecodedFile(name);
    if (!text)
        return false;
    std::istringstream in(*text);
    S_ReadLn(in, s);
    // Only the first line is read, and an empty first line counts as failure.
    return !s.empty();
}

int S_IsDigitStr(const std::string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return static_cast<int>(i) + 1;
    return 0;
}

bool S_IsStrInt32(const std::string& s, bool unsignedRange)
{
    // At most ten digits keep stoull in range. Leading zeros count toward the ten.
    if (s.empty() || s.size() > 10 || S_IsDigitStr(s) != 0)
        return false;
    const unsigned long long v = std::stoull(s);
    return v <= (unsignedRange ? 4294967295ULL : 2147483647ULL);
}

bool S_IsValidFileName(const std::string& s)
{
    return s.find_first_of(kFileNameStopSet) == std::string::npos;
}

bool S_ValidFileChar(char c, bool allowHigh)
{
    const auto b = static_cast<unsigned char>(c);
    // Control codes other than backspace, 8, are refused without a beep, as are high bytes unless
    // allowHigh is set.
    if (b < 32 && b != 8)
        return false;
    if (b >= 128 && !allowHigh)
        return false;
    // Characters that file names may not contain are refused with a beep.
    if (b != 0 && kFileNameStopSet.find(c) != std::string_view::npos)
        return Reject(true);
    return true;
}

bool S_ValidUINT(char c)
{
    const auto b = static_cast<unsigned char>(c);
    // Control codes 1..31 pass so that editing keys get through, and NUL is refused with a beep.
    if ((b >= 1 && b <= 31) || (c >= '0' && c <= '9'))
        return true;
    return Reject(true);
}

bool S_ValidInt(char c, int x)
{
    // A minus is accepted only when the caret stands at or left of x. S_ValidFloat passes 1.
    if (c == '-')
        return qvbase::CaretX() <= x || Reject(true);
    return S_ValidUINT(c);
}

bool S_ValidFloat(char c, const std::string& text, char decimalSeparator, bool unsignedOnly)
{
    if (c != decimalSeparator)
        return unsignedOnly ? S_ValidUINT(c) : S_ValidInt(c, 1);
    // The separator is accepted only once, and only after some text. With unsignedOnly, other
    // characters go through S_ValidUINT, so a minus is refused.
    if (!text.empty() && text.find(decimalSeparator) == std::string::npos)
        return true;
    return Reject(true);
}

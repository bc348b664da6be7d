/*
 * Maps float values to colours through base points stored as integer positions in millionths of
 * [VMin, VMax], so every base value is derived from the range and changes when the range does. The
 * builders and changers check their input with Ascending and CheckBounds before touching any
 * member, then set VMin and VMax first and only then convert values to positions with ValToMilli
 * or SetBaseVal. Colour look-up finds a band by binary search over the positions, so they must
 * never decrease. The short and full text forms and the one-line file are written and read back
 * through SpectToStr, SpectToFullStr and the string overloads of SetSpectrum.
 */
#include "display/spectrum/spectrum.h"

#include "foundation/base/number_formats.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/text_utils.h"
#include "foundation/base/var_format.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{

// The suite's nine-band spectrum.
constexpr int kBuiltInColors[10] = {0x00ECEC, 0x2DFFD5, 0x80FF80, 0x6ACA6C, 0x219610,
                                    0x57939D, 0x60649B, 0xC53AA9, 0x6C6502, 0x655B68};

// Only plain RGB values: a colour with bits above them would be written as a number the text
// reader cannot split from its position.
std::optional<TColor> ParseRgb(std::string_view s)
{
    const std::optional<int> v = qvos::ParseInt32(s);
    if (!v || *v < 0 || *v > 0xFFFFFF)
        return std::nullopt;
    return static_cast<TColor>(*v);
}

// Drops one trailing full stop, so a format with no decimals turns "12." into "12".
std::string WithoutTrailingPoint(std::string s)
{
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// count is the number of values, not the last index; a NaN fails the comparison, so any NaN makes
// the list not ascending.
bool Ascending(const float* values, int count)
{
    for (int i = 1; i < count; ++i)
        if (!(values[i - 1] <= values[i]))
            return false;
    return true;
}

// Pieces between the separators, empty ones kept: an empty caption is still a field.
std::vector<std::string> SplitKeepingEmpty(const std::string& s, char separator)
{
    // Starts with one empty piece, so "" gives [""] and "a;;b" gives ["a", "", "b"].
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

} // namespace

TCSpectrum::TCSpectrum()
{
    SetDefault();
}

// DrawRect, BandY and ColorBuf are left default, so the copy has no drawn scale to answer
// GetCursorVal for.
TCSpectrum::TCSpectrum(const TCSpectrum& other)
    : Points(other.Points), VMin(other.VMin), VMax(other.VMax), Caption(other.Caption),
      FmtStr(other.FmtStr), Mode(other.Mode)
{
}

TCSpectrum& TCSpectrum::operator=(const TCSpectrum& other)
{
    if (this != &other) {
        FmtStr = other.FmtStr;
        Caption = other.Caption;
        SetSpectrum(&other);
    }
    return *this;
}

// A self-copy returns early, and a null pointer changes nothing.
void TCSpectrum::SetSpectrum(const TCSpectrum* other)
{
    if (!other || other == this)
        return;
    Points = other->Points;
    VMin = other->VMin;
    VMax = other->VMax;
    Mode = other->Mode;
}

// ---- Values, positions and the format ----

int TCSpectrum::ValToMilli(float v) const
{
    // A NaN fails v >= VMin and lands at position 0.
    if (!(v >= VMin)) // below the range, or not a number
        return 0;
    if (v > VMax)
        return Scale;
    const double range = static_cast<double>(VMax) - VMin;
    // An empty or inverted range gives 0 instead of dividing by zero.
    if (!(range > 0))
        return 0;
    // Rounded to the nearest millionth, for example VMin 0, VMax 1, v 0.25 gives 250000.5, which
    // truncates to 250000; the min keeps rounding from passing Scale.
    const double m = (static_cast<double>(v) - VMin) / range * Scale + 0.5;
    return static_cast<int>(std::min(m, static_cast<double>(Scale)));
}

float TCSpectrum::MilliToVal(int pos) const
{
    const double range = static_cast<double>(VMax) - VMin;
    // pos is not clamped; with VMin 0 and VMax 2, pos 500000 gives 1.0.
    return static_cast<float>(VMin + range * (static_cast<double>(pos) / Scale));
}

void TCSpectrum::SetFmtStr(const std::string& f)
{
    const std::size_t percent = f.find('%');
    if (percent == std::string::npos)
        throw std::invalid_argument(kEmptyFormatText);
    // A '-' anywhere in f stops the insertion, so "%7.2f" becomes "%-7.2f" and "%-7.2f" stays as
    // it is.
    std::string text = f.substr(0, percent + 1);
    if (f.find('-') == std::string::npos)
        text += '-';
    text.append(f, percent + 1);
    // The format is checked with the '-' already in place, and FmtStr only changes when the check
    // passes.
    if (!TCVarFormat::Parse(text))
        throw std::invalid_argument(kEmptyFormatText);
    FmtStr = text;
}

std::optional<float> TCSpectrum::FormatStep() const
{
    try {
        return static_cast<float>(qvbase::StrToFloat(FM_GetMinFmtValAsStr(FmtStr)));
    } catch (const qvbase::EConvertError&) {
        return std::nullopt; // no width and decimals to read: the format shows no step
    }
}

bool TCSpectrum::CheckBounds(float lo, float hi, int k) const
{
    // Only the band step is tested, not lo and hi themselves: with lo 0, hi 1 and k 9 the step is
    // 0.1, which the format must be able to show.
    if (!(hi > lo) || k < 0)
        return false;
    int width = 0, decimals = 0;
    try {
        // FM_GetFormatParams reports a format without readable width and decimals by throwing
        // EConvertError, caught below.
        FM_GetFormatParams(FmtStr, width, decimals);
    } catch (const qvbase::EConvertError&) {
        return false; // a format without readable width and decimals can show no band
    }
    const double step = (static_cast<double>(hi) - lo) / (k + 1);
    return step > 0 && FM_TestFloat(static_cast<float>(step), width, decimals);
}

float TCSpectrum::GetBaseVal(int i) const
{
    if (Points.empty())
        return VMin;
    // Out-of-range indices are taken as the nearest base point, so -1 reads the first base point
    // and a too-large index reads the last.
    i = std::clamp(i, 0, static_cast<int>(Points.size()) - 1);
    return MilliToVal(Points[static_cast<std::size_t>(i)].Pos);
}

void TCSpectrum::SetBaseVal(int i, float v)
{
    if (i < 0 || i >= static_cast<int>(Points.size()))
        return;
    // The upper bound is max(VMin, VMax) so that std::clamp still gets lo <= hi on an inverted
    // range.
    v = std::clamp(v, VMin, std::max(VMin, VMax));
    Points[static_cast<std::size_t>(i)].Pos = ValToMilli(v);
}

TColor TCSpectrum::GetBaseClr(int i) const
{
    if (i < 0 || i >= static_cast<int>(Points.size()))
        return 0;
    return Points[static_cast<std::size_t>(i)].Color;
}

void TCSpectrum::SetBaseClr(int i, TColor c)
{
    if (i >= 0 && i < static_cast<int>(Points.size()))
        Points[static_cast<std::size_t>(i)].Color = c;
}

int TCSpectrum::GetStripes() const
{
    // An empty spectrum gives -1 bands.
    return static_cast<int>(Points.size()) - 1;
}

std::string TCSpectrum::GetValAsTrimmedStr(float v) const
{
    return WithoutTrailingPoint(std::string(qvos::Trim(FormatVarValue(FmtStr, v))));
}

std::string TCSpectrum::GetBaseValAsStr(int i) const
{
    if (Points.empty())
        return "";
    return GetValAsTrimmedStr(GetBaseVal(i));
}

std::string TCSpectrum::GetValAsStr(float v) const
{
    v = std::clamp(v, VMin, std::max(VMin, VMax));
    return WithoutTrailingPoint(FormatVarValue(FmtStr, v));
}

bool TCSpectrum::IsValid(int i, float v) const
{
    // Only interior points qualify, because the ends are fixed at 0 and Scale.
    if (i <= 0 || i >= GetStripes())
        return false;
    // Compared as the user sees them: two base values printed alike could not be told apart.
    const std::string text = GetValAsTrimmedStr(v);
    // Compared as printed text first: with two decimals, 1.001 next to a neighbour of 1.00 is
    // refused even though it lies strictly between the neighbours.
    if (text == GetBaseValAsStr(i - 1) || text == GetBaseValAsStr(i + 1))
        return false;
    return GetBaseVal(i - 1) < v && v < GetBaseVal(i + 1);
}

int TCSpectrum::GetColors(std::vector<int>& c) const
{
    c.clear();
    for (const TCSpectPoint& p : Points)
        c.push_back(p.Color);
    return static_cast<int>(c.size());
}

std::string TCSpectrum::GetColorsAsStr() const
{
    std::string s;
    for (std::size_t i = 0; i < Points.size(); ++i) {
        if (i)
            s += ',';
        // Colours are written in decimal, the same form ReplaceColors and ReadColors read back.
        s += std::to_string(Points[i].Color);
    }
    return s;
}

bool TCSpectrum::ReplaceColors(const std::string& s)
{
    StringVect items;
    S_StrToStrArray(s, ",", items);
    // Extra items beyond the number of base points are ignored.
    if (items.size() < Points.size())
        return false;
    // Parsed into a temporary first, so a bad item leaves every colour unchanged.
    std::vector<TColor> colors;
    for (std::size_t i = 0; i < Points.size(); ++i) {
        const std::optional<TColor> c = ParseRgb(items[i]);
        if (!c)
            return false;
        colors.push_back(*c);
    }
    for (std::size_t i = 0; i < Points.size(); ++i)
        Points[i].Color = colors[i];
    return true;
}

// ---- Colour look-up ----

int TCSpectrum::GetValLeftIndex(float v) const
{
    if (Points.empty())
        return -1;
    // The result is a base-point index (0 .. last), not a band index, so a value at or above VMax
    // gives the last base point.
    const int last = GetStripes();
    if (v <= VMin)
        return 0;
    if (v >= VMax)
        return last;
    const int p = ValToMilli(v);
    // These two cases only occur when the ends are not at 0 and Scale; they return -1 and last +
    // 1.
    if (p < Points.front().Pos)
        return -1;
    if (p > Points.back().Pos)
        return last + 1;
    // upper_bound finds the first point strictly after p, so a value exactly on a base point gets
    // that point's index.
    const auto after =
        std::upper_bound(Points.begin(), Points.end(), p,
                         [](int pos, const TCSpectPoint& pt) { return pos < pt.Pos; });
    return static_cast<int>(after - Points.begin()) - 1;
}

int TCSpectrum::BandIndex(int pos) const
{
    // Two base points are the fewest that make one band.
    if (Points.size() < 2)
        return -1;
    const auto after = std::upper_bound(Points.begin(), Points.end(), pos,
                                        [](int p, const TCSpectPoint& pt) { return p < pt.Pos; });
    // The last base point starts no band; a position before the first lies in the first.
    const int i = static_cast<int>(after - Points.begin()) - 1;
    // With positions 0, 333333, 666666 and Scale, pos 333333 gives band 1 and pos Scale gives
    // index 3, which is clamped to band 2.
    return std::clamp(i, 0, GetStripes() - 1);
}

TColor TCSpectrum::GetLineColor(float v) const
{
    // ValToMilli has already sent values outside the range to 0 or Scale; GetValueColor filters
    // those values before this is reached.
    const int i = BandIndex(ValToMilli(v));
    return i < 0 ? 0 : Points[static_cast<std::size_t>(i)].Color;
}

TColor TCSpectrum::GetContColor(float v) const
{
    const int p = ValToMilli(v);
    const int i = BandIndex(p);
    if (i < 0)
        return 0;
    const TCSpectPoint& a = Points[static_cast<std::size_t>(i)];
    const TCSpectPoint& b = Points[static_cast<std::size_t>(i) + 1];
    const auto lower = static_cast<std::uint32_t>(a.Color);
    const int width = b.Pos - a.Pos;
    if (width <= 0) // two base points at one position: no band to interpolate across
        return static_cast<TColor>(lower & 0xFFFFFF);
    const auto upper = static_cast<std::uint32_t>(b.Color);
    const std::int64_t w = width;
    // Clamped so that a position outside the band cannot extrapolate past either colour.
    const std::int64_t q = std::clamp<std::int64_t>(p - a.Pos, 0, w);
    std::uint32_t out = 0;
    // shift takes 0, 8 and 16, one pass for each of the three 8-bit channels.
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::int64_t c0 = (lower >> shift) & 0xFF;
        const std::int64_t c1 = (upper >> shift) & 0xFF;
        // c0 + (c1 - c0) q / w rounded half up, in integers: in floating point an exact half
        // such as 45 * 0.7 comes out just below and would round down.
        const std::int64_t c = (2 * (c0 * w + (c1 - c0) * q) + w) / (2 * w);
        out |= static_cast<std::uint32_t>(c) << shift;
    }
    return static_cast<TColor>(out);
}

TColor TCSpectrum::GetValueColor(float v) const
{
    // A NaN fails both comparisons and gives black.
    if (!(v >= VMin && v <= VMax))
        return 0;
    switch (Mode) {
    case 0:
        return GetLineColor(v);
    case 1:
        return GetContColor(v);
    default:
        return 0;
    }
}

// ---- Building a spectrum ----

void TCSpectrum::SetDefault()
{
    // The range, mode, format and caption are left as they are; the inner positions are rounded to
    // the nearest millionth, 333333.5 becoming 333333.
    Points = {{0, 0x00FF00},
              {static_cast<int>(Scale * 0.333333 + 0.5), 0x008000},
              {static_cast<int>(Scale * 0.666666 + 0.5), 0xFF00FF},
              {Scale, 0x800080}};
}

bool TCSpectrum::SetSpectrum(int n, float lo, float hi, const int* colors)
{
    // colors must hold n + 1 entries, one for each base point.
    if (n < 1 || !colors || !CheckBounds(lo, hi, n))
        return false;
    // The range is set before the loop because ValToMilli measures against it.
    VMin = lo;
    VMax = hi;
    Mode = 0;
    Points.assign(static_cast<std::size_t>(n) + 1, TCSpectPoint{});
    for (int i = 0; i <= n; ++i) {
        const float v = lo + static_cast<float>(i) * (hi - lo) / static_cast<float>(n);
        auto& p = Points[static_cast<std::size_t>(i)];
        // The ends are set exactly to avoid float rounding; with n 2 over [0, 1] the positions are
        // 0, 500000 and Scale.
        p.Pos = i == 0 ? 0 : i == n ? Scale : ValToMilli(v);
        p.Color = colors[i];
    }
    return true;
}

bool TCSpectrum::SetSpectrum(float lo, float hi)
{
    return SetSpectrum(9, lo, hi, kBuiltInColors);
}

bool TCSpectrum::SetSpectrum(float lo, float hi, const std::vector<int>& colors)
{
    // Three colours is the minimum, which gives two bands.
    if (colors.size() < 3)
        return false;
    return SetSpectrum(static_cast<int>(colors.size()) - 1, lo, hi, colors.data());
}

bool TCSpectrum::SetSpectrum(int n, const float* values, const int* colors)
{
    // Every check runs before any member changes, so a refusal leaves the spectrum untouched.
    if (n < 1 || !values || !colors || !Ascending(values, n + 1) ||
        !CheckBounds(values[0], values[n], n))
        return false;
    // The range must be set first because SetBaseVal clamps to it and converts against it.
    VMin = values[0];
    VMax = values[n];
    Mode = 0;
    Points.assign(static_cast<std::size_t>(n) + 1, TCSpectPoint{});
    for (int i = 0; i <= n; ++i) {
        SetBaseVal(i, values[i]);
        SetBaseClr(i, colors[i]);
    }
    return true;
}

bool TCSpectrum::SetSpectrum(const std::string& path, int n, float lo, float hi)
{
    // ReadColors needs one colour per base point, so n bands need n + 1 items.
    return ReadColors(path, n + 1) && SetSpectrum(n, lo, hi, ColorBuf.data());
}

bool TCSpectrum::SetSpectrum(const std::string& path, int n, const float* values)
{
    return ReadColors(path, n + 1) && SetSpectrum(n, values, ColorBuf.data());
}

bool TCSpectrum::ReadColors(const std::string& path, int n)
{
    // Refused up front, because ColorBuf cannot hold more than kColorBufSize colours.
    if (n > static_cast<int>(kColorBufSize))
        return false;
    std::string line;
    if (!S_LoadStringFromFile(path, line))
        return false;
    StringVect items;
    S_StrToStrArray(line, ",", items);
    if (static_cast<int>(items.size()) < n)
        return false;
    // Every item up to the buffer size is parsed into a temporary, not just the first n, so a bad
    // item anywhere in that stretch refuses the file and leaves ColorBuf unchanged.
    std::array<TColor, kColorBufSize> read{};
    const std::size_t count = std::min(items.size(), kColorBufSize);
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<TColor> c = ParseRgb(items[i]);
        if (!c)
            return false;
        read[i] = *c;
    }
    // Items beyond kColorBufSize are ignored.
    std::copy_n(read.begin(), count, ColorBuf.begin());
    return true;
}

// ---- Changing a spectrum in place ----

bool TCSpectrum::Change(const float* values, const int* colors)
{
    const int count = static_cast<int>(Points.size());
    // values and colors must each hold one entry per base point.
    if (count < 2)
        return false;
    if (values) {
        // Values out of order would leave the band search with positions that decrease.
        if (!Ascending(values, count) || !CheckBounds(values[0], values[count - 1], count - 1))
            return false;
        // The ends become the new range before SetBaseVal runs, so the inner values are converted
        // to positions in the new range.
        VMin = values[0];
        VMax = values[count - 1];
        for (int i = 0; i < count; ++i)
            SetBaseVal(i, values[i]);
    }
    if (colors)
        for (int i = 0; i < count; ++i)
            SetBaseClr(i, colors[i]);
    return true;
}

bool TCSpectrum::ChangeEndBands(float lo, float hi)
{
    // At least one interior base point is needed, because the bounds below are taken from base
    // points 1 and last - 1.
    if (Points.size() < 3)
        return false;
    const std::optional<float> e = FormatStep();
    if (!e)
        return false;
    const int last = GetStripes();
    // Requires lo below base point 1 by more than the step e, and hi at or above base point last -
    // 1 plus e; otherwise an end band would be thinner than one step of the format.
    if (!(GetBaseVal(1) - *e > lo && GetBaseVal(last - 1) + *e <= hi))
        return false;
    // The interior values are read here, before Change alters the range they are derived from.
    std::vector<float> values(Points.size());
    values.front() = lo;
    for (int i = 1; i < last; ++i)
        values[static_cast<std::size_t>(i)] = GetBaseVal(i);
    values.back() = hi;
    return Change(values.data(), nullptr);
}

std::vector<float> TCSpectrum::EvenValues(float lo, float hi) const
{
    const int bands = GetStripes();
    std::vector<float> values(Points.size());
    for (int i = 0; i <= bands; ++i)
        values[static_cast<std::size_t>(i)] =
            i == bands ? hi : lo + static_cast<float>(i) * (hi - lo) / static_cast<float>(bands);
    return values;
}

bool TCSpectrum::Rebuild(float lo, float hi)
{
    // Keeping the interior base values is tried first; the even spread is the fallback.
    if (ChangeEndBands(lo, hi))
        return true;
    if (Points.size() < 2)
        return false;
    const std::vector<float> values = EvenValues(lo, hi);
    return Change(values.data(), nullptr);
}

bool TCSpectrum::Adjust(float lo, float hi, float& newLo, float& newHi)
{
    const std::optional<float> s = FormatStep();
    if (!s)
        return false;
    newLo = std::min(lo, VMin);
    newHi = std::max(hi, VMax);
    // Both ends within one step of the current range means there is nothing to widen.
    if (std::fabs(newLo - VMin) < *s && std::fabs(newHi - VMax) < *s)
        return false;
    // Example: VMin 0, VMax 1, lo -0.5, hi 0.8 and step 0.01 give newLo -0.51 and newHi 1, since
    // only the end that grew is moved by one more step.
    if (newLo < VMin)
        newLo -= *s;
    if (newHi > VMax)
        newHi += *s;
    return Rebuild(newLo, newHi);
}

void TCSpectrum::ScaleValues(float f)
{
    // A zero, negative, NaN or infinite factor is refused; a negative factor would turn the range
    // upside down.
    if (!(f > 0) || !std::isfinite(f))
        return;
    std::vector<float> values(Points.size());
    // The base values are read before the range is scaled, because they are derived from VMin and
    // VMax.
    for (std::size_t i = 0; i < Points.size(); ++i)
        values[i] = GetBaseVal(static_cast<int>(i)) * f;
    VMin *= f;
    VMax *= f;
    // Converted back against the scaled range, so the positions stay the same apart from rounding.
    for (std::size_t i = 0; i < Points.size(); ++i)
        SetBaseVal(static_cast<int>(i), values[i]);
}

// ---- Text forms and the spectrum file ----

std::string TCSpectrum::SpectToStr() const
{
    if (Points.empty())
        return "";
    // Example: mode 1 with points (0, 255) and (Scale, 0) gives "1,0-255,1000000-0".
    std::string s = std::to_string(Mode);
    for (const TCSpectPoint& p : Points) {
        s += ',';
        s += std::to_string(p.Pos);
        s += '-';
        s += std::to_string(p.Color);
    }
    return s;
}

bool TCSpectrum::SetSpectrum(const std::string& s, float lo, float hi)
{
    VMin = lo;
    VMax = hi;
    StringVect items;
    S_StrToStrArray(s, ",", items);
    // Four items are the mode plus at least three base points; the range is already stored even
    // when this check refuses.
    if (items.size() < 4 || !CheckBounds(lo, hi, static_cast<int>(items.size()) - 1))
        return false;
    Points.clear();
    const std::optional<int> mode = qvos::ParseInt32(items[0]);
    // The mode must fit the int8 Mode field.
    if (!mode || *mode < std::numeric_limits<std::int8_t>::min() ||
        *mode > std::numeric_limits<std::int8_t>::max())
        return false;
    Mode = static_cast<std::int8_t>(*mode);
    std::vector<TCSpectPoint> read;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::optional<int> pos = qvos::ParseInt32(S_Before(items[i], '-'));
        const std::optional<TColor> color = ParseRgb(S_After(items[i], '-'));
        // The band search needs positions that never decrease, from 0 to Scale.
        if (!pos || !color || *pos < 0 || *pos > Scale || (!read.empty() && *pos < read.back().Pos))
            return false;
        read.push_back({*pos, *color});
    }
    // The ends are pinned at 0 and Scale, which BandIndex and ValToMilli rely on.
    if (read.front().Pos != 0 || read.back().Pos != Scale)
        return false;
    Points = std::move(read);
    return true;
}

std::string TCSpectrum::SpectToFullStr() const
{
    // The ends are written through the spectrum's own format, so they may carry fewer decimals
    // than VMin and VMax hold.
    return std::string(qvos::Trim(FormatVarValue(FmtStr, VMin))) + ";" +
           std::string(qvos::Trim(FormatVarValue(FmtStr, VMax))) + ";" + FmtStr + ";" + Caption +
           ";" + SpectToStr();
}

bool TCSpectrum::SetSpectrum(const std::string& full)
{
    // Empty pieces are kept so that an empty caption still occupies its field.
    const std::vector<std::string> items = SplitKeepingEmpty(full, ';');
    if (items.size() < 5)
        return false;
    const std::optional<float> lo = qvos::ParseFloat(items[0]);
    const std::optional<float> hi = qvos::ParseFloat(items[1]);
    // A stored text is never taken for a format: only a single f or d conversion.
    if (!lo || !hi || !TCVarFormat::Parse(items[2]))
        return false;
    // A caption holding ";" takes every field between the format and the short form.
    std::string caption = items[3];
    // Example: "0;1;%-7.2f;a;b;SHORT" splits into six items, giving the caption "a;b", with the
    // last item read as the short form.
    for (std::size_t i = 4; i + 1 < items.size(); ++i)
        caption += ";" + items[i];
    FmtStr = items[2];
    Caption = caption;
    return SetSpectrum(items.back(), *lo, *hi);
}

bool TCSpectrum::Save(const std::string& path, std::string* error) const
{
    // Always three decimals with a full stop, regardless of FmtStr.
    const std::string line =
        fmt::format("{:.3f};{:.3f};", static_cast<double>(VMin), static_cast<double>(VMax)) +
        SpectToStr();
    return S_SaveStringToFile(path, line, error);
}

bool TCSpectrum::Load(const std::string& path)
{
    std::string line;
    if (!S_LoadStringFromFile(path, line))
        return false;
    StringVect items;
    S_StrToStrArray(line, ";", items);
    // A third field with no '-' or ',' cannot be a short form and is refused before any member
    // changes; fields after the third are ignored.
    if (items.size() < 3 || items[2].find('-') == std::string::npos ||
        items[2].find(',') == std::string::npos)
        return false;
    const std::optional<float> lo = qvos::ParseFloat(items[0]);
    const std::optional<float> hi = qvos::ParseFloat(items[1]);
    if (!lo || !hi)
        return false;
    return SetSpectrum(items[2], *lo, *hi);
}

// TCSpectrum: how values become colours everywhere in the suite. Base points spread over a
// value range, each with a colour; band mode paints every band in the colour of its lower base
// point, continuous mode interpolates channel by channel. The spectrum also keeps the printf
// format and caption of its values, converts itself to and from a short and a full text form,
// reads and writes a one-line spectrum file, and draws itself as a vertical colour scale.
//
// Everything but the three drawing functions works without a window.
#pragma once

#include "display/spectrum/halvik100_export.h"
#include "platform/ui/vcl_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TCanvas;

// How DefaultDraw colours the scale: bands, interpolated, or as the spectrum's mode says.
enum TCSpKind : std::int8_t { skBands = 0, skContinuous = 1, skKeep = 2 };

struct TCSpectPoint {
    int Pos = 0; // millionths of the value range, from its lower end
    TColor Color = 0;
    bool operator==(const TCSpectPoint& o) const { return Pos == o.Pos && Color == o.Color; }
};

class HALVIK100_API TCSpectrum
{
  public:
    // Positions run from 0 (VMin) to Scale (VMax): millionths of the range.
    static constexpr int Scale = 1000000;
    static constexpr std::size_t kColorBufSize = 17;
    // Thrown by SetFmtStr.
    static constexpr const char* kEmptyFormatText = "TCSpectrum: Empty format string.";

    // Base points in ascending position; the first at 0 and the last at Scale.
    std::vector<TCSpectPoint> Points;
    float VMin = 0;
    float VMax = 1;
    std::string Caption = "V";
    std::string FmtStr = "%-7.2f";
    // 0 bands, 1 continuous; any other value colours nothing (black).
    std::int8_t Mode = 0;
    // Where the last vertical scale was drawn and the pixel rows of its base points.
    TRect DrawRect;
    std::vector<int> BandY;
    // Filled from a colour-list file by ReadColors.
    std::array<TColor, kColorBufSize> ColorBuf{};

    // The default spectrum over [0, 1] in band mode.
    TCSpectrum();
    // Copies the base points, range, mode, format and caption; the target keeps where it drew.
    TCSpectrum(const TCSpectrum& other);
    TCSpectrum& operator=(const TCSpectrum& other);
    // Takes the other's base points, range and mode; format and caption stay.
    void SetSpectrum(const TCSpectrum* other);

    // ---- Values, positions and the format ----
    float GetRange() const { return VMax - VMin; }
    int ValToMilli(float v) const;
    float MilliToVal(int pos) const;
    // Values are always written left-justified: a "-" goes in after the "%". Throws
    // std::invalid_argument (kEmptyFormatText) for a format that is no single f or d
    // conversion, so a stored text is never taken for a format.
    void SetFmtStr(const std::string& f);
    // Whether k + 1 bands fit into [lo, hi]: the step (hi - lo) / (k + 1) is positive and the
    // format can show it.
    bool CheckBounds(float lo, float hi, int k) const;
    // Indices outside the base points are taken as the nearest one.
    float GetBaseVal(int i) const;
    // v is clamped to the range; an index outside the base points changes nothing.
    void SetBaseVal(int i, float v);
    TColor GetBaseClr(int i) const;
    void SetBaseClr(int i, TColor c);
    // The number of bands: base points - 1.
    int GetStripes() const;
    // The base value in the format, trimmed, a trailing "." removed.
    std::string GetBaseValAsStr(int i) const;
    // v clamped to the range, in the format (not trimmed), a trailing "." removed.
    std::string GetValAsStr(float v) const;
    // v in the format as a list shows it: trimmed, a trailing "." removed.
    std::string GetValAsTrimmedStr(float v) const;
    // Whether v may become the value of interior base point i: strictly between its
    // neighbours and not printed like either of them.
    bool IsValid(int i, float v) const;
    // c receives the colours of all base points; returns their number.
    int GetColors(std::vector<int>& c) const;
    std::string GetColorsAsStr() const;
    // Replaces every base point's colour by the items of a comma-separated list of plain RGB
    // values (0 to 0xFFFFFF); false, and nothing changed, when the list is shorter than the
    // base points or an item is no such value.
    bool ReplaceColors(const std::string& s);

    // ---- Colour look-up: black outside the range and for a spectrum that cannot colour
    // (fewer than two base points, unknown mode) ----
    int GetValLeftIndex(float v) const;
    TColor GetLineColor(float v) const;
    TColor GetContColor(float v) const;
    TColor GetValueColor(float v) const;

    // ---- Building a spectrum: false leaves it as it was ----
    // Four base points, green to purple; range, mode, format and caption kept.
    void SetDefault();
    // n bands of equal width over [lo, hi] with colors[0 .. n]; band mode.
    bool SetSpectrum(int n, float lo, float hi, const int* colors);
    // Nine bands over [lo, hi] in the suite's ten built-in colours.
    bool SetSpectrum(float lo, float hi);
    // size - 1 equal bands (at least three colours).
    bool SetSpectrum(float lo, float hi, const std::vector<int>& colors);
    // Base point i at values[i] (ascending) with colors[i], i = 0 .. n.
    bool SetSpectrum(int n, const float* values, const int* colors);
    // The same with the colours of a colour-list file (ReadColors with n + 1).
    bool SetSpectrum(const std::string& path, int n, float lo, float hi);
    bool SetSpectrum(const std::string& path, int n, const float* values);
    // The items (plain RGB values, at most 17) of the file's first comma-separated line into
    // ColorBuf; false for n > 17, an unreadable list, fewer than n items or a bad item.
    bool ReadColors(const std::string& path, int n);

    // ---- Changing a spectrum in place ----
    // values (ascending, one per base point) give the range and the base values; colors
    // (one per base point) the colours. Either may be null.
    bool Change(const float* values, const int* colors);
    // Moves only the two ends; the interior base values stay. Refused when lo does not lie
    // below GetBaseVal (1) by more than the format's step, or hi below GetBaseVal (last - 1)
    // plus that step.
    bool ChangeEndBands(float lo, float hi);
    // ChangeEndBands, else base values spread evenly over [lo, hi]; colours kept.
    bool Rebuild(float lo, float hi);
    // Widens the range to take in [lo, hi] (a step of the format beyond it); false when
    // nothing had to change or the new range cannot be built.
    bool Adjust(float lo, float hi, float& newLo, float& newHi);
    // Multiplies the range and every base value by f (> 0; another factor changes nothing).
    void ScaleValues(float f);

    // ---- Text forms and the spectrum file; numbers always with the full stop ----
    // "mode,pos-colour,pos-colour,..."; empty without base points.
    std::string SpectToStr() const;
    // Reads the form of SpectToStr over [lo, hi]. The range is taken at once; a text that
    // is refused once the base points are read leaves none (the spectrum then colours nothing).
    bool SetSpectrum(const std::string& s, float lo, float hi);
    // "VMin;VMax;format;caption;SpectToStr", the ends in the spectrum's format.
    std::string SpectToFullStr() const;
    // Reads SpectToFullStr; a format that is no single f or d conversion is refused.
    bool SetSpectrum(const std::string& full);
    // One line "VMin;VMax;SpectToStr" with three decimals; the old file stays whole when the
    // new one cannot be written (the reason goes to *error).
    bool Save(const std::string& path, std::string* error = nullptr) const;
    bool Load(const std::string& path);

    // ---- The vertical colour scale (spectrum_scale.cpp) ----
    // Draws the scale into r, the lowest value at the top, values to the right of it;
    // nothing when a band would be thinner than 3 pixels or the spectrum cannot colour.
    void DrawVertSpect(TCanvas* canvas, const TRect& r);
    // A preview filling the canvas; unless kind is skKeep the spectrum takes it as its mode.
    void DefaultDraw(TCanvas* canvas, TCSpKind kind);
    // The value under pixel p of the last scale drawn; false (v = 0) outside its frame.
    bool GetCursorVal(const TPoint& p, float& v) const;

  private:
    // The smallest positive value the format prints.
    std::optional<float> FormatStep() const;
    // Index of the band holding position p, or -1 when the spectrum cannot colour.
    int BandIndex(int pos) const;
    // Base values spread evenly over [lo, hi], one per base point.
    std::vector<float> EvenValues(float lo, float hi) const;
};

// How the rays of the current set spread over the size of their relative residual E = |Er|:
// counts per class of E for all rays, for Er >= 0 and for Er < 0, their complementary
// cumulative counts, and the drawing attributes of the three curves as the node keeps them.
#pragma once

#include "outside/geometry/geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One curve: its rays, counts per class, look and mean E.
struct TCREDRec {
    std::int32_t Count = 0;
    std::vector<std::int32_t> Classes;
    std::int32_t Color = 0; // 0x00BBGGRR
    std::int8_t Width = 2;  // 1..9
    bool Visible = false;
    double Mean = 0.0; // the sum of E while counting, the mean after Compute
};

class TCRayErrDstr
{
  public:
    // Records: densities of all rays, Er >= 0, Er < 0; then their cumulative counts.
    enum : int { rAll = 0, rPositive = 1, rNegative = 2, rCumulative = 3, kRecords = 6 };
    static constexpr int kDefaultClasses = 20;
    // More classes than a plot has pixels show nothing: a larger stored number is not taken.
    static constexpr int kMaxClasses = 10000;
    static constexpr char kSection[] = "KELVO_RED";
    static constexpr char kKey[] = "REDAttr";

    TCRayErrDstr();

    std::array<TCREDRec, kRecords> Rec;
    // Feeds every Er of the ray set through Add; Compute calls it.
    std::function<void(TCRayErrDstr&)> Fill;

    int Classes() const { return classes_; }
    double Range() const { return range_; }
    double ClassWidth() const { return width_; }

    void SetDefaultAttr();
    // A number of classes outside 1..kMaxClasses keeps the number in force.
    void SetClasses(int n);
    void SetRange(double r);
    // The class of E: the integer part of E / class width + 0.01, at most the last class;
    // class 0 when the width is 0 (every residual of the set is 0).
    int ClassOf(double e) const;
    void Add(double er);
    void Clear();
    // Clears, feeds, turns sums into means and builds the cumulative records; false without
    // a feeder.
    bool Compute();
    void BuildCumulative();

    // "classes,colour0,width0,visible0,...,visible2": ten integers, no trailing comma.
    std::string GetAttrText() const;
    // A text of fewer than ten items, or with an item that is no non-negative integer, is
    // ignored as a whole; widths are clamped to 1..9.
    void SetAttrText(const std::string& text);
    // Key "REDAttr" of section "KELVO_RED" in the node's settings file. Save throws
    // qvset::IniError when the file cannot be written.
    void LoadAttr(const std::string& nodeDir);
    void SaveAttr(const std::string& nodeDir) const;

    // The curve of record i (0..2) as drawn: a pen-up point, one point per class at
    // (j * width, value / n) from record 3 * kind + i, and the closing point (classes * width,
    // 0). n is the number of rays of the whole set; 0 gives zeros.
    std::vector<BCFPoint> CurvePoints(int record, int kind, std::int32_t n) const;

  private:
    std::int32_t classes_ = kDefaultClasses;
    double range_ = 0.0;
    double width_ = 0.0;
};

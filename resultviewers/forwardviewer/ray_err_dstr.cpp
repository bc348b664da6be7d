/*
 * Counts residuals into classes of E = |Er| for all rays and for the Er >= 0 and Er < 0 subsets,
 * and keeps the look of their curves. Compute is the entry: it clears the three density records,
 * lets the Fill feeder push each residual through Add, turns summed E into means and derives
 * cumulative records 3..5 from records 0..2. SetRange and SetClasses must come before Compute, as
 * both set the class width Add uses. The attributes travel as a ten-integer text in the node's
 * settings.
 */
#include "resultviewers/forwardviewer/ray_err_dstr.h"

#include "foundation/settings/ini_file.h"
#include "model/project/shared_functions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

TCRayErrDstr::TCRayErrDstr()
{
    SetDefaultAttr();
}

void TCRayErrDstr::SetDefaultAttr()
{
    // Record i takes colour i % 3, so a cumulative record shares its subset's colour; only the
    // all-rays record starts visible.
    static constexpr std::int32_t kColors[3] = {0x000080, 0xFF0000, 0x00FF00};
    for (int i = 0; i < kRecords; ++i) {
        TCREDRec& r = Rec[static_cast<std::size_t>(i)];
        r.Color = kColors[i % 3];
        r.Width = 2;
        r.Visible = i == rAll;
    }
}

void TCRayErrDstr::SetClasses(int n)
{
    if (n >= 1 && n <= kMaxClasses)
        classes_ = n;
    // The width is recomputed even when n is refused; with range 0 it stays 0.
    width_ = range_ / classes_;
}

void TCRayErrDstr::SetRange(double r)
{
    range_ = r;
    width_ = range_ / classes_;
}

int TCRayErrDstr::ClassOf(double e) const
{
    if (!(width_ > 0.0))
        return 0;
    // The 0.01 lifts values just under a class edge into the next class: with width 0.05, E
    // 0.04975 gives 0.995 + 0.01, floor 1. E at or past the range lands in the last class.
    const double k = std::floor(e / width_ + 0.01);
    return k >= classes_ ? classes_ - 1 : std::max(0, static_cast<int>(k));
}

void TCRayErrDstr::Add(double er)
{
    // The class rests on the float value of |er|, while the sign of er picks the subset, so -0.0
    // counts as P.
    const float e = std::fabs(static_cast<float>(er));
    const int k = ClassOf(e);
    for (int i : {static_cast<int>(rAll),
                  er >= 0.0 ? static_cast<int>(rPositive) : static_cast<int>(rNegative)}) {
        TCREDRec& r = Rec[static_cast<std::size_t>(i)];
        // A record sized for another number of classes is resized on its first Add.
        if (r.Classes.size() != static_cast<std::size_t>(classes_))
            r.Classes.resize(static_cast<std::size_t>(classes_), 0);
        ++r.Count;
        ++r.Classes[static_cast<std::size_t>(k)];
        r.Mean += e;
    }
}

void TCRayErrDstr::Clear()
{
    // Only the density records are reset; BuildCumulative overwrites the other three.
    for (int i = rAll; i <= rNegative; ++i) {
        TCREDRec& r = Rec[static_cast<std::size_t>(i)];
        r.Count = 0;
        r.Classes.assign(static_cast<std::size_t>(classes_), 0);
        r.Mean = 0.0;
    }
}

bool TCRayErrDstr::Compute()
{
    if (!Fill)
        return false;
    width_ = range_ / classes_;
    Clear();
    Fill(*this);
    for (int i = rAll; i <= rNegative; ++i) {
        TCREDRec& r = Rec[static_cast<std::size_t>(i)];
        r.Mean = r.Count > 0 ? r.Mean / r.Count : 0.0;
    }
    BuildCumulative();
    return true;
}

void TCRayErrDstr::BuildCumulative()
{
    for (int i = rAll; i <= rNegative; ++i) {
        const TCREDRec& d = Rec[static_cast<std::size_t>(i)];
        TCREDRec& c = Rec[static_cast<std::size_t>(i + rCumulative)];
        c.Classes.assign(d.Classes.size(), 0);
        std::int32_t sum = 0;
        // Summing from the last class down gives the rays in class j or above: classes [2,1,3]
        // give [6,4,3].
        for (std::size_t j = d.Classes.size(); j-- > 0;) {
            sum += d.Classes[j];
            c.Classes[j] = sum;
        }
        c.Count = d.Count;
        c.Mean = d.Mean;
    }
}

std::string TCRayErrDstr::GetAttrText() const
{
    std::vector<int> items{classes_};
    for (int i = rAll; i <= rNegative; ++i) {
        const TCREDRec& r = Rec[static_cast<std::size_t>(i)];
        items.insert(items.end(), {r.Color, r.Width, r.Visible ? 1 : 0});
    }
    return IntVectToStr(items);
}

void TCRayErrDstr::SetAttrText(const std::string& text)
{
    std::vector<int> items;
    if (!StrToIntVect(text, items) || items.size() < 10)
        return;
    if (std::any_of(items.begin(), items.end(), [](int v) { return v < 0; }))
        return;
    SetClasses(items[0]);
    for (int i = rAll; i <= rNegative; ++i) {
        TCREDRec& r = Rec[static_cast<std::size_t>(i)];
        const std::size_t at = 1 + 3 * static_cast<std::size_t>(i);
        r.Color = items[at];
        r.Width = static_cast<std::int8_t>(std::clamp(items[at + 1], 1, 9));
        r.Visible = items[at + 2] != 0;
    }
}

void TCRayErrDstr::LoadAttr(const std::string& nodeDir)
{
    const qvset::IniFile ini = qvset::NodeSettings(nodeDir);
    SetAttrText(ini.ReadString(kSection, kKey, ""));
}

void TCRayErrDstr::SaveAttr(const std::string& nodeDir) const
{
    qvset::IniFile ini = qvset::NodeSettings(nodeDir);
    ini.WriteString(kSection, kKey, GetAttrText());
}

std::vector<BCFPoint> TCRayErrDstr::CurvePoints(int record, int kind, std::int32_t n) const
{
    // Kind 0 reads the density record of the subset, kind 1 its cumulative record.
    const TCREDRec& r = Rec[static_cast<std::size_t>(3 * kind + record)];
    std::vector<BCFPoint> points{BCFPoint(FLT_MAX, 0.0f, 0.0f)};
    for (std::size_t j = 0; j < r.Classes.size(); ++j) {
        // Each subset is divided by the whole set's n, so the P and N curves add up to the
        // all-rays curve.
        const double y = n > 0 ? static_cast<double>(r.Classes[j]) / n : 0.0;
        points.emplace_back(static_cast<float>(static_cast<double>(j) * width_),
                            static_cast<float>(y), 0.0f);
    }
    points.emplace_back(static_cast<float>(classes_ * width_), 0.0f, 0.0f);
    return points;
}

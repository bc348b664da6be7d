#include "viewers/inversionviewer/inversion_compare.h"

#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/model_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace rudge
{

namespace
{

struct Entry {
    int id;
    const char* text;
};

constexpr Entry kStrings[] = {
    {sidAdditionalInfo, "Error loading additional model information. "},
};

constexpr int kBaseProjectRead = 1;
constexpr int kInvertedColumn = 8;

// A null coverage (NaN as the table gives it) tells of no ray.
bool RayCrossed(float coverage)
{
    return coverage != 0.0f && !std::isnan(coverage);
}

// The inverted velocity of every node as the table keeps it. The loaded model holds the same
// value at every cell's owner node, but gives the nodes of its last vertical and lowest row
// their neighbours' velocities, which would pair one node's V with another node's Vo.
bool LoadInvertedVelocity(const std::string& nodeDir, std::vector<float>& out, std::string* reason)
{
    TCModelFiler filer(nodeDir, false, 'r', reason);
    if (!filer.opened)
        return false;
    filer.SetFloatVectPtr(kInvertedColumn, &out);
    if (!filer.LoadFV(reason)) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

std::string LoadStr(int id)
{
    for (const Entry& e : kStrings)
        if (e.id == id)
            return e.text;
    return std::string();
}

int ComputeDeviations(const std::vector<float>& refined, const std::vector<float>& initial,
                      const std::vector<float>& coverage, TDeviations& out)
{
    const std::size_t n = initial.size();
    if (refined.size() != n || coverage.size() != n)
        return kBaseProjectRead;
    TDeviations d;
    d.dV.resize(n);
    d.rV.resize(n);
    // Sums in double: a large grid of float squares would lose the small deviations.
    double sumAll = 0.0;
    double sumCovered = 0.0;
    std::size_t covered = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float vo = initial[i];
        // Written so that a missing (NaN) initial velocity stops the start too; a missing
        // refined one would turn every statistic into NaN.
        if (!(vo > 0.0f) || !std::isfinite(refined[i]))
            return kBaseProjectRead;
        const float dv = refined[i] - vo;
        d.dV[i] = dv;
        d.rV[i] = dv / vo * 100.0f;
        const double sq = static_cast<double>(dv) * static_cast<double>(dv);
        sumAll += sq;
        if (RayCrossed(coverage[i])) {
            sumCovered += sq;
            ++covered;
        }
    }
    if (n > 0)
        d.rmsAll = std::sqrt(sumAll / static_cast<double>(n));
    if (covered > 0)
        d.rmsCovered = std::sqrt(sumCovered / static_cast<double>(covered));
    d.coverage = coverage;
    out = std::move(d);
    return 0;
}

int LoadDeviations(const BCEQuasiGrid& model, const std::string& nodeDir, TDeviations& out,
                   std::string* reason)
{
    std::vector<float> initial;
    std::vector<float> coverage;
    std::vector<float> refined;
    if (!model.LoadIniVelocity(nodeDir, initial, reason) ||
        !model.LoadRayCoverage(nodeDir, coverage, reason) ||
        !LoadInvertedVelocity(nodeDir, refined, reason))
        return sidAdditionalInfo;
    // The columns come from the table the model was read from; other lengths mean it changed
    // (or vanished) in between, and no value could be matched with its node.
    const std::size_t n = model.GetVV().size();
    if (initial.size() != n || coverage.size() != n || refined.size() != n) {
        if (reason)
            *reason = "The initial velocities or the ray coverage do not fit the model.";
        return sidAdditionalInfo;
    }
    return ComputeDeviations(refined, initial, coverage, out);
}

std::optional<TRange> Range(const std::vector<float>& values)
{
    if (values.empty())
        return std::nullopt;
    const auto mm = std::minmax_element(values.begin(), values.end());
    return TRange{*mm.first, *mm.second};
}

int CategoryFlag(int tag)
{
    const auto* at = std::find(std::begin(kCategoryTags), std::end(kCategoryTags), tag);
    return at == std::end(kCategoryTags)
               ? -1
               : vsRayCrossed + static_cast<int>(at - std::begin(kCategoryTags));
}

bool AnyCategory(const std::bitset<32>& state)
{
    return state[vsRayCrossed] || state[vsRayFree] || state[vsFixed] || state[vsFree];
}

bool IsCategoryCell(const std::bitset<32>& state, float coverage, bool fixed)
{
    const bool crossed = RayCrossed(coverage);
    return (state[vsRayCrossed] && crossed) || (state[vsRayFree] && !crossed) ||
           (state[vsFixed] && fixed) || (state[vsFree] && !fixed);
}

bool SelectCategory(std::bitset<32>& state, int tag)
{
    const int flag = CategoryFlag(tag);
    if (flag < 0 || state[static_cast<std::size_t>(flag)])
        return false;
    CancelSelection(state);
    state.set(static_cast<std::size_t>(flag));
    return true;
}

void CancelSelection(std::bitset<32>& state)
{
    for (int f = vsRayCrossed; f <= vsFree; ++f)
        state.reset(static_cast<std::size_t>(f));
}

} // namespace rudge

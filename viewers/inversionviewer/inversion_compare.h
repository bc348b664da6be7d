// What the inversion result viewer works out of an inversion node: the deviation of every
// refined velocity V from the initial velocity Vo the inversion started from, absolute
// (dV = V - Vo) and relative (rV = dV / Vo in per cent), their ranges and root-mean-square
// values; and which cells a marked category (ray-crossed, ray-free, fixed, free) takes in.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <vector>

class BCEQuasiGrid;

namespace rudge
{

// The program's own texts, by the ids its operations return (the base's ids are the base's).
enum TStringId : int {
    sidAdditionalInfo = 51,
};
// The text of an id; empty for an id the program does not hold.
std::string LoadStr(int id);

// View flags of the viewer, after the base's.
enum TViewFlag : int {
    vsRayCrossed = 8, // cells crossed by rays marked
    vsRayFree = 9,    // cells no ray crosses marked
    vsFixed = 10,     // cells whose velocity the inversion kept fixed marked
    vsFree = 11,      // the other cells marked
    vsCompareMap = 12,
};
// The commands of the four categories carry Tags 85 to 88, for flags 8 to 11.
constexpr int kCategoryTags[] = {85, 86, 87, 88};

// One value per model node, in the model table's order.
struct TDeviations {
    std::vector<float> dV;
    std::vector<float> rV; // per cent
    std::vector<float> coverage;
    // Empty when there is no value to take the mean of: no node at all, or no node any ray
    // crosses.
    std::optional<double> rmsAll;
    std::optional<double> rmsCovered;
};

// The deviations of the refined velocities from the initial ones over the nodes. 0 on
// success; 1 (the base's string) when an initial velocity is not above zero, a refined one is
// missing or the three lists differ in length, and then out is left as it was.
int ComputeDeviations(const std::vector<float>& refined, const std::vector<float>& initial,
                      const std::vector<float>& coverage, TDeviations& out);

// The start-up step after the model (the refined one, loaded from the node's own table): the
// initial velocity, the ray coverage and the inverted velocity of every node of the node's
// table, then the deviations. 0, sidAdditionalInfo when a column cannot be read or does not fit
// the model (the reason goes to *reason), or what ComputeDeviations gives.
int LoadDeviations(const BCEQuasiGrid& model, const std::string& nodeDir, TDeviations& out,
                   std::string* reason = nullptr);

struct TRange {
    float min = 0.0f;
    float max = 0.0f;
};
// The smallest and the largest value; empty for an empty list.
std::optional<TRange> Range(const std::vector<float>& values);

// The category flag of a command's Tag, -1 for another Tag.
int CategoryFlag(int tag);
bool AnyCategory(const std::bitset<32>& state);
// Whether a cell belongs to the marked category; false while none is marked.
bool IsCategoryCell(const std::bitset<32>& state, float coverage, bool fixed);
// Marks the category of the Tag alone. False, with nothing changed, when it is marked already
// (or the Tag names no category).
bool SelectCategory(std::bitset<32>& state, int tag);
void CancelSelection(std::bitset<32>& state);

} // namespace rudge

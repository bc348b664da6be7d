// The local update's 40-entry layout and the front transfer members, as data. Internal to
// the engine; the tests iterate over the same tables.
#pragma once

#include <cstdint>

namespace qvdps
{

// clang-format off

// A node or an edge mid point, relative to a node n: index = n + dc * Nz + dr.
enum class Kind : std::uint8_t { Node, Tv, Th };

struct Place {
    Kind kind;
    std::int8_t dc;
    std::int8_t dr;
    constexpr bool operator==(const Place&) const = default;
};

constexpr Place Nd(int dc, int dr) { return {Kind::Node, static_cast<std::int8_t>(dc), static_cast<std::int8_t>(dr)}; }
constexpr Place MidV(int dc, int dr) { return {Kind::Tv, static_cast<std::int8_t>(dc), static_cast<std::int8_t>(dr)}; }
constexpr Place MidH(int dc, int dr) { return {Kind::Th, static_cast<std::int8_t>(dc), static_cast<std::int8_t>(dr)}; }

inline constexpr int kEntries = 40;
inline constexpr int kGroups = 8;
inline constexpr int kGroupBase[kGroups] = {0, 5, 10, 15, 20, 25, 30, 35};

// The five positions of every group (cell around n, edge through n by which it is entered).
inline constexpr Place kGroupPlaces[kEntries] = {
    // 0 FrontFromLeftHorToTop, upper-left cell
    MidV(-1, 1), Nd(-1, 1), MidH(-1, 1), Nd(0, 1), MidV(0, 1),
    // 5 FrontFromLeftHorToBot, lower-left cell
    MidV(-1, 0), Nd(-1, -1), MidH(-1, -1), Nd(0, -1), MidV(0, 0),
    // 10 FrontFromRightHorToTop, upper-right cell
    MidV(0, 1), Nd(0, 1), MidH(0, 1), Nd(1, 1), MidV(1, 1),
    // 15 FrontFromRightHorToBot, lower-right cell
    MidV(0, 0), Nd(0, -1), MidH(0, -1), Nd(1, -1), MidV(1, 0),
    // 20 FrontFromUpVertToLeft, upper-left cell
    MidH(-1, 1), Nd(-1, 1), MidV(-1, 1), Nd(-1, 0), MidH(-1, 0),
    // 25 FrontFromUpVertToRight, upper-right cell
    MidH(0, 1), Nd(1, 1), MidV(1, 1), Nd(1, 0), MidH(0, 0),
    // 30 FrontFromDnVertToLeft, lower-left cell
    MidH(-1, 0), Nd(-1, 0), MidV(-1, 0), Nd(-1, -1), MidH(-1, -1),
    // 35 FrontFromDnVertToRight, lower-right cell
    MidH(0, 0), Nd(1, 0), MidV(1, 0), Nd(1, -1), MidH(0, -1),
};

// The 20 positions around n, each held by two entries, in the order they are applied.
struct EntryPair {
    std::int8_t a;
    std::int8_t b;
};
inline constexpr EntryPair kApplyOrder[20] = {
    {0, 22}, {1, 21}, {2, 20}, {3, 11}, {4, 10}, {5, 32}, {6, 33}, {7, 34}, {8, 16}, {9, 15},
    {12, 25}, {13, 26}, {14, 27}, {17, 39}, {18, 38}, {19, 37}, {23, 31}, {24, 30}, {28, 36}, {29, 35},
};

// Mark rules: which free nodes let an entry still improve. Nodes are named relative to the
// lower (lo) or higher (hi) index end of the edge through n.
struct MarkNode {
    bool fromHi;
    std::int8_t dc;
    std::int8_t dr;
};
enum class MarkMode : std::uint8_t {
    Node,         // a free
    Either,       // a or b free
    EitherOrSrc,  // a free, or b free and the mid point not the source
    EitherNotSrc, // a or b free, and the mid point not the source
};
struct MarkRule {
    MarkNode a;
    MarkNode b;
    MarkMode mode;
};
constexpr MarkNode Lo(int dc, int dr) { return {false, static_cast<std::int8_t>(dc), static_cast<std::int8_t>(dr)}; }
constexpr MarkNode Hi(int dc, int dr) { return {true, static_cast<std::int8_t>(dc), static_cast<std::int8_t>(dr)}; }

// Rule sets by the side of the edge the cell lies on: above, below, left, right.
inline constexpr MarkRule kMarkRules[4][5] = {
    {{Lo(0, 1), Lo(0, 0), MarkMode::Either},
     {Lo(0, 1), Lo(0, 1), MarkMode::Node},
     {Lo(0, 1), Hi(0, 1), MarkMode::EitherOrSrc},
     {Hi(0, 1), Hi(0, 1), MarkMode::Node},
     {Hi(0, 1), Hi(0, 0), MarkMode::Either}},
    {{Lo(0, 0), Lo(0, -1), MarkMode::Either},
     {Lo(0, -1), Lo(0, -1), MarkMode::Node},
     {Lo(0, -1), Hi(0, -1), MarkMode::EitherOrSrc},
     {Hi(0, -1), Hi(0, -1), MarkMode::Node},
     {Hi(0, -1), Hi(0, 0), MarkMode::Either}},
    {{Hi(-1, 0), Hi(0, 0), MarkMode::EitherNotSrc},
     {Hi(-1, 0), Hi(-1, 0), MarkMode::Node},
     {Hi(-1, 0), Lo(-1, 0), MarkMode::Either},
     {Lo(-1, 0), Lo(-1, 0), MarkMode::Node},
     {Lo(0, 0), Lo(-1, 0), MarkMode::EitherNotSrc}},
    {{Hi(0, 0), Hi(1, 0), MarkMode::EitherNotSrc},
     {Hi(1, 0), Hi(1, 0), MarkMode::Node},
     {Hi(1, 0), Lo(1, 0), MarkMode::Either},
     {Lo(1, 0), Lo(1, 0), MarkMode::Node},
     {Lo(0, 0), Lo(1, 0), MarkMode::EitherNotSrc}},
};
// Rule set of each group: groups 0, 10 above; 5, 15 below; 20, 30 left; 25, 35 right.
inline constexpr int kMarkRuleOfGroup[kGroups] = {0, 1, 0, 1, 2, 3, 2, 3};
// Whether a group is entered through a horizontal edge (Fill_bTTh) or a vertical one.
constexpr bool GroupEntersHorizontal(int group) { return group < 4; }

// Point-source model of the local update: kind 1..4 = upper-left, lower-left, upper-right,
// lower-right cell of n. P = n; A shares the cell's horizontal edge with P, B its vertical
// edge, D is opposite. Sides name the cell edge that PA, PB, AD, BD are.
enum class Side : std::uint8_t { Top, Bottom, Left, Right };
struct PointCell {
    std::int8_t cellDc, cellDr;
    std::int8_t aDc, aDr, bDc, bDr, dDc, dDr;
    Side pa, pb, ad, bd;
    std::int8_t hGroup; // group entered through the horizontal edge
    std::int8_t vGroup; // group entered through the vertical edge
};
inline constexpr PointCell kPointCells[4] = {
    {-1, 1, -1, 0, 0, 1, -1, 1, Side::Bottom, Side::Right, Side::Left, Side::Top, 0, 4},
    {-1, 0, -1, 0, 0, -1, -1, -1, Side::Top, Side::Right, Side::Left, Side::Bottom, 1, 6},
    {0, 1, 1, 0, 0, 1, 1, 1, Side::Bottom, Side::Left, Side::Right, Side::Top, 2, 5},
    {0, 0, 1, 0, 0, -1, 1, -1, Side::Top, Side::Left, Side::Right, Side::Bottom, 3, 7},
};
// Where the point-source model writes its positions: entries in the two groups of its cell.
constexpr Place MidOf(int dc1, int dr1, int dc2, int dr2)
{
    return dc1 == dc2 ? MidV(dc1, dr1 > dr2 ? dr1 : dr2) : MidH(dc1 < dc2 ? dc1 : dc2, dr1);
}
constexpr int EntryOf(int group, Place p);
struct PointSlots {
    int dH, dV, madH, madV, mbdH, mbdV; // in both groups
    int b, mpb;                         // horizontal-entry group only
    int a, mpa;                         // vertical-entry group only
};
constexpr PointSlots SlotsOf(const PointCell& c)
{
    const Place d = Nd(c.dDc, c.dDr);
    const Place mad = MidOf(c.aDc, c.aDr, c.dDc, c.dDr);
    const Place mbd = MidOf(c.bDc, c.bDr, c.dDc, c.dDr);
    return {EntryOf(c.hGroup, d), EntryOf(c.vGroup, d), EntryOf(c.hGroup, mad), EntryOf(c.vGroup, mad),
            EntryOf(c.hGroup, mbd), EntryOf(c.vGroup, mbd),
            EntryOf(c.hGroup, Nd(c.bDc, c.bDr)), EntryOf(c.hGroup, MidOf(0, 0, c.bDc, c.bDr)),
            EntryOf(c.vGroup, Nd(c.aDc, c.aDr)), EntryOf(c.vGroup, MidOf(0, 0, c.aDc, c.aDr))};
}

// Cell kind and direction each group uses for the point-source model.
inline constexpr int kGroupCellKind[kGroups] = {1, 2, 3, 4, 1, 3, 2, 4};
inline constexpr int kGroupDir[kGroups] = {1, 1, 1, 1, -1, -1, -1, -1};

// Node classes of ModifyWFTF by column (first, middle, last) and row (first active, middle,
// top): the edges through n, in order, each with the groups it serves.
struct UpdateEdge {
    std::int8_t otherDc, otherDr;
    std::int8_t groups[2];
    std::int8_t count;
};
struct NodeClass {
    UpdateEdge edges[4];
    std::int8_t count;
};
inline constexpr UpdateEdge kLeftH2 = {-1, 0, {0, 1}, 2};
inline constexpr UpdateEdge kRightH2 = {1, 0, {2, 3}, 2};
inline constexpr UpdateEdge kUpV2 = {0, 1, {4, 5}, 2};
inline constexpr UpdateEdge kDnV2 = {0, -1, {6, 7}, 2};
constexpr UpdateEdge E1(int dc, int dr, int g) { return {static_cast<std::int8_t>(dc), static_cast<std::int8_t>(dr), {static_cast<std::int8_t>(g), -1}, 1}; }
inline constexpr NodeClass kNodeClasses[3][3] = {
    // first column: bottom-left, left column, top-left
    {{{E1(0, 1, 5), E1(1, 0, 2)}, 2},
     {{kRightH2, E1(0, 1, 5), E1(0, -1, 7)}, 3},
     {{E1(0, -1, 7), E1(1, 0, 3)}, 2}},
    // middle columns: bottom active row, interior, top row
    {{{kUpV2, E1(-1, 0, 0), E1(1, 0, 2)}, 3},
     {{kLeftH2, kRightH2, kUpV2, kDnV2}, 4},
     {{kDnV2, E1(-1, 0, 1), E1(1, 0, 3)}, 3}},
    // last column: bottom-right, right column, top-right
    {{{E1(0, 1, 4), E1(-1, 0, 0)}, 2},
     {{kLeftH2, E1(0, 1, 4), E1(0, -1, 6)}, 3},
     {{E1(0, -1, 6), E1(-1, 0, 1)}, 2}},
};

// Front transfer members. Roles of the cell entered through the edge P-Q.
enum Role : std::uint8_t { rP, rQ, rPf, rQf, rMP, rMQ, rMF };
enum class Cand : std::uint8_t {
    E,  // along the side edge from X in the faster side cell
    EM, // along the side edge through its mid point
    R,  // to the side-edge mid point, then across the cell
    FE, // to the far corner, then along the far edge
    FH, // from the far-edge mid point along the far edge in the faster cell beyond
};
enum class Cond : std::uint8_t {
    SideFaster,      // the X side exists and VX > VK
    SideOrFarFaster, // the X side exists and (VX > VK or Vfar > VK)
    SideExists,      // the X side exists
    FarFaster,       // the far side exists and VF > VK
};
struct Candidate {
    Cand kind;
    bool fromQ;
    Cond cond;
    bool legAtSideSpeed = false; // FE: the first leg at VX instead of max(VX, VK)
};
struct EntryCands {
    std::int8_t count;
    Candidate c[5]; // besides the subdivision time C(t), which every entry takes
};
struct CellOffset {
    std::int8_t dc, dr;
};
struct Member {
    const char* name;
    bool vertical; // entry edge vertical
    Place q, pf, qf, mp, mq, mf;
    CellOffset vk, vp, vq, vf;
    Role entries[5];
    EntryCands cands[5]; // by entry, in group order
};

constexpr Candidate cE(bool q) { return {Cand::E, q, Cond::SideFaster}; }
constexpr Candidate cEM(bool q) { return {Cand::EM, q, Cond::SideFaster}; }
constexpr Candidate cRmid(bool q) { return {Cand::R, q, Cond::SideFaster}; }
constexpr Candidate cR(bool q) { return {Cand::R, q, Cond::SideOrFarFaster}; }
constexpr Candidate cFE(bool q) { return {Cand::FE, q, Cond::SideOrFarFaster}; }
constexpr Candidate cFH() { return {Cand::FH, false, Cond::FarFaster}; }
inline constexpr bool P = false;
inline constexpr bool Q = true;

inline constexpr Member kMembers[kGroups] = {
    {"FrontFromLeftHorToTop", false, Nd(-1, 0), Nd(0, 1), Nd(-1, 1), MidV(0, 1), MidV(-1, 1), MidH(-1, 1),
     {-1, 1}, {0, 1}, {-2, 1}, {-1, 2},
     {rMQ, rQf, rMF, rPf, rMP},
     {{2, {cE(Q), cRmid(P)}},
      {3, {cE(Q), cFE(P), cR(P)}},
      {2, {cFE(Q), cFE(P)}},
      {2, {cE(P), cFE(Q)}},
      {1, {cE(P)}}}},
    {"FrontFromLeftHorToBot", false, Nd(-1, 0), Nd(0, -1), Nd(-1, -1), MidV(0, 0), MidV(-1, 0), MidH(-1, -1),
     {-1, 0}, {0, 0}, {-2, 0}, {-1, -1},
     {rMQ, rQf, rMF, rPf, rMP},
     {{1, {cE(Q)}},
      {3, {cE(Q), cFE(P), cFH()}},
      {2, {cFE(Q), cFE(P)}},
      {3, {cE(P), cFE(Q), cFH()}},
      {1, {cE(P)}}}},
    {"FrontFromRightHorToTop", false, Nd(1, 0), Nd(0, 1), Nd(1, 1), MidV(0, 1), MidV(1, 1), MidH(0, 1),
     {0, 1}, {-1, 1}, {1, 1}, {0, 2},
     {rMP, rPf, rMF, rQf, rMQ},
     {{1, {cE(P)}},
      {2, {cE(P), cFE(Q)}},
      {2, {cFE(P), cFE(Q)}},
      {3, {cE(Q), cEM(Q), cFE(P)}},
      {1, {cE(Q)}}}},
    {"FrontFromRightHorToBot", false, Nd(1, 0), Nd(0, -1), Nd(1, -1), MidV(0, 0), MidV(1, 0), MidH(0, -1),
     {0, 0}, {-1, 0}, {1, 0}, {0, -1},
     {rMP, rPf, rMF, rQf, rMQ},
     {{1, {cE(P)}},
      {3, {cE(P), cFE(Q), cFH()}},
      {2, {cFE(P), cFE(Q)}},
      {4, {cE(Q), cEM(Q), cFE(P), cFH()}},
      {1, {cE(Q)}}}},
    {"FrontFromUpVertToLeft", true, Nd(0, 1), Nd(-1, 0), Nd(-1, 1), MidH(-1, 0), MidH(-1, 1), MidV(-1, 1),
     {-1, 1}, {-1, 0}, {-1, 2}, {-2, 1},
     {rMQ, rQf, rMF, rPf, rMP},
     {{2, {cE(Q), cRmid(P)}},
      {4, {cE(Q), cEM(Q), cFE(P), cR(P)}},
      {4, {cFE(Q), cR(Q), cFE(P), cR(P)}},
      {4, {cE(P), cEM(P), cFE(Q), cR(Q)}},
      {2, {cE(P), cRmid(Q)}}}},
    {"FrontFromUpVertToRight", true, Nd(0, 1), Nd(1, 0), Nd(1, 1), MidH(0, 0), MidH(0, 1), MidV(1, 1),
     {0, 1}, {0, 0}, {0, 2}, {1, 1},
     {rMQ, rQf, rMF, rPf, rMP},
     {{2, {cE(Q), cRmid(P)}},
      {4, {cE(Q), cEM(Q), cFE(P), cR(P)}},
      {4, {cFE(Q), cR(Q), cFE(P), cR(P)}},
      {4, {cE(P), cEM(P), {Cand::FE, Q, Cond::SideOrFarFaster, true}, cR(Q)}},
      {2, {cE(P), cRmid(Q)}}}},
    {"FrontFromDnVertToLeft", true, Nd(0, -1), Nd(-1, 0), Nd(-1, -1), MidH(-1, 0), MidH(-1, -1), MidV(-1, 0),
     {-1, 0}, {-1, 1}, {-1, -1}, {-2, 0},
     {rMP, rPf, rMF, rQf, rMQ},
     {{2, {cE(P), cRmid(Q)}},
      {4, {cE(P), cEM(P), cFE(Q), cR(Q)}},
      {4, {cFE(Q), cR(Q), cFE(P), cR(P)}},
      {4, {cE(Q), cEM(Q), {Cand::FE, P, Cond::SideFaster}, {Cand::R, P, Cond::SideFaster}}},
      {2, {cE(Q), cRmid(P)}}}},
    {"FrontFromDnVertToRight", true, Nd(0, -1), Nd(1, 0), Nd(1, -1), MidH(0, 0), MidH(0, -1), MidV(1, 0),
     {0, 0}, {0, 1}, {0, -1}, {1, 0},
     {rMP, rPf, rMF, rQf, rMQ},
     {{2, {cE(P), cRmid(Q)}},
      {4, {cE(P), cEM(P), cFE(Q), cR(Q)}},
      {4, {cFE(Q), cR(Q), cFE(P), cR(P)}},
      {4, {cE(Q), cEM(Q), {Cand::FE, P, Cond::SideExists}, {Cand::R, P, Cond::SideExists}}},
      {2, {cE(Q), cRmid(P)}}}},
};

// Place of a role of a member, relative to P.
constexpr Place RolePlace(const Member& m, Role r)
{
    switch (r) {
    case rP: return Nd(0, 0);
    case rQ: return m.q;
    case rPf: return m.pf;
    case rQf: return m.qf;
    case rMP: return m.mp;
    case rMQ: return m.mq;
    default: return m.mf;
    }
}

// Entry of a group that holds a place; -1 when none.
constexpr int EntryOf(int group, Place p)
{
    for (int k = 0; k < 5; ++k) {
        if (kGroupPlaces[kGroupBase[group] + k] == p)
            return kGroupBase[group] + k;
    }
    return -1;
}

inline constexpr PointSlots kPointSlots[4] = {SlotsOf(kPointCells[0]), SlotsOf(kPointCells[1]),
                                              SlotsOf(kPointCells[2]), SlotsOf(kPointCells[3])};

// clang-format on

// The mark rules as a table over the free state of n and its eight neighbours, one bit per
// node (NeighbourBit). For every group and state: the entries marked whatever the source,
// and those marked only when their mid point is not the source.
constexpr int NeighbourBit(int dc, int dr)
{
    return (dc + 1) * 3 + (dr + 1);
}
struct GroupMarks {
    std::uint8_t sure;
    std::uint8_t unlessSource;
};
// The other end of the edge through n by which each group is entered.
inline constexpr CellOffset kGroupEdgeOther[kGroups] = {{-1, 0}, {-1, 0}, {1, 0},  {1, 0},
                                                        {0, 1},  {0, 1},  {0, -1}, {0, -1}};
struct MarkTable {
    GroupMarks m[kGroups][512];
    constexpr const GroupMarks* operator[](int g) const { return m[g]; }
};
constexpr MarkTable BuildMarkTable()
{
    MarkTable t{};
    for (int g = 0; g < kGroups; ++g) {
        const CellOffset o = kGroupEdgeOther[g];
        // The lower-index end of the edge: the other end when it lies left of or below n.
        const bool otherIsLo = o.dc < 0 || (o.dc == 0 && o.dr < 0);
        const CellOffset lo = otherIsLo ? o : CellOffset{0, 0};
        const CellOffset hi = otherIsLo ? CellOffset{0, 0} : o;
        for (unsigned bits = 0; bits < 512; ++bits) {
            auto isFree = [&](const MarkNode& m) {
                const CellOffset e = m.fromHi ? hi : lo;
                return ((bits >> NeighbourBit(e.dc + m.dc, e.dr + m.dr)) & 1u) != 0;
            };
            GroupMarks gm{0, 0};
            for (int k = 0; k < 5; ++k) {
                const MarkRule& r = kMarkRules[kMarkRuleOfGroup[g]][k];
                const bool a = isFree(r.a), b = isFree(r.b);
                const auto bit = static_cast<std::uint8_t>(1u << k);
                switch (r.mode) {
                case MarkMode::Node:
                    if (a)
                        gm.sure |= bit;
                    break;
                case MarkMode::Either:
                    if (a || b)
                        gm.sure |= bit;
                    break;
                case MarkMode::EitherOrSrc:
                    if (a)
                        gm.sure |= bit;
                    else if (b)
                        gm.unlessSource |= bit;
                    break;
                case MarkMode::EitherNotSrc:
                    if (a || b)
                        gm.unlessSource |= bit;
                    break;
                }
            }
            t.m[g][bits] = gm;
        }
    }
    return t;
}
inline constexpr MarkTable kMarkTable = BuildMarkTable();

} // namespace qvdps

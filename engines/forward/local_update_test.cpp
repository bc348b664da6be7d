// The local update around a frozen node: the 40-entry tables, the position classes, the
// mark rules and the point-source model.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "engines/forward/detail/update_tables.h"
#include "engines/forward/test_models.h"

using namespace qvtestfwd;
using namespace qvdps;

namespace
{

struct PlaceLess {
    bool operator()(const Place& a, const Place& b) const
    {
        return std::tie(a.kind, a.dc, a.dr) < std::tie(b.kind, b.dc, b.dr);
    }
};

// A grid of 5 columns and 6 rows whose active part is rows 1..5, with a blank field on it:
// nothing reached, one node frozen by hand.
struct Blank {
    Model m;
    TCDPGrid g;
    std::unique_ptr<TCEikonal> f;
    explicit Blank(double v = 1000.0)
    {
        m = Rect(5, 6, 0.0, 10.0, -50.0, 10.0, [=](double, double) { return v; });
        m.horizons = {{4, 1.0f}};
        TCIniGrid ini = Ini(m, 1.0f, 1.0f, 10, 0);
        EXPECT_TRUE(g.Open(&ini));
        EXPECT_EQ(g.FirstActiveRow, 1);
        f = std::make_unique<TCEikonal>(&g, true);
        f->SnappedSource = BCFPoint(FLT_MAX, FLT_MAX, 0.0f);
    }
    void Freeze(int node, float t)
    {
        f->T[node] = t;
        f->Front.push_back({t, node});
        f->W[node] = -static_cast<int>(f->Front.size() - 1);
        f->CurrentPlace = static_cast<int>(f->Front.size() - 1);
    }
    int Node(int col, int row) const { return m.Index(col, row); }
};

struct Snapshot {
    std::vector<float> t, tv, th;
    explicit Snapshot(const TCEikonal& f)
        : t(f.T, f.T + f.N), tv(f.Tv, f.Tv + f.N), th(f.Th, f.Th + f.N - f.Nz)
    {
    }
};

// Positions (node, Tv or Th index) of the cells around n, by cell kind 1..4.
std::set<std::pair<int, int>> CellPositions(int n, int nz, const std::vector<int>& kinds)
{
    std::set<std::pair<int, int>> out;
    for (int kind : kinds) {
        const PointCell& pc = kPointCells[kind - 1];
        const int c = n + pc.cellDc * nz + pc.cellDr;
        for (int corner : {c, c - 1, c + nz, c + nz - 1})
            if (corner != n)
                out.insert({0, corner});
        out.insert({1, c});      // left edge
        out.insert({1, c + nz}); // right edge
        out.insert({2, c});      // top edge
        out.insert({2, c - 1});  // bottom edge
    }
    return out;
}

std::set<std::pair<int, int>> Changed(const Snapshot& a, const Snapshot& b)
{
    std::set<std::pair<int, int>> out;
    for (std::size_t i = 0; i < a.t.size(); ++i)
        if (a.t[i] != b.t[i])
            out.insert({0, static_cast<int>(i)});
    for (std::size_t i = 0; i < a.tv.size(); ++i)
        if (a.tv[i] != b.tv[i])
            out.insert({1, static_cast<int>(i)});
    for (std::size_t i = 0; i < a.th.size(); ++i)
        if (a.th[i] != b.th[i])
            out.insert({2, static_cast<int>(i)});
    return out;
}

} // namespace

TEST(UpdateTables, EveryPositionHasTwoEntriesAndTheApplyOrderMatches)
{
    std::map<Place, int, PlaceLess> count;
    for (const Place& p : kGroupPlaces)
        ++count[p];
    EXPECT_EQ(count.size(), 20u);
    for (const auto& [p, n] : count)
        EXPECT_EQ(n, 2);
    std::set<int> seen;
    for (const EntryPair& e : kApplyOrder) {
        EXPECT_TRUE(kGroupPlaces[e.a] == kGroupPlaces[e.b]) << int(e.a) << ' ' << int(e.b);
        seen.insert(e.a);
        seen.insert(e.b);
    }
    EXPECT_EQ(seen.size(), 40u);
}

TEST(UpdateTables, MembersRolesMatchTheirGroups)
{
    for (int g = 0; g < kGroups; ++g) {
        const Member& m = kMembers[g];
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(RolePlace(m, m.entries[k]) == kGroupPlaces[kGroupBase[g] + k])
                << m.name << ' ' << k;
        // Mid points of the side edges and the far edge.
        EXPECT_TRUE(m.mp == MidOf(0, 0, m.pf.dc, m.pf.dr)) << m.name;
        EXPECT_TRUE(m.mq == MidOf(m.q.dc, m.q.dr, m.qf.dc, m.qf.dr)) << m.name;
        EXPECT_TRUE(m.mf == MidOf(m.pf.dc, m.pf.dr, m.qf.dc, m.qf.dr)) << m.name;
        // The cell's velocity is read at its upper-left corner.
        const int left = std::min({0, int(m.q.dc), int(m.pf.dc), int(m.qf.dc)});
        const int top = std::max({0, int(m.q.dr), int(m.pf.dr), int(m.qf.dr)});
        EXPECT_EQ(m.vk.dc, left) << m.name;
        EXPECT_EQ(m.vk.dr, top) << m.name;
        EXPECT_EQ(m.vertical, m.q.dc == 0) << m.name;
    }
    for (const PointSlots& s : kPointSlots) {
        for (int e : {s.dH, s.dV, s.madH, s.madV, s.mbdH, s.mbdV, s.b, s.mpb, s.a, s.mpa})
            EXPECT_GE(e, 0);
    }
}

TEST(UpdateTables, NodeMarksNameTheirOwnNode)
{
    // The node entries' rules test exactly the node the entry holds.
    const int otherOf[kGroups][2] = {{-1, 0}, {-1, 0}, {1, 0},  {1, 0},
                                     {0, 1},  {0, 1},  {0, -1}, {0, -1}};
    for (int g = 0; g < kGroups; ++g) {
        const int odc = otherOf[g][0], odr = otherOf[g][1];
        const bool otherIsHi = odc > 0 || odr > 0;
        for (int k = 0; k < 5; ++k) {
            const MarkRule& r = kMarkRules[kMarkRuleOfGroup[g]][k];
            const Place p = kGroupPlaces[kGroupBase[g] + k];
            if (p.kind != Kind::Node)
                continue;
            ASSERT_EQ(r.mode, MarkMode::Node);
            const bool fromOther = r.a.fromHi == otherIsHi;
            EXPECT_EQ(r.a.dc + (fromOther ? odc : 0), p.dc) << g << ' ' << k;
            EXPECT_EQ(r.a.dr + (fromOther ? odr : 0), p.dr) << g << ' ' << k;
        }
    }
}

TEST(LocalUpdate, PositionClassesUpdateOnlyTheirCells)
{
    struct Case {
        const char* what;
        int col, row;
        std::vector<int> kinds; // 1 upper-left, 2 lower-left, 3 upper-right, 4 lower-right
    };
    const Case cases[] = {
        {"interior", 2, 3, {1, 2, 3, 4}},
        {"left column", 0, 3, {3, 4}},
        {"right column", 4, 3, {1, 2}},
        {"top row", 2, 5, {2, 4}},
        {"bottom active row", 2, 1, {1, 3}},
        {"bottom-left", 0, 1, {3}},
        {"bottom-right", 4, 1, {1}},
        {"top-left", 0, 5, {4}},
        {"top-right", 4, 5, {2}},
        {"below the active part", 2, 0, {}},
    };
    for (const Case& c : cases) {
        Blank b;
        const int n = b.Node(c.col, c.row);
        b.Freeze(n, 1.0f);
        const Snapshot before(*b.f);
        const bool active = b.f->ModifyWFTF(n);
        EXPECT_EQ(active, !c.kinds.empty()) << c.what;
        const Snapshot after(*b.f);
        EXPECT_EQ(Changed(before, after), CellPositions(n, b.m.nz, c.kinds)) << c.what;
        EXPECT_EQ(after.t[n], 1.0f) << c.what;
        // Every node reached is now on the front with its time.
        for (std::size_t k = 2; k < b.f->Front.size(); ++k)
            EXPECT_EQ(b.f->W[b.f->Front[k].node], static_cast<int>(k)) << c.what;
    }
}

TEST(LocalUpdate, FrozenNodesNeverChangeAndUnmarkedEntriesNeverWin)
{
    Blank b;
    const int n = b.Node(2, 3);
    b.Freeze(b.Node(2, 4), 0.5f);
    b.Freeze(n, 1.0f);
    const std::size_t size = b.f->Front.size();
    b.f->ModifyWFTF(n);
    EXPECT_EQ(b.f->T[b.Node(2, 4)], 0.5f);
    EXPECT_EQ(b.f->W[b.Node(2, 4)], -1);
    EXPECT_GT(b.f->Front.size(), size);

    Blank c;
    c.Freeze(n, 1.0f);
    bool mark[kEntries] = {};
    float slot[kEntries];
    std::fill(slot, slot + kEntries, 1e-3f);
    const Snapshot before(*c.f);
    c.f->ModifyFromLocTimes(n, mark, slot);
    EXPECT_TRUE(Changed(before, Snapshot(*c.f)).empty());
    // One marked node entry: only that node moves, to the lesser of its two slots.
    mark[3] = true;
    slot[11] = 2e-3f;
    c.f->ModifyFromLocTimes(n, mark, slot);
    const auto changed = Changed(before, Snapshot(*c.f));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.begin()->second, n + 1);
    EXPECT_EQ(c.f->T[n + 1], 1e-3f);
}

TEST(LocalUpdate, PointSourceModelInConstantVelocityIsStraight)
{
    const double v = 1000.0;
    Blank b(v);
    const int n = b.Node(2, 3);
    b.Freeze(n, 1.0f);
    const TCEikonal& f = *b.f;
    const int nz = b.m.nz;
    for (int kind = 1; kind <= 4; ++kind) {
        for (int dir : {1, -1}) {
            bool mark[kEntries];
            float slot[kEntries];
            std::fill(mark, mark + kEntries, true);
            std::fill(slot, slot + kEntries, FLT_MAX);
            f.LocTimesFromPoint(n, kind, dir, mark, slot);
            const PointCell& pc = kPointCells[kind - 1];
            const int group = dir > 0 ? pc.hGroup : pc.vGroup;
            const int base = kGroupBase[group];
            for (int k = 0; k < 5; ++k) {
                const Place p = kGroupPlaces[base + k];
                const int i = n + p.dc * nz + p.dr;
                double x = f.X[i], z = f.Z[i];
                if (p.kind == Kind::Tv) {
                    x = f.Xv[i];
                    z = f.Zv[i];
                } else if (p.kind == Kind::Th) {
                    x = f.Xh[i];
                    z = f.Zh[i];
                }
                const double expected = 1.0 + std::hypot(x - f.X[n], z - f.Z[n]) / v;
                EXPECT_NEAR(slot[base + k], expected, 1e-6) << kind << ' ' << dir << ' ' << k;
            }
            // Nothing outside the chosen group is written.
            for (int e = 0; e < kEntries; ++e) {
                if (e >= base && e < base + 5)
                    continue;
                EXPECT_EQ(slot[e], FLT_MAX) << kind << ' ' << dir << ' ' << e;
            }
        }
    }
}

TEST(LocalUpdate, SlowCellIsBypassedAlongAFasterNeighbour)
{
    // Upper-right cell of n slow, the cell right of it fast: its far corner is reached along
    // the shared edge faster than across the slow cell.
    Blank b(1000.0);
    const int n = b.Node(1, 3);
    const int nz = b.m.nz;
    b.m.v[n + 1] = 100.0f;       // the cell itself
    b.m.v[n + 1 + nz] = 5000.0f; // its right neighbour
    b.Freeze(n, 1.0f);
    bool mark[kEntries];
    float slot[kEntries];
    std::fill(mark, mark + kEntries, true);
    std::fill(slot, slot + kEntries, FLT_MAX);
    b.f->LocTimesFromPoint(n, 3, 1, mark, slot);
    const int dEntry = kPointSlots[2].dH;
    // P -> A along the bottom edge at the slow cell's speed (no faster cell below? the
    // cell below is at 1000) then A -> D along the right edge at 5000.
    const double expected = 1.0 + 10.0 / 1000.0 + 10.0 / 5000.0;
    EXPECT_NEAR(slot[dEntry], expected, 1e-6);
}

TEST(LocalUpdate, SourceMidPointCountsAsAFrontEdge)
{
    const double v = 1000.0;
    Blank b(v);
    const int n = b.Node(2, 3);
    const int other = n + b.m.nz;
    b.f->SnappedSource = BCFPoint(b.g.Xh()[n], b.g.Zh()[n], 0.0f);
    const float t = static_cast<float>(5.0 / v);
    b.Freeze(other, t);
    b.Freeze(n, t);
    b.f->ModifyWFTF(n);
    // Carried across from the source itself, not from the node as a new point source.
    EXPECT_NEAR(b.f->T[n + 1], std::hypot(5.0, 10.0) / v, 2e-6);
    EXPECT_EQ(b.f->Th[n], 0.0f) << "the source's own mid point keeps time 0";
}

TEST(UpdateTables, TheMarkTableMarksWhatTheRulesMark)
{
    // Every free state of the node and its eight neighbours, every group: the table's marks
    // (no mid point being the source) against the rules as Fill_bTTh and Fill_bTTv apply them.
    Blank b;
    const int n = b.Node(2, 3);
    const int nz = b.m.nz;
    for (int g = 0; g < kGroups; ++g) {
        const CellOffset o = kGroupEdgeOther[g];
        const int other = n + o.dc * nz + o.dr;
        for (unsigned bits = 0; bits < 512; ++bits) {
            for (int dc = -1; dc <= 1; ++dc)
                for (int dr = -1; dr <= 1; ++dr)
                    b.f->W[n + dc * nz + dr] = (bits >> NeighbourBit(dc, dr)) & 1u ? 0 : -1;
            bool mark[kEntries] = {};
            const int base = kGroupBase[g];
            const bool any = GroupEntersHorizontal(g) ? b.f->Fill_bTTh(n, other, base, mark)
                                                      : b.f->Fill_bTTv(n, other, base, mark);
            const GroupMarks gm = kMarkTable[g][bits];
            const unsigned table = gm.sure | gm.unlessSource;
            unsigned rules = 0;
            for (int k = 0; k < 5; ++k)
                rules |= mark[base + k] ? 1u << k : 0u;
            ASSERT_EQ(rules, table) << "group " << g << " state " << bits;
            ASSERT_EQ(any, table != 0) << "group " << g << " state " << bits;
        }
    }
}

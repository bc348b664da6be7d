// Random small models of every shape the grid accepts: fields are complete, positive and
// no steeper than the slowest cell allows, for every kind of wave.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engines/forward/test_models.h"

using namespace qvtestfwd;

namespace
{

// Adds uniform noise of up to 3 to every node depth on rows 10 apart, so neighbouring nodes of a
// column stay at least 4 apart and each column keeps ascending; velocities are drawn per cell
// between 500 and 5000.
Model RandomModel(std::mt19937& rng, int columns, int nz)
{
    std::uniform_real_distribution<double> vel(500.0, 5000.0), jitter(-3.0, 3.0);
    Model m = Rect(columns, nz, 0.0, 10.0, -10.0 * (nz - 1), 10.0,
                   [&](double, double) { return vel(rng); });
    // Deformed h-lines that still ascend within every column.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < nz; ++r)
            m.z[m.Index(c, r)] += static_cast<float>(jitter(rng));
    return m;
}

// The marching loop as a plain scan of the live front for the earliest record.
void BuildByScan(TCEikonal& f)
{
    // Slot 0 of the front is not a record, so the first pass starts the search at slot 1 and skips
    // ModifyWFTF.
    f.CurrentPlace = 0;
    while (f.CurrentPlace < f.ActiveNodes) {
        // The node frozen in the previous pass updates its neighbours before the next minimum is
        // searched, as in the marching loop.
        if (f.CurrentPlace > 0)
            f.ModifyWFTF(f.Front[f.CurrentPlace].node);
        const int k = f.CurrentPlace + 1;
        const int a = f.Front.FindMin(k);
        // FindMin returning an index past the end means no live record is left at or after k.
        if (a >= static_cast<int>(f.Front.size()))
            break;
        f.CurrentPlace = k;
        if (a != k) {
            // The earliest record moves into slot k; the record it displaces takes slot a, and its
            // W entry follows it so W keeps pointing at live slots.
            f.Front.Swap(a, k);
            f.W[f.Front[a].node] = a;
        }
        // A negative W marks the node as frozen at slot k; the other test relies on this sign.
        f.W[f.Front[k].node] = -k;
    }
}

} // namespace

TEST(Robustness, BuildFreezesInTheOrderOfAPlainScan)
{
    std::mt19937 rng(777);
    for (int trial = 0; trial < 40; ++trial) {
        Model m = RandomModel(rng, 12, 9);
        // Every fourth trial uses one velocity on a regular grid with the source at x = 50, a
        // column line, so many times tie and the tie order of both builds is compared.
        if (trial % 4 == 0) // equal times everywhere on a regular grid
            m = Rect(12, 9, 0.0, 10.0, -80.0, 10.0, [](double, double) { return 1000.0; });
        TCIniGrid ini = Ini(m, 1.0f, 1.0f);
        TCDPGrid g;
        ASSERT_TRUE(g.Open(&ini));
        TCEikonal fast(&g, true), scan(&g, true);
        std::uniform_real_distribution<double> ux(0.0, 110.0);
        const BCFPoint src(trial % 4 == 0 ? 50.0f : static_cast<float>(ux(rng)), -30.0f, 0.0f);
        ASSERT_EQ(fast.Init(src), 0);
        ASSERT_EQ(scan.Init(src), 0);
        fast.Build();
        BuildByScan(scan);
        ASSERT_EQ(fast.Front.size(), scan.Front.size()) << trial;
        for (std::size_t k = 0; k < fast.Front.size(); ++k) {
            EXPECT_EQ(fast.Front[k].node, scan.Front[k].node) << trial << ' ' << k;
            EXPECT_EQ(fast.Front[k].time, scan.Front[k].time) << trial << ' ' << k;
        }
        for (int i = 0; i < g.N; ++i) {
            EXPECT_EQ(fast.T[i], scan.T[i]);
            EXPECT_EQ(fast.Tv[i], scan.Tv[i]);
            EXPECT_EQ(fast.W[i], scan.W[i]);
        }
    }
}

TEST(Robustness, RandomModelsAndWaves)
{
    std::mt19937 rng(12345);
    int built = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int columns = 2 + trial % 5;
        const int nz = 2 + (trial / 5) % 5;
        Model m = RandomModel(rng, columns, nz);
        // Wave: first arrival, or a secondary wave of any kind on a random horizon.
        const int kind = static_cast<int>(rng() % 5) - 1;
        int waveCode = 0;
        if (kind >= 0) {
            const int row = 1 + static_cast<int>(rng() % std::max(1, nz - 1));
            // Kinds 2 and 3 need two rows above the horizon row; with nz = 4, row 3 is skipped
            // because 3 + 2 > 4.
            if (row > nz - 1 || (kind >= 2 && row + 2 > nz))
                continue;
            m.horizons = {{0, 0.7f}, {row, 0.6f}};
            if (row == 0)
                m.horizons.erase(m.horizons.begin());
            waveCode = 10 + kind;
        }
        const float step = (trial % 3 == 0) ? 0.5f : 2.0f;
        TCIniGrid ini = Ini(m, step, step, waveCode, static_cast<int>(m.horizons.size()) - 1);
        TCDPGrid g;
        ASSERT_TRUE(g.Open(&ini)) << trial << ' ' << g.Failure;
        std::uniform_real_distribution<double> ux(0.0, 10.0 * (columns - 1));
        const float sx = trial % 4 == 0 ? 10.0f * static_cast<float>(rng() % columns)
                                        : static_cast<float>(ux(rng));
        // The cell column holding sx, clamped so that col + 1 exists: sx = 40 with five columns
        // gives 4, clamped to 3.
        const int col = std::min(static_cast<int>(sx / 10.0f), columns - 2);
        // The lower of the two top nodes keeps the source at or below the top edge of its cell.
        const float zTop = std::min(m.z[m.Index(col, nz - 1)], m.z[m.Index(col + 1, nz - 1)]);
        const float sz = trial % 2 == 0 ? zTop : zTop - 2.0f;
        TCEikonal first(&g, true), second(&g, false);
        ASSERT_TRUE(first.Ok && second.Ok);
        // A source that Init rejects is skipped; the final check still requires more than half of
        // the 400 trials to build.
        if (first.Init(BCFPoint(sx, sz, 0.0f)) != 0)
            continue;
        ASSERT_EQ(first.Build(), TCBuildStatus::Complete) << trial;
        TCEikonal* last = &first;
        if (waveCode != 0) {
            ASSERT_EQ(second.Init(&first), 0);
            ASSERT_EQ(second.Build(), TCBuildStatus::Complete) << trial;
            last = &second;
        }
        ++built;
        // The slowest cell of the active part bounds every neighbour difference.
        double vMin = 1e30;
        // Cells are indexed by their left column and upper node, so the last column and the row
        // FirstActiveRow hold no cell.
        for (int c = 0; c + 1 < columns; ++c)
            for (int r = g.FirstActiveRow + 1; r < nz; ++r)
                vMin = std::min(vMin, static_cast<double>(last->V[m.Index(c, r)]));
        for (const TCEikonal* f : {&first, last}) {
            for (int c = 0; c < columns; ++c) {
                for (int r = g.FirstActiveRow; r < nz; ++r) {
                    const int i = m.Index(c, r);
                    ASSERT_TRUE(std::isfinite(f->T[i])) << trial;
                    EXPECT_GE(f->T[i], 0.0f) << trial;
                    // A negative W means the build froze every active node.
                    EXPECT_LT(f->W[i], 0) << trial;
                    if (f == last && r + 1 < nz) {
                        const double d = std::hypot(m.x[i] - m.x[i + 1], m.z[i] - m.z[i + 1]);
                        // Times of vertically adjacent nodes may differ by at most their distance
                        // over the slowest velocity, with 0.1 percent and 1e-6 of slack for float
                        // rounding.
                        EXPECT_LE(std::fabs(f->T[i] - f->T[i + 1]), d / vMin * 1.001 + 1e-6)
                            << trial;
                    }
                }
            }
        }
    }
    EXPECT_GT(built, 200);
}

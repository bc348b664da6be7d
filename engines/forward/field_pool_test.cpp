// Fields built on a pool of threads: the same fields, bit for bit, as one thread builds, in the
// caller's order, whatever the number of builders; the memory bound; an early stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engines/forward/field_pool.h"
#include "engines/forward/test_models.h"

using namespace qvtestfwd;

namespace
{

// Two layers over a blocky patch, one horizon (row 6 from the top) for the two-leg waves.
Model Layered()
{
    Model m = Rect(41, 13, 0.0, 10.0, -120.0, 10.0, [](double x, double z) {
        if (z > -40.0)
            return 1500.0;
        return x > 150.0 && x < 260.0 ? 3800.0 : 2600.0;
    });
    m.horizons = {{6, 0.8f}};
    return m;
}

// Sources along the surface and at depth, one outside the grid.
std::vector<BCFPoint> Sources(int count)
{
    std::vector<BCFPoint> out;
    for (int k = 0; k < count; ++k)
        out.emplace_back(static_cast<float>(7.0 + 391.0 * k / count),
                         static_cast<float>(k % 3 == 0 ? 0.0 : -13.5 * (k % 5)), 0.0f);
    out[out.size() / 2] = BCFPoint(900.0f, 0.0f, 0.0f);
    return out;
}

bool SameBits(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, sizeof(float) * static_cast<std::size_t>(n)) == 0;
}

bool SameField(const TCEikonal& a, const TCEikonal& b)
{
    if (a.Front.size() != b.Front.size())
        return false;
    for (std::size_t k = 0; k < a.Front.size(); ++k)
        if (a.Front[k].node != b.Front[k].node || a.Front[k].time != b.Front[k].time)
            return false;
    return SameBits(a.T, b.T, a.N) && SameBits(a.Tv, b.Tv, a.N) &&
           SameBits(a.Th, b.Th, a.N - a.Nz) && a.SourceCell == b.SourceCell;
}

} // namespace

TEST(FieldPool, SameFieldsAsOneThreadInTheCallersOrder)
{
    const struct {
        int wave;
        int layer;
    } waves[] = {{0, -1}, {11, 0}, {12, 0}};
    for (const auto& w : waves) {
        const bool twoLegs = w.wave != 0;
        // More sources than builders, and fewer.
        for (const int count : {13, 3}) {
            const std::vector<BCFPoint> sources = Sources(count);
            // The reference: one grid, one field (two for two legs) on this thread.
            Model ref = Layered();
            TCIniGrid refIni = Ini(ref, 2.0f, 2.0f, w.wave, w.layer);
            TCDPGrid refGrid;
            ASSERT_TRUE(refGrid.Open(&refIni));
            TCEikonal first(&refGrid, true), second(&refGrid, false);
            for (const int builders : {1, 2, 4}) {
                SCOPED_TRACE(::testing::Message() << "wave " << w.wave << ", " << count
                                                  << " sources, " << builders << " builders");
                Model m = Layered();
                TCIniGrid ini = Ini(m, 2.0f, 2.0f, w.wave, w.layer);
                TCFieldPool pool;
                ASSERT_EQ(pool.Start(&ini, twoLegs, builders, sources),
                          TCFieldPool::StartResult::Started);
                EXPECT_EQ(pool.Builders(), builders);
                int built = 0;
                for (int k = 0; k < count; ++k) {
                    const TCFieldPool::Fields* f = pool.Take(k);
                    ASSERT_NE(f, nullptr) << k;
                    const int init = first.Init(sources[static_cast<std::size_t>(k)]);
                    ASSERT_EQ(f->firstInit, init) << k;
                    if (init == 0) {
                        ++built;
                        first.Build();
                        EXPECT_TRUE(SameField(*f->first, first)) << k;
                        if (twoLegs) {
                            const int secondInit = second.Init(&first);
                            ASSERT_EQ(f->secondInit, secondInit) << k;
                            second.Build();
                            EXPECT_TRUE(SameField(*f->second, second)) << k;
                        }
                    }
                    pool.Release(k);
                }
                EXPECT_EQ(built, count - 1) << "every source but the one outside the grid";
                // The model arrays are as one grid leaves them.
                EXPECT_EQ(m.v, ref.v);
                EXPECT_EQ(m.z, ref.z);
            }
        }
    }
}

TEST(FieldPool, BuildersFollowTheMachineTheSourcesAndTheMemory)
{
    const std::int64_t nodes = 1000 * 400;
    const std::uint64_t one = TCFieldPool::BytesPerBuilder(nodes, false);
    const std::uint64_t two = TCFieldPool::BytesPerBuilder(nodes, true);
    // A grid and two fields of some tens of bytes per node; two legs hold twice the fields.
    EXPECT_GT(one, static_cast<std::uint64_t>(nodes) * 60);
    EXPECT_LT(one, static_cast<std::uint64_t>(nodes) * 120);
    EXPECT_GT(two, one);
    const std::uint64_t plenty = 1000 * one;
    const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const struct {
        int wanted, sources;
        std::uint64_t memory;
        int expected;
    } cases[] = {
        {0, 100, plenty, std::min(hardware, 100)}, // the machine's threads
        {0, 1, plenty, 1},                         // never more than the sources
        {6, 4, plenty, 4},
        {6, 100, plenty, 6},            // as asked
        {6, 100, 3 * one + one / 2, 3}, // as many as the memory holds
        {6, 100, one / 2, 1},           // at least one
        {0, 0, plenty, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCFieldPool::BuildersFor(c.wanted, c.sources, nodes, false, c.memory), c.expected)
            << c.wanted << ' ' << c.sources << ' ' << c.memory;
    EXPECT_EQ(TCFieldPool::BuildersFor(8, 100, nodes, true, 3 * two), 3);
}

TEST(FieldPool, AStopEndsTheBuildersAndTakeReturnsNothing)
{
    Model m = Layered();
    TCIniGrid ini = Ini(m, 2.0f, 2.0f);
    std::atomic<bool> stop{false};
    TCFieldPool pool;
    ASSERT_EQ(pool.Start(&ini, false, 3, Sources(40), [&] { return stop.load(); }),
              TCFieldPool::StartResult::Started);
    ASSERT_NE(pool.Take(0), nullptr);
    pool.Release(0);
    // Asked to stop, the builders build no further source; those not yet built are never.
    stop = true;
    const TCFieldPool::Fields* f = nullptr;
    int k = 1;
    for (; k < 40; ++k) {
        f = pool.Take(k);
        if (f == nullptr)
            break;
        pool.Release(k);
    }
    EXPECT_EQ(f, nullptr);
    EXPECT_LE(k, 1 + 3 * TCFieldPool::kSlotsPerBuilder);
    pool.Stop();
}

TEST(FieldPool, AGridTheEngineCannotOpenStartsNoBuilder)
{
    Model m = Layered();
    TCIniGrid ini = Ini(m, 2.0f, 2.0f);
    ini.Columns = 1;
    TCFieldPool pool;
    EXPECT_EQ(pool.Start(&ini, false, 2, Sources(5)), TCFieldPool::StartResult::GridError);
    EXPECT_FALSE(pool.Failure.empty());
    EXPECT_EQ(pool.Builders(), 0);
}

TEST(FieldPool, AnErrorInABuilderEndsTheBuildersAndReachesTheCaller)
{
    Model m = Layered();
    TCIniGrid ini = Ini(m, 2.0f, 2.0f);
    std::atomic<int> asked{0};
    TCFieldPool pool;
    // The third question to the stop callback fails, in whichever builder asks it.
    ASSERT_EQ(pool.Start(&ini, false, 2, Sources(30),
                         [&] {
                             if (++asked == 3)
                                 throw std::runtime_error("the stop request cannot be read");
                             return false;
                         }),
              TCFieldPool::StartResult::Started);
    const TCFieldPool::Fields* f = nullptr;
    int k = 0;
    for (; k < 30; ++k) {
        f = pool.Take(k);
        if (f == nullptr)
            break;
        pool.Release(k);
    }
    EXPECT_EQ(f, nullptr);
    EXPECT_LT(k, 30);
    EXPECT_FALSE(pool.OutOfMemory());
    EXPECT_EQ(pool.BuildFailure(), "the stop request cannot be read");
    pool.Stop();
}

TEST(FieldPool, ASourceOutsideTheListIsNeverWaitedFor)
{
    Model m = Layered();
    TCIniGrid ini = Ini(m, 2.0f, 2.0f);
    TCFieldPool pool;
    ASSERT_EQ(pool.Start(&ini, false, 2, Sources(3)), TCFieldPool::StartResult::Started);
    EXPECT_EQ(pool.Take(-1), nullptr);
    EXPECT_EQ(pool.Take(3), nullptr);
    EXPECT_TRUE(pool.BuildFailure().empty());
}

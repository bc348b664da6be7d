// Feasible reflection points against the ellipse they must lie on: in a homogeneous model of
// velocity v, a reflection point P of a ray from S to R with time t satisfies
// |P - S| + |P - R| = v t, and the ellipse's deepest point lies under the midpoint of S and R at
// the reflector's depth. The stored fields carry the engine's error (at most half a percent of
// each time on a homogeneous model, checked here against the straight-line times); with it
// every stored point lies within v TEps0 + that error of the ellipse, and every grid point
// closer to it than v TEps0 - that error is stored.
#include "workers/fpsbuilder/fps_stages.h"

#include "workers/fpsbuilder/fps_test_support.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

using fpstest::Builder;
using fpstest::Rows;
using fpstest::RunStageThread;
using nazlitest::Station;

namespace
{

constexpr int kWave = 11;
constexpr double kV = 2000.0;
constexpr double kDepth = 100.0;
constexpr double kStep = 20.0; // grid step in x and z
// The engine's bound on a homogeneous model: a relative error of each travel time.
constexpr double kFieldRel = 0.005;

TEST(FeasiblePointsAnalytic, HomogeneousReflectorPointsLieOnTheEllipse)
{
    nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    const std::vector<Station> sources = {{1, 300, 0}, {2, 500, 0}, {3, 700, 0}};
    const std::vector<Station> receivers = nazlitest::SurfaceStations(100, 900, 100, 101);
    p.SetSpread(sources, receivers);
    auto observed = [](const Station& s, const Station& r) {
        const double dx = s.x - r.x;
        return std::sqrt(dx * dx + 4.0 * kDepth * kDepth) / kV;
    };
    p.AddAllCouples(kWave, sources, receivers, observed);

    Builder b(std::make_unique<TLDM>(), p.obsNode, kWave);
    ASSERT_EQ(RunStageThread([&](qvos::WindowHandle w) {
                  return std::make_unique<TCEikThread>(*b.dm, w);
              }).result,
              0);
    ASSERT_EQ(RunStageThread([&](qvos::WindowHandle w) {
                  return std::make_unique<TCFpsThreadR>(*b.dm, w);
              }).result,
              0);

    // The grid's nodes and vertical-edge midpoints by field index (2N of them).
    int nx = 0, nz = 0;
    b.model.GetGridDimensions(nx, nz);
    const int n = nx * nz;
    std::vector<float> xs(static_cast<std::size_t>(n)), zs(static_cast<std::size_t>(n));
    b.model.CopyModelArrays(xs.data(), zs.data(), nullptr);
    auto pointAt = [&](int i) {
        const int j = i % n;
        const double z =
            i < n ? zs[static_cast<std::size_t>(j)]
                  : 0.5 * (zs[static_cast<std::size_t>(j)] + zs[static_cast<std::size_t>(j - 1)]);
        return std::pair<double, double>(xs[static_cast<std::size_t>(j)], z);
    };

    std::map<int, Station> at;
    for (const Station& s : sources)
        at[s.id] = s;
    for (const Station& r : receivers)
        at[r.id] = r;

    // Every source stands on a receiver, so every field is a receiver's: its times against
    // the straight-line times, nodes and midpoints alike.
    for (const Station& r : receivers) {
        const auto field =
            Rows(p.obsNode, "SELECT FN, FT FROM \"eik.db\" WHERE FNr = " + std::to_string(r.id) +
                                " ORDER BY FN");
        ASSERT_EQ(field.size(), 2u * static_cast<std::size_t>(n)) << r.id;
        for (int i = 0; i < 2 * n; ++i) {
            if (i >= n && i % nz == 0)
                continue; // no edge below a bottom node
            const auto [x, z] = pointAt(i);
            const double exact = std::hypot(x - r.x, z - r.z) / kV;
            EXPECT_LE(std::fabs(field[static_cast<std::size_t>(i)][1] - exact),
                      kFieldRel * exact + 1e-6)
                << "receiver " << r.id << " index " << i;
        }
    }

    const auto rows = Rows(p.obsNode, "SELECT FNs, FNr, FX, FZ, FVrt, FHrz, FKind FROM \"fps.db\"");
    ASSERT_FALSE(rows.empty());
    struct Deepest {
        double z = 1e9;
        double xNear = 1e9; // distance from the midpoint of the nearest deepest point
    };
    std::map<std::pair<int, int>, Deepest> deepest;
    std::set<std::tuple<int, int, int>> stored; // (source, receiver, field index)
    for (const auto& r : rows) {
        const Station& s = at[static_cast<int>(r[0])];
        const Station& q = at[static_cast<int>(r[1])];
        const double ds = std::hypot(r[2] - s.x, r[3] - s.z);
        const double dr = std::hypot(r[2] - q.x, r[3] - q.z);
        const double miss = std::fabs(ds + dr - kV * observed(s, q));
        // TEps0 in length plus the fields' error on both legs (and the float sums).
        const double bound = kV * b.params.TEps0 + kFieldRel * (ds + dr) + 1e-3;
        EXPECT_LE(miss, bound) << s.id << "->" << q.id << " at " << r[2] << ", " << r[3];
        const int index =
            static_cast<int>(r[4]) * nz + static_cast<int>(r[5]) + (r[6] == double('v') ? n : 0);
        stored.insert({s.id, q.id, index});
        Deepest& d = deepest[{s.id, q.id}];
        const double off = std::fabs(r[2] - 0.5 * (s.x + q.x));
        if (r[3] < d.z - 1e-6) {
            d.z = r[3];
            d.xNear = off;
        } else if (std::fabs(r[3] - d.z) <= 1e-6) {
            d.xNear = std::min(d.xNear, off);
        }
    }
    EXPECT_EQ(deepest.size(), sources.size() * receivers.size());
    for (const auto& [ray, d] : deepest) {
        EXPECT_LE(std::fabs(d.z + kDepth), kStep) << ray.first << "->" << ray.second;
        EXPECT_LE(d.xNear, kStep) << ray.first << "->" << ray.second;
    }

    // No point clearly inside the band is left out: within the ray's x window, below the
    // surface curve, nearer the ellipse than v TEps0 less the fields' error.
    int inside = 0;
    for (const Station& s : sources) {
        for (const Station& q : receivers) {
            const double lo = std::min(s.x, q.x), hi = std::max(s.x, q.x);
            for (int i = 0; i < 2 * n; ++i) {
                if (i >= n && i % nz == 0)
                    continue;
                const auto [x, z] = pointAt(i);
                if (x < lo || x > hi || z > b.curve.GetZ(static_cast<float>(x)))
                    continue;
                const double sum = std::hypot(x - s.x, z - s.z) + std::hypot(x - q.x, z - q.z);
                const double margin = kV * b.params.TEps0 - kFieldRel * sum - 1e-3;
                if (std::fabs(sum - kV * observed(s, q)) > margin)
                    continue;
                ++inside;
                EXPECT_TRUE(stored.count({s.id, q.id, i}) == 1)
                    << s.id << "->" << q.id << " misses " << x << ", " << z;
            }
        }
    }
    EXPECT_GT(inside, 0);
}

} // namespace

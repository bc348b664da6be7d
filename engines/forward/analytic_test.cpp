// Travel times against closed-form solutions on small grids.
#include <gtest/gtest.h>

#include <cmath>

#include "test_models.h"

using namespace qvtestfwd;

namespace {

struct ErrorStats {
    double maxAbs = 0.0;
    double maxRel = 0.0;
};

template <class F>
ErrorStats CompareNodes(const Model& m, const TCEikonal& f, F exact, int firstRow = 0)
{
    ErrorStats e;
    for (int c = 0; c < m.columns; ++c) {
        for (int r = firstRow; r < m.nz; ++r) {
            const int i = m.Index(c, r);
            const double t = exact(m.x[i], m.z[i]);
            const double err = std::fabs(f.T[i] - t);
            e.maxAbs = std::max(e.maxAbs, err);
            if (t > 0)
                e.maxRel = std::max(e.maxRel, err / t);
        }
    }
    return e;
}

} // namespace

TEST(Analytic, A1PointSourceHomogeneousSmoke)
{
    const double v = 2000.0;
    Model m = Rect(21, 11, 0.0, 10.0, -100.0, 10.0, [&](double, double) { return v; });
    const BCFPoint src(100.0f, 0.0f, 0.0f);
    Solved s = Solve(m, 1.0f, 1.0f, src);
    ASSERT_EQ(s.init, 0);
    ASSERT_EQ(s.field->Status, TCBuildStatus::Complete);
    const ErrorStats e = CompareNodes(m, *s.field, [&](double x, double z) {
        return std::hypot(x - src.x, z - src.y) / v;
    });
    std::printf("maxAbs %g maxRel %g\n", e.maxAbs, e.maxRel);
    EXPECT_LT(e.maxRel, 0.01);
}

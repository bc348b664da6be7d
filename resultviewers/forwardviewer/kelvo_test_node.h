// For the viewer's window tests: a forward-problem node over a small model of 21 x 5 cells
// (2000 m/s), every source with every receiver on wave 0 observed at |dx| / 2000 + 0.001 s,
// traced by the forward solver.
#pragma once

#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kelvotest
{

inline std::unique_ptr<nazlitest::TestProject>
TracedNode(TCProjKind kind, const std::vector<nazlitest::Station>& sources,
           const std::vector<nazlitest::Station>& receivers)
{
    nazlitest::ModelLayout m;
    m.nx = 21;
    m.nz = 5;
    auto p = std::make_unique<nazlitest::TestProject>(kind, m);
    p->SetSpread(sources, receivers);
    p->AddAllCouples(0, sources, receivers, [](const auto& s, const auto& r) {
        return std::fabs(double(r.x) - double(s.x)) / 2000.0 + 0.001;
    });
    const auto run = nazlitest::RunForward(p->fpNode);
    EXPECT_EQ(run.startUp, 0);
    EXPECT_FALSE(run.jobs.empty());
    return p;
}

} // namespace kelvotest

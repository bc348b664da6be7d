// The horizon builder's steps on a node's feasible points as the guide's second road takes them,
// without its window: Build HFPS Envelope, Refine Envelope once, Accept and Save Horizon.
#pragma once

#include "editors/horizonbuilder/horizon_curve.h"
#include "editors/horizonbuilder/murn_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qvguide
{

// The deepest reduced point of every vertical with the points that stick up above their
// neighbours removed, saved as the node's horizon table.
inline TCQV2Curve BuildHorizon(const std::string& node, int wave)
{
    TMurnData data;
    std::int16_t found = 0;
    EXPECT_EQ(data.InitNode(node, found), 0);
    EXPECT_EQ(found, wave);
    data.OpenFps();
    TCQV2Curve curve;
    data.LoadFps(curve);
    curve.MarkRunMinima();
    curve.RemoveBadPoints();
    curve.MarkFluctuations(1);
    curve.RemoveBadPoints();
    EXPECT_GT(data.SaveHorizon(curve), 0);
    data.CloseTables();
    return curve;
}

} // namespace qvguide

// The rule that brings a point read from a file back onto the model's surface: how precisely a
// number was written, and which points above the surface that precision (or the project's
// resolution) explains.
#include "impex/common/observation_tables.h"

#include "model/quasigrid/quasigrid.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

TEST(WrittenStep, IsTheUnitOfTheLastDigit)
{
    const struct {
        const char* token;
        double step;
    } cases[] = {
        {"16.22", 0.01}, {"1200", 1.0},   {"-3.5", 0.1},      {"+0.125", 0.001}, {".5", 0.1},
        {"7.", 1.0},     {"1.5e2", 10.0}, {"2.50E-1", 0.001}, {"3e+1", 10.0},    {"", 0.0},
        {"abc", 0.0},    {"1e", 0.0},     {"1.2.3", 0.0},     {"-", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(qvimpex::WrittenStep(c.token), c.step) << c.token;
}

// A grid from x 0 to 20 whose surface rises with slope 1 to a peak at (10, 10) and falls to
// (20, 0); bottom at -20.
class SlopeGrid : public BCQuasiGrid
{
  public:
    SlopeGrid()
    {
        TIniModel ini;
        ini.domain = BCFRect(0.0f, 0.0f, 20.0f, -20.0f);
        ini.Nx = 3;
        ini.Nz = 3;
        if (!Init(ini))
            throw std::runtime_error("grid");
        for (int c = 0; c < 3; ++c)
            ZZ[c * 3 + 2] = c == 1 ? 10.0f : 0.0f;
    }
};

TEST(OntoSurface, PlacesWhatTheWrittenPrecisionOrTheResolutionExplains)
{
    const SlopeGrid grid;
    const struct {
        float x, z;
        qvimpex::WrittenSteps steps;
        float zRes;
        float expected;
        const char* why;
    } cases[] = {
        {5.0f, 5.0f, {0.01, 0.01}, 0.001f, 5.0f, "on the surface"},
        {5.0f, 3.0f, {0.01, 0.01}, 0.001f, 3.0f, "below it"},
        {5.0f, 5.004f, {0.0, 0.01}, 0.001f, 5.0f, "rounded up by the Z format"},
        {5.0f, 5.007f, {0.0, 0.01}, 0.001f, 5.007f, "more than rounding to the step explains"},
        {5.0f, 5.8f, {0.0, 1.0}, 0.001f, 5.8f, "written as a whole number, still above"},
        {5.0f, 5.015f, {0.0, 0.01}, 0.001f, 5.015f, "more than the step above"},
        {5.0f, 5.009f, {0.01, 0.01}, 0.001f, 5.0f, "the rounded x moved the surface"},
        {5.0f, 5.0085f, {0.01, 0.0}, 0.001f, 5.0085f, "the x rounding explains half a step"},
        {5.0f, 5.5f, {0.01, 0.01}, 1.0f, 5.0f, "within the project's resolution"},
        {5.0f, 6.5f, {0.01, 0.01}, 1.0f, 6.5f, "beyond the resolution"},
        {10.0f, 10.009f, {0.0, 0.0}, 0.01f, 10.0f, "exact numbers, the resolution alone"},
        {9.997f, 10.0045f, {0.01, 0.01}, 0.001f, 9.997f, "the peak within the x rounding"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(qvimpex::OntoSurface(grid, c.x, c.z, c.steps, c.zRes), c.expected) << c.why;
}

} // namespace

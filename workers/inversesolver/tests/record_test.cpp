/*
 * Checks how the fenno inversion worker fills its fixed-size control record for the solver
 * library. FillDefaults writes the tag, date, file names, flags and constants. FillSettings turns
 * user settings into the method, threshold and constraint fields. FillGeometry copies a
 * quasi-grid's box and steps, and FillRays stores the ray count and statistics. Each test starts
 * from Defaults(), so the later fill steps are checked on top of a default record. Fields are read
 * back through Text, Int and Float at byte offsets, given either as rec:: constants or as raw
 * numbers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/quasigrid/equasigrid.h"
#include "workers/inversesolver/control_record.h"

using namespace fenno;

namespace
{

// Builds a record from one fixed run base name and date; the .cel, .vel, .fix and .sol names and
// the date text checked below are derived from these two arguments.
fenno::InvControlRecord Defaults()
{
    fenno::InvControlRecord r;
    FillDefaults(r, "tmp-1-2-3-4-0badf00d", "13.12.2026 14:00:00");
    return r;
}

// Builds a grid over x 0 to 200 and z 0 down to -50 with nx verticals and nz rows, so the expected
// steps are 200/(nx-1) and 50/(nz-1); Grid(3, 2) gives 100 and 50.
BCEQuasiGrid Grid(int nx, int nz)
{
    BCEQuasiGrid g;
    TIniModel m;
    m.domain = BCFRect(0.0f, 0.0f, 200.0f, -50.0f);
    m.Nx = nx;
    m.Nz = nz;
    g.Init(m);
    return g;
}

} // namespace

TEST(ControlRecord, DefaultsWriteTagNamesFlagsAndConstants)
{
    const fenno::InvControlRecord r = Defaults();
    // The tag is compared as exactly 12 raw bytes from the record's start, not as a terminated
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 12), "#CEL 2.1 -2D");
    EXPECT_EQ(r.Text(rec::kDate, 80), "13.12.2026 14:00:00");
    const struct {
        int offset;
        const char* text;
    } names[] = {
        {rec::kDataName, "data.tmp"},
        {rec::kCellFileName, "tmp-1-2-3-4-0badf00d.cel"},
        {rec::kRayName, "ray.tmp"},
        {rec::kVelocityFileName, "tmp-1-2-3-4-0badf00d.vel"},
        {rec::kMdlName, "mdl.tmp"},
        {rec::kTstlName, "tstl.tmp"},
        {rec::kSeventhName, ""},
        {rec::kFixFileName, "tmp-1-2-3-4-0badf00d.fix"},
        {rec::kSolutionFileName, "tmp-1-2-3-4-0badf00d.sol"},
        {rec::kName2150, ""},
        {rec::kName2190, ""},
    };
    // Each name field is read as up to 40 bytes; the fields expected empty must be left blank by
    // FillDefaults.
    for (const auto& n : names)
        EXPECT_EQ(r.Text(n.offset, 40), n.text) << n.offset;

    // Seven one-byte flags sit at even offsets from 376, each followed by a zero byte: the first
    // is 'Y' and the other six are 'N'.
    std::string flags;
    for (int i = 0; i < 7; ++i) {
        flags += static_cast<char>(r.data()[376 + 2 * i]);
        EXPECT_EQ(r.data()[377 + 2 * i], 0);
    }
    EXPECT_EQ(flags, "YNNNNNN");
    // Six more flags start at 2310, one in every other byte.
    std::string run;
    for (int i = 0; i < 6; ++i)
        run += static_cast<char>(r.data()[2310 + 2 * i]);
    EXPECT_EQ(run, "NYYNNY");
    EXPECT_EQ(r.data()[2352], 'Y');
    EXPECT_EQ(r.data()[1814], 'N');
    EXPECT_EQ(r.data()[1812], 0); // left to the settings step

    for (int offset : {392, 396, 420})
        EXPECT_EQ(r.Int(offset), 0) << offset;
    EXPECT_EQ(r.Int(416), 2);
    EXPECT_EQ(r.Int(460), 1);
    EXPECT_EQ(r.Int(520), -1);
    EXPECT_EQ(r.Int(2348), 2);
    EXPECT_EQ(r.Float(400), 10.0f);
    for (int offset : {472, 524, 528})
        EXPECT_EQ(r.Float(offset), 1.0f) << offset;
    // ASSERT stops at the first of the 300 floats that differs, instead of reporting up to 300
    // failures.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(r.Float(532 + 4 * i), 1.0f) << i;
}

TEST(ControlRecord, SettingsFillMethodThresholdAndConstraints)
{
    struct Case {
        std::int16_t kind;
        std::int32_t recordKind;
        float p1, p2;
    };
    // Settings kinds -1, 0 and 1 become record kinds 0, -1 and -2. Kind 0 copies V1 and V2 as
    // absolute velocities, and kind 1 copies RVInf and RVSup with the lower one negated, so 20
    // becomes -20. Kind -1 leaves both parameters at zero.
    const Case cases[] = {{-1, 0, 0.0f, 0.0f}, {0, -1, 800.0f, 4500.0f}, {1, -2, -20.0f, 30.0f}};
    for (const Case& c : cases) {
        fenno::InvControlRecord r = Defaults();
        TCFennoSettings s;
        s.Method = 0;
        s.FlatFact = 7.5f;
        s.ThreshFlag = true;
        s.Threshold = 6.0f;
        s.ConstrKind = c.kind;
        s.V1 = 800.0f;
        s.V2 = 4500.0f;
        s.RVInf = 20.0f;
        s.RVSup = 30.0f;
        FillSettings(r, s);
        EXPECT_EQ(r.Int(rec::kConstraintKind), c.recordKind);
        EXPECT_EQ(r.Float(rec::kConstraintParam1), c.p1);
        EXPECT_EQ(r.Float(rec::kConstraintParam2), c.p2);
        EXPECT_EQ(r.Int(rec::kMethod), 0);
        // The damping method keeps the evenning factor all the same.
        EXPECT_EQ(r.Float(rec::kEvenningFactor), 7.5f);
        EXPECT_EQ(r.Float(rec::kThresholdPercent), 6.0f);
        EXPECT_EQ(r.data()[rec::kThresholdFlag], 'Y');
        EXPECT_EQ(r.data()[rec::kFixFlag], 'N');
        // Accuracy and alpha are never set on s, yet they must come out as 0.001 and 0.1;
        // EXPECT_FLOAT_EQ allows for float rounding of these decimals.
        EXPECT_FLOAT_EQ(r.Float(rec::kAccuracy), 0.001f);
        EXPECT_FLOAT_EQ(r.Float(rec::kAlpha), 0.1f);
    }
}

TEST(ControlRecord, GeometryAndRays)
{
    fenno::InvControlRecord r = Defaults();
    BCEQuasiGrid g = Grid(3, 2);
    // The box is stored with Y0 as the bottom (-50) and Y1 as the top (0), the reverse of the
    // order the domain gives them in; Nz is stored as Ny.
    ASSERT_TRUE(FillGeometry(r, g));
    EXPECT_EQ(r.Float(rec::kX0), 0.0f);
    EXPECT_EQ(r.Float(rec::kY0), -50.0f);
    EXPECT_EQ(r.Float(rec::kX1), 200.0f);
    EXPECT_EQ(r.Float(rec::kY1), 0.0f);
    EXPECT_EQ(r.Int(rec::kNx), 3);
    EXPECT_EQ(r.Int(rec::kNy), 2);
    EXPECT_EQ(r.Float(rec::kDx), 100.0f);
    EXPECT_EQ(r.Float(rec::kDy), 50.0f);

    TCRayTableStats stats;
    for (int i = 0; i < 10; ++i)
        stats.v[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i + 1);
    // The ray count goes to two offsets, 476 and 2324. The ten statistics go as floats from 480,
    // so the values 0.5 to 5.0 land at 480 through 516.
    FillRays(r, 17, stats);
    EXPECT_EQ(r.Int(476), 17);
    EXPECT_EQ(r.Int(2324), 17);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.Float(480 + 4 * i), 0.5f * static_cast<float>(i + 1));
}

TEST(ControlRecord, SingleVerticalOrRowIsRefusedBeforeAnyDivision)
{
    // With one vertical or one row, the step would need a zero divisor, so FillGeometry must
    // return false and leave both steps at zero.
    for (auto [nx, nz] : {std::pair{1, 4}, std::pair{4, 1}}) {
        fenno::InvControlRecord r = Defaults();
        BCEQuasiGrid g = Grid(nx, nz);
        EXPECT_FALSE(FillGeometry(r, g)) << nx << " x " << nz;
        EXPECT_EQ(r.Float(rec::kDx), 0.0f);
        EXPECT_EQ(r.Float(rec::kDy), 0.0f);
    }
}

// The ray exporter's files on tables made from the samples, against lines written by hand:
// cells, coverage, ray paths and SRT with and without noise, the failures leaving no file, and
// the noise's statistics.
#include "foundation/dbtables/dbextrz.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/file_testing.h"
#include "impex/exporters/xkelvo/ray_export.h"
#include "model/project/project.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using qvdb::Value;

namespace
{

using xbstest::Crlf;

// Creates the table by name and appends each row as it is given, even when a row, as in Node, has
// fewer values than the fields listed. A failed ASSERT returns from Fill only, not from the
// calling test.
void Fill(const std::string& folder, const std::string& name,
          const std::vector<std::vector<Value>>& rows)
{
    qvdb::Table t(folder, name);
    ASSERT_TRUE(CreateDBTable(&t)) << qvdb::LastError();
    t.Open();
    for (const auto& r : rows)
        t.AppendRecord(std::span<const Value>(r));
    t.Close();
}

// A forward-problem node of three cells, three rays (ray 2 without path points) and the
// result viewer's sample holding the same rays in the catalogue's key order.
struct Node {
    Node()
    {
        // FN, FX, FY, FZ, FV, FFix, FU, FRc, FVi
        Fill(folder, "model.db",
             {{Value(1), Value(0.0), Value(0.0), Value(0.0), Value(1500.0)},
              {Value(2), Value(50.0), Value(0.0), Value(-10.5), Value(2000.0)},
              {Value(3), Value(100.0), Value(0.0), Value(-20.0), Value(2500.25)}});
        // FAi, FRc
        Fill(folder, "raycov.db",
             {{Value(0), Value(2)}, {Value(1), Value(0)}, {Value(2), Value(7)}});
        // FR, FNs, FXs, FZs, FNr, FXr, FZr, FTo, FW, FTc
        const std::vector<std::vector<Value>> rays = {
            {Value(1), Value(1), Value(0.0), Value(0.0), Value(5), Value(100.0), Value(-1.5),
             Value(), Value(10), Value(0.123)},
            {Value(2), Value(2), Value(50.0), Value(0.0), Value(4), Value(20.0), Value(0.0),
             Value(), Value(0), Value(0.0456)},
            {Value(3), Value(2), Value(50.0), Value(0.0), Value(3), Value(10.0), Value(0.0),
             Value(), Value(0), Value(0.05)}};
        // The same three rays go into the catalogue and the sample in ray order 1, 2, 3, so each
        // export's order can be compared with the written one.
        Fill(folder, "raytime.db", rays);
        Fill(folder, "rtmp.db", rays);
        // FR, FN, FX, FZ
        Fill(folder, "raypath.db",
             {{Value(1), Value(1), Value(0.0), Value(0.0)},
              {Value(1), Value(2), Value(10.5), Value(-2.25)},
              {Value(3), Value(1), Value(100.0), Value(-20.0)},
              {Value(4), Value(1), Value(1.0), Value(1.0)}});
    }

    // Each call builds a fresh request with seed 1 so that noisy runs repeat. It clears reason so
    // a message from an earlier call cannot pass for this one's, and returns the exporter's
    // identifier, 0 on success.
    int Export(int kind, bool sample = false, xkelvo::TCNoiseParams noise = {})
    {
        xkelvo::TCExportRequest r;
        r.node = folder;
        r.file = file;
        r.kind = kind;
        r.sample = sample;
        r.noise = noise;
        r.seed = 1;
        reason.clear();
        return xkelvo::ExportRays(project, r, &reason);
    }

    // The space in the folder name makes every export run on a node path that contains a space.
    std::string folder = qvtest::MakeTempDir("fp 3");
    std::string file = qvtest::MakeTempDir("out") + "/rays.txt";
    TCQV2Project project; // X "%7.3f", Z "%6.3f", T "%6.3f", V "%5.2f"
    std::string reason;
};

// The three SRT lines of the rays, by ray number, with the times given.
std::string Ray1(const char* t)
{
    // The lines are fixed text around the time column, so one ray's line can be built for any
    // noisy time.
    return std::string(
               "           1        0.000        0.000           5      100.000       -1.500") +
           t + "    10   0.0";
}
std::string Ray2(const char* t)
{
    return std::string(
               "           2       50.000        0.000           4       20.000        0.000") +
           t + "     0   0.0";
}
std::string Ray3(const char* t)
{
    return std::string(
               "           2       50.000        0.000           3       10.000        0.000") +
           t + "     0   0.0";
}
const std::string kSrtHeader =
    R"("Src_ID","Src_X","Src_Z","Rcv_ID","Rcv_X","Rcv_Z","Obs_Time","Wave_ID","Amplitude")";

} // namespace

TEST(XkelvoCells, VelocitiesOfCrossedCellsAndCoverage)
{
    Node n;
    ASSERT_EQ(n.Export(xkelvo::xkVelocity), 0) << n.reason;
    // Cell 2 has coverage 0 and is left out of the velocities; cells 1 and 3, with coverage 2 and
    // 7, keep their X, Z and V.
    EXPECT_EQ(qvtest::ReadFile(n.file),
              Crlf({R"("X", "Z", "V")", "         0.000         0.000       1500.00",
                    "       100.000       -20.000       2500.25"}));
    ASSERT_EQ(n.Export(xkelvo::xkCoverage), 0) << n.reason;
    // The coverage file lists every cell, including the one with no rays.
    EXPECT_EQ(qvtest::ReadFile(n.file),
              Crlf({R"("X", "Z", "RC")", "         0.000         0.000            2",
                    "        50.000       -10.500            0",
                    "       100.000       -20.000            7"}));
}

TEST(XkelvoCells, ACoverageTableOfAnotherCountIsRefused)
{
    Node n;
    {
        qvdb::Table t(n.folder, "raycov.db");
        t.Open();
        // A fourth coverage row makes four entries against three cells.
        t.AppendRecord({Value(3), Value(1)});
    }
    // Removing the file first means the exists checks below show that a refused export wrote
    // nothing.
    fs::remove(n.file);
    for (int kind : {xkelvo::xkVelocity, xkelvo::xkCoverage}) {
        EXPECT_EQ(n.Export(kind), xbs::sidCoverageCorrupted);
        EXPECT_FALSE(fs::exists(n.file));
    }
    EXPECT_EQ(xbs::Text(xbs::sidCoverageCorrupted), "Ray coverage database is corrupted.");
}

TEST(XkelvoCells, MissingTablesAreNamed)
{
    Node n;
    RemoveTable(n.folder, "raycov.db");
    EXPECT_EQ(n.Export(xkelvo::xkCoverage), xbs::sidCoverageOpen);
    // Paths need no coverage table, so this export still succeeds after raycov.db is gone.
    EXPECT_EQ(n.Export(xkelvo::xkPaths), 0) << n.reason;
    RemoveTable(n.folder, "raypath.db");
    EXPECT_EQ(n.Export(xkelvo::xkPaths), xbs::sidCatalogueOpen);
    RemoveTable(n.folder, "model.db");
    EXPECT_EQ(n.Export(xkelvo::xkVelocity), xbs::sidModelOpen);
    RemoveTable(n.folder, "rtmp.db");
    // With the sample flag the export reads rtmp.db instead of raytime.db, and its absence is
    // reported as the catalogue's.
    EXPECT_EQ(n.Export(xkelvo::xkSRT, true), xbs::sidCatalogueOpen);
    EXPECT_FALSE(n.reason.empty());
}

TEST(XkelvoPaths, OneCurvePerRayWithPointsInCatalogueOrder)
{
    Node n;
    ASSERT_EQ(n.Export(xkelvo::xkPaths), 0) << n.reason;
    // Ray 2 has no points: no count line either; ray 4 is not in the catalogue.
    EXPECT_EQ(qvtest::ReadFile(n.file),
              Crlf({"2", "       0.000000       0.000000", "      10.500000      -2.250000", "1",
                    "     100.000000     -20.000000"}));
}

TEST(XkelvoSrt, ComputedTimesInTheOrderOfEachCatalogue)
{
    Node n;
    // The whole catalogue by wave, source and receiver x; the sample as it was written.
    ASSERT_EQ(n.Export(xkelvo::xkSRT), 0) << n.reason;
    // Rays 3 and 2 both have wave 0 and source 2, so receiver x 10 comes before 20; ray 1, with
    // wave 10, comes last.
    EXPECT_EQ(qvtest::ReadFile(n.file), Crlf({kSrtHeader, Ray3("        0.050"),
                                              Ray2("        0.046"), Ray1("        0.123")}));
    ASSERT_EQ(n.Export(xkelvo::xkSRT, true), 0) << n.reason;
    // The sample keeps the order in which its rows were written, 1, 2, 3.
    EXPECT_EQ(qvtest::ReadFile(n.file), Crlf({kSrtHeader, Ray1("        0.123"),
                                              Ray2("        0.046"), Ray3("        0.050")}));
}

TEST(XkelvoSrt, NoiseOffDrawsNothingAndZeroDeviationAddsTheBias)
{
    Node n;
    qvdb::Table cat(n.folder, "rtmp.db");
    cat.Open();
    struct Case {
        xkelvo::TCNoiseParams noise;
        std::vector<std::string> lines;
    };
    // Times round to three decimals: 0.0456 + 0.01 = 0.0556 prints as 0.056, and 0.0456 - 0.02 =
    // 0.0256 prints as 0.026.
    const Case cases[] = {
        {{.on = false, .uniform = false, .rms = 5.0f, .bias = 1.0f},
         {Ray1("        0.123"), Ray2("        0.046"), Ray3("        0.050")}},
        {{.on = true, .uniform = true, .rms = 0.0f, .bias = 0.01f},
         {Ray1("        0.133"), Ray2("        0.056"), Ray3("        0.060")}},
        {{.on = true, .uniform = false, .rms = 0.0f, .bias = -0.02f},
         {Ray1("        0.103"), Ray2("        0.026"), Ray3("        0.030")}},
    };
    for (const Case& c : cases) {
        xkelvo::TCNoise noise(c.noise, 7);
        std::ostringstream out;
        // WriteSrt writes into a string stream from the already open sample table, so no file is
        // involved.
        ASSERT_EQ(xkelvo::WriteSrt(out, cat, n.project, noise), 0);
        std::vector<std::string> lines{kSrtHeader};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(out.str(), Crlf(lines)) << c.noise.bias;
        EXPECT_EQ(noise.Draws(), 0);
    }
}

TEST(XkelvoSrt, ATimeThatPrintsAsZeroFailsAndLeavesNoFile)
{
    Node n;
    // 0.05 - 0.0496 is positive but shows as 0.000 in the time format.
    EXPECT_EQ(n.Export(xkelvo::xkSRT, false, {.on = true, .rms = 0.0f, .bias = -0.0496f}),
              xbs::sidTimeNotPositive);
    EXPECT_FALSE(fs::exists(n.file));
    // A bias of -1 makes every time negative and fails the same way, again without leaving a file.
    EXPECT_EQ(n.Export(xkelvo::xkSRT, false, {.on = true, .rms = 0.0f, .bias = -1.0f}),
              xbs::sidTimeNotPositive);
    EXPECT_FALSE(fs::exists(n.file));
    EXPECT_EQ(xbs::Text(xbs::sidTimeNotPositive),
              "Time value got non-positive after adding noise. Change mean or/and standard "
              "deviation.");
    // A noisy export that succeeds draws one number per ray; an earlier file is replaced.
    qvtest::WriteFile(n.file, "earlier");
    EXPECT_EQ(n.Export(xkelvo::xkSRT, false, {.on = true, .rms = 0.001f, .bias = 0.5f}), 0);
    // Only the header is compared, since the noisy times depend on the seeded draws.
    EXPECT_EQ(qvtest::ReadFile(n.file).substr(0, kSrtHeader.size()), kSrtHeader);
}

TEST(XkelvoNoise, SeededStatisticsOfBothKinds)
{
    const int N = 100000;
    const float s = 0.02f;
    const float b = 0.1f;
    for (bool uniform : {false, true}) {
        SCOPED_TRACE(uniform);
        xkelvo::TCNoise noise({.on = true, .uniform = uniform, .rms = s, .bias = b}, 12345);
        double sum = 0.0;
        double sum2 = 0.0;
        for (int i = 0; i < N; ++i) {
            const double v = noise.Next();
            sum += v;
            sum2 += v * v;
        }
        EXPECT_EQ(noise.Draws(), N);
        const double mean = sum / N;
        const double sd = std::sqrt(sum2 / N - mean * mean);
        // The mean must lie within four standard errors: 4 x 0.02 / sqrt(100000) is about 0.00025.
        EXPECT_NEAR(mean, b, 4.0 * s / std::sqrt(double(N)));
        // The spread must match s within 2 percent, or 0.0004, for both kinds, so uniform noise is
        // also held to the given standard deviation.
        EXPECT_NEAR(sd, s, 0.02 * s);
    }
    // Uniform values cover [-sqrt(3) s, sqrt(3) s) and no more.
    xkelvo::TCNoise uniform({.on = true, .uniform = true, .rms = s, .bias = 0.0f}, 99);
    // A uniform spread on [-a, a) has standard deviation a / sqrt(3), so a deviation of 0.02 needs
    // a = 0.0346.
    const double limit = std::sqrt(3.0) * s;
    // Starting low at the upper limit and high at the lower one lets the first draw set both.
    double low = limit;
    double high = -limit;
    for (int i = 0; i < N; ++i) {
        const double v = uniform.Next();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // The 1e-12 allows for rounding at the closed lower end; the upper end must stay strictly
    // below the limit.
    EXPECT_GE(low, -limit * (1.0 + 1e-12));
    EXPECT_LT(high, limit);
    // Both ends must be reached to within 0.1 percent, which shows the draws do not cover a
    // narrower range.
    EXPECT_LT(low, -limit * 0.999);
    EXPECT_GT(high, limit * 0.999);
}

/*
 * Checks the upper bound curve against worked cases: Ho between and outside the points, the
 * tolerance rule, the limits of Insert and Replace, the file's byte layout, the fall-back to the
 * default curve for malformed or non-plain files, and saves that either replace the file whole or
 * delete it. Curve builds a curve in memory with a chosen tolerance. Floats gives the exact bytes
 * a curve file holds, so the file tests compare bytes rather than trust a second reader.
 */
#include "workers/fpsbuilder/upper_curve.h"

#include "model/project/project.h"
#include "platform/os/atomic_file.h"
#include "platform/os/byte_io.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>

namespace
{

// Fills Points directly and bypasses Insert, so a test can set up counts and spacings that Insert
// would refuse, such as one point or eleven. The tolerance is 1 unless given.
TCUpperCurve Curve(std::initializer_list<std::pair<float, float>> points, float tolerance = 1.0f)
{
    TCUpperCurve c;
    for (const auto& [x, z] : points)
        c.Points.emplace_back(x, z, 0);
    c.Tolerance = tolerance;
    return c;
}

// Each float goes through qvos::StoreF32 into 4 bytes, appended in argument order; two floats make
// one point, x then z.
std::string Floats(std::initializer_list<float> values)
{
    std::string bytes;
    for (float v : values) {
        unsigned char b[4];
        qvos::StoreF32(b, v);
        bytes.append(reinterpret_cast<const char*>(b), 4);
    }
    return bytes;
}

// Between points z is linear: x 50 lies halfway from (0,-10) to (100,-30), so -20; x 150 gives
// -25. Left of the first point and right of the last, the end point's z holds.
TEST(UpperCurve, HoIsTheEndPointsOutsideAndLinearBetween)
{
    const TCUpperCurve c = Curve({{0.0f, -10.0f}, {100.0f, -30.0f}, {200.0f, -20.0f}});
    EXPECT_FLOAT_EQ(c.GetZ(-50.0f), -10.0f);
    EXPECT_FLOAT_EQ(c.GetZ(0.0f), -10.0f);
    EXPECT_FLOAT_EQ(c.GetZ(50.0f), -20.0f);
    EXPECT_FLOAT_EQ(c.GetZ(100.0f), -30.0f);
    EXPECT_FLOAT_EQ(c.GetZ(150.0f), -25.0f);
    EXPECT_FLOAT_EQ(c.GetZ(200.0f), -20.0f);
    EXPECT_FLOAT_EQ(c.GetZ(1e6f), -20.0f);
}

// With "%7.3f" the smallest shown step is 0.001, and adding 1e-5 gives 0.00101. A first step of
// 100 gives 5 % = 5, which wins; a first step of 0.01 gives 0.0005, so 0.00101 wins.
TEST(UpperCurve, ToleranceIsTheLargerOfTheStepShareAndTheFormatsStep)
{
    TCUpperCurve wide = Curve({{0.0f, 0.0f}, {100.0f, 0.0f}});
    wide.SetTolerance("%7.3f");
    EXPECT_FLOAT_EQ(wide.Tolerance, 5.0f);
    TCUpperCurve narrow = Curve({{0.0f, 0.0f}, {0.01f, 0.0f}});
    narrow.SetTolerance("%7.3f");
    EXPECT_FLOAT_EQ(narrow.Tolerance, 0.00101f);
}

TEST(UpperCurve, InsertKeepsTheToleranceAndTheSizeLimits)
{
    TCUpperCurve c = Curve({{0.0f, 0.0f}, {100.0f, 0.0f}}, 5.0f);
    EXPECT_EQ(c.Insert(0.0f, 1.0f), -1);   // an existing x
    EXPECT_EQ(c.Insert(4.0f, 1.0f), -1);   // within the tolerance of the first
    EXPECT_EQ(c.Insert(96.0f, 1.0f), -1);  // and of the last
    EXPECT_EQ(c.Insert(-10.0f, 1.0f), -1); // not between two points
    // With tolerance 5, x 5 is 5 from 0 and 95 from 100: exactly the tolerance is allowed, and the
    // new point takes index 1.
    EXPECT_EQ(c.Insert(5.0f, 1.0f), 1);    // exactly the tolerance away
    // 50 now lies between 5 and 100, so it takes index 2.
    EXPECT_EQ(c.Insert(50.0f, 2.0f), 2);
    EXPECT_EQ(c.Count(), 4);

    // Fewer than two points, or more than kMaxPoints, give -2 and leave the curve as it was.
    TCUpperCurve one = Curve({{0.0f, 0.0f}});
    EXPECT_EQ(one.Insert(50.0f, 0.0f), -2);
    TCUpperCurve eleven;
    for (int i = 0; i < 11; ++i)
        eleven.Points.emplace_back(i * 100.0f, 0.0f, 0);
    EXPECT_EQ(eleven.Insert(50.0f, 0.0f), -2);
    EXPECT_EQ(eleven.Count(), 11);
}

TEST(UpperCurve, ReplaceThatDoesNotFitPutsTheOldPointBack)
{
    TCUpperCurve c = Curve({{0.0f, 0.0f}, {50.0f, -5.0f}, {100.0f, 0.0f}}, 5.0f);
    // 98 is within 5 of the point at 100, so the move fails and index 1 holds (50, -5) again.
    EXPECT_EQ(c.Replace(1, 98.0f, -7.0f), -1);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_FLOAT_EQ(c.Points[1].x, 50.0f);
    EXPECT_FLOAT_EQ(c.Points[1].y, -5.0f);
    EXPECT_EQ(c.Replace(1, 60.0f, -7.0f), 1);
    EXPECT_FLOAT_EQ(c.Points[1].x, 60.0f);
    EXPECT_FLOAT_EQ(c.Points[1].y, -7.0f);
    TCUpperCurve one = Curve({{0.0f, 0.0f}});
    EXPECT_EQ(one.Replace(0, 1.0f, 1.0f), -2);
}

// Each test gets its own temporary folder and the curve file name inside it.
class CurveFileTest : public ::testing::Test
{
  protected:
    std::string folder = qvtest::MakeTempDir("curve");
    std::string file = CurveFile(folder);
};

// The curve file of an observation node whose model has a flat top at 0, from x 0 to 1000.
class NodeCurveFileTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(project.Init(p.obsNode)); }
    static nazlitest::ModelLayout FlatTop()
    {
        nazlitest::ModelLayout layout;
        layout.top = 0.0f;
        return layout;
    }
    nazlitest::TestProject p{pkRZStudy, FlatTop(), {0, 11}};
    TCQV2Project project;
    std::string nodeFile = CurveFile(p.obsNode);
};

TEST_F(CurveFileTest, PointsAreLittleEndianFloatsInFileOrder)
{
    qvtest::WriteFile(file, Floats({0.0f, -1.5f, 10.0f, -2.5f, 20.0f, -3.5f}));
    TCUpperCurve c;
    ASSERT_TRUE(c.LoadFromFile(file));
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Points[2].x, 20.0f);
    EXPECT_EQ(c.Points[2].y, -3.5f);

    TCUpperCurve saved = Curve({{1.25f, -7.0f}, {300.5f, -9.75f}});
    ASSERT_TRUE(saved.SaveToFile(file));
    EXPECT_EQ(qvtest::ReadFile(file), Floats({1.25f, -7.0f, 300.5f, -9.75f}));
}

TEST_F(NodeCurveFileTest, MalformedFilesLoadAsTheDefaultCurve)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string files[] = {
        Floats({1, 2, 3}),          // one and a half points
        Floats({1, 2, 3, 4, 5}),    // five floats
        Floats({10, -1, 10, -2}),   // the same x twice
        Floats({500, -1, 100, -2}), // x decreasing
        Floats({0, -1, 100, nan}),  // a z that is no number
        std::string(),              // no file
    };
    // The empty entry stands for a missing file: the file is removed rather than written with zero
    // bytes. Every case must give the two-point default at x 0 and 1000 on the model's top, with a
    // positive tolerance.
    for (const std::string& bytes : files) {
        if (bytes.empty())
            std::filesystem::remove(nodeFile);
        else
            qvtest::WriteFile(nodeFile, bytes);
        BCQuasiGrid model;
        TCUpperCurve c;
        ASSERT_TRUE(LoadModelAndCurve(project, model, c));
        // The byte count in the failure message tells which case broke.
        ASSERT_EQ(c.Count(), 2) << bytes.size();
        EXPECT_EQ(c.Points[0].x, 0.0f);
        EXPECT_EQ(c.Points[0].y, model.GetTopZ(0.0f));
        EXPECT_EQ(c.Points[1].x, 1000.0f);
        EXPECT_EQ(c.Points[1].y, model.GetTopZ(1000.0f));
        EXPECT_GT(c.Tolerance, 0.0f);
    }
}

// A pipe or a link to a device in the curve file's place is neither waited on nor read: the
// default curve, as for a missing file, and the refusal says what stands there and what to do.
TEST_F(NodeCurveFileTest, APipeOrADeviceInTheFilesPlaceGivesTheDefaultCurveAndTheRefusal)
{
    // RunWithin bounds each case by 5 s, so a read that blocks on a pipe shows as a failure
    // instead of a stuck test. The lambda returns an empty string on success and otherwise says
    // what went wrong.
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        qvtest::PutNotPlainFile(nodeFile, c.link);
        EXPECT_EQ(
            qvtest::RunWithin(std::chrono::seconds(5),
                              [&]() -> std::string {
                                  BCQuasiGrid model;
                                  TCUpperCurve curve;
                                  std::string refusal;
                                  if (!LoadModelAndCurve(project, model, curve, nullptr, &refusal))
                                      return "the model was not loaded";
                                  if (curve.Count() != 2 || curve.Points[1].x != 1000.0f)
                                      return "no default curve";
                                  // The refusal must match the text qvos::NodeFileNotPlainText
                                  // builds for this file and this kind of link.
                                  if (refusal != qvos::NodeFileNotPlainText(nodeFile, c.link))
                                      return "refused: " + refusal;
                                  return {};
                              }),
            "");
    }
}

TEST_F(CurveFileTest, ShortCurveDeletesTheFileAndAFailedSaveKeepsTheOldOne)
{
    const TCUpperCurve two = Curve({{0.0f, -1.0f}, {10.0f, -2.0f}});
    ASSERT_TRUE(two.SaveToFile(file));
    const std::string before = qvtest::ReadFile(file);
    {
        // Ten points are 80 bytes: the write fails after 40.
        qvtest::FileSizeLimit limit(40);
        TCUpperCurve ten;
        for (int i = 0; i < 10; ++i)
            ten.Points.emplace_back(i * 10.0f, -1.0f, 0);
        std::string why;
        EXPECT_FALSE(ten.SaveToFile(file, &why));
        EXPECT_FALSE(why.empty());
    }
    // The old two-point file is unchanged byte for byte, so the 40 bytes written before the
    // failure never replaced it.
    EXPECT_EQ(qvtest::ReadFile(file), before);

    const TCUpperCurve one = Curve({{0.0f, -1.0f}});
    ASSERT_TRUE(one.SaveToFile(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(one.SaveToFile(file)) << "nothing to delete is no failure";
}

} // namespace

/*
 * Checks three things: Load restores the defaults when the section is absent; saved values
 * round-trip in full-stop notation even under a comma decimal locale; and neither the settings
 * file nor the curve file is written through a symbolic link.
 */
#include "workers/fpsbuilder/hfps_params.h"

#include "tests/support/test_support.h"
#include "workers/fpsbuilder/upper_curve.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

namespace
{

TEST(HfpsParams, MissingSectionGivesTheDefaults)
{
    const std::string node = qvtest::MakeTempDir("node");
    TCHfpsParams p;
    // The values are set away from their defaults first, so the expectations show that Load
    // replaced them rather than leaving them alone.
    p.Degree = 2;
    p.TEps0 = 1.0f;
    p.BaseL = p.BaseU = 7.0f;
    p.Load(node);
    EXPECT_EQ(p.Degree, 5);
    EXPECT_FLOAT_EQ(p.TEps0, 0.003f);
    EXPECT_EQ(p.BaseL, 0.0f);
    EXPECT_EQ(p.BaseU, 0.0f);
}

TEST(HfpsParams, SavedValuesReadBackWithAFullStopUnderACommaLocale)
{
    const std::string node = qvtest::MakeTempDir("node");
    // The result tells whether a comma locale could be set; without one, the comma check below
    // passes trivially.
    const bool comma = qvtest::SetCommaLocale();
    TCHfpsParams p;
    p.Degree = 3;
    p.TEps0 = 0.0125f;
    p.BaseL = 12.5f;
    p.BaseU = 250.75f;
    std::string why;
    ASSERT_TRUE(p.Save(node, &why)) << why;
    const std::string text = qvtest::ReadFile(node + "/local2.set");
    // Saving ran under the comma locale, while the text checks and the read-back run under C.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(text.find("[VESKO]"), std::string::npos);
    EXPECT_NE(text.find("TEps0=0.0125"), std::string::npos) << text;
    EXPECT_NE(text.find("BaseL=12.5"), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << (comma ? "" : "no comma locale here");
    TCHfpsParams q;
    q.Load(node);
    EXPECT_EQ(q.Degree, 3);
    EXPECT_EQ(q.TEps0, 0.0125f);
    EXPECT_EQ(q.BaseL, 12.5f);
    EXPECT_EQ(q.BaseU, 250.75f);
}

// The builders' own files of the node, written outside a node change: a link in their place is
// refused and the file it names keeps its bytes.
TEST(HfpsParams, TheParametersAndTheCurveAreNotWrittenThroughALink)
{
    const std::string node = qvtest::MakeTempDir("node");
    const std::string outside = qvtest::MakeTempDir("outside");
    // The link targets hold known bytes, which are compared at the end to show that both refused
    // writes left them unchanged.
    qvtest::WriteFile(outside + "/local2.set", "[VESKO]\r\nDegree=4\r\n");
    qvtest::WriteFile(outside + "/haub.bin", "12345678");
    std::filesystem::create_symlink(outside + "/local2.set", node + "/local2.set");
    std::filesystem::create_symlink(outside + "/haub.bin", CurveFile(node));

    TCHfpsParams p;
    p.Degree = 7;
    std::string why;
    EXPECT_FALSE(p.Save(node, &why));
    EXPECT_NE(why.find("is a link"), std::string::npos) << why;
    TCUpperCurve curve;
    curve.Points.emplace_back(0.0f, -1.0f, 0);
    curve.Points.emplace_back(10.0f, -2.0f, 0);
    why.clear();
    // The curve writer must refuse the link in the same way, with "is a link" in its reason.
    EXPECT_FALSE(curve.SaveToFile(CurveFile(node), &why));
    EXPECT_NE(why.find("is a link"), std::string::npos) << why;

    EXPECT_EQ(qvtest::ReadFile(outside + "/local2.set"), "[VESKO]\r\nDegree=4\r\n");
    EXPECT_EQ(qvtest::ReadFile(outside + "/haub.bin"), "12345678");
}

} // namespace

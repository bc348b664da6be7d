#include "workers/fpsbuilder/hfps_params.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{

TEST(HfpsParams, MissingSectionGivesTheDefaults)
{
    const std::string node = qvtest::MakeTempDir("node");
    TCHfpsParams p;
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
    const bool comma = qvtest::SetCommaLocale();
    TCHfpsParams p;
    p.Degree = 3;
    p.TEps0 = 0.0125f;
    p.BaseL = 12.5f;
    p.BaseU = 250.75f;
    std::string why;
    ASSERT_TRUE(p.Save(node, &why)) << why;
    const std::string text = qvtest::ReadFile(node + "/local2.set");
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

} // namespace

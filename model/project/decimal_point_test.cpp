// The project's files are written with the full stop even when the process runs under a
// locale whose decimal point is a comma.
#include "foundation/base/var_format.h"
#include "model/project/project.h"
#include "model/project/ref_curve_set.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Fixture that runs each test with LC_NUMERIC switched to a locale whose decimal point is a comma.
struct CommaLocale : ::testing::Test {
    void SetUp() override
    {
        // A system without such a locale skips the test instead of failing it.
        if (!qvtest::SetCommaLocale())
            GTEST_SKIP() << "no comma locale can be made here";
        char buf[16];
        // Printing 1.5 with "%.1f" must give "1,5"; this proves the locale really took effect, so
        // the checks below are not passing by accident.
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5");
    }
    // LC_NUMERIC goes back to "C" so later tests in the process do not run under the comma locale.
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

} // namespace

TEST_F(CommaLocale, NumbersInFilesUseTheFullStop)
{
    EXPECT_EQ(FormatVarValue("%7.3f", 12.5), " 12.500");

    const std::string dir = qvtest::MakeTempDir("proj");
    TCQV2Project p;
    p.Kind = pkModelling;
    p.ProjectDir = dir;
    p.ModelRect = BCFRect(0.5f, 100.25f, 1000.75f, -20.5f);
    p.Scale = FPoint(2.5f, 0.25f);
    p.VelBounds = FPoint(1.5f, 6.25f);
    p.Resolution = FPoint(0.5f, 0.25f);
    ASSERT_TRUE(p.Save());
    const std::string text = qvtest::ReadFile(dir + "/qv2pj.mod");
    // A comma anywhere in the project file would be a number written with the locale's decimal
    // point; the whole text is printed on failure.
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    TCQV2Project q;
    ASSERT_TRUE(q.Load(dir));
    EXPECT_EQ(q.ModelRect, p.ModelRect);
    EXPECT_EQ(q.Scale, p.Scale);
    EXPECT_EQ(q.VelBounds, p.VelBounds);

    TCRefCurveSet s;
    s.SetID = 4;
    s.Add(5, 7, 0.125f);
    ASSERT_TRUE(s.Save(dir));
    // In the .txs file commas separate the fields, so the exact text is compared: "5,7" are two
    // fields and "0.125" keeps its full stop.
    EXPECT_EQ(qvtest::ReadFile(dir + "/4.txs"), "4\r\n5,7,0.125\r\n");
    TCRefCurveSet r;
    ASSERT_TRUE(r.Load(dir));
    EXPECT_EQ(r[0].RcpTime, 0.125f);
}

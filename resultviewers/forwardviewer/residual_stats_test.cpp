/*
 * Checks the two-pass accumulator against closed forms and hand-computed groups, and the report
 * text against exact strings. TwoPasses runs the calls in the order the accumulator needs, and
 * every test builds its object through it.
 */
#include "resultviewers/forwardviewer/residual_stats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Both passes over the residuals, as the data module runs them.
TCResidualStats TwoPasses(const std::vector<std::pair<double, double>>& rays)
{
    TCResidualStats s;
    s.Clear();
    for (const auto& [ea, er] : rays)
        s.Add(ea, er);
    s.FinishMeans();
    // The second loop must revisit the same rays after FinishMeans, because deviations are
    // measured from the finished means.
    for (const auto& [ea, er] : rays)
        s.AddDeviation(ea, er);
    s.FinishDeviations();
    return s;
}

} // namespace

TEST(ResidualStats, UniformResidualsGiveTheMeanAndDeviationOfTheDiscreteUniform)
{
    // The values 1..n form a discrete uniform set with mean (n+1)/2 and population deviation
    // sqrt((n²-1)/12); for n = 5 that is 3 and about 1.414. The Er values are the same numbers
    // divided by 10, so their statistics scale by a tenth. The tolerances grow with n.
    for (const int n : {1, 2, 5, 100, 1001}) {
        std::vector<std::pair<double, double>> rays;
        for (int i = 1; i <= n; ++i)
            rays.emplace_back(i, i / 10.0);
        const TCResidualStats s = TwoPasses(rays);
        const double mean = (n + 1) / 2.0;
        const double dev = std::sqrt((double(n) * n - 1) / 12.0);
        EXPECT_EQ(s.Count[0], n);
        EXPECT_EQ(s.Count[1], n);
        // Every Ea is positive, so the negative group stays empty.
        EXPECT_EQ(s.Count[2], 0);
        EXPECT_NEAR(s.Ea[0].Sum, mean, 1e-12 * n) << n;
        EXPECT_NEAR(s.Ea[0].Dev, dev, 1e-9 * n) << n;
        EXPECT_NEAR(s.Er[0].Sum, mean / 10, 1e-12 * n) << n;
        EXPECT_NEAR(s.Er[0].Dev, dev / 10, 1e-9 * n) << n;
        EXPECT_EQ(s.Ea[0].Min, 1.0);
        EXPECT_EQ(s.Ea[0].Max, double(n));
    }
}

TEST(ResidualStats, GroupsBySignOfEa)
{
    // Ea = 0 belongs to Ea >= 0; one ray alone deviates by 0.
    const TCResidualStats s = TwoPasses({{0.0, 0.0}, {-0.2, -0.1}, {-0.4, -0.3}});
    // Ea = 0 joins the non-negative group, which gives counts of 3, 1 and 2.
    EXPECT_EQ(s.Count, (std::array<std::int32_t, 3>{3, 1, 2}));
    EXPECT_EQ(s.Ea[1].Sum, 0.0);
    EXPECT_EQ(s.Ea[1].Dev, 0.0);
    EXPECT_EQ(s.Er[1].Dev, 0.0);
    EXPECT_NEAR(s.Ea[2].Sum, -0.3, 1e-15);
    // Ea of -0.2 and -0.4 each lie 0.1 from their mean of -0.3, so the deviation is sqrt(0.02 / 2)
    // = 0.1.
    EXPECT_NEAR(s.Ea[2].Dev, 0.1, 1e-15);
    EXPECT_NEAR(s.Er[2].Sum, -0.2, 1e-15);
    EXPECT_EQ(s.Ea[2].Min, -0.4);
    EXPECT_EQ(s.Ea[2].Max, -0.2);
    // Across all three rays: (0 - 0.2 - 0.4) / 3 = -0.2.
    EXPECT_NEAR(s.Ea[0].Sum, -0.2, 1e-15);
}

TEST(ResidualStats, ClearedAccumulatorHoldsTheFloatLimits)
{
    // Clear must also reset an object that already holds data, not only a fresh one.
    TCResidualStats s;
    s.Add(1.0, 1.0);
    s.Clear();
    EXPECT_EQ(s.Count[0], 0);
    EXPECT_EQ(s.Ea[2].Min, 3.4028234663852886e38);
    EXPECT_EQ(s.Er[1].Max, -3.4028234663852886e38);
    EXPECT_EQ(s.Ea[0].Sum, 0.0);
}

TEST(StatReport, TableCellsAndEmptyGroups)
{
    // Both values of Ea are negative, so group 1 shows a count of "0  " and empty moment cells.
    // The mean is -1, the minimum -1.5, the maximum -0.5 and the deviation 0.5.
    const TCResidualStats s = TwoPasses({{-0.5, -0.25}, {-1.5, -0.75}});
    const auto ea = statreport::TableRows(s, false);
    // The Ea table holds the count row plus four moments; the Er table holds only the four
    // moments.
    ASSERT_EQ(ea.size(), 5u);
    EXPECT_EQ(ea[0].caption, "Number of rays");
    EXPECT_EQ(ea[0].cells, (std::array<std::string, 3>{"2  ", "0  ", "2  "}));
    EXPECT_EQ(ea[1].caption, "Mean Value");
    EXPECT_EQ(ea[1].cells[0], "-1.00E+00  ");
    EXPECT_EQ(ea[1].cells[1], "");
    EXPECT_EQ(ea[2].cells[2], "-1.50E+00  ");
    EXPECT_EQ(ea[3].cells[2], "-5.00E-01  ");
    EXPECT_EQ(ea[4].caption, "Std. Deviation");
    EXPECT_EQ(ea[4].cells[0], "5.00E-01  ");
    const auto er = statreport::TableRows(s, true);
    ASSERT_EQ(er.size(), 4u);
    EXPECT_EQ(er[0].caption, "Mean Value");
    EXPECT_EQ(er[0].cells[0], "-5.00E-01  ");
    EXPECT_EQ(er[3].cells[1], "");
}

TEST(StatReport, HeaderAndRows)
{
    const auto plain = statreport::Header({}, "01.02.2024 10:05");
    // An empty description gives six fixed lines, the fallback line, a blank line, a rule, the
    // column titles and a rule: 11 lines.
    ASSERT_EQ(plain.size(), 11u);
    EXPECT_EQ(plain[0], "");
    EXPECT_EQ(plain[1],
              "========= Quorvel-RZ 2.0 Forward Problem. Time Residual Statistics ========");
    EXPECT_EQ(plain[5], "--Ray sample  (01.02.2024 10:05)");
    EXPECT_EQ(plain[6], "No sampling. All traced rays are involved.");
    EXPECT_EQ(plain[7], " ");
    EXPECT_EQ(plain[8], std::string(73, '-'));
    EXPECT_EQ(plain[9], "Statistic               All Rays    Rays with Ea >= 0   Rays with Ea < 0");
    EXPECT_EQ(plain[10], std::string(73, '-'));
    const auto described = statreport::Header({"Waves: 0.", "Sources: 2-4"}, "x");
    // The two plan lines replace the fallback, giving 12 lines.
    ASSERT_EQ(described.size(), 12u);
    EXPECT_EQ(described[6], "Waves: 0.");
    EXPECT_EQ(described[7], "Sources: 2-4");

    // "1.00E+00  " trims to 8 characters and gets 10 spaces of padding; the empty cell becomes 18
    // spaces; " 3  " trims to "3" and gets 17.
    EXPECT_EQ(statreport::FormatRow("Mean Value", {"1.00E+00  ", "", " 3  "}),
              "Mean Value    " + std::string(10, ' ') + "1.00E+00" + std::string(18, ' ') +
                  std::string(17, ' ') + "3");

    const TCResidualStats s = TwoPasses({{1.0, 0.1}});
    const auto lines =
        statreport::TableLines(statreport::TableRows(s, false), statreport::TableRows(s, true));
    // One ray gives 5 Ea rows, 2 separators, 4 Er rows and a closing rule: 12 lines.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].substr(0, 14), "Number of rays");
    EXPECT_EQ(lines[1], "--Ea----------");
    EXPECT_EQ(lines[2].substr(0, 14), "Mean Value    ");
    EXPECT_EQ(lines[6], "--Er----------");
    EXPECT_EQ(lines[7].substr(0, 14), "Mean Value    ");
    EXPECT_EQ(lines[10].substr(0, 14), "Std. Deviation");
    EXPECT_EQ(lines[11], std::string(73, '-'));
    // Each row line is 14 + 3 × 18 = 68 characters when no cell is wider than 18.
    for (std::size_t i : {0u, 2u, 5u, 7u, 10u})
        EXPECT_EQ(lines[i].size(), 14u + 3 * 18u) << i;
}

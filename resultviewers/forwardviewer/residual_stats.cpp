/*
 * Gathers residual statistics in two passes and turns them into report text. Add collects counts,
 * sums and extremes for each group, and FinishMeans turns each sum into a mean. AddDeviation is
 * then fed the same rays again and sums squared distances from those means, and FinishDeviations
 * turns the sums into population standard deviations. The calls must come in that order, because
 * AddSquare reads Sum as the mean. The statreport functions read the finished object: TableRows
 * builds the table cells, while Header and TableLines build report lines that FormatRow lays out.
 */
#include "resultviewers/forwardviewer/residual_stats.h"

#include "foundation/base/date_text.h"
#include "foundation/base/text_utils.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <cmath>

namespace
{

// The largest single-precision value: the start of every minimum and, negated, maximum.
constexpr double kFloatMax = 3.4028234663852886e38;

// Folds one value into the running sum and the extremes; after Clear, the first value within the
// float range replaces both limits.
void AddTo(TCResidualStats::Moments& m, double v)
{
    m.Sum += v;
    if (v < m.Min)
        m.Min = v;
    if (v > m.Max)
        m.Max = v;
}

void AddSquare(TCResidualStats::Moments& m, double v)
{
    // After FinishMeans, Sum holds the group's mean, so d is the distance from it; a mean of 2 and
    // a v of 3 add 1 to Dev.
    const double d = v - m.Sum;
    m.Dev += d * d;
}

} // namespace

void TCResidualStats::Clear()
{
    // Starting the extremes at the float limits rather than 0 lets the first value set both; with
    // 0, a group of positive values would keep Min at 0.
    Count.fill(0);
    for (auto* moments : {&Ea, &Er})
        for (Moments& m : *moments)
            m = {0.0, kFloatMax, -kFloatMax, 0.0};
}

void TCResidualStats::Add(double ea, double er)
{
    // Each ray goes into two groups, All and one chosen by the sign of Ea alone, so Er is grouped
    // by Ea's sign too; Ea = 0 counts as non-negative.
    for (const int g : {int(gAll), ea >= 0.0 ? int(gNonNegative) : int(gNegative)}) {
        ++Count[g];
        AddTo(Ea[g], ea);
        AddTo(Er[g], er);
    }
}

void TCResidualStats::FinishMeans()
{
    for (int g = 0; g < gCount; ++g) {
        // An empty group keeps its zero sum rather than dividing by zero.
        if (Count[g] == 0)
            continue;
        Ea[g].Sum /= Count[g];
        Er[g].Sum /= Count[g];
    }
}

void TCResidualStats::AddDeviation(double ea, double er)
{
    // The grouping must match Add's, so each ray's deviation lands in the groups whose mean it
    // helped form.
    for (const int g : {int(gAll), ea >= 0.0 ? int(gNonNegative) : int(gNegative)}) {
        if (Count[g] == 0)
            continue;
        AddSquare(Ea[g], ea);
        AddSquare(Er[g], er);
    }
}

void TCResidualStats::FinishDeviations()
{
    for (int g = 0; g < gCount; ++g) {
        if (Count[g] == 0)
            continue;
        // Divides by n, giving the population deviation; Ea of -0.2 and -0.4 have a mean of -0.3,
        // a Dev of 0.02 and a result of sqrt(0.01) = 0.1.
        Ea[g].Dev = std::sqrt(Ea[g].Dev / Count[g]);
        Er[g].Dev = std::sqrt(Er[g].Dev / Count[g]);
    }
}

namespace statreport
{

std::string DashLine()
{
    return std::string(73, '-');
}

std::vector<Row> TableRows(const TCResidualStats& stats, bool relative)
{
    std::vector<Row> rows;
    // Only the absolute table starts with the ray counts; the Er table covers the same groups.
    if (!relative) {
        Row counts{"Number of rays", {}};
        for (int g = 0; g < TCResidualStats::gCount; ++g)
            counts.cells[g] = fmt::format("{}  ", stats.Count[g]);
        rows.push_back(counts);
    }
    const auto& moments = relative ? stats.Er : stats.Ea;
    using M = TCResidualStats::Moments;
    // Member pointers let one loop print the four moments in a fixed order: mean, minimum,
    // maximum, deviation.
    const struct {
        const char* caption;
        double M::*value;
    } kRows[] = {{"Mean Value", &M::Sum},
                 {"Minimal Value", &M::Min},
                 {"Maximal Value", &M::Max},
                 {"Std. Deviation", &M::Dev}};
    for (const auto& r : kRows) {
        Row row{r.caption, {}};
        for (int g = 0; g < TCResidualStats::gCount; ++g)
            if (stats.Count[g] != 0)
                row.cells[g] = fmt::format("{:4.2E}  ", moments[g].*r.value);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Header(const std::vector<std::string>& description,
                                const std::string& dateTime)
{
    std::vector<std::string> lines = {
        "",
        "========= Quorvel-RZ 2.0 Forward Problem. Time Residual Statistics ========",
        "            To - observed traveltime, Tc - computed traveltime",
        "        Ea = To - Tc (absolute error), Er = Ea / To (relative error)",
        "",
        "--Ray sample  (" + dateTime + ")",
    };
    // Without plan lines the header says that every traced ray is used; otherwise the plan lines
    // follow the sample line.
    if (description.empty())
        lines.emplace_back("No sampling. All traced rays are involved.");
    else
        lines.insert(lines.end(), description.begin(), description.end());
    lines.emplace_back(" ");
    lines.push_back(DashLine());
    lines.emplace_back("Statistic               All Rays    Rays with Ea >= 0   Rays with Ea < 0");
    lines.push_back(DashLine());
    return lines;
}

std::string NowText()
{
    return qvbase::LocalNowText("%d.%m.%Y %H:%M");
}

std::string FormatRow(const std::string& caption, const std::vector<std::string>& cells)
{
    // Trimming first drops the trailing spaces that TableRows adds, so every cell is right-aligned
    // in its 18 columns.
    std::string line = S_RightPad(caption, 14);
    for (const std::string& cell : cells)
        line += S_LeftPad(std::string(qvos::Trim(cell)), 18);
    return line;
}

std::vector<std::string> TableLines(const std::vector<Row>& eaRows, const std::vector<Row>& erRows)
{
    std::vector<std::string> lines;
    auto add = [&lines](const Row& row) {
        lines.push_back(FormatRow(row.caption, {row.cells.begin(), row.cells.end()}));
    };
    // The separators are placed by index, after row 0 (the counts) and after row 4 (the last Ea
    // row), so they rely on the five-row Ea table.
    for (std::size_t i = 0; i < eaRows.size(); ++i) {
        add(eaRows[i]);
        if (i == 0)
            lines.emplace_back("--Ea----------");
        if (i == 4)
            lines.emplace_back("--Er----------");
    }
    for (const Row& row : erRows)
        add(row);
    lines.push_back(DashLine());
    return lines;
}

} // namespace statreport

// Statistics of the time residuals of a ray set (absolute Ea = To - Tc and relative
// Er = Ea / To) for all rays, for the rays with Ea >= 0 and for those with Ea < 0, and the
// lines of their plain-text report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TCResidualStats
{
  public:
    enum Group { gAll = 0, gNonNegative = 1, gNegative = 2, gCount = 3 };
    // The values of one residual in one group. Sum holds the sum, then the mean; Dev the sum of
    // squared deviations, then the population standard deviation.
    struct Moments {
        double Sum = 0.0;
        double Min = 0.0;
        double Max = 0.0;
        double Dev = 0.0;
    };

    std::array<std::int32_t, gCount> Count{};
    std::array<Moments, gCount> Ea{};
    std::array<Moments, gCount> Er{};

    TCResidualStats() { Clear(); }
    // Counts and sums 0; minima the largest float, maxima its negative.
    void Clear();
    // First pass: the ray counts in group 0 and in group 1 (Ea >= 0) or 2.
    void Add(double ea, double er);
    void FinishMeans();
    // Second pass, over the same rays.
    void AddDeviation(double ea, double er);
    void FinishDeviations();
};

// The report and the dialog's tables.
namespace statreport
{

// 73 dashes: the rules of the report.
std::string DashLine();

// One table row: its caption and the texts of the groups All, Ea >= 0 and Ea < 0.
struct Row {
    std::string caption;
    std::array<std::string, TCResidualStats::gCount> cells;
};
// The rows of the Ea table ("Number of rays" first, counts "%d  ") or of the Er table, the
// values "%4.2E  "; the cells of a group without rays stay empty.
std::vector<Row> TableRows(const TCResidualStats& stats, bool relative);

// The header of a report; dateTime is "dd.mm.yyyy hh:nn", description the plan's lines.
std::vector<std::string> Header(const std::vector<std::string>& description,
                                const std::string& dateTime);
// The current local time as the header writes it.
std::string NowText();
// The caption padded to 14 and each trimmed cell padded on the left to 18.
std::string FormatRow(const std::string& caption, const std::vector<std::string>& cells);
// The table part of a saved report, from the rows the dialog shows: the Ea rows (with the
// "--Ea----------" and "--Er----------" lines after rows 1 and 5), then the Er rows and a rule.
std::vector<std::string> TableLines(const std::vector<Row>& eaRows, const std::vector<Row>& erRows);

} // namespace statreport

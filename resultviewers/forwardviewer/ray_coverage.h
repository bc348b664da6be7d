// Ray coverage of the model cells: how many segments of the current rays end in each cell, split
// into subhorizontal and subvertical ones, and the choice of cells the viewer highlights by
// those counts. Both are free of any table or window: the data module feeds the counter from
// the ray paths and writes its counts into "raycov.db"; the window resolves the mode against
// the counts' maxima and asks, cell by cell, whether a count lies in the interval.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Kinds of count, in the order of the coverage table's fields after the key.
enum TRayCovKind : int { rckAll = 0, rckHorizontal = 1, rckVertical = 2 };

// Counts per cell, in memory, of one recount.
class TCCoverageCounter
{
  public:
    // cells: the number of model cells (indexes 0 to cells - 1).
    explicit TCCoverageCounter(std::int64_t cells);

    // The next ray starts: its first point adds nothing.
    void BeginRay() { started_ = false; }
    // The ray's next point, in path order: the segment from the previous point counts in this
    // point's cell, subhorizontal when |dz| < |dx| (so an equal or zero length is subvertical).
    // A cell outside the model gets nothing.
    void AddPoint(std::int64_t cell, double x, double z);

    std::int64_t Cells() const { return static_cast<std::int64_t>(all_.size()); }
    // The count of a kind for a cell inside the model.
    std::int32_t Count(int kind, std::int64_t cell) const;

  private:
    std::vector<std::int32_t> all_;
    std::vector<std::int32_t> horizontal_;
    std::vector<std::int32_t> vertical_;
    bool started_ = false;
    double x_ = 0.0;
    double z_ = 0.0;
};

// The coverage display the user chose: which count, and which cells by it.
struct TCRayCovMode {
    // -1 none yet, 0 count from N1 to N2, 1 count above 0, 2 count equal to 0.
    enum : std::int8_t { mNone = -1, mInterval = 0, mPositive = 1, mZero = 2 };

    std::int8_t Mode = mNone;
    std::int8_t Kind = rckAll;
    std::int32_t N1 = -1; // -1: not given
    std::int32_t N2 = -1;
    std::int32_t Lower = 0;
    std::int32_t Upper = 0;

    void Reset();
    // The interval in force from the mode and the largest counts of the last recount (RC, RCh,
    // RCv). An N2 above the kind's largest count is lowered to it.
    void Resolve(const std::array<std::int32_t, 3>& maxima);
    // The quick commands: 1 to the largest int32, or 0 to 0.
    void SetQuick(bool nonZero);
    // "RC: ", "RCh: " or "RCv: " by kind.
    const char* GetKindLabel() const;
    // The symbol of a kind in the coverage dialog: "RC  ", "RCh", "RCv".
    static const char* KindSymbol(int kind);
    // Whether an interval typed in the dialog can be used: N1 no larger than the kind's
    // maximum and, with both given, N1 <= N2 (-1: not given).
    static bool IntervalAcceptable(std::int32_t n1, std::int32_t n2, std::int32_t maximum);
    bool Contains(std::int32_t count) const { return Lower <= count && count <= Upper; }
};

// The coverage hint of a cell: "RC:   %d\nRCh: %d\nRCv: %d".
std::string CoverageText(std::int32_t rc, std::int32_t rch, std::int32_t rcv);

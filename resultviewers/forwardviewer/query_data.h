// The ray sampling plan of the forward-problem result viewer: the conditions on wave, source,
// receiver, time residual and ray path that narrow the rays of a forward-problem node, the SQL
// clauses they make, the grammar of the source and receiver ID lists, and the key that splits
// the sampled rays into TX curves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvdb
{
class Table;
}

// An inclusive ID interval [first, last] of a source or receiver ID list.
using TIdRange = std::pair<int, int>;
using TIdRanges = std::vector<TIdRange>;

class TCQueryData
{
  public:
    // Error modes: which residual the window applies to, signed or by its absolute value.
    enum : std::int16_t { emEa = 0, emAbsEa = 1, emEr = 2, emAbsEr = 3 };
    // Show flags, in the order of their bits.
    enum : int { sfRays = 0, sfSources, sfReceivers, sfComputed, sfObserved, sfCount };

    std::string Waves;     // comma-separated wave ids as the dialog shows them, "0,10,21"
    std::int32_t SrcJ = 0; // each J-th source; 0 = no step condition
    std::int32_t SrcK = 0; // starting from the K-th source
    std::int32_t RcvJ = 0;
    std::int32_t RcvK = 0;
    std::int16_t ErrMode = emEa;
    std::string L; // residual bounds as typed; empty = none
    std::string R;
    bool Subgrid = false; // the ray must cross the model's selected subgrid
    bool AllRays = false; // every condition ignored
    std::array<bool, sfCount> Show{};
    bool ComputedOverObserved = false;
    TIdRanges SrcRanges;
    TIdRanges RcvRanges;

    bool HasWaveCond() const { return !Waves.empty(); }
    bool HasErrorCond() const { return !L.empty() || !R.empty(); }
    bool HasSourceCond() const { return !SrcRanges.empty() || SrcJ != 0; }
    bool HasReceiverCond() const { return !RcvRanges.empty() || RcvJ != 0; }
    // No condition at all: the data module then takes every ray, as for AllRays.
    bool IsEmpty() const;

    const TIdRanges& GetSourceRanges() const { return SrcRanges; }
    const TIdRanges& GetReceiverRanges() const { return RcvRanges; }

    // "   FW IN (%s)" with the wave list, or "" without a wave condition or when the list is
    // not wave ids (see CheckWaveList).
    std::string GetWaveClause() const;
    // Fills the source ranges for kind 'S', the receiver ranges otherwise, from a text that
    // CheckIdList accepts.
    void ParseIdList(const std::string& text, char kind);

    void SetShowFlags(bool rays, bool sources, bool receivers, bool computed, bool observed);
    // Bit i for show flag i; the value kept under "VFlags".
    int GetShowFlags() const;
    void SetShowFlags(int mask);
    // 0 nothing shown, 1 only rays, sources or receivers, 2 only times, 3 both groups.
    int GetShowKind() const;

    // Whether the values that reach SQL as text (wave list and bounds) are numbers the SQL can
    // take as they stand; the reason otherwise.
    bool CheckSqlValues(std::string* reason = nullptr) const;
};

// The residual window as SQL ("   (FEa >= 0.05) OR (FEa <= -0.05)"), or "" without an error
// condition, for a mode outside 0..3, or for bounds that CheckErrorBound refuses.
std::string BuildErrorWindowClause(const TCQueryData& plan);

// A bound is one decimal number; in the absolute modes it must not carry a minus sign (the
// clause writes "-%s", and "--" would start an SQL comment). An empty bound passes, one of
// blanks does not.
bool CheckErrorBound(const std::string& bound, std::int16_t errMode);
// Comma-separated integers, blanks around each allowed; the empty text passes, blanks alone
// do not.
bool CheckWaveList(const std::string& text);
// An ID list: comma-separated IDs and intervals a-b, every number greater than the one before
// it, the first 0 or more ("2,14-20,31"); the empty text passes.
bool CheckIdList(const std::string& text);

// The key of one TX curve: wave, source and the side of the source the receiver lies on.
struct TCTXCurveKey {
    std::int32_t Wave = -1;
    std::int32_t Source = 0;
    std::int32_t Side = 1; // 0: FXr >= FXs, 1: FXr < FXs

    void Reset() { *this = TCTXCurveKey(); }
    // The key of the table's current record; the reset key at the end of the table.
    void SetFromRecord(qvdb::Table& rays);
    bool operator==(const TCTXCurveKey&) const = default;
};

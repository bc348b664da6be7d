// The TX-curve set composer's data: the TX-curves of one head wave from the SRT storage the SRT
// data viewer fills, their pairing into reciprocal couples (a normal curve with a reversed one
// whose source lies further right), the reciprocal times of the couples and the TXS text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvbrom
{

struct TTxCurve {
    int line = 0;
    int source = 0;
    int points = 0;
    float Xs = 0.0f;
    float Xfirst = 0.0f; // the first pick's receiver X (shown as Xmin)
    float Xlast = 0.0f;  // the last pick's receiver X (shown as Xmax)
    float Tother = 0.0f; // time at the other source of its pair; 0 = not defined
};

struct TRcpPair {
    TTxCurve curve1; // the normal curve, source S1
    TTxCurve curve2; // the reversed curve, source S2
    float Tr = -1.0f;
    float Err = -1.0f;
    bool included = true;

    bool TrDefined() const { return Tr != -1.0f; }
};

using TRcpPairs = std::vector<TRcpPair>;

// The phases BuildLists reports: 0 lists begin (value = curves), 1 one step, 2 pairing begins
// (value = normal curves), 3 the end (value = the result code).
using ListProgress = std::function<void(int phase, int value)>;

enum ListResult { lrPairs = 0, lrNoNormal = 1, lrNoReversed = 2, lrNoPairs = 3 };

// The pacing pauses between steps, so the user can follow the progress; tests set a hook
// that does not wait.
void Pause(int milliseconds);
void SetPauseHook(std::function<void(int milliseconds)> hook);

class TDorvDM
{
  public:
    explicit TDorvDM(std::string workFolder);

    // The storage table: true when it opened and holds picks (they are read into memory).
    bool OpenSrtTable();
    // "Name", "XFmt" and "TFmt" of the storage's description; false when one is empty or a
    // format is not a single float conversion.
    bool ReadSrtInfo();
    // The value in the time ('T') or X ('X') format, without blanks; other letters give "".
    std::string FormatValue(char letter, double value) const;
    void LoadHeadWaves();
    const std::vector<int>& HeadWaves() const { return headWaves_; }

    void SetPairs(TRcpPairs* pairs) { pairs_ = pairs; }
    int BuildLists(const ListProgress& progress);

    double TimeAt(int line, double x) const;
    bool FitCurve(int line, double& slope, double& farTime) const;
    bool ExtrapolateTr(TRcpPair& pair) const;
    static void SetTr(TRcpPair& pair, float t);
    void SetIncludedForDefined(bool included);
    bool AnyIncluded() const;
    static void AddPair(TRcpPairs& pairs, const TTxCurve& normal, const TTxCurve& reversed);

    // The TXS text of the included pairs: the header, then one line per pair.
    std::vector<std::string> TxsLines() const;
    // The SRT file's path up to its last point, "#", the wave and ".txs".
    std::string DefaultTxsName() const;

    const std::string& WorkFolder() const { return workFolder_; }
    const std::string& ErrorText() const { return error_; }
    int Wave = 0;
    float XTolerance = 0.0f;
    std::string SrtName;
    std::string XFmt;
    std::string TFmt;

    // The lists of the last build, in Xs order (stable).
    const std::vector<TTxCurve>& NormalCurves() const { return normal_; }
    const std::vector<TTxCurve>& ReversedCurves() const { return reversed_; }

  private:
    struct Pick {
        int wave;
        int source;
        float xs;
        float xr;
        float t;
    };
    const std::vector<Pick>* PicksOf(int line) const;
    int MakeCurveLists(const ListProgress& progress);
    int PairCurves(const ListProgress& progress);

    std::string workFolder_;
    std::string error_;
    std::map<int, std::vector<Pick>> lines_; // picks of each line, in index order
    std::vector<int> headWaves_;
    TRcpPairs* pairs_ = nullptr;
    std::vector<TTxCurve> normal_;
    std::vector<TTxCurve> reversed_;
};

} // namespace qvbrom

// The primary model builder's data module: the first-arrival picks the SRT data viewer leaves
// in the SRT work folder, the TX curves made of them, the point walk the inversion reads, the
// temporary velocity-column table "vc.db" and the VC text writer. It shows no messages: every
// step answers by its result and the window speaks.
#pragma once

#include "foundation/dbtables/table.h"
#include "outside/geometry/geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One diving-wave TX curve: the first-arrival picks of one line of the pick table.
struct TCTXCurve {
    std::int32_t SID = 0;      // source identifier
    std::int32_t TXNumber = 0; // line number FLn; the curve's identifier (and its VC column)
    std::int32_t Points = 0;   // picks of the line
    float Xs = 0.0f;           // source x
    float Zs = 0.0f;           // source elevation
    float Xmin = 0.0f;         // receiver x of the first pick
    float Xmax = 0.0f;         // receiver x of the last pick
    float Xvc = 0.0f;          // x at which the velocity column is placed
    float Vo = 0.0f;           // velocity of the uppermost layer; 0 = not defined
    std::int32_t R = 2;        // initial smoothing radius in picks
    bool Included = false;     // the curve takes part in the build

    bool operator<(const TCTXCurve& o) const { return Xmin < o.Xmin; }
};

// The TX curves in list order. The build thread reads the flags and values while the window
// may toggle an included flag: both hold Lock while they touch the records.
class TCTXCurveList : public std::vector<TCTXCurve>
{
  public:
    // Includes the first curve and every next one that begins beyond the last included
    // one's end; returns the number included.
    int SetDefaultSample();
    int CountIncluded() const;
    // Flips the flag of the curve at index; returns the new flag.
    bool ToggleInclude(std::size_t index);
    // Index of the first included curve whose Vo is 0 or above vmax; -1 when none.
    int FindBadVo(float vmax) const;

    mutable std::mutex Lock;
};

// Where the list build reports its progress (the window's message 0x807E: wParam = the line
// number, lParam = 0); called synchronously, so the window has shown it before the next line.
class TrobeProgress
{
  public:
    virtual ~TrobeProgress() = default;
    virtual void LineProgress(int lineNumber) = 0;
};

// The largest single-precision value: the rewind mark of NextPoint and NextVCPoint.
float TrobeRewind();

class TTrobeDM
{
  public:
    // workFolder: the SRT work folder (S2_GetUSRTTempDir when empty); sampleFolder: where the
    // sample "vc.db" lies (the installation's sample-table folder when empty).
    explicit TTrobeDM(std::string workFolder = {}, std::string sampleFolder = {});
    ~TTrobeDM(); // DataModuleDestroy
    TTrobeDM(const TTrobeDM&) = delete;
    TTrobeDM& operator=(const TTrobeDM&) = delete;

    qvdb::Table p_tabSRT; // pick table "uv_srt.db", read only
    qvdb::Table p_tabVC;  // velocity columns "vc.db"

    TCTXCurveList* CurveList = nullptr; // the window's list; set before BuildTXCurveList
    TrobeProgress* Progress = nullptr;  // receives the list build's progress
    int ProgressPauseMs = 20;           // pause after each progress report (paces the bar)

    float MinXValue = 0.0f;       // smallest value XFmt prints (0.01 for two decimals)
    std::int32_t LineCount = 0;   // largest FLn of the pick table
    std::string XFmt;             // format of distances and elevations, one float conversion
    std::string TFmt;             // format of times; required, otherwise unused
    std::string SRTName;          // path of the SRT data set
    BCFRect VZExtent;             // velocity-elevation extent of the stored columns
    std::int32_t MaxVCLength = 0; // most points of one stored column since start
    std::string VZMaskFZ;         // display mask of FZ, from XFmt

    const std::string& WorkFolder() const { return workFolder_; }

    // Start steps, in this order; each false on failure (reason in ErrorText()).
    bool OpenSRTTable();
    bool ReadSRTInfo();
    bool CreateVCTable();
    bool BuildTXCurveList(bool& tooShort);

    // The point walk of one line: x = TrobeRewind() starts it at the line's first pick (and
    // decides thinning); false at the end of the line.
    void SelectTXCurve(int lineNumber);
    bool NextPoint(float& x, float& z, float& t);

    // 'X' with XFmt, 'V' with "%7.2f", trimmed; "" for any other letter.
    std::string FormatValue(char letter, double value) const;

    // Velocity-column table.
    void ClearVCTable();
    void AppendVC(int column, int n, float x, const float* z, const float* v);
    void SelectVC(int column, float& x);
    bool ListVCNumbers(std::vector<std::string>& list);
    bool NextVCPoint(BCFPoint& p); // p.x = velocity, p.y = elevation
    void GetVCPoint(BCFPoint& p);
    void EnableVCControls(bool enable);
    bool VCControlsEnabled() const { return vcControlsEnabled_; }
    // The build thread's own connections to "uv_srt.db" and "vc.db": while they are open the
    // curve walk and the column appends go through them, and the window's connection to
    // "vc.db" is closed; CloseBuildTables gives it back. Both are called on the build thread.
    bool OpenBuildTables();
    void CloseBuildTables() noexcept;

    // Writes the columns in the given order; false (reason in ErrorText()) when the file or
    // the table failed; the column current before is current again afterwards.
    bool WriteVCFile(const std::vector<std::int32_t>& columns, const std::string& fileName);

    // Reason of the latest failed step, for the window's log.
    const std::string& ErrorText() const { return error_; }

  private:
    void DataModuleDestroy() noexcept;

    std::string workFolder_;
    std::string sampleFolder_;
    std::string error_;
    bool thinning_ = false;
    double x0_ = 0.0;
    double step_ = 0.0;
    bool vcControlsEnabled_ = true;
    std::unique_ptr<qvdb::Table> buildSRT_;
    std::unique_ptr<qvdb::Table> buildVC_;
    qvdb::Table* srt_ = &p_tabSRT; // the table the curve walk reads
    qvdb::Table* vc_ = &p_tabVC;   // the table the columns are appended to
};

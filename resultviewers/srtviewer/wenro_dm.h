// The SRT data viewer's data: one SRT text file loaded into two work tables (rays and
// sources) in the temporary folder, checked for one location per source identifier and one
// record per ray, its TX-curves numbered per source, wave and side of the source; the wave
// list, the filters and hidden curves, the curve queries of the main window, the apparent
// velocity of a curve segment and the copy into the SRT storage. Qt-free.
#pragma once

#include "foundation/dbtables/table.h"
#include "model/project/waves.h"
#include "outside/geometry/geometry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wenro
{

// Load results (0 = success) and their messages.
enum LoadCode : int {
    kLoadOk = 0,
    kOpenFailed = 1,
    kNoData = 2,
    kReadFailed = 3,
    kFormatError = 4,
    kIllegalWave = 5,
    kSourceMoved = 6,
    kSourceShared = 7,
    kSameRay = 8,
    kRayStoreFailed = 9,
    kNumberingFailed = 10,
    kIndexFailed = 11,
    kNoWorkTables = -1,
    kAllWorkTablesTaken = -16,
};
// The message of a load code; line is the line counter of the reading.
std::string LoadErrorText(int code, int line);

inline constexpr char kCopiedText[] =
    "Temporary SRT database has been copied to Quorvel-RZ internal storage.";
inline constexpr char kCopyFailedText[] =
    "Copying of temporary SRT database failed: the target storage is busy by another "
    "application or unknown error occured.";
inline constexpr char kVaErrorText[] = "Error computing apparent velocity.";

// What the viewer shows: the source filter (an X interval widened by r/2 on both sides, or
// every J-th source from the K-th in location order) and the wave filter (the shown flags of
// the wave list).
struct Filter {
    bool sourceOn = false;
    bool interval = true; // false: sample mode
    double a = 0.0;
    double b = 0.0;
    int k = 1;
    int j = 1;
    bool waveOn = false;
};

// One TX-curve: a run of rays of one source and wave on one side of the source.
struct CurveInfo {
    int line = 0;
    int sid = 0;
    int wave = 0;
    int sourceIndex = 0; // FIs of the source
    double xs = 0.0;
    double zs = 0.0;
    bool left = false; // receivers left of the source
    int points = 0;
};

struct Ray {
    double x = 0.0;
    double z = 0.0;
    double t = 0.0;
    int rcvId = 0;
};

struct Source {
    int id = 0;
    double x = 0.0;
    double z = 0.0;
    int index = 0;
};

// A request (wave, line, sid, x1 and x2 of the band) and its result (x1 and x2 of the first and
// last ray used, the apparent velocity and the intercept of t = a·offset + b).
struct ApparentVelocity {
    int wave = 0;
    int line = 0;
    int sid = 0;
    double x1 = 0.0;
    double x2 = 0.0;
    double va = 0.0;
    double intercept = 0.0;
};

// The colour of a wave by its identifier and its position in the sorted wave list.
std::int32_t WaveColor(int waveId, std::size_t position);

class TWenroDM
{
  public:
    // Work tables go into tempFolder, made from the samples in sampleFolder; the storage copy
    // goes into storageFolder.
    TWenroDM(std::string tempFolder, std::string sampleFolder, std::string storageFolder);
    // The suite's folders.
    TWenroDM();
    ~TWenroDM(); // removes the work tables
    TWenroDM(const TWenroDM&) = delete;
    TWenroDM& operator=(const TWenroDM&) = delete;

    // The chosen file (full path) and the loaded one; SameAsLoaded compares resolved paths
    // exactly.
    void SetChosenFile(std::string path) { chosen_ = std::move(path); }
    const std::string& ChosenFile() const { return chosen_; }
    const std::string& LoadedFile() const { return loaded_; }
    bool SameAsLoaded(const std::string& path) const;
    void ForgetLoadedFile() { loaded_.clear(); }

    // Removes the old work tables and makes new ones: 0, kNoWorkTables or kAllWorkTablesTaken.
    int PrepareWorkTables();
    // Reads the chosen file: 0 or a load code. LineNumber() is the line the reading stopped at.
    int ReadSrtFile();
    // PrepareWorkTables, ReadSrtFile, BuildWaveList, the chosen file becomes the loaded one
    // and the filters and hidden list are reset: 0 or a load code.
    int Load();
    void BuildWaveList();
    int LineNumber() const { return lineNo_; }

    // Resolution r (> 0) and the masks of the formats dialog ("99.999").
    void SetResolution(double r) { resolution_ = r; }
    double Resolution() const { return resolution_; }
    void SetFormats(const std::string& xMask, const std::string& tMask);
    const std::string& XFormat() const { return xFmt_; } // "%8.2f"
    const std::string& TFormat() const { return tFmt_; }
    // Value with the X ('C') or T ('T') format, blanks trimmed; another letter gives "".
    std::string FormatValue(char letter, double value) const;
    // Display mask of the source grid's coordinates ("###0.00").
    std::string CoordGridMask() const;

    const BCFRect& Extent() const { return extent_; }
    int MaxLinePoints() const { return maxPoints_; }
    int SourceCount() const { return sourceCount_; }
    int LineCount() const { return static_cast<int>(lines_.size()); }
    TCQV2Waves& Waves() { return waves_; }
    const TCQV2Waves& Waves() const { return waves_; }

    // Filters.
    const Filter& GetFilter() const { return filter_; }
    void SetFilter(const Filter& f);
    void ResetFilter(); // source filter off, interval mode, K = J = 1, wave filter off
    bool AnyFilterOn() const { return filter_.sourceOn || filter_.waveOn; }
    bool SourcePassesFilter(int sourceIndex, double x) const;
    bool WavePasses(int wave) const;
    bool LineDrawable(int line) const;

    // Hidden TX-curves, in the order of hiding.
    void Hide(int line);
    void Unhide(int line);
    void ShowAll() { hidden_.clear(); }
    // line 0 asks whether any curve is hidden.
    bool IsHidden(int line) const;
    const std::vector<int>& Hidden() const { return hidden_; }
    // Wave and source of a hidden curve, the source negated for a curve left of its source.
    struct HiddenEntry {
        int line;
        int wave;
        int sid;
    };
    std::vector<HiddenEntry> EnumerateHidden() const;

    // Curves: info of curve n (nullopt for no such curve); the next drawable curve after
    // `after` (0 when none is left); the rays of a curve in FNum order.
    std::optional<CurveInfo> Curve(int line) const;
    int NextDrawableLine(int after) const;
    std::vector<Ray> CurveRays(int line);
    // The first drawable curve inside the data rectangle x1..x2, t1..t2 in the order receiver
    // X, time descending, curve number.
    std::optional<CurveInfo> FindCurveInWindow(double x1, double t2, double x2, double t1);
    // Sources that pass the source filter with X in [x1 - r/2, x2], in location order.
    std::vector<Source> SourcesInView(double x1, double x2);
    // Sources that pass the filter, in location order (the source grid).
    std::vector<Source> SourcesShown();

    // Fits t = a·offset + b to the rays of the curve inside [x1, x2]; false for fewer than two
    // rays or no finite, non-zero slope.
    bool ComputeApparentVelocity(ApparentVelocity& va);

    // Copies every ray into "uv_srt.db" of the storage folder (made, with its index "LnNum",
    // when missing) and replaces "\srtinfo.wenro" (as WriteStorageInfo writes it) once the rays
    // are committed; false with the reason in *error, the previous rays and information kept.
    bool CopyToStorage(std::string* error = nullptr);
    bool WriteStorageInfo(std::string* error = nullptr);

    // The work tables (open after a load).
    qvdb::Table& Rays() { return rays_; }
    qvdb::Table& Sources() { return sources_; }
    const std::string& TempFolder() const { return temp_; }
    // Reason of the latest internal failure (log, tests).
    const std::string& LastReason() const { return reason_; }

  private:
    int ParseSrtLine(const std::string& line, double v[8]);
    int CheckSource(int id, double x, double z);
    int AppendRay(const double v[8]);
    void NumberSources();
    bool NumberLines();
    bool CreateLineIndex();
    void AddExtentMargins();
    void ApplySourceFilter();
    void RemoveWorkTables();
    bool WriteInfoFile(const std::string& path, std::string* error);

    std::string temp_, sample_, storage_;
    std::string chosen_, loaded_;
    qvdb::Table rays_;
    qvdb::Table sources_;
    BCFRect extent_;
    int lineNo_ = 0;
    int maxPoints_ = 0;
    int sourceCount_ = 0;
    double resolution_ = 0.0;
    std::string xFmt_ = "%8.2f";
    std::string tFmt_ = "%6.3f";
    TCQV2Waves waves_;
    Filter filter_;
    std::vector<int> hidden_;
    std::vector<CurveInfo> lines_; // index = curve number - 1
    struct SourceRec {
        double x, z;
        int index;
    };
    std::vector<std::pair<int, SourceRec>> sourceList_; // reading order
    std::map<int, std::size_t> sourceById_;             // into sourceList_
    std::multimap<double, std::size_t> sourceByX_;      // into sourceList_, by X
    std::string reason_;
};

} // namespace wenro

/*
 * Runs the build of velocity columns on its own thread, inverting each included curve of the
 * shared list and writing a column text file plus a log beside it. For each curve, Execute tries
 * up to six smoothing radii through TryRadius and keeps the trial with the most layers by
 * BestTrial. It then reruns that trial and writes the column to the text file and to dm_, widening
 * dm_.VZExtent. Curves are copied out of the list one at a time under its lock. A stop request is
 * honoured between curves, and report_ receives each curve's start and end and the final result.
 */
#include "workers/modelbuilder/inverter_thread.h"

#include "foundation/base/date_text.h"
#include "workers/modelbuilder/vc_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace
{
constexpr int kMinCurvePoints = 10;
constexpr int kMaxRadius = 15;
// kMaxRadius 15 keeps a fit window of 2R points within the inverter's 31-slot fit arrays.
constexpr int kTrials = 6;

// A text file whose every line ends with CR LF, line feeds inside a text included; a failed
// open or write raises std::ios_base::failure.
class CrLfWriter
{
  public:
    void Open(const std::string& path)
    {
        // The mask is set before open so that a failed open already raises.
        out_.exceptions(std::ios::badbit | std::ios::failbit);
        out_.open(path, std::ios::binary | std::ios::trunc);
    }
    bool IsOpen() const { return out_.is_open(); }
    bool Usable() const { return out_.is_open() && out_.good(); }
    // Every CR is dropped and every LF becomes CR LF, so "a\r\nb" is written as "a", CR LF, "b",
    // CR LF.
    void Line(const std::string& text)
    {
        std::string bytes;
        bytes.reserve(text.size() + 8);
        for (const char c : text) {
            if (c == '\n')
                bytes += "\r\n";
            else if (c != '\r')
                bytes += c;
        }
        bytes += "\r\n";
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void Close()
    {
        if (out_.is_open())
            out_.close();
    }
    // For the paths that already fail: closes without raising.
    void CloseQuietly() noexcept
    {
        try {
            // The mask is cleared first so that closing a failed stream does not raise.
            out_.exceptions(std::ios::goodbit);
            out_.close();
        } catch (const std::exception&) {
            // nothing more can be done with a stream that failed
        }
    }

  private:
    std::ofstream out_;
};

std::string Printf(const char* format, int a)
{
    char buf[160];
    // Longer output is cut to 159 characters.
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

// Adapts the data module to the inverter's point source. The context must be a TTrobeDM, which the
// constructor sets.
bool NextPointOf(void* context, float& x, float& z, float& t)
{
    return static_cast<TTrobeDM*>(context)->NextPoint(x, z, t);
}
} // namespace

// Example: r = 2 with 12 points gives radii 2, 3 and 4. Radius 5 needs 15 points.
std::vector<int> TrialRadii(int r, int points)
{
    std::vector<int> radii;
    for (int j = 0; j < kTrials; ++j) {
        const int radius = r + j;
        if (radius <= kMaxRadius && 3 * radius <= points)
            radii.push_back(radius);
    }
    return radii;
}

// Nonpositive results are never chosen, and a tie keeps the earlier, smaller radius. {-15, 4, 6,
// 6} gives 2, and all failures give -1.
int BestTrial(const std::vector<int>& results)
{
    int best = -1;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i] > 0 && (best < 0 || results[i] > results[best]))
            best = static_cast<int>(i);
    return best;
}

std::string BuildLogName(const std::string& vcFileName)
{
    // "out/model.vc" gives "out/model.log".
    return std::filesystem::path(vcFileName).replace_extension(".log").string();
}

ThdInverter::ThdInverter(TTrobeDM& dm, TCTXCurveList& curves, TrobeBuildReport& report)
    : dm_(dm), curves_(curves), report_(report), inverter_(std::make_unique<TCCurveInverter>())
{
    inverter_->Source = &NextPointOf;
    inverter_->Context = &dm_;
    const std::lock_guard lock(curves_.Lock);
    // The count is taken once, here, and used only in the log lines.
    includedCount_ = curves_.CountIncluded();
}

ThdInverter::~ThdInverter()
{
    // The join keeps the thread from outliving the members it uses.
    Terminate();
    WaitFor();
}

void ThdInverter::SetParams(const TCInvInfo& info)
{
    params_.Vmax = info.Vmax;
    vcFileName_ = info.VCFileName;
}

void ThdInverter::Resume()
{
    // A finished thread stays joinable until WaitFor, so Resume does nothing again until then.
    if (thread_.joinable())
        return;
    running_ = true;
    thread_ = std::thread([this] { Execute(); });
}

void ThdInverter::Terminate()
{
    // Execute reads the flag only after each curve is done.
    stop_ = true;
}

void ThdInverter::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

int ThdInverter::TryRadius(const TCTXCurve& curve, int radius)
{
    params_.R = radius;
    // The curve is selected before every trial because each Invert rewinds the point walk of the
    // selected curve.
    dm_.SelectTXCurve(curve.TXNumber);
    return inverter_->Invert(params_);
}

int ThdInverter::Execute()
{
    running_ = true;
    const auto start = std::chrono::steady_clock::now();
    int result = kBuildUnknownError;
    int columns = 0;
    CrLfWriter vc;
    CrLfWriter log;
    bool tablesOpen = false;
    TCCurveInverter& inv = *inverter_;
    try {
        vc.Open(vcFileName_);
        log.Open(BuildLogName(vcFileName_));
        log.Line("BUILDING PRIMARY MODEL. " + qvbase::LocalNowText("%d.%m.%Y %H:%M:%S"));
        log.Line(Printf("Number of TX-curves to invert: %d.\n  ", includedCount_));

        tablesOpen = dm_.OpenBuildTables();
        // Raised as a general error, so its text reaches the log in the handler below.
        if (!tablesOpen)
            throw std::runtime_error(dm_.ErrorText());
        dm_.ClearVCTable();
        constexpr float kBig = std::numeric_limits<float>::max();
        dm_.VZExtent = BCFRect(0.0f, -kBig, 0.0f, kBig);

        int handled = 0;
        result = 0;
        // Size is checked under the lock on every pass, since the list may change while curves are
        // inverted.
        for (std::size_t index = 0;; ++index) {
            TCTXCurve curve;
            {
                const std::lock_guard lock(curves_.Lock);
                if (index >= curves_.size())
                    break;
                curve = curves_[index];
            }
            if (!curve.Included)
                continue;
            ++handled;
            char head[160];
            std::snprintf(head, sizeof head,
                          "\nTX-Curve %d. Number of points: %d. Initial smoothing radius: %d.",
                          curve.TXNumber, curve.Points, curve.R);
            log.Line(head);
            // Short curves still count in handled but get no report calls.
            if (curve.Points < kMinCurvePoints) {
                log.Line("   Skipped - too few points.");
                continue;
            }
            report_.CurveStarted(static_cast<int>(index), handled);
            params_.Xs = curve.Xs;
            params_.Zs = curve.Zs;
            params_.V0 = curve.Vo;
            const std::vector<int> radii = TrialRadii(curve.R, curve.Points);
            std::vector<int> results;
            results.reserve(radii.size());
            for (const int radius : radii)
                results.push_back(TryRadius(curve, radius));
            const int best = BestTrial(results);
            if (best >= 0) {
                // The inverter's arrays hold the last trial, not the best one, so the best radius
                // is run again.
                TryRadius(curve, radii[best]);
                const int nl = inv.nl;
                ++columns;
                vc.Line(VCHeaderLine(dm_.FormatValue('X', curve.Xvc)));
                for (int k = 0; k < nl; ++k)
                    vc.Line(VCPointLine(dm_.FormatValue('X', inv.Z[k]),
                                        dm_.FormatValue('V', inv.V[k])));
                dm_.AppendVC(curve.TXNumber, nl, curve.Xvc, inv.Z, inv.V);
                BCFRect& e = dm_.VZExtent;
                // With velocities rising downward, Z[nl - 1] is the lowest top, Z[0] is the datum
                // and V[nl - 1] is the fastest velocity.
                e.bottom = std::min(e.bottom, inv.Z[nl - 1]);
                e.top = std::max(e.top, inv.Z[0]);
                e.right = std::max(e.right, inv.V[nl - 1]);
                dm_.MaxVCLength = std::max(dm_.MaxVCLength, nl);
                char line[256];
                std::snprintf(line, sizeof line,
                              "   TX-curve Inversion  - OK. VC length - %d,  Zmin = %s,   "
                              "V(Zmin) = %s.  ",
                              nl, dm_.FormatValue('X', inv.Z[nl - 1]).c_str(),
                              dm_.FormatValue('V', inv.V[nl - 1]).c_str());
                log.Line(line);
            } else {
                log.Line("   TX-curve Inversion failed.");
            }
            report_.CurveDone(static_cast<int>(index), handled);
            if (stop_) {
                result = kBuildStopped;
                break;
            }
        }
        // Result is still 0 only when the loop ended without a stop.
        if (result == 0)
            result = columns > 0 ? kBuildDone : kBuildNothing;
    } catch (const std::ios_base::failure&) {
        // Any file error discards the column count, and the report then shows none inverted.
        result = kBuildFileError;
        columns = 0;
    } catch (const std::exception& e) {
        result = kBuildUnknownError;
        if (log.Usable()) {
            try {
                log.Line(std::string("\n   Error: ") + e.what());
            } catch (const std::ios_base::failure&) {
                result = kBuildFileError;
                columns = 0;
            }
        }
    }
    // The tables are closed on every path once they were opened.
    if (tablesOpen)
        dm_.CloseBuildTables();

    // The tail, where the log can still be written.
    if (log.Usable()) {
        try {
            log.Line("\nEND OF BUILD.");
            if (result == kBuildStopped)
                log.Line("   Building interrupted by the user.");
            char line[160];
            std::snprintf(line, sizeof line, "   %d TX-curves has been inverted of %d.", columns,
                          includedCount_);
            log.Line(line);
            if (columns == 0)
                log.Line("   General fail: no TX-curve has been inverted.");
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - start);
            log.Line(Printf("   Computation time - %d s.", static_cast<int>(seconds.count())));
            log.Close();
        } catch (const std::ios_base::failure&) {
            result = kBuildFileError;
            columns = 0;
        }
    }
    // Closes the log without raising when the tail failed or was skipped.
    log.CloseQuietly();
    if (vc.IsOpen()) {
        try {
            vc.Close();
        } catch (const std::ios_base::failure&) {
            result = kBuildFileError;
            columns = 0;
        }
    }
    vc.CloseQuietly();
    running_ = false;
    // The report gets the final code and count after the thread's last write.
    report_.BuildEnded(result, columns);
    return result;
}

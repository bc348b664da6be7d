// The files of the ray exporter on a forward-problem node: model velocities of the cells that
// rays cross, ray paths as BLN, ray coverage, and an SRT file of the computed times with
// optional noise. Qt-free: each writer works on open tables and a stream.
#pragma once

#include "impex/exporters/export_texts.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

class TCQV2Project;

namespace qvdb
{
class Table;
}

namespace xkelvo
{

enum TCXkelvoKind : int { xkVelocity = 0, xkPaths = 1, xkCoverage = 2, xkSRT = 3 };

using xbs::TCKindInfo;
const TCKindInfo& KindInfo(int kind);
constexpr int kKinds = 4;

// The noise of the SRT kind. Off: nothing is added and nothing drawn.
struct TCNoiseParams {
    bool on = false;
    bool uniform = false; // else Gaussian
    float rms = 0.0f;     // standard deviation s
    float bias = 0.0f;    // mean b
};

// The noise added to each time: b, plus, when s > 0, a uniform value on [-sqrt(3) s,
// sqrt(3) s) in 10,000 steps or a Gaussian value of deviation s.
class TCNoise
{
  public:
    TCNoise(const TCNoiseParams& params, std::uint64_t seed);
    // A seed from the clock, as a run for real data takes it.
    static std::uint64_t ClockSeed();

    double Next();
    // Random numbers drawn so far.
    std::int64_t Draws() const { return draws_; }

  private:
    TCNoiseParams params_;
    double step_; // sqrt(3) s / 5000
    std::mt19937_64 random_;
    std::int64_t draws_ = 0;
};

// The writers return 0 or the text identifier that stops the file; a table that cannot be
// read raises qvdb::TableError. Lines end with CR LF.

// Kinds 0 and 2 over the model table and the coverage table, walked in step: kind 0 writes X, Z
// and V of each cell whose coverage is not 0, kind 2 X, Z and the coverage of every cell.
// Tables of different record counts: 314.
int WriteCells(std::ostream& out, qvdb::Table& model, qvdb::Table& coverage,
               const TCQV2Project& project, bool coverageKind);
// Kind 1: per catalogue row (in the table's order) with path points, the count, then each
// point's x and z.
int WriteRayPaths(std::ostream& out, qvdb::Table& catalogue, qvdb::Table& paths);
// Kind 3: the SRT header, then one line per catalogue row (in the table's current order) with
// the computed time plus noise; a time whose text is not positive: 316. The file is simulated
// observed data for another node: its coordinates, rounded to the display formats, may put a
// point on the surface up to half that step above it, and the observation importer places such a
// point back on the surface.
int WriteSrt(std::ostream& out, qvdb::Table& catalogue, const TCQV2Project& project,
             TCNoise& noise);

struct TCExportRequest {
    std::string node; // the forward-problem node folder
    std::string file;
    int kind = xkVelocity;
    bool sample = false; // the result viewer's sample "rtmp.db" instead of "raytime.db"
    TCNoiseParams noise;
    std::optional<std::uint64_t> seed; // the clock when not given
};

// Opens the tables of the kind, writes the file and closes them: 0, or the text identifier
// of the failure (310, 311, 314 for the cells, 203 the catalogue or the paths, 316 a time, 22
// a table that cannot be read, 19 the file). A failed export leaves what stood under the
// file's name. The system's reason, where there is one, goes to *reason.
int ExportRays(const TCQV2Project& project, const TCExportRequest& request,
               std::string* reason = nullptr);

} // namespace xkelvo

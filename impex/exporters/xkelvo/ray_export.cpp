/*
 * Writes the four ray-exporter file kinds from a forward-problem node's tables. ExportRays opens
 * the tables the kind needs, then the output file, runs the matching writer on the open tables,
 * and commits the file only when the writer returns 0. WriteCells walks the model and coverage
 * tables in step. WriteRayPaths limits the path table to each catalogue ray in turn. WriteSrt
 * writes each catalogue row's computed time plus one TCNoise value. A table read error raised in
 * any writer is caught in ExportRays and becomes sidCorrupted.
 */
#include "impex/exporters/xkelvo/ray_export.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/export_file.h"
#include "impex/common/sr0_text.h"
#include "impex/common/srt_text.h"
#include "impex/exporters/export_texts.h"
#include "model/project/project.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace xkelvo
{
namespace
{

namespace sn = SharedNames;

// Indexed by TCXkelvoKind, so the entries must stay in the enum's order: velocity, paths,
// coverage, SRT.
constexpr TCKindInfo kKindInfo[kKinds] = {
    {"Model velocity  V( X, Z)  in ray-crossed cells as DAT file",
     "Values of V in cells, which are crossed with no ray in current sample, are skipped.",
     "ASCII DAT  Files  (*.dat)|*.dat", ".dat"},
    {"Ray paths as BLN file", "Each curve in BLN file is a trace of a ray from current sample.",
     "ASCII BLN  Files  (*.bln)|*.bln", ".bln"},
    {"Ray coverage as DAT file",
     "The file can be used for building general ray coverage distribution or contour map for "
     "current sample.",
     "ASCII DAT  Files  (*.dat)|*.dat", ".dat"},
    {"SRT file generated from computed traveltimes",
     "The file can be used as input SRT file to simulate observed data.",
     "ASCII SRT  Files  (*.srt)|*.srt", ".srt"},
};

constexpr const char* kLineEnd = "\r\n";
constexpr int kCellWidth = 14;
constexpr int kCoverageWidth = 13;
constexpr int kTimeWidth = 13;
constexpr int kWaveWidth = 6;
// Index that orders the full ray-time table for the SRT kind; the sample table keeps its current
// order.
constexpr const char* kRayTimeIndex = "WNsXr";

void SetReason(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
}

float FloatOf(const qvdb::Field& f)
{
    return static_cast<float>(f.AsFloat());
}

// Opens a table of the node for reading; false with the table layer's reason.
bool OpenForReading(qvdb::Table& table, std::string* reason)
{
    table.SetReadOnly(true);
    if (OpenDBTable(&table, false))
        return true;
    SetReason(reason, qvdb::LastError());
    return false;
}

} // namespace

const TCKindInfo& KindInfo(int kind)
{
    // An out-of-range kind gives the nearest entry: -1 gives the velocity kind and 7 gives the SRT
    // kind.
    return kKindInfo[std::clamp(kind, 0, kKinds - 1)];
}

// step_ is one of 10,000 steps spanning 2 sqrt(3) s. For example, with s = 1 it is about 0.000346.
TCNoise::TCNoise(const TCNoiseParams& params, std::uint64_t seed)
    : params_(params), step_(std::sqrt(3.0) * params.rms / 5000.0), random_(seed)
{
}

std::uint64_t TCNoise::ClockSeed()
{
    return static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

double TCNoise::Next()
{
    // With the noise off nothing is drawn, so Draws stays 0.
    if (!params_.on)
        return 0.0;
    double n = params_.bias;
    // With s = 0 only the bias is returned, and no draw is counted.
    if (params_.rms > 0.0f) {
        ++draws_;
        if (params_.uniform) {
            // An integer from -5000 to 4999: the values cover [-sqrt(3) s, sqrt(3) s).
            std::uniform_int_distribution<int> step(-5000, 4999);
            // For example, with s = 1, step -5000 gives about -1.7321 and step 4999 gives about
            // 1.7317.
            n += step(random_) * step_;
        } else {
            // The distribution is built anew for each draw; the state carried between draws lives
            // in random_.
            std::normal_distribution<double> gauss(0.0, params_.rms);
            n += gauss(random_);
        }
    }
    return n;
}

int WriteCells(std::ostream& out, qvdb::Table& model, qvdb::Table& coverage,
               const TCQV2Project& project, bool coverageKind)
{
    // Cells are matched by position in the two tables, so tables of different lengths cannot be
    // paired.
    if (model.RecordCount() != coverage.RecordCount())
        return xbs::sidCoverageCorrupted;
    out << (coverageKind ? R"("X", "Z", "RC")" : R"("X", "Z", "V")") << kLineEnd;
    const qvdb::Field& fx = model.FieldByName("FX");
    const qvdb::Field& fz = model.FieldByName("FZ");
    const qvdb::Field& fv = model.FieldByName("FV");
    const qvdb::Field& rc = coverage.FieldByName("FRc");
    model.First();
    coverage.First();
    for (; !model.Eof() && !coverage.Eof(); model.Next(), coverage.Next()) {
        const std::int64_t rays = rc.AsInteger();
        // The velocity kind skips cells that no ray crosses; the coverage kind writes every cell,
        // zeros included.
        if (!coverageKind && rays == 0)
            continue;
        // X and Z use the project's display formats, each padded to 14 columns; the coverage count
        // is padded to 13.
        out << qvimpex::PadField(project.GetVarStr(FloatOf(fx), 'X'), kCellWidth)
            << qvimpex::PadField(project.GetVarStr(FloatOf(fz), 'Z'), kCellWidth);
        if (coverageKind)
            out << qvimpex::PadField(std::to_string(rays), kCoverageWidth);
        else
            out << qvimpex::PadField(project.GetVarStr(FloatOf(fv), 'V'), kCellWidth);
        out << kLineEnd;
    }
    return 0;
}

int WriteRayPaths(std::ostream& out, qvdb::Table& catalogue, qvdb::Table& paths)
{
    const qvdb::Field& fr = catalogue.FieldByName("FR");
    const qvdb::Field& fx = paths.FieldByName("FX");
    const qvdb::Field& fz = paths.FieldByName("FZ");
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
        const qvdb::Value ray(fr.AsInteger());
        // Limits paths to the points of this ray, and the count is taken within that range.
        paths.SetRange({ray}, {ray});
        const std::int64_t count = paths.RecordCount();
        // A ray with no path points writes nothing, not even a count of 0.
        if (count == 0)
            continue;
        out << count << kLineEnd;
        for (paths.First(); !paths.Eof(); paths.Next())
            out << fmt::format("{:15.6f}{:15.6f}", fx.AsFloat(), fz.AsFloat()) << kLineEnd;
    }
    // Lifts the last range, so the path table is left unfiltered.
    paths.CancelRange();
    return 0;
}

int WriteSrt(std::ostream& out, qvdb::Table& catalogue, const TCQV2Project& project, TCNoise& noise)
{
    out << qvimpex::kSrtHeader << kLineEnd;
    const qvimpex::CataloguePairReader pairs(catalogue);
    const qvdb::Field& ftc = catalogue.FieldByName("FTc");
    const qvdb::Field& fw = catalogue.FieldByName("FW");
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
        // One noise value is drawn per row, before the row is read.
        const double n = noise.Next();
        const qvimpex::Sr0Pair pair = pairs.Read();
        const float t = static_cast<float>(FloatOf(ftc) + n);
        // The time as the file shows it must be positive too: a tiny time rounds to zero.
        const std::string text = project.GetVarStr(t, 'T');
        const std::optional<double> shown = qvos::ParseDouble(text);
        // A NaN time fails t > 0 as well, and so does text that does not parse as a number.
        if (!(t > 0.0f) || !shown || !(*shown > 0.0))
            return xbs::sidTimeNotPositive;
        // The line holds the SR0 part, the time text in 13 columns, the wave in 6, and then a
        // fixed 0.0 column.
        out << qvimpex::Sr0Line(project, pair) << qvimpex::PadField(text, kTimeWidth)
            << qvimpex::PadField(std::to_string(fw.AsInteger()), kWaveWidth) << "   0.0"
            << kLineEnd;
    }
    return 0;
}

int ExportRays(const TCQV2Project& project, const TCExportRequest& r, std::string* reason)
{
    qvdb::Table model(r.node, sn::kModelTable);
    qvdb::Table coverage(r.node, sn::kRayCoverageTable);
    // The sample flag picks the result viewer's sample table instead of the full ray-time table.
    qvdb::Table catalogue(r.node, r.sample ? sn::kRayTmpTable : sn::kRayTimeTable);
    qvdb::Table paths(r.node, sn::kRayPathTable);
    // The first pass opens only the tables the kind needs. Each opening failure has its own
    // identifier, with the table layer's reason in *reason.
    switch (r.kind) {
    case xkVelocity:
    case xkCoverage:
        if (!OpenForReading(model, reason))
            return xbs::sidModelOpen;
        if (!OpenForReading(coverage, reason))
            return xbs::sidCoverageOpen;
        break;
    case xkPaths:
        // If the catalogue fails to open, the paths table is not tried.
        if (!OpenForReading(catalogue, reason) || !OpenForReading(paths, reason))
            return xbs::sidCatalogueOpen;
        break;
    case xkSRT:
        if (!OpenForReading(catalogue, reason))
            return xbs::sidCatalogueOpen;
        // The whole catalogue goes out by wave, source and receiver x; the sample as it
        // stands.
        if (!r.sample) {
            try {
                // A throw here is reported as a catalogue-open failure, not as a read failure.
                catalogue.SetIndexName(kRayTimeIndex);
            } catch (const qvdb::TableError& e) {
                SetReason(reason, e.what());
                return xbs::sidCatalogueOpen;
            }
        }
        break;
    // An unknown kind is refused before any output file is opened.
    default:
        SetReason(reason, "There is no data kind " + std::to_string(r.kind) + ".");
        return xbs::sidUnidentified;
    }

    // The output is opened only after every table has opened, so a table failure never touches it.
    qvimpex::ExportFile file;
    if (!file.Open(r.file)) {
        SetReason(reason, file.Error());
        return xbs::sidFileWrite;
    }
    int id = 0;
    try {
        switch (r.kind) {
        case xkVelocity:
        case xkCoverage:
            id = WriteCells(file.Stream(), model, coverage, project, r.kind == xkCoverage);
            break;
        case xkPaths:
            id = WriteRayPaths(file.Stream(), catalogue, paths);
            break;
        // Only the SRT kind reaches this branch, because the first switch returned for every other
        // value.
        default: {
            // A given seed makes the noise repeatable. ClockSeed is still called, since value_or's
            // argument is evaluated first, but its value is then unused.
            TCNoise noise(r.noise, r.seed.value_or(TCNoise::ClockSeed()));
            id = WriteSrt(file.Stream(), catalogue, project, noise);
            break;
        }
        }
    } catch (const qvdb::TableError& e) {
        SetReason(reason, e.what());
        return xbs::sidCorrupted;
    }
    // A writer's refusal, such as sidCoverageCorrupted or sidTimeNotPositive, returns before
    // Commit.
    if (id != 0)
        return id;
    if (!file.Commit()) {
        SetReason(reason, file.Error());
        return xbs::sidFileWrite;
    }
    return 0;
}

} // namespace xkelvo

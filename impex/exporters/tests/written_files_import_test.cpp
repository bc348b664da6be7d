// What the suite writes for another observation node imports back into one: the spread
// exporter's SR0 file, the ray exporter's simulated SRT data (computed times with noise) and
// the SRT data adapter's output, each written from points on a model whose surface varies and
// imported into a fresh node, where sources, receivers and picks must come out as written:
// positions within the precision they were written with, times exactly, nothing lost.
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "impex/common/observation_tables.h"
#include "impex/common/spread_import.h"
#include "impex/common/srt_import.h"
#include "impex/common/srt_text.h"
#include "impex/common/srt_writer.h"
#include "impex/exporters/xjorra/spread_export.h"
#include "impex/exporters/xkelvo/ray_export.h"
#include "impex/srtadapter/srt_adapter.h"
#include "model/quasigrid/quasigrid.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

namespace fs = std::filesystem;
using nazlitest::Station;
using qvdb::Value;

namespace
{

// The surface of the line: a few metres of relief over a kilometre, values that no display
// format writes exactly.
double Surface(double x)
{
    return 12.0 + 4.3 * std::sin(x / 97.3) + 0.0123 * x;
}

constexpr float kBottom = -200.0f;
constexpr int kColumns = 51;
constexpr int kRows = 11;

// The project's grid with its top nodes on the surface.
class ReliefGrid : public BCQuasiGrid
{
  public:
    ReliefGrid()
    {
        TIniModel ini;
        ini.domain = BCFRect(0.0f, 0.0f, 1000.0f, kBottom);
        ini.Nx = kColumns;
        ini.Nz = kRows;
        if (!Init(ini))
            throw std::runtime_error("grid");
        for (int c = 0; c < kColumns; ++c) {
            const float top = static_cast<float>(Surface(XX[c]));
            for (int r = 0; r < kRows; ++r)
                ZZ[c * kRows + r] =
                    r + 1 == kRows ? top : kBottom + (top - kBottom) * r / (kRows - 1);
            for (int r = 0; r < kRows; ++r)
                VV[c * kRows + r] = 2000.0f;
        }
    }
};

// A point read back or written: identifier and position.
struct Place {
    double x = 0.0;
    double z = 0.0;
};
using Spread = std::map<int, Place>;

// One pick: wave, source, receiver, the two positions and the time.
struct Pick {
    Place source;
    Place receiver;
    double time = 0.0;
};
using Picks = std::map<std::tuple<int, int, int>, Pick>;

Spread SpreadTable(const std::string& node, const char* table)
{
    Spread out;
    qvdb::Table t(node, table);
    t.Open();
    for (; !t.Eof(); t.Next())
        out[static_cast<int>(t.FieldByName("FN").AsInteger())] = {t.FieldByName("FX").AsFloat(),
                                                                  t.FieldByName("FZ").AsFloat()};
    t.Close();
    return out;
}

// The catalogue by (wave, source, receiver); time is FTo, or FTc when asked.
Picks PicksOf(const std::string& node, const char* timeField = "FTo")
{
    Picks out;
    qvdb::Table t(node, "raytime.db");
    t.Open();
    for (; !t.Eof(); t.Next()) {
        const auto key = std::make_tuple(static_cast<int>(t.FieldByName("FW").AsInteger()),
                                         static_cast<int>(t.FieldByName("FNs").AsInteger()),
                                         static_cast<int>(t.FieldByName("FNr").AsInteger()));
        const qvdb::Field& time = t.FieldByName(timeField);
        out[key] = {{t.FieldByName("FXs").AsFloat(), t.FieldByName("FZs").AsFloat()},
                    {t.FieldByName("FXr").AsFloat(), t.FieldByName("FZr").AsFloat()},
                    time.IsNull() ? 0.0 : time.AsFloat()};
    }
    t.Close();
    return out;
}

// A data line of a written file: its tokens as numbers and the steps they were written with.
struct WrittenLine {
    std::vector<double> value;
    std::vector<double> step;
};

std::vector<WrittenLine> ReadWritten(const std::string& path, std::size_t columns)
{
    std::vector<WrittenLine> out;
    const auto lines = qvimpex::ReadSrtTextLines(path);
    EXPECT_TRUE(lines) << path;
    for (std::size_t i = 1; lines && i < lines->size(); ++i) {
        const auto tokens = qvimpex::SplitSrtLine((*lines)[i]);
        EXPECT_GE(tokens.size(), columns) << (*lines)[i];
        WrittenLine l;
        for (std::size_t c = 0; c < columns && c < tokens.size(); ++c) {
            l.value.push_back(qvimpex::SrtReal(tokens[c]).value_or(NAN));
            l.step.push_back(qvimpex::WrittenStep(tokens[c]));
        }
        out.push_back(l);
    }
    return out;
}

// Written points higher above the surface than the inside test allowed before (a thousandth
// of the rectangle's height): each of them was refused.
int AboveTheOldTolerance(const std::vector<WrittenLine>& lines, const BCQuasiGrid& grid,
                         std::initializer_list<std::pair<int, int>> columns)
{
    const double old = 0.5 * grid.GetZTolerance();
    int n = 0;
    for (const auto& l : lines)
        for (const auto& [cx, cz] : columns)
            n += l.value[cz] > grid.GetTopZ(static_cast<float>(l.value[cx])) + old;
    return n;
}

// The survey: the grid above, a project whose display formats write two decimals, sources and
// receivers on the surface at places that no format writes exactly.
class WrittenFilesTest : public ::testing::Test
{
  protected:
    WrittenFilesTest() : survey(pkFATomography, nazlitest::ModelLayout{}, {0, 11}, 1.0f, 0.001f)
    {
        if (!grid.SaveModelDb(survey.modelNode, false, 1) ||
            !grid.SaveModelDb(survey.fpNode, false, 1))
            throw std::runtime_error("model");
        if (!model.LoadModelDb(survey.modelNode, false, 1, false))
            throw std::runtime_error("model load");
        TCQV2Project p;
        if (!p.Load(survey.project))
            throw std::runtime_error("project");
        p.ModelRect.top = 30.0f;
        for (const auto& [letter, format] :
             {std::pair{'X', "%8.2f"}, std::pair{'Z', "%7.2f"}, std::pair{'T', "%6.4f"}})
            p.SetVarFormat(letter, format);
        if (!p.Save())
            throw std::runtime_error("project file");
        for (int k = 0; k < 20; ++k)
            sources.push_back(OnSurface(k + 1, 7.123 + 49.37 * k));
        for (int k = 0; k < 40; ++k)
            receivers.push_back(OnSurface(101 + k, 3.337 + 24.61 * k));
    }

    Station OnSurface(int id, double x) const
    {
        const float fx = static_cast<float>(x);
        return Station{id, fx, grid.GetTopZ(fx)};
    }
    // A fresh observations node below the model node.
    std::string FreshNode()
    {
        const std::string node = survey.modelNode + "/observations 5";
        fs::create_directories(node);
        EXPECT_TRUE(S2_CreateObsrv(node));
        return node;
    }
    // The file imported into a fresh node by the spread importer (SR0) or the observation
    // importer (SRT, the waves checked); the node's folder.
    std::string ImportSr0(const std::string& file)
    {
        const std::string node = FreshNode();
        qvimpex::SpreadImport import(node);
        EXPECT_EQ(import.Start(), "");
        const auto load = import.LoadFile(file);
        EXPECT_TRUE(load.ok) << load.message;
        const auto done = load.ok ? import.Import() : load;
        EXPECT_TRUE(done.ok) << done.message;
        import.Close();
        return node;
    }
    std::string ImportSrt(const std::string& file, const std::vector<int>& waves)
    {
        const std::string node = FreshNode();
        qvimpex::SrtObservationImport import(node);
        EXPECT_EQ(import.Start(), "");
        const auto load = import.LoadFile(file);
        EXPECT_TRUE(load.ok) << load.message;
        qvimpex::SrtObservationImport::Request request;
        request.waves = waves;
        const auto done = load.ok ? import.Import(request) : load;
        EXPECT_TRUE(done.ok) << done.message;
        import.Close();
        return node;
    }
    static Spread Places(const std::vector<Station>& stations)
    {
        Spread out;
        for (const Station& s : stations)
            out[s.id] = {s.x, s.z};
        return out;
    }
    // Each imported point where it was written: within the step of each coordinate.
    static void ExpectPlaces(const Spread& imported, const Spread& written, double xStep,
                             double zStep, const char* what)
    {
        ASSERT_EQ(imported.size(), written.size()) << what;
        for (const auto& [id, w] : written) {
            ASSERT_TRUE(imported.count(id)) << what << " " << id;
            const Place& i = imported.at(id);
            EXPECT_LE(std::fabs(i.x - w.x), xStep) << what << " " << id;
            EXPECT_LE(std::fabs(i.z - w.z), zStep) << what << " " << id;
        }
    }

    ReliefGrid grid;
    nazlitest::TestProject survey;
    BCQuasiGrid model; // as the importers load it
    std::vector<Station> sources;
    std::vector<Station> receivers;
};

TEST_F(WrittenFilesTest, TheSpreadExportersFileImportsIntoAnotherNode)
{
    survey.SetSpread(sources, receivers);
    survey.AddAllCouples(0, sources, receivers);
    const std::string file = qvtest::MakeTempDir("sr0") + "/sp.sr0";
    {
        TCQV2Project project;
        ASSERT_TRUE(project.Init(survey.obsNode));
        qvdb::Table catalogue;
        std::string reason;
        ASSERT_TRUE(xjorra::OpenCatalogue(catalogue, survey.obsNode, &reason)) << reason;
        ASSERT_EQ(xjorra::ExportSpread(catalogue, project, file, &reason), 0) << reason;
        catalogue.Close();
    }
    const auto written = ReadWritten(file, 6);
    ASSERT_EQ(written.size(), sources.size() * receivers.size());
    EXPECT_GT(AboveTheOldTolerance(written, model, {{1, 2}, {4, 5}}), 0)
        << "the rounding lifts some point above the surface";

    const std::string node = ImportSr0(file);
    ASSERT_FALSE(HasFailure());

    const double step = written.front().step[2];
    EXPECT_DOUBLE_EQ(step, 0.01);
    ExpectPlaces(SpreadTable(node, "src.db"), Places(sources), step, step, "source");
    ExpectPlaces(SpreadTable(node, "rcv.db"), Places(receivers), step, step, "receiver");
    const Picks imported = PicksOf(node);
    const Picks original = PicksOf(survey.obsNode);
    ASSERT_EQ(imported.size(), original.size());
    for (const auto& [key, pick] : original)
        EXPECT_TRUE(imported.count(key)) << std::get<1>(key) << "-" << std::get<2>(key);
}

// What rounding explains is half the written step: a receiver written in whole metres lies
// within half a metre of the number, so "15" over a surface at 14.3 was above the surface and
// is refused, while "14" under it and "15" over a surface at 14.6 are placed on it.
TEST_F(WrittenFilesTest, APointAboveWhatItsRoundingExplainsIsRefused)
{
    // The highest the surface comes within half a metre of x, where a whole-metre x may lie.
    const auto highest = [this](double x) {
        float h = std::max(model.GetTopZ(float(x - 0.5)), model.GetTopZ(float(x + 0.5)));
        for (const float v : model.GetXX())
            if (x - 0.5 < v && v < x + 0.5)
                h = std::max(h, model.GetTopZ(v));
        return double(h);
    };
    // Whole-metre places whose surface lies a little above (below) a whole metre there.
    int low = 0, high = 0;
    for (int x = 10; x < 990 && (low == 0 || high == 0); ++x) {
        const double fraction = highest(x) - std::floor(highest(x));
        if (low == 0 && fraction > 0.1 && fraction < 0.35)
            low = x;
        if (high == 0 && fraction > 0.65 && fraction < 0.9)
            high = x;
    }
    ASSERT_TRUE(low != 0 && high != 0);
    const Station& s = sources.front();
    const struct {
        int x;
        double z;
        bool placed;
    } cases[] = {
        {low, std::ceil(highest(low)), false},  // 0.65 to 0.9 above: outside
        {low, std::floor(highest(low)), true},  // below the surface
        {high, std::ceil(highest(high)), true}, // 0.1 to 0.35 above: rounding
    };
    for (const auto& c : cases) {
        const std::string file = qvtest::MakeTempDir("sr0") + "/hand.sr0";
        {
            std::ofstream out(file, std::ios::binary);
            out << "\"Src_ID\", \"Src_X\", \"Src_Z\", \"Rcv_ID\", \"Rcv_X\", \"Rcv_Z\"\r\n"
                << fmt::format("{} {:.2f} {:.2f} {} {:.2f} {:.2f}\r\n", s.id, s.x, s.z, 101, s.x,
                               s.z)
                << fmt::format("{} {:.2f} {:.2f} {} {} {:.0f}\r\n", s.id, s.x, s.z, 102, c.x, c.z);
        }
        const std::string node = FreshNode();
        qvimpex::SpreadImport import(node);
        ASSERT_EQ(import.Start(), "");
        ASSERT_TRUE(import.LoadFile(file).ok);
        const qvimpex::ImportStep done = import.Import();
        import.Close();
        EXPECT_EQ(done.ok, c.placed) << c.x << " " << c.z;
        if (c.placed) {
            const Place r = SpreadTable(node, "rcv.db").at(102);
            EXPECT_NEAR(r.z, std::min(c.z, double(model.GetTopZ(float(c.x)))), 1e-4);
        } else {
            EXPECT_EQ(done.message, "Source or receiver is located outside model\n( line 3 ).");
        }
        fs::remove_all(node);
    }
}

TEST_F(WrittenFilesTest, TheRayExportersSimulatedDataImportIntoAnotherNode)
{
    // The forward-problem node's catalogue with its computed times, two waves.
    {
        qvdb::Table t(survey.fpNode, "raytime.db");
        ASSERT_TRUE(CreateDBTable(&t)) << qvdb::LastError();
        t.Open();
        qvdb::Transaction tx(t);
        std::int64_t ray = 1;
        for (const int wave : {0, 11})
            for (const Station& s : sources)
                for (const Station& r : receivers)
                    if (wave == 0 || s.id % 3 == 0)
                        // FR, FNs, FXs, FZs, FNr, FXr, FZr, FTo, FW, FTc
                        t.AppendRecord({Value(ray++), Value(std::int64_t{s.id}), Value(double{s.x}),
                                        Value(double{s.z}), Value(std::int64_t{r.id}),
                                        Value(double{r.x}), Value(double{r.z}), Value(),
                                        Value(std::int64_t{wave}),
                                        Value(0.02 + wave * 0.001 +
                                              std::hypot(s.x - r.x, s.z - r.z) / 2000.0)});
        tx.Commit();
        t.Close();
    }
    const std::string file = qvtest::MakeTempDir("srt") + "/syn.srt";
    xkelvo::TCExportRequest request;
    request.node = survey.fpNode;
    request.file = file;
    request.kind = xkelvo::xkSRT;
    request.noise = {true, false, 0.002f, 0.001f};
    request.seed = 42;
    std::string reason;
    ASSERT_EQ(xkelvo::ExportRays(survey.LoadProject(), request, &reason), 0) << reason;
    const auto written = ReadWritten(file, 8);
    const Picks computed = PicksOf(survey.fpNode, "FTc");
    ASSERT_EQ(written.size(), computed.size());
    EXPECT_GT(AboveTheOldTolerance(written, model, {{1, 2}, {4, 5}}), 0)
        << "the rounding lifts some point above the surface";

    const std::string node = ImportSrt(file, {0, 11});
    ASSERT_FALSE(HasFailure());

    const double step = written.front().step[2];
    ExpectPlaces(SpreadTable(node, "src.db"), Places(sources), step, step, "source");
    ExpectPlaces(SpreadTable(node, "rcv.db"), Places(receivers), step, step, "receiver");
    const Picks imported = PicksOf(node);
    ASSERT_EQ(imported.size(), written.size());
    for (const WrittenLine& l : written) {
        const auto key = std::make_tuple(static_cast<int>(l.value[7]), static_cast<int>(l.value[0]),
                                         static_cast<int>(l.value[3]));
        ASSERT_TRUE(imported.count(key));
        EXPECT_EQ(imported.at(key).time, l.value[6]) << "the pick as written";
        // The noise of deviation 2 ms about a bias of 1 ms, and the time format's rounding.
        EXPECT_NEAR(l.value[6], computed.at(key).time + 0.001, 6 * 0.002 + 0.00005);
    }
}

TEST_F(WrittenFilesTest, TheSrtAdaptersOutputImportsIntoAnotherNode)
{
    // Field data: positions measured to a tenth of a millimetre on the surface, times picked to
    // a tenth of a millisecond.
    const std::string folder = qvtest::MakeTempDir("selk");
    const std::string input = folder + "/field.srt";
    const std::string output = folder + "/adapted.srt";
    std::map<std::tuple<int, int, int>, double> fieldTimes;
    {
        std::ofstream out(input, std::ios::binary);
        out << "\"Src_ID\",\"Src_X\",\"Src_Z\",\"Rcv_ID\",\"Rcv_X\",\"Rcv_Z\",\"Obs_Time\","
               "\"Wave_ID\",\"Amplitude\"\r\n";
        for (const Station& s : sources) {
            for (const Station& r : receivers) {
                const double t =
                    std::round((0.02 + std::hypot(s.x - r.x, s.z - r.z) / 2000.0) * 1e4) / 1e4;
                char line[200];
                std::snprintf(line, sizeof line, "%d %.4f %.4f %d %.4f %.4f %.4f 0 0.0\r\n", s.id,
                              s.x, s.z, r.id, r.x, r.z, t);
                out << line;
                fieldTimes[{0, s.id, r.id}] = t;
            }
        }
    }
    TCQV2Project project;
    ASSERT_TRUE(project.Load(survey.project));
    qvselk::AdapterGrid adapterGrid = qvselk::AdapterGrid::FromProject(project);
    ASSERT_EQ(adapterGrid.LoadSurfaces(survey.project), "");
    ASSERT_EQ(adapterGrid.surfaces.size(), 1u) << "the model node's top line";
    const auto line = qvimpex::AdapterSrtLine::FromProject(project);
    ASSERT_TRUE(line);
    qvselk::SrtAdapter adapter(qvtest::MakeTempDir("selktmp"));
    // Numbers from 1 and 101, rising with x as the field's do.
    ASSERT_EQ(adapter.Convert(input, output, adapterGrid, {1, 1, 1, 101}, *line), "")
        << adapter.Detail();
    const auto written = ReadWritten(output, 8);
    ASSERT_EQ(written.size(), fieldTimes.size()) << "one line per pick";

    const std::string node = ImportSrt(output, {0});
    ASSERT_FALSE(HasFailure());

    // Against the adapter's file: positions within the written step, times exactly.
    Spread writtenSources, writtenReceivers;
    for (const WrittenLine& l : written) {
        writtenSources[static_cast<int>(l.value[0])] = {l.value[1], l.value[2]};
        writtenReceivers[static_cast<int>(l.value[3])] = {l.value[4], l.value[5]};
    }
    const double step = written.front().step[2];
    ExpectPlaces(SpreadTable(node, "src.db"), writtenSources, step, step, "source");
    ExpectPlaces(SpreadTable(node, "rcv.db"), writtenReceivers, step, step, "receiver");
    const Picks imported = PicksOf(node);
    ASSERT_EQ(imported.size(), written.size());
    for (const WrittenLine& l : written) {
        const auto key =
            std::make_tuple(0, static_cast<int>(l.value[0]), static_cast<int>(l.value[3]));
        ASSERT_TRUE(imported.count(key));
        EXPECT_EQ(imported.at(key).time, l.value[6]);
    }
    // Against the field data: every point kept apart, every time unchanged, and each point
    // within half a cell of where it was measured, on the surface.
    EXPECT_EQ(writtenSources.size(), sources.size());
    EXPECT_EQ(writtenReceivers.size(), receivers.size());
    for (const auto& [key, t] : fieldTimes) {
        ASSERT_TRUE(imported.count(key)) << std::get<1>(key) << "-" << std::get<2>(key);
        EXPECT_EQ(imported.at(key).time, t);
    }
    const double cell = 1.01; // the resolution coarsened by the default gain of 1 %
    for (const auto& [kind, stations] :
         {std::pair{"src.db", &sources}, std::pair{"rcv.db", &receivers}}) {
        const Spread places = SpreadTable(node, kind);
        for (const Station& field : *stations) {
            ASSERT_TRUE(places.count(field.id)) << kind << " " << field.id;
            const Place& place = places.at(field.id);
            EXPECT_NEAR(place.x, field.x, 0.5 * cell + 1e-3) << kind << " " << field.id;
            EXPECT_NEAR(place.z, model.GetTopZ(static_cast<float>(place.x)), 2e-3)
                << kind << " " << field.id << " on the surface";
        }
    }
}

} // namespace

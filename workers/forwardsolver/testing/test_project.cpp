/*
 * Builds a throwaway project on disk for the solver tests. The constructor fills a quasi-grid from
 * the layout's velocity function and writes the model table and horizon list into the model node.
 * It then copies the model into the forward-problem node, saves the project file and wave list,
 * and creates the empty observation tables. SetSpread, AddCouple and AddAllCouples then fill those
 * observation tables, so they rely on the constructor's folders. AddCouple goes through
 * AddAllCouples, so both draw record numbers from one counter. The free helpers flatten a table
 * into text rows for comparing runs, or space stations along a line.
 */
#include "workers/forwardsolver/testing/test_project.h"

#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/waves.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/testing/model_velocity.h"
#include "platform/os/folders.h"
#include "platform/os/transport.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/job_list.h"
#include "workers/forwardsolver/job_log.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/solver_threads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace sn = SharedNames;
using qvdb::Value;

namespace nazlitest
{

namespace
{

void Require(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error("test project: " + what);
}

Value Null()
{
    return Value();
}

} // namespace

TestProject::TestProject(TCProjKind kind, const ModelLayout& model, const std::vector<int>& waves,
                         float xRes, float zRes)
{
    project = qvtest::MakeTempDir("work") + "/Line";
    modelNode = project + "/model 1";
    obsNode = modelNode + "/observations 2";
    fpNode = obsNode + "/fp 3";
    // fpNode is the deepest path, so this one call makes all four nested folders.
    std::filesystem::create_directories(fpNode);

    TIniModel ini;
    ini.domain = BCFRect(model.left, model.top, model.right, model.bottom);
    ini.Nx = model.nx;
    ini.Nz = model.nz;
    Require(grid_.Init(ini), "grid");
    // A cell takes the velocity of its upper-left node: each node gets the velocity at the
    // centre of the cell below and right of it.
    std::vector<float>& v = *grid_.GetVVPtr();
    const std::vector<float>& xx = grid_.GetXX();
    const std::vector<float>& zz = grid_.GetZZ();
    const int nz = model.nz;
    // These bounds end up in the project's VelBounds.
    float vmin = 1e30f, vmax = 0.0f;
    for (int c = 0; c < model.nx; ++c) {
        for (int r = 0; r < nz; ++r) {
            // Nodes are stored column by column, nz to a column: with nz = 11, node c = 2, r = 3
            // sits at index 25.
            const int i = c * nz + r;
            // The last column has no cell to its right, so it keeps its own x.
            const double x = c + 1 < model.nx ? 0.5 * (xx[c] + xx[c + 1]) : xx[c];
            // Row 0 keeps its own depth; every other row takes the mean of its depth and that of
            // the node at r - 1 in the same column.
            const double z = r > 0 ? 0.5 * (zz[i] + zz[i - 1]) : zz[i];
            v[i] = static_cast<float>(model.velocity(x, z));
            vmin = std::min(vmin, v[i]);
            vmax = std::max(vmax, v[i]);
        }
    }
    Require(S2_CreateModel(modelNode, false), "model table");
    Require(qgtest::SaveModelWithAnyVelocity(grid_, modelNode), "model save");
    HorVect& hors = grid_.Horizons();
    for (const auto& [id, hline] : model.horizons) {
        BCHor h;
        h.id = static_cast<std::int16_t>(id);
        h.hline = hline;
        hors.push_back(h);
    }
    hors.Sort();
    hors.Save(qvos::JoinPath(modelNode, sn::kHorizonListFile));
    // This runs only after the model and its horizon list are written in the model node.
    Require(S2_CopyModel(modelNode, fpNode, false), "model copy");

    TCQV2Project p;
    p.Kind = kind;
    p.Model = 0;
    p.ProjectDir = project;
    p.ModelRect = BCFRect(model.left, model.top, model.right, model.bottom);
    p.VelBounds = FPoint(vmin, vmax);
    p.Resolution = FPoint(xRes, zRes);
    Require(p.Save(), "project file");

    TCQV2Waves list;
    // The list is emptied so that only the given waves end up in the saved file.
    list.clear();
    // Colours step by 0x20 per wave, so waves {0, 11} get 0x10 and 0x30, each one distinct.
    int colour = 0x000010;
    for (const int id : waves) {
        TCurveDrawAttr a;
        a.ID = id;
        a.NodeColor = colour;
        colour += 0x000020;
        list.push_back(a);
    }
    Require(list.Save(project), "wave list");
    Require(S2_CreateObsrv(obsNode), "observation tables");
}

void TestProject::SetSpread(const std::vector<Station>& sources,
                            const std::vector<Station>& receivers)
{
    // Both tables go through one write path; the station vectors are held by pointer so the pairs
    // do not copy them.
    for (const auto& [table, stations] :
         {std::pair{sn::kSourceTable, &sources}, std::pair{sn::kReceiverTable, &receivers}}) {
        qvdb::Table t(obsNode, table);
        t.Open();
        qvdb::Transaction tr(t);
        for (const Station& s : *stations)
            t.AppendRecord(
                {Value(std::int64_t(s.id)), Value(double(s.x)), Value(double(s.z)), Null()});
        // Each table commits its own transaction before it is closed.
        tr.Commit();
        t.Close();
    }
}

void TestProject::AddCouple(int wave, const Station& source, const Station& receiver,
                            std::optional<double> observed)
{
    // A given time becomes a function returning it for the single couple; no time becomes a null
    // function, so the record's time stays null.
    AddAllCouples(wave, {source}, {receiver},
                  observed ? std::function<double(const Station&, const Station&)>(
                                 [t = *observed](const Station&, const Station&) { return t; })
                           : nullptr);
}

void TestProject::AddAllCouples(
    int wave, const std::vector<Station>& sources, const std::vector<Station>& receivers,
    const std::function<double(const Station&, const Station&)>& observed)
{
    qvdb::Table t(obsNode, sn::kRayTimeTable);
    t.Open();
    qvdb::Transaction tr(t);
    // The tables take no infinite time; a catalogue from elsewhere may hold one: set in SQL.
    std::vector<std::pair<int, double>> infinite;
    for (const Station& s : sources) {
        for (const Station& r : receivers) {
            // Record numbers keep counting across calls from 1 and are not reset by
            // ClearCatalogue, so FR stays unique for this object.
            const int record = nextRecord_++;
            // One call a couple: the caller's function may count its calls.
            Value time = observed ? Value(observed(s, r)) : Null();
            // An infinite time is appended as null, and its record number is kept so the value can
            // be written afterwards.
            if (const auto* v = std::get_if<double>(&time); v && std::isinf(*v)) {
                infinite.emplace_back(record, *v);
                time = Null();
            }
            t.AppendRecord({Value(std::int64_t(record)), Value(std::int64_t(s.id)),
                            Value(double(s.x)), Value(double(s.z)), Value(std::int64_t(r.id)),
                            Value(double(r.x)), Value(double(r.z)), time,
                            Value(std::int64_t(wave))});
        }
    }
    tr.Commit();
    t.Close();
    // After the commit, each kept record gets 1e999 or -1e999 by SQL, chosen by the sign of the
    // original infinity.
    for (const auto& [record, time] : infinite) {
        qvdb::Query q(obsNode);
        q.SetSql(std::string("UPDATE \"raytime.db\" SET FTo = ") + (time > 0 ? "1e999" : "-1e999") +
                 " WHERE FR = " + std::to_string(record));
        q.ExecSql();
    }
}

void TestProject::ClearCatalogue()
{
    qvdb::Query q(obsNode);
    // Only the rows go; nextRecord_ keeps counting.
    q.SetSql("DELETE  FROM \"raytime.db\"");
    q.ExecSql();
}

TCQV2Project TestProject::LoadProject() const
{
    TCQV2Project p;
    Require(p.Init(fpNode), "project load");
    return p;
}

std::vector<std::string> TableRecords(const std::string& folder, const std::string& table)
{
    std::vector<std::string> out;
    qvdb::Table t(folder, table);
    t.Open();
    for (; !t.Eof(); t.Next()) {
        std::string row;
        // Every field is followed by '|', so a record holding 1 and a null reads "1|null|".
        for (int i = 0; i < t.FieldCount(); ++i) {
            qvdb::Field& f = t.Fields(i);
            if (f.IsNull()) {
                row += "null";
            } else if (f.Type() == qvdb::FieldType::Number) {
                char text[40];
                // Seventeen significant digits give a double back exactly, so equal texts mean
                // equal numbers.
                std::snprintf(text, sizeof text, "%.17g", f.AsFloat());
                row += text;
            } else {
                row += f.AsString();
            }
            row += '|';
        }
        out.push_back(row);
    }
    return out;
}

std::vector<Station> SurfaceStations(float x0, float x1, float step, int firstId, float z)
{
    std::vector<Station> out;
    int id = firstId;
    // The half-step slack keeps float drift from dropping the station at x1: 100 to 900 in steps
    // of 100 gives nine stations, ids firstId to firstId + 8.
    for (float x = x0; x <= x1 + 0.5f * step; x += step)
        out.push_back(Station{id++, x, z});
    return out;
}

} // namespace nazlitest

/*
 * Builds small on-disk projects for the fuzz targets and checks the observation tables that
 * imports leave behind. Make lays out the project, model and observation folders, then writes a
 * flat model, the project file, the wave list and empty observation tables, calling Broken() on
 * any failure. ProjectOfKind keeps one project per name for the process and builds it only on
 * first request. CheckObservationTables runs CheckTable over the source, receiver and ray-time
 * tables.
 */
#include "tests/fuzz/fuzz_project.h"

#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "model/project/waves.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <filesystem>
#include <map>

namespace qvfuzz
{

// Init sizes the velocity array, so the 2000 m/s fill must come after it; the domain's z runs from
// 0 down to -200.
void MakeFlatGrid(BCQuasiGrid& grid, int nx, int nz)
{
    TIniModel ini;
    ini.domain = BCFRect(0.0f, 0.0f, 1000.0f, -200.0f);
    ini.Nx = nx;
    ini.Nz = nz;
    if (!grid.Init(ini))
        Broken("the grid cannot be made");
    for (float& v : *grid.GetVVPtr())
        v = 2000.0f;
}

namespace
{

FuzzProject Make(const std::string& name, TCProjKind kind, const std::vector<int>& waves)
{
    FuzzProject out;
    out.project = FreshDir(name) + "/Line";
    out.modelNode = out.project + "/model 1";
    out.obsNode = out.modelNode + "/observations 2";
    // The folders must exist before the model and observation tables are written into them;
    // FreshDir has already emptied the name's folder.
    std::filesystem::create_directories(out.obsNode);

    BCQuasiGrid grid;
    MakeFlatGrid(grid, 11, 5);
    if (!S2_CreateModel(out.modelNode, false) || !grid.SaveModelDb(out.modelNode, false, 1))
        Broken("the project's model cannot be written (are the sample tables built?)");

    TCQV2Project p;
    p.Kind = kind;
    p.Model = 0;
    p.ProjectDir = out.project;
    p.ModelRect = BCFRect(0.0f, 0.0f, 1000.0f, -200.0f);
    p.VelBounds = BCFPoint(2000.0f, 2000.0f, 0.0f);
    p.Resolution = BCFPoint(1.0f, 1.0f, 0.0f);
    if (!p.Save())
        Broken("the project file cannot be written");
    TCQV2Waves list;
    list.clear();
    int colour = 0x10;
    for (const int id : waves) {
        TCurveDrawAttr a;
        a.ID = id;
        // Each wave adds 0x20 before its colour is stored, so the first gets 0x30 and the second
        // 0x50.
        a.NodeColor = colour += 0x20;
        list.push_back(a);
    }
    if (!list.Save(out.project) || !S2_CreateObsrv(out.obsNode))
        Broken("the project's wave list or observation tables cannot be written");
    return out;
}

void CheckTable(const std::string& node, const char* table,
                std::initializer_list<const char*> places, const char* time, bool notNegative)
{
    qvdb::Table t(node, table);
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        for (const char* name : places) {
            const qvdb::Field& f = t.FieldByName(name);
            // A null or non-finite position fails, while a null time is skipped and a negative one
            // fails only when notNegative is set.
            if (f.IsNull() || !std::isfinite(f.AsFloat()))
                Broken(std::string(table) + " holds a position " + name + " that is no number");
        }
        if (time) {
            const qvdb::Field& f = t.FieldByName(time);
            if (!f.IsNull() &&
                !(std::isfinite(f.AsFloat()) && (!notNegative || f.AsFloat() >= 0.0)))
                Broken(std::string(table) + " holds the time " + f.AsString());
        }
    }
}

} // namespace

void CheckObservationTables(const std::string& node, bool timesNotNegative)
{
    CheckTable(node, "src.db", {"FX", "FZ"}, nullptr, false);
    CheckTable(node, "rcv.db", {"FX", "FZ"}, nullptr, false);
    CheckTable(node, "raytime.db", {"FXs", "FZs", "FXr", "FZr"}, "FTo", timesNotNegative);
}

const FuzzProject& ProjectOfKind(const std::string& name, TCProjKind kind,
                                 const std::vector<int>& waves)
{
    // Projects stay for the process; a later call with the same name ignores kind and waves, and
    // the returned reference stays valid because map nodes do not move on insert.
    static std::map<std::string, FuzzProject> made;
    auto it = made.find(name);
    if (it == made.end())
        it = made.emplace(name, Make(name, kind, waves)).first;
    return it->second;
}

} // namespace qvfuzz

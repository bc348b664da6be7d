/*
 * Builds throw-away projects on disk for the FENNO tests. MakeProject writes the project settings
 * and a quasigrid model, saved to both the model folder and the inverse-problem node with optional
 * fixed-node flags. It also writes the forward node's ray-time and ray-path tables from FixtureRay
 * values, which RowRay can build. SolutionBytes makes the byte image of a solution file,
 * ModelColumn reads one column of a model table back, and CurrentFolder switches the current
 * folder for a scope and restores it.
 */
#include "workers/inversesolver/tests/fenno_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/testing/model_velocity.h"
#include "platform/os/byte_io.h"
#include "tests/support/test_support.h"

namespace fennotest
{

// Path of ray n along row k of a grid with nz nodes per vertical. It visits node j*nz+k for each
// vertical from..to, after a first point at the start node with time 0, and each step adds 0.05 s.
// For nz = 2, k = 0, from = 0, to = 2 the cells are 0, 0, 2, 4 and the times run 0 to 0.15.
FixtureRay RowRay(std::int32_t n, int nz, int k, int from, int to, bool late)
{
    FixtureRay r;
    r.ray = n;
    r.cells.push_back(from * nz + k);
    r.times.push_back(0.0);
    for (int j = from; j <= to; ++j) {
        r.cells.push_back(j * nz + k);
        r.times.push_back(0.05 * (j - from + 1));
    }
    r.ftc = r.times.back();
    // A late ray's observed time is about 2 percent longer than computed and an early one's
    // shorter, which gives FEr of +0.02 and -0.02.
    r.fto = late ? r.ftc / 0.98 : r.ftc / 1.02;
    return r;
}

FixtureProject MakeProject(const FixtureSpec& fixture)
{
    namespace fs = std::filesystem;
    FixtureProject p;
    p.project = qvtest::MakeTempDir("project");
    const std::string model = p.project + "/Model 1";
    const std::string obs = model + "/Observations 2";
    p.fpNode = obs + "/FP 3";
    p.ipNode = p.fpNode + "/IP 4";
    fs::create_directories(p.ipNode);
    p.work = qvtest::MakeTempDir("work");

    TCQV2Project project;
    project.Kind = pkFATomography;
    project.ProjectDir = p.project;
    project.ModelRect = BCFRect(fixture.left, fixture.top, fixture.right, fixture.bottom);
    project.VelBounds = BCFPoint(100.0f, 9000.0f, 0.0f);
    project.Resolution = BCFPoint(1.0f, 1.0f, 0.0f);
    project.Scale = BCFPoint(1.0f, 1.0f, 0.0f);
    project.SetVarFormat('V', "%8.3f");
    EXPECT_TRUE(project.Save());

    BCEQuasiGrid grid;
    TIniModel m;
    m.domain = BCFRect(fixture.left, fixture.top, fixture.right, fixture.bottom);
    m.Nx = fixture.nx;
    m.Nz = fixture.nz;
    EXPECT_TRUE(grid.Init(m));
    std::vector<float>& v = *grid.GetVVPtr();
    // Default velocities rise by 10 per node from 1000, so node 3 holds 1030; a given velocity
    // list must cover every node.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = fixture.velocity.empty() ? 1000.0f + 10.0f * static_cast<float>(i)
                                        : fixture.velocity[i];
    for (const std::string& node : {model, p.ipNode})
        EXPECT_TRUE(qgtest::SaveModelWithAnyVelocity(grid, node));
    // Column 5 flags fixed nodes with 1 and all others with 0, and UpdateFV rewrites it in the
    // table just saved; each listed node must be below the node count.
    if (!fixture.fixedNodes.empty()) {
        std::vector<float> fixed(v.size(), 0.0f);
        for (int n : fixture.fixedNodes)
            fixed[static_cast<std::size_t>(n)] = 1.0f;
        TCModelFiler filer(p.ipNode, false, 'w');
        filer.count = static_cast<std::int32_t>(fixed.size());
        filer.SetFloatVectPtr(5, &fixed);
        EXPECT_TRUE(filer.UpdateFV());
    }

    qvdb::Table rays(p.fpNode, "raytime.db");
    qvdb::Table paths(p.fpNode, "raypath.db");
    EXPECT_TRUE(CreateDBTable(&rays));
    EXPECT_TRUE(CreateDBTable(&paths));
    rays.Open();
    paths.Open();
    rays.StartTransaction();
    paths.StartTransaction();
    for (const FixtureRay& r : fixture.rays) {
        rays.Append();
        rays.FieldByName("FR").SetInteger(r.ray);
        rays.FieldByName("FTo").SetFloat(r.fto);
        rays.FieldByName("FTc").SetFloat(r.ftc);
        rays.FieldByName("FEa").SetFloat(r.fto - r.ftc);
        // FEr is the error relative to the observed time, and it is set to 0 when that time is 0
        // so as not to divide by it.
        rays.FieldByName("FEr").SetFloat(r.fto != 0.0 ? (r.fto - r.ftc) / r.fto : 0.0);
        rays.FieldByName("FW").SetInteger(0);
        rays.Post();
        for (std::size_t i = 0; i < r.cells.size(); ++i) {
            paths.Append();
            paths.FieldByName("FR").SetInteger(r.ray);
            // Path points are numbered from 1.
            paths.FieldByName("FN").SetInteger(static_cast<std::int64_t>(i) + 1);
            paths.FieldByName("FTi").SetFloat(r.times[i]);
            paths.FieldByName("FAi").SetInteger(r.cells[i]);
            paths.Post();
        }
    }
    rays.Commit();
    paths.Commit();
    rays.Close();
    paths.Close();
    return p;
}

std::string SolutionBytes(int nx, int nz, float least, float greatest,
                          const std::vector<std::int16_t>& codes)
{
    qvos::ByteWriter w;
    // Leading zeros sized by the node count, then fixed header values, the range least..greatest
    // and one 16-bit code per entry. For a 3 × 2 grid with six codes the image is 712 + 32 + 12 =
    // 756 bytes.
    w.Zeros(std::size_t(2 * nx * nz + 700));
    w.I32(7);
    w.F32(2.0f);
    w.F32(0.5f);
    w.Zeros(12);
    w.F32(least);
    w.F32(greatest);
    for (std::int16_t c : codes)
        w.I16(c);
    return std::string(reinterpret_cast<const char*>(w.bytes().data()), w.size());
}

std::vector<double> ModelColumn(const std::string& folder, int c)
{
    qvdb::Table t(folder, "model.db");
    t.Open();
    std::vector<double> out;
    // Every row in table order, with column c read as a float.
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.Fields(c).AsFloat());
    return out;
}

CurrentFolder::CurrentFolder(const std::string& dir) : old_(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

CurrentFolder::~CurrentFolder()
{
    std::error_code ec; // a destructor must not raise; the old folder exists
    std::filesystem::current_path(old_, ec);
}

} // namespace fennotest

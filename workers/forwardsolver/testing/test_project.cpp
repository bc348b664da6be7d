#include "workers/forwardsolver/testing/test_project.h"

#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/waves.h"
#include "model/quasigrid/model_table.h"
#include "platform/os/folders.h"
#include "platform/os/transport.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/job_list.h"
#include "workers/forwardsolver/job_log.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/solver_threads.h"

#include <algorithm>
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

TestProject::TestProject(TCProjKind kind, const ModelSpec& model, const std::vector<int>& waves,
                         float xRes, float zRes)
{
    project = qvtest::MakeTempDir("work") + "/Line";
    modelNode = project + "/model 1";
    obsNode = modelNode + "/observations 2";
    fpNode = obsNode + "/fp 3";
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
    float vmin = 1e30f, vmax = 0.0f;
    for (int c = 0; c < model.nx; ++c) {
        for (int r = 0; r < nz; ++r) {
            const int i = c * nz + r;
            const double x = c + 1 < model.nx ? 0.5 * (xx[c] + xx[c + 1]) : xx[c];
            const double z = r > 0 ? 0.5 * (zz[i] + zz[i - 1]) : zz[i];
            v[i] = static_cast<float>(model.velocity(x, z));
            vmin = std::min(vmin, v[i]);
            vmax = std::max(vmax, v[i]);
        }
    }
    Require(S2_CreateModel(modelNode, false), "model table");
    Require(grid_.SaveModelDb(modelNode, false, 1), "model save");
    HorVect& hors = grid_.Horizons();
    for (const auto& [id, hline] : model.horizons) {
        BCHor h;
        h.id = static_cast<std::int16_t>(id);
        h.hline = hline;
        hors.push_back(h);
    }
    hors.Sort();
    hors.Save(qvos::JoinPath(modelNode, sn::kHorizonListFile));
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
    list.clear();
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
    for (const auto& [table, stations] :
         {std::pair{sn::kSourceTable, &sources}, std::pair{sn::kReceiverTable, &receivers}}) {
        qvdb::Table t(obsNode, table);
        t.Open();
        qvdb::Transaction tr(t);
        for (const Station& s : *stations)
            t.AppendRecord(
                {Value(std::int64_t(s.id)), Value(double(s.x)), Value(double(s.z)), Null()});
        tr.Commit();
        t.Close();
    }
}

void TestProject::AddCouple(int wave, const Station& source, const Station& receiver,
                            std::optional<double> observed)
{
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
    for (const Station& s : sources) {
        for (const Station& r : receivers) {
            t.AppendRecord({Value(std::int64_t(nextRecord_++)), Value(std::int64_t(s.id)),
                            Value(double(s.x)), Value(double(s.z)), Value(std::int64_t(r.id)),
                            Value(double(r.x)), Value(double(r.z)),
                            observed ? Value(observed(s, r)) : Null(), Value(std::int64_t(wave))});
        }
    }
    tr.Commit();
    t.Close();
}

void TestProject::ClearCatalogue()
{
    qvdb::Query q(obsNode);
    q.SetSql("DELETE  FROM \"raytime.db\"");
    q.ExecSql();
}

TCQV2Project TestProject::LoadProject() const
{
    TCQV2Project p;
    Require(p.Init(fpNode), "project load");
    return p;
}

std::vector<Station> SurfaceStations(float x0, float x1, float step, int firstId, float z)
{
    std::vector<Station> out;
    int id = firstId;
    for (float x = x0; x <= x1 + 0.5f * step; x += step)
        out.push_back(Station{id++, x, z});
    return out;
}

struct ForwardRun::Impl {
    std::string node;
    TCQV2Project project;
    TCQV2Waves waves;
    BCQuasiGrid grid;
    HorVect horizons;
    TNazliDM dm;
    TCJobList jobs;
    TCJobLog log;
    std::vector<float> arrays; // node x, velocity, elevation, coverage
    TCIniGrid ini;
    TCCVect cc;
    int sources = 0;
    int n = 0;
};

ForwardRun::ForwardRun(const std::string& fpNode) : impl_(std::make_unique<Impl>())
{
    impl_->node = fpNode;
}

ForwardRun::~ForwardRun() = default;

int ForwardRun::StartUp()
{
    Impl& m = *impl_;
    using namespace nazli;
    if (!m.project.Init(m.node))
        return sidProjectFile;
    m.dm.Project = &m.project;
    if (!m.waves.Load(m.project.ProjectDir))
        return sidWaveFile;
    if (!m.grid.LoadModelDb(m.node, false, 1, false))
        return sidModel;
    if (m.horizons.Load(qvos::JoinPath(m.node, sn::kHorizonListFile)) >= 1)
        return sidHorizonFile;
    if (m.grid.FindNullVelocity())
        return sidZeroVelocity;
    const int nx = m.grid.GetNx();
    const int nz = m.grid.GetNz();
    m.n = nx * nz;
    m.arrays.assign(4 * static_cast<std::size_t>(m.n), 0.0f);
    float* x = m.arrays.data();
    m.grid.CopyModelArrays(x, x + 2 * m.n, x + m.n);
    m.ini.Columns = nx;
    m.dm.Nz = nz;
    m.dm.Coverage = x + 3 * m.n;
    m.dm.CoverageSize = m.n;
    m.waves.Sort();
    if (const int code = m.dm.OpenTables(); code != 0)
        return code;
    m.sources = m.dm.CountSources();
    if (m.sources == 0)
        return sidNoSources;
    std::vector<int> ids;
    m.waves.GetWaveIDs(ids);
    return BuildJobList(m.jobs, ids, m.horizons, m.project.IsInvProj(),
                        [&m](int key) { return m.dm.CountRays(key); });
}

RunOutcome ForwardRun::Run(const RunOptions& options)
{
    using namespace nazli;
    Impl& m = *impl_;
    RunOutcome out;
    out.sources = m.sources;
    for (TCJobRec& job : m.jobs) {
        if (!options.onlyWaves.empty())
            job.Checked = std::find(options.onlyWaves.begin(), options.onlyWaves.end(),
                                    job.WaveId) != options.onlyWaves.end();
        if (job.WithoutData())
            job.Checked = false;
    }
    for (const auto& [horizon, cc] : options.cc)
        for (std::size_t i = 0; i < m.jobs.size(); ++i)
            if (m.jobs[i].HorizonId == horizon)
                m.jobs.SetCC(i, cc);
    bool record = options.record;
    if (record) {
        if (m.dm.OpenVideoTable())
            m.dm.ClearResultTables();
        else
            record = false;
    }
    if (m.project.IsInvProj() && m.jobs.HasCheckedReflectedConverted()) {
        if (!m.dm.OpenConvPointTable()) {
            out.startUp = sidConvPointTable;
            return out;
        }
        m.dm.ClearResultTables();
    }
    const BCFPoint cres = m.project.GetCompuRes();
    const float rx = options.rx > 0.0f ? options.rx : 2.0f * cres.x;
    const float rz = options.rz > 0.0f ? options.rz : 2.0f * cres.y;
    m.ini.X = m.arrays.data();
    m.ini.N = m.n;
    m.ini.Rx = rx;
    m.ini.Rz = rz;
    std::fill(m.arrays.begin() + 3 * m.n, m.arrays.end(), 0.0f);

    m.log.Clear();
    TCRunHeader header;
    header.nodeName = m.project.GetFullNodeName();
    header.jobs = &m.jobs;
    header.xResolution = m.project.GetVarStr(rx, 'R');
    header.zResolution = m.project.GetVarStr(rz, 'R');
    header.xRatio = rx / m.project.Resolution.x;
    header.zRatio = rz / m.project.Resolution.y;
    header.recorded = record;
    header.sources = m.sources;
    header.rays = m.jobs.CheckedRays();
    m.log.WriteHeader(header);

    bool ended = false;
    JobOutcome current;
    std::unique_ptr<TDPThread> thread;
    auto endpoint = qvos::Endpoint::Open([&](const qvos::Message& msg) -> std::int64_t {
        const PostedMessage posted{msg.message, msg.wParam, msg.lParam};
        out.posts.push_back(posted);
        if (options.onPost && thread)
            options.onPost(*thread, posted);
        if (msg.message == kMsgSource) {
            m.log.WriteSource(static_cast<int>(msg.wParam), m.sources,
                              static_cast<int>(msg.lParam));
        } else if (msg.message == kMsgStatus) {
            const int value = static_cast<int>(msg.lParam);
            switch (msg.wParam) {
            case stRaysToTrace:
                m.log.WriteRaysToTrace(value);
                break;
            case stRaysTraced:
                m.log.WriteRaysTraced(value);
                break;
            case stSeconds:
                current.seconds = value;
                break;
            case stResult:
                current.result = value;
                ended = true;
                break;
            default:
                break;
            }
        }
        return 0;
    });

    int total = 0;
    for (const TCJobRec& job : m.jobs) {
        if (!job.Checked)
            continue;
        m.ini.WaveCode = job.WaveId;
        m.ini.Layer = m.jobs.BuildConvVector(job.WaveId, m.cc);
        m.ini.Horizons = &m.cc;
        m.dm.WaveId = job.WaveId;
        m.log.WriteJob(job, m.cc, m.ini.Layer);
        current = JobOutcome{job.WaveId, -1, 0};
        ended = false;
        thread = CreateSolverThread(job.WaveId, m.dm);
        thread->ReportWindow = endpoint->handle();
        thread->IniGrid = &m.ini;
        thread->Record = record;
        thread->Resume();
        qvos::PumpUntil([&] { return ended; }, std::chrono::minutes(5));
        thread->WaitFor();
        thread.reset();
        out.jobs.push_back(current);
        total += current.seconds;
        m.log.WriteJobEnd(job.WaveId, current.result, current.seconds, false, m.dm.ErrorText());
        m.log.WriteZeroTimePicks(m.dm.ZeroTimePicks());
        if (current.result != trSolved)
            break;
    }
    out.coverage.assign(m.arrays.begin() + 3 * m.n, m.arrays.end());

    bool allSolved = !out.jobs.empty();
    for (const JobOutcome& j : out.jobs) {
        if (j.result != trSolved) {
            allSolved = false;
            break;
        }
        if (!out.solvedWaves.empty())
            out.solvedWaves += ',';
        out.solvedWaves += std::to_string(j.waveId);
    }
    allSolved = allSolved && static_cast<int>(out.jobs.size()) == m.jobs.CheckedCount();
    if (!out.solvedWaves.empty()) {
        qvset::IniFile ini(qvos::JoinPath(m.node, sn::kLocalSettingsFile));
        ini.WriteString("NAZLI", "FENNOWaves", out.solvedWaves);
    }
    if (allSolved) {
        TCModelFiler filer(m.node, false, 'w');
        filer.fa[7] = m.arrays.data() + 3 * m.n;
        out.coverageWritten = filer.UpdateFA();
    }
    // The log last, as the window writes it: a log that cannot be written costs no result.
    m.log.WriteEndAndSave(total, m.node);
    out.log = m.log.Lines();
    return out;
}

TNazliDM& ForwardRun::DataModule()
{
    return impl_->dm;
}

TCJobList& ForwardRun::Jobs()
{
    return impl_->jobs;
}

RunOutcome RunForward(const std::string& fpNode, const RunOptions& options)
{
    ForwardRun run(fpNode);
    const int code = run.StartUp();
    if (code != 0) {
        RunOutcome out;
        out.startUp = code;
        return out;
    }
    return run.Run(options);
}

} // namespace nazlitest

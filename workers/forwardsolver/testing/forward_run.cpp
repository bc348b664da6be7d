/*
 * Runs the forward solver without a window, for tests. StartUp loads the project, waves, model and
 * horizons, fills the model arrays, opens the tables and builds the job list. Run sets up the
 * checked jobs and the log header, then starts one solver thread per checked job, in list order,
 * and pumps the thread's posted messages through an endpoint that logs them and records the job's
 * result. A result other than trSolved stops the remaining jobs. Afterwards the coverage is copied
 * out, the solved waves go to the node settings, and the log is saved last.
 */
#include "workers/forwardsolver/testing/forward_run.h"

#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "model/quasigrid/horizons.h"
#include "model/quasigrid/model_table.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/folders.h"
#include "platform/os/transport.h"
#include "workers/forwardsolver/job_list.h"
#include "workers/forwardsolver/job_log.h"
#include "workers/forwardsolver/nazli_dm.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/solver_threads.h"

#include <algorithm>
#include <chrono>

namespace sn = SharedNames;

namespace nazlitest
{

// State shared by StartUp and every later Run; n is nx times nz, and arrays holds four blocks of n
// floats, which ini points into through X and N.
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
    // A load result of 1 or more is treated as a failure; only 0 lets StartUp go on.
    if (m.horizons.Load(qvos::JoinPath(m.node, sn::kHorizonListFile)) >= 1)
        return sidHorizonFile;
    if (m.grid.FindNullVelocity())
        return sidZeroVelocity;
    const int nx = m.grid.GetNx();
    const int nz = m.grid.GetNz();
    m.n = nx * nz;
    // For the 51 x 11 model, n is 561 and arrays holds 2244 floats. The blocks are passed as 0, 2
    // and 1, in that order. The coverage block at 3n is left for the data module to fill.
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
    // The job list gets its ray counts from the data module, one call per key.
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
        // A non-empty onlyWaves replaces each job's checked state. A job without data is then
        // unchecked in either case.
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
    // Recording falls back to off when the video table cannot be opened, and the log header shows
    // the value actually used.
    if (record) {
        if (m.dm.OpenVideoTable())
            m.dm.ClearResultTables();
        else
            record = false;
    }
    if (m.project.IsInvProj() && m.jobs.HasCheckedReflectedConverted()) {
        // This failure returns before the log is written or any job runs, with only startUp set.
        if (!m.dm.OpenConvPointTable()) {
            out.startUp = sidConvPointTable;
            return out;
        }
        m.dm.ClearResultTables();
    }
    const BCFPoint cres = m.project.GetCompuRes();
    // A positive option wins. Otherwise the value is twice the project's computational resolution,
    // so a cres.x of 5 gives an rx of 10.
    const float rx = options.rx > 0.0f ? options.rx : 2.0f * cres.x;
    const float rz = options.rz > 0.0f ? options.rz : 2.0f * cres.y;
    m.ini.X = m.arrays.data();
    m.ini.N = m.n;
    m.ini.Rx = rx;
    m.ini.Rz = rz;
    // Coverage is zeroed at each Run, so a second run does not add onto the first.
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
    // The handler runs on this thread while PumpUntil pumps. It shares current and ended with the
    // job loop below, and it calls onPost only once a thread exists.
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
        // BuildConvVector fills m.cc for this wave, and the grid takes its horizons from m.cc.
        m.ini.Layer = m.jobs.BuildConvVector(job.WaveId, m.cc);
        m.ini.Horizons = &m.cc;
        m.dm.WaveId = job.WaveId;
        m.log.WriteJob(job, m.cc, m.ini.Layer);
        // The result starts at -1, so a job that never posts stResult is recorded as unsolved and
        // ends the loop.
        current = JobOutcome{job.WaveId, -1, 0};
        ended = false;
        thread = CreateSolverThread(job.WaveId, m.dm);
        thread->ReportWindow = endpoint->handle();
        thread->IniGrid = &m.ini;
        thread->Record = record;
        thread->Builders = options.builders;
        thread->Resume();
        // The pump stops at stResult or after five minutes. WaitFor then blocks until Execute has
        // returned, whichever came first.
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

    // allSolved needs at least one job, every job solved, and as many runs as checked jobs. An
    // early break therefore leaves it false. solvedWaves lists the solved waves before the first
    // failure, for example "0,10".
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
        // The setting is written whenever any wave was solved, even if a later job failed.
        qvset::IniFile ini = qvset::NodeSettings(m.node);
        ini.WriteString("NAZLI", "FENNOWaves", out.solvedWaves);
    }
    if (allSolved) {
        TCModelFiler filer(m.node, false, 'w');
        // Slot 7 of the filer gets the coverage block, and coverageWritten reports whether the
        // update succeeded.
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
    // When StartUp fails, only its code is returned and Run is never called.
    if (code != 0) {
        RunOutcome out;
        out.startUp = code;
        return out;
    }
    return run.Run(options);
}

} // namespace nazlitest

/*
 * Runs the three stages of the feasible-point-set build, each on its own worker thread. Stage 1
 * continues the model's velocities below the boundary curve and stores one travel-time field per
 * point. Stage 2 selects, for each observed ray, the nodes and edge midpoints where the source's
 * and receiver's fields add up to the observed time. Stage 3 marks the deepest points of each ray.
 * TCStageThread owns the std::thread: Execute calls the stage's Run, turns a std::exception into
 * the stage's unexpected code, always calls Finish, and then posts the end record with the result.
 * Stage 2 reads the fields stored by stage 1, and stage 3 reads the points stored by stage 2, all
 * through the shared data module dm_.
 */
#include "workers/fpsbuilder/fps_stages.h"

#include "engines/forward/eikonal.h"
#include "engines/forward/field_pool.h"
#include "foundation/dbtables/table.h"
#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/alloc.h"
#include "workers/fpsbuilder/hfps_params.h"
#include "workers/fpsbuilder/upper_curve.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <pthread.h>

namespace
{
// Linux limits a thread name to 15 characters; a longer name makes the call fail, and the thread
// keeps its old name.
void NameThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TCStageThread

TCStageThread::TCStageThread(TDM0& dm, qvos::WindowHandle window, std::uint16_t sender,
                             std::uint16_t endCode, int unexpected)
    : dm_(dm), window_(window), sender_(sender), endCode_(endCode), unexpected_(unexpected)
{
}

TCStageThread::~TCStageThread()
{
    Stop();
}

void TCStageThread::Start()
{
    // After a finished run that was never joined, the thread is still joinable, so Start does
    // nothing until WaitFor has joined it.
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TCStageThread::Stop()
{
    Terminate();
    WaitFor();
}

void TCStageThread::WaitFor()
{
    // Joining from the worker itself would raise a deadlock error in std::thread, so a call made
    // from inside a stage returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TCStageThread::Post(std::uint16_t code, int number) const
{
    // The low half of the record is always 0, and the number is cast to 16 bits, so only values
    // 0..65535 pass through unchanged.
    TCInterProcMes(0, sender_, code, std::uint16_t{0}, static_cast<std::uint16_t>(number))
        .Post(window_, ipcLocal);
}

void TCStageThread::Progress(std::uint16_t code, int percent)
{
    // lastPercent_ starts at 0, so 0 is never posted here, and values repeated by rounding are
    // dropped.
    if (percent > lastPercent_) {
        lastPercent_ = percent;
        Post(code, percent);
    }
}

void TCStageThread::Execute()
{
    int result = 0;
    try {
        result = Run();
    } catch (const std::exception& e) {
        SetError(e.what());
        result = unexpected_;
    }
    // Finish runs whether Run returned or threw, so buffers are freed and tables closed before the
    // end record goes out.
    Finish();
    result_ = result;
    Post(endCode_, result);
}

// ---------------------------------------------------------------------------------------------
// Stage 1

TCEikThread::TCEikThread(TDM0& dm, qvos::WindowHandle window)
    : TCStageThread(dm, window, TCIpmSenderId::EikonalThread, 137, 12)
{
}

int TCEikThread::Run()
{
    NameThread("VeskEiks");
    // What the fields are computed from, taken before anything is read for them: inputs that
    // change during the run then no longer match, and the next start computes anew. Inputs
    // that cannot be read fail the step that reads them, with its own code; fields stored
    // without a fingerprint are simply never reused.
    inputs_ = dm_.FieldInputs();
    // Steps stop at the first nonzero code; each step returns 11 when a stop was requested at its
    // check point.
    int result = LoadModel();
    if (result == 0)
        result = MakePointTable();
    if (result == 0)
        result = BuildFields();
    return result;
}

void TCEikThread::Finish()
{
    // Assigning an empty vector frees the 3N floats, which clear() would keep as capacity; ini_
    // still points into them until LoadModel runs again.
    block_ = std::vector<float>();
    // All of them: an exception inside the point table leaves the observation tables open
    // on this thread's connection otherwise.
    dm_.CloseTables(kTabAll);
}

void TCEikThread::ContinueDown(BCEQuasiGrid& grid, const TCUpperCurve& curve)
{
    const int nz = grid.GetNz();
    const std::vector<float>& xx = grid.GetXX();
    const std::vector<float>& zz = grid.GetZZ();
    // Each vertical once, left to right, straight from the node arrays: the model's own
    // vertical walk keeps one walk state per process.
    for (std::size_t c = 0; c < xx.size(); ++c) {
        const float x = xx[c];
        // Nodes are stored vertical by vertical, so the last index of column c is its top node;
        // with nz 11, column 2 reads zz[32].
        const float top = zz[c * static_cast<std::size_t>(nz) + static_cast<std::size_t>(nz) - 1];
        // The curve is clamped to the top node: with the curve at 100 and the top at 0, the point
        // sits at z 0.
        BCFPoint p(x, std::min(curve.GetZ(x), top), 0.0f);
        grid.CellDnContinueV(p);
    }
}

int TCEikThread::LoadModel()
{
    Post(133, 0);
    BCEQuasiGrid grid;
    std::string why;
    if (!grid.LoadModelDb(dm_.project->GetIniModelDir(), false, 1, false, &why)) {
        SetError(why);
        return 13;
    }
    // Continuation happens on the loaded grid before its arrays are copied, so the fields are
    // computed with the continued velocities.
    ContinueDown(grid, *dm_.curve);
    int nx = 0, nz = 0;
    grid.GetGridDimensions(nx, nz);
    // The node count is multiplied in 64 bits so it cannot wrap; 51 verticals of 11 nodes give 561
    // nodes and a block of 1683 floats.
    const std::int64_t n = std::int64_t{nx} * nz;
    const BCFPoint res = dm_.project->GetCompuRes();
    // ini_ is reset before any early return, so a failed load keeps no pointer from an earlier
    // run.
    ini_ = TCIniGrid{};
    horizons_.clear();
    if (n <= 0 || !qvos::TryResize(block_, static_cast<std::size_t>(3 * n)))
        return 14;
    std::fill(block_.begin(), block_.end(), 0.0f);
    // One allocation holds X, V, Z in that order; CopyModelArrays takes X, Z, V, so the pointers
    // decide which third gets which array.
    ini_.X = block_.data();
    ini_.V = block_.data() + n;
    ini_.Z = block_.data() + 2 * n;
    ini_.N = static_cast<std::int32_t>(n);
    ini_.Columns = nx;
    ini_.Layer = -1;
    ini_.WaveCode = 0;
    ini_.Rx = std::fabs(res.x);
    ini_.Rz = std::fabs(res.y);
    ini_.Horizons = &horizons_;
    grid.CopyModelArrays(ini_.X, ini_.Z, ini_.V);
    return Terminated() ? 11 : 0;
}

int TCEikThread::MakePointTable()
{
    Post(134, 0);
    const int n = dm_.MakePointTable();
    // -1 and -2 map to 15 and 16; a positive n is the failing table's number plus 100, so 101 when
    // src.db, table 1, cannot be opened.
    int result = n == 0 ? 0 : n == -1 ? 15 : n == -2 ? 16 : 100 + n;
    if (result != 0)
        SetError(qvdb::LastError());
    // A stop overrides any code from the table step.
    return Terminated() ? 11 : result;
}

int TCEikThread::BuildFields()
{
    Post(135, 0);
    const std::vector<TDM0::FieldPoint> points = dm_.FieldPoints();
    std::vector<BCFPoint> sources;
    sources.reserve(points.size());
    for (const TDM0::FieldPoint& p : points)
        sources.emplace_back(p.x, p.z, 0.0f);

    // The fields are built ahead on the engine's pool; they are stored here, one after
    // another, in the order of the points.
    const int builders = TCFieldPool::BuildersFor(0, static_cast<int>(sources.size()), ini_.N,
                                                  false, qvos::AvailableMemory() / 4 * 3);
    // The builder count is chosen against three quarters of the available memory, and the pool
    // receives Terminated as its stop check.
    TCFieldPool pool;
    switch (pool.Start(&ini_, false, builders, sources, [this] { return Terminated(); })) {
    case TCFieldPool::StartResult::Started:
        break;
    case TCFieldPool::StartResult::GridError:
        SetError(pool.Failure);
        return 14;
    case TCFieldPool::StartResult::NoMemory:
        SetError(pool.Failure);
        return 19;
    }

    // The table is created after the pool has started, so building goes on meanwhile; -1 maps to
    // 18, other failures to 100 + n.
    if (const int n = dm_.CreateFieldTable(); n != 0) {
        SetError(qvdb::LastError());
        return n == -1 ? 18 : 100 + n;
    }

    const int nNodes = ini_.N;
    // Nodes per vertical, guarded against zero columns; i % nz below identifies row 0.
    const int nz = nNodes / std::max(ini_.Columns, 1);
    const float none = std::numeric_limits<float>::quiet_NaN();
    // One buffer is reused for every field: node times first, then the vertical-edge values that
    // stage 2 reads at indices N..2N-1.
    std::vector<float> times(2 * static_cast<std::size_t>(nNodes));
    const int count = static_cast<int>(points.size());
    bool inputsStored = false;
    for (int k = 0; k < count; ++k) {
        if (Terminated())
            return 11;
        // A null field means the pool gave up: out of memory gives 19, a build failure with text
        // gives 17, otherwise it was a stop and gives 11.
        const TCFieldPool::Fields* f = pool.Take(k);
        if (f == nullptr) {
            if (pool.OutOfMemory()) {
                SetError("out of memory");
                return 19;
            }
            if (std::string why = pool.BuildFailure(); !why.empty()) {
                SetError(why);
                return 17;
            }
            return 11;
        }
        // A point the engine cannot seed gets no field: the rays that need it add nothing.
        if (f->firstInit == 0) {
            const TCEikonal& field = *f->first;
            const bool whole = field.Status == TCBuildStatus::Complete;
            // A node the front never reached keeps time 0 in the engine: it has no arrival.
            auto reached = [&](int i) { return whole || field.W[i] < 0; };
            for (int i = 0; i < nNodes; ++i) {
                times[static_cast<std::size_t>(i)] = reached(i) ? field.T[i] : none;
                // An edge value needs both ends reached; row 0 keeps the engine's value, and
                // TestPoint skips that midpoint. The i % nz test also keeps reached(-1) from being
                // evaluated at i = 0.
                const bool edge = i % nz == 0 || (reached(i) && reached(i - 1));
                times[static_cast<std::size_t>(nNodes + i)] = edge ? field.Tv[i] : none;
            }
            // The last field lands together with what the set was computed from.
            const bool last = k + 1 == count;
            if (!dm_.StoreTimeField(points[static_cast<std::size_t>(k)].fieldId, times,
                                    last ? inputs_ : std::nullopt)) {
                SetError(qvdb::LastError());
                pool.Release(k);
                return 20;
            }
            // This stays false when the last point had no field, so the fingerprint is then stored
            // on its own after the loop.
            inputsStored = last;
        }
        pool.Release(k);
        // Unseeded points count too: with 4 points the percents are 25, 50, 75, 100.
        Progress(136, static_cast<int>(std::trunc((k + 1) * 100.0 / count + 0.5)));
    }
    if (!inputsStored && inputs_ && !dm_.StoreFieldInputs(*inputs_)) {
        SetError(qvdb::LastError());
        return 20;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Stage 2

bool TCHorEqSolver::LoadModel(const std::string& modelFolder, const TCHfpsParams* params,
                              const TCUpperCurve* curve, std::string* error)
{
    BCQuasiGrid grid;
    if (!grid.LoadModelDb(modelFolder, false, 1, false, error))
        return false;
    int nx = 0;
    grid.GetGridDimensions(nx, Nz);
    N = nx * Nz;
    // A failed resize returns false without setting error, so the caller's message may be empty.
    if (N <= 0 || !qvos::TryResize(X, static_cast<std::size_t>(N)) ||
        !qvos::TryResize(Z, static_cast<std::size_t>(N)))
        return false;
    // Only node positions are needed here, so the velocity pointer is null.
    grid.CopyModelArrays(X.data(), Z.data(), nullptr);
    // Params and Curve are kept as pointers and must outlive every later SelectPoints call.
    Params = params;
    Curve = curve;
    return true;
}

void TCHorEqSolver::SelectPoints(float x1, float x2, float t)
{
    List.clear();
    XMin = std::min(x1, x2);
    XMax = std::max(x1, x2);
    // The tolerance is inclusive: with t 2 and TEps0 0, only a sum of exactly 2 is taken.
    const float lo = t - Params->TEps0;
    const float hi = t + Params->TEps0;
    for (int i = 0; i < 2 * N; ++i) {
        // A missing arrival (NaN) fails both tests.
        const float h = F1[i] + F2[i];
        if (lo <= h && h <= hi)
            TestPoint(i);
    }
}

void TCHorEqSolver::TestPoint(int i)
{
    const bool mid = i >= N;
    // With Nz 3 and rows at -20, -10, 0, i 17 is the midpoint for j 8, at row 2 and vertical 2,
    // with z = (Z[7] + Z[8]) / 2 = -5.
    const int j = i % N;
    const int row = j % Nz;
    const int vertical = j / Nz;
    // Row 0 has no node below it on its vertical, because j - 1 is the top of the previous
    // vertical.
    if (mid && row == 0)
        return;
    const float x = X[static_cast<std::size_t>(j)];
    // The window is inclusive, so x1 equal to x2 keeps only points at that x.
    if (x < XMin || x > XMax)
        return;
    const float z =
        mid ? (Z[static_cast<std::size_t>(j - 1)] + Z[static_cast<std::size_t>(j)]) * 0.5f
            : Z[static_cast<std::size_t>(j)];
    // Points exactly on the curve are kept; only points strictly above it are dropped.
    if (z > Curve->GetZ(x))
        return;
    List.push_back({x, z, mid ? 'v' : 'n', row, vertical});
}

TCFpsThreadR::TCFpsThreadR(TDM0& dm, qvos::WindowHandle window)
    : TCStageThread(dm, window, TCIpmSenderId::PointSetThread, 145, 22)
{
}

int TCFpsThreadR::Run()
{
    NameThread("VeskFps");
    const int result = Prepare();
    return result != 0 ? result : BuildPointSets();
}

void TCFpsThreadR::Finish()
{
    // Both 2N buffers are freed; solver_.F1 and F2 point at them until Prepare sets them again.
    f1_ = std::vector<float>();
    f2_ = std::vector<float>();
    dm_.CloseTables(kTabAll);
}

int TCFpsThreadR::Prepare()
{
    std::string why;
    if (!solver_.LoadModel(dm_.project->GetIniModelDir(), dm_.params, dm_.curve, &why)) {
        SetError(why);
        return 23;
    }
    const auto n2 = 2 * static_cast<std::size_t>(solver_.N);
    if (!qvos::TryResize(f1_, n2) || !qvos::TryResize(f2_, n2))
        return 24;
    // The pointers are set only after both resizes, because a resize can move the data.
    solver_.F1 = f1_.data();
    solver_.F2 = f2_.data();
    // -1 maps to 25, other failures to 200 + n.
    if (const int n = dm_.CreatePointSetTable(); n != 0) {
        SetError(qvdb::LastError());
        return n == -1 ? 25 : 200 + n;
    }
    if (const int n = dm_.OpenStageTables(); n != 0) {
        SetError(qvdb::LastError());
        return 200 + n;
    }
    return 0;
}

int TCFpsThreadR::EndResult()
{
    return dm_.HasFeasiblePoints() ? 0 : 27;
}

int TCFpsThreadR::BuildPointSets()
{
    Post(143, 0);
    int s = -1;
    int sources = 0;
    std::int32_t sourceField = 0;
    float sourceX = 0.0f;
    while (dm_.NextSource(sourceField, sourceX, sources)) {
        ++s;
        // A stop is noticed only between sources, so all receivers of the current source are
        // finished first.
        if (StopAsked())
            return 21;
        // The source field is loaded into f1_ once and reused for each of its receivers; a missing
        // field is not an error.
        const FieldLoad own = dm_.LoadTimeField(sourceField, f1_);
        if (own == FieldLoad::Failed) {
            SetError(qvdb::LastError());
            return 26;
        }
        int rays = 0;
        int k = 0;
        std::int32_t receiver = 0;
        float receiverX = 0.0f, observed = 0.0f;
        while (dm_.NextReceiver(receiver, receiverX, rays, observed)) {
            // A missing field (a point stage 1 could not seed) adds no point.
            if (own == FieldLoad::Loaded) {
                // The receiver's field is loaded into f2_ again for every ray.
                const FieldLoad other = dm_.LoadTimeField(receiver, f2_);
                if (other == FieldLoad::Failed) {
                    SetError(qvdb::LastError());
                    return 26;
                }
                if (other == FieldLoad::Loaded) {
                    solver_.SelectPoints(receiverX, sourceX, observed);
                    if (!dm_.StoreFeasiblePoints(solver_.List)) {
                        SetError(qvdb::LastError());
                        return 28;
                    }
                }
            }
            // k counts skipped rays too, so the percent still reaches the end of each source.
            ++k;
            // With 2 sources, on the second source (s 1) after 1 of 4 rays, (0.25 + 1) / 2 * 100 =
            // 62.5, which is posted as 63.
            Progress(144, static_cast<int>(std::trunc(
                              (double(k) / rays + s) / std::max(sources, 1) * 100.0 + 0.5)));
        }
    }
    // A run without errors still ends with 27 when no feasible point was stored.
    return EndResult();
}

// ---------------------------------------------------------------------------------------------
// Stage 3

TCEnvThread::TCEnvThread(TDM0& dm, qvos::WindowHandle window)
    : TCStageThread(dm, window, TCIpmSenderId::EnvelopeThread, 148, 32)
{
}

int TCEnvThread::Run()
{
    NameThread("VeskEnv");
    // OpenBits is virtual, so a derived stage can open other tables; a failed open gives 300 + n.
    if (const int n = dm_.OpenTables(OpenBits()); n != 0) {
        SetError(qvdb::LastError());
        return 300 + n;
    }
    return Reduce();
}

void TCEnvThread::Finish()
{
    dm_.CloseTables(kTabAll);
}

int TCEnvThread::Reduce()
{
    Post(146, 0);
    try {
        // All marks change together: a failed run leaves the earlier marks as they were.
        qvdb::Transaction unit(dm_.p_tabFPS);
        // Clearing inside the transaction lets a rerun with another Degree drop the earlier marks
        // first.
        dm_.ClearReduction();
        const int passes = PassCount();
        // Each pass gets an equal share of 100; with two passes, the second starts at 50, and 10
        // rays post 55 up to 100.
        const double step = 100.0 / passes;
        IPointVect rays;
        for (int p = 0; p < passes; ++p) {
            const bool first = p == 0;
            dm_.LoadRayList(rays, first);
            // This return skips Commit; a later pass with no rays simply posts nothing.
            if (first && rays.empty())
                return 33;
            const int n = static_cast<int>(rays.size());
            for (int k = 0; k < n; ++k) {
                dm_.ReducePointSet(rays[static_cast<std::size_t>(k)], first);
                Progress(147, static_cast<int>(std::trunc((k + 1) * step / n + 0.5 + p * 50)));
            }
        }
        unit.Commit();
        return 0;
    } catch (const qvdb::TableError& e) {
        SetError(e.what());
        return 34;
    }
}

#include "engines/forward/eikonal.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engines/forward/detail/field_kernels.h"
#include "engines/forward/detail/field_math.h"

using namespace qvdps;

namespace
{

// Heap keys order records by (time, place) as one unsigned compare: the time's bits made
// monotonic (negative floats reversed, -0 taken as +0, which compares equal to it), the
// place below them. Times are never NaN: every stored time passed ToTime.
constexpr int kArity = 4;
constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

std::uint64_t HeapKey(float time, int place)
{
    const float t = time == 0.0f ? 0.0f : time;
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return static_cast<std::uint64_t>(bits) << 32 | static_cast<std::uint32_t>(place);
}

int PlaceOf(std::uint64_t key)
{
    return static_cast<int>(key & 0xffffffffu);
}

} // namespace

void TCWaveFront::Reset()
{
    records_.clear();
    records_.push_back(TCWFRec{0.0f, -1});
}

int TCWaveFront::FindMin(int start) const
{
    const int n = static_cast<int>(records_.size());
    const int s = std::max(start, 0);
    if (s >= n)
        return n;
    const TCWFRec* r = records_.data();
    int best = s;
    for (int i = s + 1; i < n; ++i) {
        if (r[i].time < r[best].time)
            best = i;
    }
    return best;
}

void TCWaveFront::Swap(int a, int b)
{
    std::swap(records_[a], records_[b]);
}

TCEikonal::TCEikonal(TCDPGrid* grid, bool firstLeg) : Grid(grid), FirstLeg(firstLeg)
{
    if (grid == nullptr || grid->N <= 0 || grid->CrushT().empty())
        return;
    X = grid->X().data();
    Z = grid->Z().data();
    Xv = grid->Xv().data();
    Zv = grid->Zv().data();
    Xh = grid->Xh().data();
    Zh = grid->Zh().data();
    V = (firstLeg ? grid->V() : grid->V2()).data();
    FirstActiveRow = grid->FirstActiveRow;
    Columns = grid->Columns;
    Nz = grid->Nz;
    N = grid->N;
    ActiveNodes = grid->Columns * grid->ActiveRows;
    Rz = grid->Rz;
    Rx = grid->Rx;
    Eps = grid->Eps;
    CrushT = grid->CrushT().data();
    CrushX = grid->CrushX().data();
    CrushZ = grid->CrushZ().data();
    try {
        timeBlock_.assign(3 * static_cast<std::size_t>(N) - static_cast<std::size_t>(Nz), 0.0f);
        place_.assign(static_cast<std::size_t>(N), 0);
        Front.reserve(static_cast<std::size_t>(ActiveNodes) + 1);
        // Reserved, not filled: the heap holds the live front, a small part of the nodes.
        heap_.reserve(static_cast<std::size_t>(ActiveNodes) + 1 + kArity);
        heapPos_.assign(static_cast<std::size_t>(ActiveNodes) + 1, -1);
    } catch (const std::bad_alloc&) {
        timeBlock_.clear();
        place_.clear();
        return;
    }
    T = timeBlock_.data();
    Tv = T + N;
    Th = T + 2 * N;
    W = place_.data();
    Front.Reset();
    Ok = true;
}

TCEikonal::~TCEikonal() = default;

void TCEikonal::Clear()
{
    std::fill(timeBlock_.begin(), timeBlock_.end(), 0.0f);
    std::fill(place_.begin(), place_.end(), 0);
    Front.Reset();
    CurrentPlace = 0;
    Frozen = 0;
    Status = TCBuildStatus::NotBuilt;
    AcrossCell = -1;
}

int TCEikonal::Init(const BCFPoint& source)
{
    Clear();
    int cell = 0;
    if (!Grid->GetCellIndex(source, cell))
        return kEikInitOutside;
    Source = source;
    CorrectSrcLoc(Source, cell);
    SourceCell = cell;
    if (!(V[SourceCell] > 0.0f))
        return kEikInitNoVelocity;
    Front.Reset();
    InitWFTFFromSrc();
    return kEikInitOk;
}

int TCEikonal::Init(const TCEikonal* first)
{
    Clear();
    // No point source: mid points are never taken for one, and no cell holds it.
    Source = SnappedSource = BCFPoint(FLT_MAX, FLT_MAX, 0.0f);
    SourceCell = -1;
    if (first == nullptr || first->Grid != Grid || !first->Ok)
        return kEikInitOutside;
    for (int i = FirstActiveRow; i < N; i += Nz) {
        // A node the first leg never reached has no time to hand on.
        if (first->W[i] >= 0)
            continue;
        T[i] = first->T[i];
        PushTimeToWf(i, T[i]);
    }
    for (int i = FirstActiveRow; i < N - Nz; i += Nz)
        Th[i] = first->Th[i];
    return kEikInitOk;
}

void TCEikonal::PushTimeToWf(int node, float t)
{
    T[node] = t;
    Front.push_back(TCWFRec{t, node});
    W[node] = static_cast<std::int32_t>(Front.size()) - 1;
    if (heapOn_)
        HeapInsert(W[node]);
}

void TCEikonal::HeapUp(int slot)
{
    const std::uint64_t e = heap_[slot];
    while (slot > 0) {
        const int parent = (slot - 1) / kArity;
        if (!(e < heap_[parent]))
            break;
        heap_[slot] = heap_[parent];
        heapPos_[PlaceOf(heap_[slot])] = slot;
        slot = parent;
    }
    heap_[slot] = e;
    heapPos_[PlaceOf(e)] = slot;
}

void TCEikonal::HeapDown(int slot)
{
    // Slots past the last entry hold kNoKey, so a node's four children are always readable.
    const std::uint64_t e = heap_[slot];
    for (;;) {
        const int child = kArity * slot + 1;
        if (child >= heapSize_)
            break;
        const std::uint64_t* c = heap_.data() + child;
        const int a = c[1] < c[0] ? 1 : 0;
        const int b = c[3] < c[2] ? 3 : 2;
        const int least = c[b] < c[a] ? b : a;
        if (!(c[least] < e))
            break;
        heap_[slot] = c[least];
        heapPos_[PlaceOf(c[least])] = slot;
        slot = child + least;
    }
    heap_[slot] = e;
    heapPos_[PlaceOf(e)] = slot;
}

void TCEikonal::HeapInsert(int place)
{
    // Every active node is pushed at most once, so the places never outgrow the reserve.
    if (place >= static_cast<int>(heapPos_.size()))
        return;
    while (static_cast<int>(heap_.size()) < heapSize_ + 1 + kArity)
        heap_.push_back(kNoKey);
    heap_[heapSize_] = HeapKey(Front[place].time, place);
    HeapUp(heapSize_++);
}

int TCEikonal::HeapPopMin()
{
    const int top = PlaceOf(heap_[0]);
    heapPos_[top] = -1;
    const std::uint64_t last = heap_[--heapSize_];
    heap_[heapSize_] = kNoKey;
    if (heapSize_ > 0) {
        heap_[0] = last;
        heapPos_[PlaceOf(last)] = 0;
        HeapDown(0);
    }
    return top;
}

// The march with the update of an interior node compiled into it (the update of the grid's
// border stays a call, ModifyBorder), once for any x86-64 and once for a machine with the
// wider vector unit: the newer instructions round every operation exactly as the older ones
// do (contraction stays off), so both give the same field.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((flatten)) TCBuildStatus TCEikonal::MarchPlain()
{
    return March();
}

__attribute__((flatten, target("avx2"))) TCBuildStatus TCEikonal::MarchWide()
{
    return March();
}

TCBuildStatus TCEikonal::Build()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide ? MarchWide() : MarchPlain();
}
#else
TCBuildStatus TCEikonal::Build()
{
    return March();
}
#endif

TCBuildStatus TCEikonal::March()
{
    CurrentPlace = 0;
    Frozen = 0;
    heap_.assign(kArity, kNoKey);
    heapSize_ = 0;
    std::fill(heapPos_.begin(), heapPos_.end(), -1);
    for (int p = 1; p < static_cast<int>(Front.size()); ++p)
        HeapInsert(p);
    heapOn_ = true;
    while (CurrentPlace < ActiveNodes) {
        if (CurrentPlace > 0)
            ModifyWFTF(Front[CurrentPlace].node);
        const int k = CurrentPlace + 1;
        // An empty live front before every active node is frozen: the rest is unreachable.
        if (heapSize_ == 0)
            break;
        const int a = HeapPopMin();
        CurrentPlace = k;
        if (a != k) {
            Front.Swap(a, k);
            W[Front[a].node] = a;
            // The record that stood at k now stands at a: the same time at a later place.
            const int slot = heapPos_[k];
            heapPos_[k] = -1;
            heap_[slot] =
                (heap_[slot] & ~std::uint64_t{0xffffffffu}) | static_cast<std::uint32_t>(a);
            heapPos_[a] = slot;
            HeapDown(slot);
        }
        W[Front[k].node] = -k;
        Frozen = k;
    }
    heapOn_ = false;
    Status = Frozen == ActiveNodes ? TCBuildStatus::Complete : TCBuildStatus::FrontExhausted;
    return Status;
}

void TCEikonal::ChooseNodeTime(int node, float a, float b)
{
    const float m = b < a ? b : a;
    if (W[node] < 0)
        return; // frozen times are final
    if (!(T[node] > kTimeSet)) {
        if (m < kNoTime && W[node] == 0)
            PushTimeToWf(node, m);
        return;
    }
    if (m <= T[node]) {
        const bool lower = m < T[node];
        T[node] = m;
        if (lower && W[node] > 0) {
            Front[W[node]].time = m;
            if (heapOn_ && heapPos_[W[node]] >= 0) {
                const int slot = heapPos_[W[node]];
                heap_[slot] = HeapKey(m, W[node]);
                HeapUp(slot);
            }
        }
    }
}

float TCEikonal::ChooseAddNodeTime(float current, float a, float b) const
{
    const float m = b < a ? b : a;
    if (!(current > kTimeSet))
        return m < kNoTime ? m : 0.0f;
    return m < current ? m : current;
}

double TCEikonal::FDist(double x1, double z1, double x2, double z2)
{
    return Dist(x1, z1, x2, z2);
}

float TCEikonal::TimeFromNode(int node, float x, float z, float v) const
{
    return ToTime(Travel(Dist(X[node], Z[node], x, z), v));
}

float TCEikonal::TimeViaNode(int node, float x, float z, float v) const
{
    return ToTime(T[node] + Travel(Dist(X[node], Z[node], x, z), v));
}

float TCEikonal::TimeViaNodeH(int edge, float x, float z, float v) const
{
    const float dx = Xh[edge] - x;
    const float dz = Zh[edge] - z;
    const float sq = dx * dx + dz * dz;
    return ToTime(Th[edge] + Travel(std::sqrt(static_cast<double>(sq)), v));
}

float TCEikonal::TminViaCrush(int n, float x, float z, float v) const
{
    // A cell without velocity is never crossed: every candidate would be infinite.
    if (!(v > 0.0f))
        return kNoTime;
    double best = kInf;
    MinTimesViaPoints(CrushT, CrushX, CrushZ, std::min(n, kCrushMax), &x, &z, 1, v, &best);
    return ToTime(best);
}

bool TCEikonal::IsSourcePoint(float x, float z) const
{
    return std::fabs(x - SnappedSource.x) <= kTimeSet && std::fabs(z - SnappedSource.y) <= kTimeSet;
}

// Receiver set-up and the tracing loop of the ray tracer; the step rules are in ray_steps.cpp.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engines/forward/detail/field_math.h"
#include "engines/forward/dp_grid.h"
#include "engines/forward/eikonal.h"
#include "engines/forward/ray_tracer.h"

// Caches pointers into the grid's coordinate and subdivision arrays, so the grid must outlive the
// tracer and keep those arrays in place.
TCRayTracer::TCRayTracer(TCDPGrid* grid)
    : Grid(grid), X(grid->X().data()), Z(grid->Z().data()), Nz(grid->Nz),
      StepLimitBase(grid->Columns * grid->ActiveRows), CrushT(grid->CrushT().data()),
      CrushX(grid->CrushX().data()), CrushZ(grid->CrushZ().data()), Rz(grid->Rz), Rx(grid->Rx)
{
}

double TCRayTracer::FDist(double x1, double z1, double x2, double z2)
{
    return qvdps::Dist(x1, z1, x2, z2);
}

// Must come before Trace. Between the two Trace calls of a two-leg wave, it switches the times and
// velocities the second leg steps through.
void TCRayTracer::SetEikonal(TCEikonal* field)
{
    Eikonal = field;
    T = field->T;
    Tv = field->Tv;
    Th = field->Th;
    V = field->V;
}

bool TCRayTracer::Init(const BCFPoint& receiver)
{
    Path.clear();
    // Only WaveCode 0 starts directly in the final leg; any other code starts in the first leg.
    FinalLeg = Grid->WaveCode == 0;
    int cell = 0;
    if (!Grid->GetCellIndex(receiver, cell))
        return false;
    // A two-leg ray must start above the reflecting row.
    if (!FinalLeg && cell % Nz < Grid->FirstActiveRow + 1)
        return false;
    Receiver = receiver;
    // CorrectRcvLoc fills SnappedReceiver and leaves Receiver as given; Append starts the path at
    // the unsnapped receiver.
    BCFPoint point = receiver;
    CorrectRcvLoc(point, cell);
    ReceiverCell = cell;
    TurningCell = 0;
    JustTurned = false;
    TotalTime = 0.0f;
    FirstStep = true;
    return true;
}

void TCRayTracer::CorrectRcvLoc(BCFPoint& point, int cell)
{
    SnappedReceiver = point;
    Kind = pecInside;
    float& x = SnappedReceiver.x;
    float& z = SnappedReceiver.y;
    const int r = cell;
    // The tests take the receiver to lie inside the cell, so each distance is one-sided. Being
    // within Rx of the left column snaps x onto it, and being within Rz of the top or bottom node
    // then makes it a corner.
    if (x - X[r] < Rx) {
        x = X[r];
        Kind = pecLeftEdge;
        if (Z[r] - z < Rz) {
            z = Z[r];
            Kind = pecTopLeft;
        } else if (z - Z[r - 1] < Rz) {
            z = Z[r - 1];
            Kind = pecBottomLeft;
        }
    } else if (X[r + Nz] - x < Rx) {
        x = X[r + Nz];
        Kind = pecRightEdge;
        if (Z[r + Nz] - z < Rz) {
            z = Z[r + Nz];
            Kind = pecTopRight;
        } else if (z - Z[r + Nz - 1] < Rz) {
            z = Z[r + Nz - 1];
            Kind = pecBottomRight;
        }
    } else {
        // Cell edges may slope, so the top and bottom z are interpolated at x. The bottom test
        // runs second and wins when both are within Rz.
        const float zt = Z[r] + (x - X[r]) * (Z[r + Nz] - Z[r]) / (X[r + Nz] - X[r]);
        if (std::fabs(zt - z) < Rz) {
            z = zt;
            Kind = pecTopEdge;
        }
        const float zb =
            Z[r - 1] + (x - X[r - 1]) * (Z[r + Nz - 1] - Z[r - 1]) / (X[r + Nz - 1] - X[r - 1]);
        if (std::fabs(z - zb) < Rz) {
            z = zb;
            Kind = pecBottomEdge;
        }
    }
}

void TCRayTracer::GetTotalTime()
{
    const int r = ReceiverCell;
    // A node receiver takes that node's time directly: top-left r, bottom-left r-1, top-right
    // r+Nz, bottom-right r+Nz-1.
    switch (Kind) {
    case pecInside:
        GetTotalTimeRcvInside();
        break;
    case pecTopLeft:
        TotalTime = T[r];
        break;
    case pecBottomLeft:
        TotalTime = T[r - 1];
        break;
    case pecTopRight:
        TotalTime = T[r + Nz];
        break;
    case pecBottomRight:
        TotalTime = T[r + Nz - 1];
        break;
    case pecTopEdge:
    case pecBottomEdge:
        GetTotalTimeRcvHor();
        break;
    default:
        GetTotalTimeRcvVert();
        break;
    }
}

void TCRayTracer::GetTotalTimeRcvHor()
{
    GetTotalTimeRcvOnEdge(Kind == pecTopEdge ? 0 : 1, true);
}

void TCRayTracer::GetTotalTimeRcvVert()
{
    GetTotalTimeRcvOnEdge(Kind == pecLeftEdge ? 2 : 3, false);
}

void TCRayTracer::GetTotalTimeRcvOnEdge(int edge, bool alongX)
{
    const int n = FormEdge(ReceiverCell, edge);
    const float* along = alongX ? CrushX : CrushZ;
    float& s = alongX ? SnappedReceiver.x : SnappedReceiver.y;
    const float half = (alongX ? Rx : Rz) / 2.0f;
    // The interval is clamped to 0..n-2 so that i+1 is a point, which needs n of at least two.
    int i = DP_FindInterval(along, n, s);
    if (i < 0)
        i = 0;
    else if (i > n - 2)
        i = n - 2;
    // Close to a subdivision point the receiver takes that point and its time, on either side
    // of it; the far end node is left to the interpolation.
    int onto = -1;
    if (std::fabs(s - along[i]) <= half)
        onto = i;
    else if (i != n - 2 && std::fabs(s - along[i + 1]) < half)
        onto = i + 1;
    if (onto >= 0) {
        TotalTime = CrushT[onto];
        SnappedReceiver.x = CrushX[onto];
        SnappedReceiver.y = CrushZ[onto];
        return;
    }
    // For example, times 1 and 2 at coordinates 0 and 10 give 1.4 at s = 4.
    TotalTime =
        CrushT[i] + (CrushT[i + 1] - CrushT[i]) * (s - along[i]) / (along[i + 1] - along[i]);
}

void TCRayTracer::GetTotalTimeRcvInside()
{
    const int r = ReceiverCell;
    const double v = V[r];
    TotalTime = FLT_MAX;
    NextT = FLT_MAX;
    if (!(v > 0.0))
        return; // a cell without velocity is never crossed: no ray
    const BCFPoint& rcv = SnappedReceiver;
    // With the source in the receiver's cell, the straight time is the first candidate. NextT = 0
    // makes the source the next point unless an edge point gives a smaller total.
    if (FinalLeg && Eikonal->SourceCell == r) {
        const BCFPoint& s = Eikonal->SnappedSource;
        TotalTime = static_cast<float>(FDist(s.x, s.y, rcv.x, rcv.y) / v);
        NextX = s.x;
        NextZ = s.y;
        NextT = 0.0f;
        NextKind = pecInside;
    }
    // The vertical edges' end points are the horizontal edges' end points: visited once.
    for (int edge = 0; edge < 4; ++edge) {
        const int n = FormEdge(r, edge);
        const int first = edge < 2 ? 0 : 1;
        const int last = edge < 2 ? n - 1 : n - 2;
        int chosen = -1;
        for (int i = first; i <= last; ++i) {
            const float a =
                static_cast<float>(FDist(rcv.x, rcv.y, CrushX[i], CrushZ[i]) / v + CrushT[i]);
            // The total through a point is its straight time at the cell velocity plus its field
            // time, and a tie goes to the earlier field time. TotalTime carries across edges, so a
            // later edge replaces the Next fields only by beating every earlier one.
            if (a < TotalTime || (a == TotalTime && CrushT[i] < NextT)) {
                TotalTime = a;
                NextT = CrushT[i];
                chosen = i;
            }
        }
        if (chosen >= 0) {
            NextX = CrushX[chosen];
            NextZ = CrushZ[chosen];
            NextKind = EdgePlace(edge, chosen, n);
        }
    }
}

void TCRayTracer::Append(float t, int cell)
{
    // The first path point is the unsnapped receiver; each later one is the point the step left
    // from.
    const float x = Path.empty() ? Receiver.x : PrevX;
    const float z = Path.empty() ? Receiver.y : PrevZ;
    Path.push_back(TCRayPoint{x, z, t, cell});
}

bool TCRayTracer::Trace()
{
    const BCFPoint& source = Eikonal->SnappedSource;
    int cell = 0;
    float x = 0.0f;
    float z = 0.0f;
    float t = 0.0f;
    // A first call starts at the receiver. A call resumed after the turn starts from the turning
    // point kept by the last step.
    if (FirstStep) {
        if (FinalLeg && std::fabs(SnappedReceiver.x - source.x) < 2.0f * Rx &&
            std::fabs(SnappedReceiver.y - source.y) < 2.0f * Rz)
            return false; // too close to the source for a ray
        GetTotalTime();
        t = TotalTime;
        x = SnappedReceiver.x;
        z = SnappedReceiver.y;
        cell = ReceiverCell;
        Reached = false;
    } else {
        x = PrevX;
        z = PrevZ;
        t = PrevT;
        cell = TurningCell;
    }
    // Every step moves to a point no later than the current one, but points of equal time may
    // follow one another in a cycle; the limit ends every such ray.
    const std::int64_t limit = 4 * static_cast<std::int64_t>(StepLimitBase);
    for (std::int64_t steps = 1;; ++steps) {
        if (!Step(cell, x, z, t))
            return false;
        if (steps > limit)
            return false;
        // The last segment takes all the remaining time PrevT, since the source's time is 0. The
        // path then closes with the given source point.
        if (FinalLeg && std::fabs(x - source.x) < Rx && std::fabs(z - source.y) < Rz) {
            Append(PrevT, cell);
            const BCFPoint& s = Eikonal->Source;
            Path.push_back(TCRayPoint{s.x, s.y, 0.0f, Eikonal->SourceCell});
            return true;
        }
        // A turn is the first-leg step that set Reached without moving, so PrevT - t is 0 and
        // nothing is appended before returning.
        const bool turn = !FinalLeg && Reached;
        if (turn) {
            FinalLeg = true;
            JustTurned = true;
            TurningCell = cell;
        }
        // Zero-time steps add no path entry.
        if (PrevT - t != 0.0f)
            Append(PrevT - t, cell);
        if (turn)
            return true;
    }
}

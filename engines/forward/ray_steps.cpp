// One step of a ray: the next point is the edge subdivision point (or the source) from which a
// straight segment at the cell's velocity best explains the drop in travel time.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engines/forward/dp_grid.h"
#include "engines/forward/eikonal.h"
#include "engines/forward/ray_tracer.h"

namespace
{

// The cells around the previous cell C, in the order the source is looked for among them.
enum Nb : std::uint8_t { nbC, nbU, nbD, nbL, nbR, nbUL, nbUR, nbDL, nbDR, nbNone };
// Row and column offsets of each Nb neighbour. A row offset of +1 is the cell above, since the top
// flag belongs to row Nz-1. A neighbour's index is cell + column offset * Nz + row offset.
constexpr int kNbRow[] = {0, 1, -1, 0, 0, 1, 1, -1, -1};
constexpr int kNbColumn[] = {0, 0, 0, -1, 1, -1, 1, -1, 1};
// Bit k of a mask stands for neighbour k, so bit 0 is C and bit 8 is DR.
constexpr unsigned Bit(Nb nb)
{
    return 1u << nb;
}

// Boundary flags of a cell; a cell of a grid one cell wide or one active row high carries two
// opposite flags at once, so the cases below test flags, not a single place class.
enum : unsigned { bTop = 1, bBottom = 2, bLeft = 4, bRight = 8 };

// Whether an edge of a called cell is scored.
enum class On : std::uint8_t { No, Yes, If, IfNot, UnlessJustTurned, UnlessReached };
// Decides one edge of a called cell. comparison picks one of the case's four Faster results and is
// read only by If and IfNot.
struct EdgeRule {
    On on = On::No;
    std::uint8_t comparison = 0;
};
// Comparison slots of a case: f (or a), b, c, e.
constexpr EdgeRule N{}, Y{On::Yes};
constexpr EdgeRule ifF{On::If, 0}, notF{On::IfNot, 0};
// Slot 0 is named f in cases with one comparison and a in cases with four, so ifF and ifA are the
// same rule.
constexpr EdgeRule ifA{On::If, 0}, notA{On::IfNot, 0};
constexpr EdgeRule ifB{On::If, 1}, notB{On::IfNot, 1};
constexpr EdgeRule ifC{On::If, 2}, notC{On::IfNot, 2};
constexpr EdgeRule ifE{On::If, 3}, notE{On::IfNot, 3};
// unlessTurned reads JustTurned and unlessReached reads Reached. Reached stays set after the first
// leg ends, so in the final leg these bottom edges are left out.
constexpr EdgeRule unlessTurned{On::UnlessJustTurned}, unlessReached{On::UnlessReached};

// FirstStep holds until the first step that succeeds. JustTurned holds from the turn until the
// next successful step of the final leg.
enum class When : std::uint8_t { Always, FirstStep, LaterSteps, JustTurned, FirstOrJustTurned };

// The default cell nbNone ends a case's call list, so unused slots are skipped. Default edge rules
// score nothing.
struct CellCall {
    Nb cell = nbNone;
    When when = When::Always;
    EdgeRule top, bottom, left, right;
};

// V[faster] > V[slower].
struct Faster {
    Nb faster = nbC;
    Nb slower = nbC;
};

// Both: any leg. FirstOnly: skipped in the final leg. EndsFirst: in the first leg of a two-leg
// wave the point lies on the reflecting row and the leg ends; the calls serve the final leg.
enum class Leg : std::uint8_t { Both, FirstOnly, EndsFirst };

// Unused trailing comparison slots default to C against C and so always read false.
struct StepCase {
    unsigned boundary = 0; // every flag must hold; 0 matches any cell
    Leg leg = Leg::Both;
    Faster comparisons[4];
    CellCall calls[4];
};

// sources masks the neighbours searched for the source in the final leg. Unwritten trailing cases
// are defaults with boundary 0, but the last written case already matches any cell in any leg.
// PlanStep therefore never reaches them, and its chosen case is never null.
struct StepMember {
    unsigned sources = 0;
    StepCase cases[5]; // the last case with boundary 0 always matches
};

constexpr When kAlways = When::Always, kFirst = When::FirstStep, kLater = When::LaterSteps,
               kTurned = When::JustTurned, kFirstOrTurned = When::FirstOrJustTurned;

// An edge shared by two cells is scored in the faster one, a tie going to the lower or the right
// cell; C is scored by the node members only at the first step (or just after the turn), by
// the edge members at later steps only when it owns the shared edge. Cases are tried in order.
// A case: {boundary flags, leg, comparisons, calls}; a call: {cell, when, top, bottom, left,
// right}.
// clang-format off
constexpr StepMember kTopLeft{
    Bit(nbC) | Bit(nbU) | Bit(nbL) | Bit(nbUL),
    {{bTop | bLeft, Leg::Both, {},
      {{nbC, kFirst, Y, Y, Y, Y}}},
     {bTop, Leg::Both, {{nbL, nbC}},
      {{nbC, kFirst, Y, Y, notF, Y},
       {nbL, kAlways, Y, Y, Y, ifF}}},
     {bLeft, Leg::Both, {{nbU, nbC}},
      {{nbC, kFirst, notF, Y, Y, Y},
       {nbU, kAlways, Y, ifF, Y, Y}}},
     {bBottom, Leg::FirstOnly, {{nbL, nbC}},
      {{nbL, kAlways, Y, Y, Y, ifF}}},
     {0, Leg::Both, {{nbU, nbC}, {nbL, nbC}, {nbUL, nbU}, {nbUL, nbL}},
      {{nbC, kFirst, notA, Y, notB, Y},
       {nbU, kAlways, Y, ifA, notC, Y},
       {nbL, kAlways, notE, Y, Y, ifB},
       {nbUL, kAlways, Y, ifE, Y, ifC}}}}};

// Mirror of the top-left member. The shared vertical edge is compared as C against R, so C scores
// its right edge only when it is faster than R, and a tie goes to R's left edge.
constexpr StepMember kTopRight{
    Bit(nbC) | Bit(nbU) | Bit(nbR) | Bit(nbUR),
    {{bTop | bRight, Leg::Both, {},
      {{nbC, kFirst, Y, Y, Y, Y}}},
     {bTop, Leg::Both, {{nbC, nbR}},
      {{nbC, kFirst, Y, Y, Y, ifF},
       {nbR, kAlways, Y, Y, notF, Y}}},
     {bRight, Leg::Both, {{nbU, nbC}},
      {{nbC, kFirst, notF, Y, Y, N},
       {nbU, kAlways, Y, ifF, Y, Y}}},
     {bBottom, Leg::FirstOnly, {{nbR, nbC}},
      {{nbR, kAlways, Y, Y, ifF, Y}}},
     {0, Leg::Both, {{nbU, nbC}, {nbC, nbR}, {nbU, nbUR}, {nbUR, nbR}},
      {{nbC, kFirst, notA, Y, Y, ifB},
       {nbU, kAlways, Y, ifA, Y, ifC},
       {nbR, kAlways, notE, Y, notB, Y},
       {nbUR, kAlways, Y, ifE, notC, Y}}}}};

// A bottom-left node may lie on the lowest active row. There, in the first leg, an EndsFirst case
// stops the leg. In the final leg the bottom-row case scores C again just after the turn, but only
// its left edge and only when L is not faster.
constexpr StepMember kBottomLeft{
    Bit(nbC) | Bit(nbD) | Bit(nbL) | Bit(nbDL),
    {{bBottom | bLeft, Leg::EndsFirst, {},
      {{nbC, kFirstOrTurned, Y, Y, Y, Y}}},
     {bLeft, Leg::Both, {{nbC, nbD}},
      {{nbC, kFirst, Y, ifF, Y, Y},
       {nbD, kAlways, notF, Y, Y, Y}}},
     {bBottom, Leg::EndsFirst, {{nbL, nbC}},
      {{nbC, kFirst, Y, Y, notF, Y},
       {nbC, kTurned, N, N, notF, N},
       {nbL, kAlways, Y, unlessReached, Y, ifF}}},
     {0, Leg::Both, {{nbC, nbD}, {nbL, nbC}, {nbDL, nbD}, {nbL, nbDL}},
      {{nbC, kFirst, Y, ifA, notB, Y},
       {nbD, kAlways, notA, Y, notC, Y},
       {nbL, kAlways, Y, ifE, Y, ifB},
       {nbDL, kAlways, notE, Y, Y, ifC}}}}};

// The bottom-left member mirrored. On the lowest row, R's bottom edge is left out once the first
// leg has reached the reflecting row.
constexpr StepMember kBottomRight{
    Bit(nbC) | Bit(nbD) | Bit(nbR) | Bit(nbDR),
    {{bBottom | bRight, Leg::EndsFirst, {},
      {{nbC, kFirstOrTurned, Y, Y, Y, Y}}},
     {bRight, Leg::Both, {{nbC, nbD}},
      {{nbC, kFirst, Y, ifF, Y, Y},
       {nbD, kAlways, notF, Y, Y, Y}}},
     {bBottom, Leg::EndsFirst, {{nbC, nbR}},
      {{nbC, kFirst, Y, Y, Y, ifF},
       {nbC, kTurned, N, N, N, ifF},
       {nbR, kAlways, Y, unlessReached, notF, Y}}},
     {0, Leg::Both, {{nbC, nbD}, {nbC, nbR}, {nbD, nbDR}, {nbR, nbDR}},
      {{nbC, kFirst, Y, ifA, Y, ifB},
       {nbD, kAlways, notA, Y, Y, ifC},
       {nbR, kAlways, Y, ifE, notB, Y},
       {nbDR, kAlways, notE, Y, notC, Y}}}}};

// A point inside a top edge touches only C and the cell above. On the top row there is no U, so C
// scores its other three edges at every step. Otherwise the shared edge goes to U when U is
// faster, and at later steps C scores all four edges only when it owns that edge.
constexpr StepMember kTopSide{
    Bit(nbC) | Bit(nbU),
    {{bTop, Leg::Both, {},
      {{nbC, kAlways, N, Y, Y, Y}}},
     {0, Leg::Both, {{nbU, nbC}},
      {{nbU, kAlways, Y, ifF, Y, Y},
       {nbC, kFirst, notF, Y, Y, Y},
       {nbC, kLater, notF, notF, notF, notF}}}}};

// At later steps C scores all four edges only when it is faster than D. On the lowest row its
// bottom edge is skipped just after the turn, and in the first leg the EndsFirst case stops the
// leg there.
constexpr StepMember kBottomSide{
    Bit(nbC) | Bit(nbD),
    {{bBottom, Leg::EndsFirst, {},
      {{nbC, kAlways, Y, unlessTurned, Y, Y}}},
     {0, Leg::Both, {{nbC, nbD}},
      {{nbC, kFirst, Y, ifF, Y, Y},
       {nbC, kLater, ifF, ifF, ifF, ifF},
       {nbD, kAlways, notF, Y, Y, Y}}}}};

// The shared vertical edge is compared as L against C, a tie going to C. On the first column, C's
// left edge lies outside the grid and is never scored.
constexpr StepMember kLeftSide{
    Bit(nbC) | Bit(nbL),
    {{bLeft, Leg::Both, {},
      {{nbC, kAlways, Y, Y, N, Y}}},
     {0, Leg::Both, {{nbL, nbC}},
      {{nbL, kAlways, Y, Y, Y, ifF},
       {nbC, kFirst, Y, Y, notF, Y},
       {nbC, kLater, notF, notF, notF, notF}}}}};

// On the last column C's right edge is never scored. Otherwise C owns the edge shared with R only
// when C is faster, a tie going to R.
constexpr StepMember kRightSide{
    Bit(nbC) | Bit(nbR),
    {{bRight, Leg::Both, {},
      {{nbC, kAlways, Y, Y, Y, N}}},
     {0, Leg::Both, {{nbC, nbR}},
      {{nbR, kAlways, Y, Y, notF, Y},
       {nbC, kFirst, Y, Y, Y, ifF},
       {nbC, kLater, ifF, ifF, ifF, ifF}}}}};
// clang-format on

// By the place of the current point: 1 top-left node ... 8 right edge.
const StepMember& MemberFor(TCPtEdgeCell kind)
{
    // Any kind not listed, pecInside included, falls to the right-side member. Step handles
    // pecInside itself and never sends it here.
    switch (kind) {
    case pecTopLeft:
        return kTopLeft;
    case pecTopRight:
        return kTopRight;
    case pecBottomLeft:
        return kBottomLeft;
    case pecBottomRight:
        return kBottomRight;
    case pecTopEdge:
        return kTopSide;
    case pecBottomEdge:
        return kBottomSide;
    case pecLeftEdge:
        return kLeftSide;
    default:
        return kRightSide;
    }
}

} // namespace

TCPtEdgeCell TCRayTracer::EdgePlace(int edge, int i, int n)
{
    // Rows are edges; columns are the first point, an inner point and the last point. Left and
    // right edges run upward, so their first point is a bottom node.
    static constexpr TCPtEdgeCell kPlace[4][3] = {
        {pecTopLeft, pecTopEdge, pecTopRight},
        {pecBottomLeft, pecBottomEdge, pecBottomRight},
        {pecBottomLeft, pecLeftEdge, pecTopLeft},
        {pecBottomRight, pecRightEdge, pecTopRight},
    };
    // For example, edge 3 with n = 5 gives pecBottomRight for i = 0, pecRightEdge for i = 2 and
    // pecTopRight for i = 4. With n = 1 the only point counts as the first.
    return kPlace[edge][i == 0 ? 0 : (i == n - 1 ? 2 : 1)];
}

unsigned TCRayTracer::Boundary(int cell) const
{
    // A cell is indexed by its upper-left node, with row = cell % Nz and column = cell / Nz.
    // Active cells have rows FirstActiveRow+1 to Nz-1 and columns 0 to Columns-2. With Nz = 10 and
    // Columns = 5, cell 37 is row 7, column 3, and gets bRight.
    const int row = cell % Nz;
    const int column = cell / Nz;
    unsigned flags = 0;
    if (row == Nz - 1)
        flags |= bTop;
    // This is the lowest active cell row, whose bottom nodes lie on row FirstActiveRow.
    if (row == Grid->FirstActiveRow + 1)
        flags |= bBottom;
    if (column == 0)
        flags |= bLeft;
    if (column == Grid->Columns - 2)
        flags |= bRight;
    return flags;
}

bool TCRayTracer::CellExists(int cell, int dRow, int dColumn) const
{
    const int row = cell % Nz + dRow;
    const int column = cell / Nz + dColumn;
    // Uses the same active range as Boundary. The row is shifted on its own and not through the
    // index, so a shift past a column's end cannot wrap into the next column.
    return row > Grid->FirstActiveRow && row < Nz && column >= 0 && column <= Grid->Columns - 2;
}

int TCRayTracer::FormEdge(int cell, int edge)
{
    int lower = 0; // left node of a horizontal edge, lower node of a vertical one
    float t0 = 0.0f;
    float tm = 0.0f;
    float t1 = 0.0f;
    // Each edge is given by its first node, the node times at both ends and a middle time. Th is
    // indexed by a horizontal edge's left node, and Tv by a vertical edge's upper node.
    switch (edge) {
    case 0:
        lower = cell, t0 = T[cell], tm = Th[cell], t1 = T[cell + Nz];
        break;
    case 1:
        lower = cell - 1, t0 = T[cell - 1], tm = Th[cell - 1], t1 = T[cell + Nz - 1];
        break;
    case 2:
        lower = cell - 1, t0 = T[cell - 1], tm = Tv[cell], t1 = T[cell];
        break;
    default:
        lower = cell + Nz - 1, t0 = T[cell + Nz - 1], tm = Tv[cell + Nz], t1 = T[cell + Nz];
        break;
    }
    const bool horizontal = edge < 2;
    if (FinalLeg) {
        const BCFPoint& s = Eikonal->SnappedSource;
        return horizontal ? Grid->FormCrushArraysH(lower, t0, tm, t1, s.x, s.y)
                          : Grid->FormCrushArraysV(lower, t0, tm, t1, s.x, s.y);
    }
    // Callers read the points from CrushX, CrushZ and CrushT before forming the next edge.
    return horizontal ? Grid->FormCrushArraysH(lower, t0, tm, t1)
                      : Grid->FormCrushArraysV(lower, t0, tm, t1);
}

TCStepPlan TCRayTracer::PlanStep(int cell, TCPtEdgeCell kind) const
{
    const StepMember& member = MemberFor(kind);
    TCStepPlan plan;
    const auto exists = [&](Nb nb) { return CellExists(cell, kNbRow[nb], kNbColumn[nb]); };
    const auto index = [&](Nb nb) { return cell + kNbColumn[nb] * Nz + kNbRow[nb]; };
    // Source cells are collected for every place, but RunStep uses them only in the final leg.
    for (int k = 0; k < nbNone; ++k)
        if ((member.sources & Bit(Nb(k))) && exists(Nb(k)))
            plan.sourceCells |= Bit(Nb(k));

    const unsigned boundary = Boundary(cell);
    const StepCase* chosen = nullptr;
    for (const StepCase& c : member.cases) {
        if ((boundary & c.boundary) != c.boundary)
            continue;
        if (c.leg == Leg::FirstOnly && FinalLeg)
            continue;
        chosen = &c;
        break;
    }
    // In the first leg an EndsFirst case plans no calls, since the point already lies on the
    // reflecting row.
    if (chosen->leg == Leg::EndsFirst && !FinalLeg) {
        plan.endsFirstLeg = true;
        return plan;
    }

    bool comparison[4] = {};
    // A comparison whose cells do not both exist stays false, so its IfNot edges are scored.
    for (int k = 0; k < 4; ++k) {
        const Faster& f = chosen->comparisons[k];
        if (exists(f.faster) && exists(f.slower))
            comparison[k] = V[index(f.faster)] > V[index(f.slower)];
    }
    const auto scored = [&](EdgeRule r) {
        switch (r.on) {
        case On::No:
            return false;
        case On::Yes:
            return true;
        case On::If:
            return comparison[r.comparison];
        case On::IfNot:
            return !comparison[r.comparison];
        case On::UnlessJustTurned:
            return !JustTurned;
        case On::UnlessReached:
            return !Reached;
        }
        return false;
    };
    // A call whose edges all come out unscored takes a slot without advancing count, so the next
    // call overwrites it. count never exceeds four.
    for (const CellCall& call : chosen->calls) {
        if (call.cell == nbNone)
            break;
        bool now = true;
        switch (call.when) {
        case When::Always:
            break;
        case When::FirstStep:
            now = FirstStep;
            break;
        case When::LaterSteps:
            now = !FirstStep;
            break;
        case When::JustTurned:
            now = JustTurned;
            break;
        case When::FirstOrJustTurned:
            now = FirstStep || JustTurned;
            break;
        }
        // Cells outside the active grid are dropped before their index is formed.
        if (!now || !exists(call.cell))
            continue;
        TCStepPlan::Call& out = plan.calls[plan.count];
        out.cell = index(call.cell);
        out.top = scored(call.top);
        out.bottom = scored(call.bottom);
        out.left = scored(call.left);
        out.right = scored(call.right);
        if (out.top || out.bottom || out.left || out.right)
            ++plan.count;
    }
    return plan;
}

float TCRayTracer::RunStep(TCPtEdgeCell kind, int& cell, float& x, float& z, float& t)
{
    const TCStepPlan plan = PlanStep(cell, kind);
    // Here the bottom members end the first leg. Reached is set and FLT_MAX returned, with cell,
    // x, z and t left untouched.
    if (plan.endsFirstLeg) {
        Reached = true;
        return FLT_MAX;
    }
    float best = FLT_MAX;
    // In the final leg the source is tried first, and its mismatch is the bar every edge point
    // must beat.
    if (FinalLeg) {
        const auto on = [&](Nb nb) { return (plan.sourceCells & Bit(nb)) != 0; };
        TCSourceCells cells;
        cells.center = on(nbC);
        cells.up = on(nbU);
        cells.down = on(nbD);
        cells.left = on(nbL);
        cells.right = on(nbR);
        cells.upLeft = on(nbUL);
        cells.upRight = on(nbUR);
        cells.downLeft = on(nbDL);
        cells.downRight = on(nbDR);
        best = NextAsSrc(cell, x, z, t, cells);
    }
    for (int k = 0; k < plan.count; ++k) {
        const TCStepPlan::Call& call = plan.calls[k];
        float ct = FLT_MAX;
        float cx = 0.0f;
        float cz = 0.0f;
        TCPtEdgeCell ck = pecInside;
        // FillCell writes into locals, so a losing cell leaves the current best point as it was.
        const float m =
            FillCell(call.cell, call.top, call.bottom, call.left, call.right, ct, cx, cz, ck);
        // Strictly less: the earlier candidate, and the source before every edge point, keeps
        // a tie.
        if (m < best) {
            best = m;
            x = cx;
            z = cz;
            t = ct;
            Kind = ck;
            cell = call.cell;
        }
    }
    return best;
}

float TCRayTracer::FillCell(int cell, bool top, bool bottom, bool left, bool right, float& t,
                            float& x, float& z, TCPtEdgeCell& kind)
{
    // Keeps the subdivision point whose time drop from PrevT, times the cell velocity, best
    // matches its straight distance from the previous point. kind stays pecInside and FLT_MAX is
    // returned when no point qualifies.
    kind = pecInside;
    float best = FLT_MAX;
    const double v = V[cell];
    const bool edges[4] = {top, bottom, left, right};
    for (int edge = 0; edge < 4; ++edge) {
        if (!edges[edge])
            continue;
        const int n = FormEdge(cell, edge);
        for (int i = 0; i < n; ++i) {
            const float xi = CrushX[i];
            const float zi = CrushZ[i];
            const float ti = CrushT[i];
            if (std::fabs(PrevX - xi) < Rx && std::fabs(PrevZ - zi) < Rz)
                continue; // the current point itself
            // A point later than the previous point cannot be the next point.
            const float delta = PrevT - ti;
            if (delta < 0.0f)
                continue;
            const double d = FDist(PrevX, PrevZ, xi, zi);
            // This test also rejects a NaN distance.
            if (!(d > 0.0))
                continue;
            // For example, v = 2, delta = 0.5 and d = 1 give a mismatch of 0; delta = 0.6 gives
            // 0.2.
            const float m = static_cast<float>(std::fabs(v * delta / d - 1.0));
            // A tie in mismatch goes to the earlier time, so t must come in as FLT_MAX or as the
            // time of a best point already held.
            if (m < best || (m == best && ti < t)) {
                best = m;
                t = ti;
                x = xi;
                z = zi;
                kind = EdgePlace(edge, i, n);
            }
        }
    }
    return best;
}

float TCRayTracer::NextAsSrc(int& cell, float& x, float& z, float& t, const TCSourceCells& cells)
{
    const bool enabled[nbNone] = {cells.center,  cells.up,       cells.down,
                                  cells.left,    cells.right,    cells.upLeft,
                                  cells.upRight, cells.downLeft, cells.downRight};
    // Walks the enabled neighbours in Nb order and stops at the first whose index is the source
    // cell. t stays the current point's time, so V * t / dist compares it with a straight run from
    // the source, whose time is 0.
    for (int k = 0; k < nbNone; ++k) {
        if (!enabled[k])
            continue;
        const int candidate = cell + kNbColumn[k] * Nz + kNbRow[k];
        if (candidate != Eikonal->SourceCell)
            continue;
        const BCFPoint& s = Eikonal->SnappedSource;
        const double dist = FDist(s.x, s.y, x, z);
        // A point on the source itself explains any time; the trace ends there anyway.
        const float m = dist > 0.0
                            ? static_cast<float>(std::fabs(V[candidate] * double(t) / dist - 1.0))
                            : 0.0f;
        // cell, x and z move to the snapped source. Trace then finds the point within Rx and Rz of
        // the source and ends the ray.
        cell = candidate;
        x = s.x;
        z = s.y;
        return m;
    }
    return FLT_MAX;
}

// Each NextFrom method only passes its own place on to RunStep.
float TCRayTracer::NextFromTL(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecTopLeft, cell, x, z, t);
}

float TCRayTracer::NextFromTR(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecTopRight, cell, x, z, t);
}

float TCRayTracer::NextFromBL(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecBottomLeft, cell, x, z, t);
}

float TCRayTracer::NextFromBR(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecBottomRight, cell, x, z, t);
}

float TCRayTracer::NextFromTopSide(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecTopEdge, cell, x, z, t);
}

float TCRayTracer::NextFromBottomSide(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecBottomEdge, cell, x, z, t);
}

float TCRayTracer::NextFromLeftSide(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecLeftEdge, cell, x, z, t);
}

float TCRayTracer::NextFromRightSide(int& cell, float& x, float& z, float& t)
{
    return RunStep(pecRightEdge, cell, x, z, t);
}

bool TCRayTracer::Step(int& cell, float& x, float& z, float& t)
{
    // The previous point is saved first, because FillCell measures from it and Trace appends it.
    PrevCell = cell;
    PrevX = x;
    PrevZ = z;
    PrevT = t;
    float best = FLT_MAX;
    switch (Kind) {
    case pecInside:
        // Worked out with the receiver time; no next point when no edge was reachable.
        if (NextT == FLT_MAX)
            return false;
        // The Next fields come from GetTotalTimeRcvInside, so this branch holds only for the first
        // step from a receiver inside its cell. NextKind becomes the place for the following step.
        x = NextX;
        z = NextZ;
        t = NextT;
        Kind = NextKind;
        FirstStep = false;
        JustTurned = false;
        return true;
    case pecTopLeft:
        best = NextFromTL(cell, x, z, t);
        break;
    case pecTopRight:
        best = NextFromTR(cell, x, z, t);
        break;
    case pecBottomLeft:
        best = NextFromBL(cell, x, z, t);
        break;
    case pecBottomRight:
        best = NextFromBR(cell, x, z, t);
        break;
    case pecTopEdge:
        best = NextFromTopSide(cell, x, z, t);
        break;
    case pecBottomEdge:
        best = NextFromBottomSide(cell, x, z, t);
        break;
    case pecLeftEdge:
        best = NextFromLeftSide(cell, x, z, t);
        break;
    default:
        best = NextFromRightSide(cell, x, z, t);
        break;
    }
    // Only the bottom members set the flag in the first leg: the leg ends where it stands.
    if (!FinalLeg && Reached)
        return true;
    // FLT_MAX means neither an edge point nor the source could follow.
    if (best == FLT_MAX)
        return false;
    // The flags drop only after a step that moved, so first-step and just-turned calls keep
    // applying until one succeeds.
    JustTurned = false;
    FirstStep = false;
    return true;
}

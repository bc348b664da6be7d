// Ray tracing back through a travel-time field: the receiver time and the ray path from
// the receiver to the source, one step from cell edge to cell edge at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "outside/geometry/geometry.h"

class TCDPGrid;
class TCEikonal;

// One point of a ray: where a segment starts, the time spent on it and the cell it crosses.
// The last point of a path is the source with time 0 and the source cell.
struct TCRayPoint {
    float x = 0.0f;
    float z = 0.0f;
    float t = 0.0f;
    std::int32_t cell = 0;
};

// The points of one ray, from the receiver to the source.
using TCRayPath = std::vector<TCRayPoint>;

// Place of a point relative to a cell.
enum TCPtEdgeCell : std::int8_t {
    pecInside = 0,
    pecTopLeft = 1,
    pecBottomLeft = 2,
    pecTopRight = 3,
    pecBottomRight = 4,
    pecTopEdge = 5,
    pecBottomEdge = 6,
    pecLeftEdge = 7,
    pecRightEdge = 8,
};

// What one step will score: the source cells to try (bit k for the k-th of C, U, D, L, Rn, UL,
// UR, DL, DR) and the cells with their edges, in the order they are scored.
struct TCStepPlan {
    struct Call {
        std::int32_t cell = 0;
        bool top = false;
        bool bottom = false;
        bool left = false;
        bool right = false;
    };
    bool endsFirstLeg = false; // the point lies on the reflecting row in the first leg
    unsigned sourceCells = 0;
    int count = 0;
    Call calls[4];
};

// The cells around a step's cell in which NextAsSrc looks for the source: the cell itself, the
// ones above, below, left and right of it and the four diagonal ones. None by default.
struct TCSourceCells {
    bool center = false;
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool upLeft = false;
    bool upRight = false;
    bool downLeft = false;
    bool downRight = false;
};

// Traces rays through the fields built on one opened grid. Created once per job and reused for
// every receiver; the grid and the fields stay the caller's. A two-leg wave is traced by two
// Trace calls: the first, through the field seeded from the reflecting row, ends on that row;
// the caller then switches to the source's field and the second call goes on to the source.
class TCRayTracer
{
  public:
    explicit TCRayTracer(TCDPGrid* grid);

    // Starts a new ray; false when the receiver cannot be traced in this grid.
    bool Init(const BCFPoint& receiver);
    void SetEikonal(TCEikonal* field);
    // True when the ray reached the source (or, in the first leg, the reflecting row).
    bool Trace();

    void CorrectRcvLoc(BCFPoint& point, int cell);
    void GetTotalTime();
    void GetTotalTimeRcvInside();
    void GetTotalTimeRcvHor();
    void GetTotalTimeRcvVert();

    // One step: on success cell, x, z and t hold the next point and its time.
    bool Step(int& cell, float& x, float& z, float& t);
    // Best point on the chosen edges of one cell: its mismatch, or FLT_MAX when none.
    float FillCell(int cell, bool top, bool bottom, bool left, bool right, float& t, float& x,
                   float& z, TCPtEdgeCell& kind);
    // The source as next point when it lies in one of the cells enabled around the cell given
    // (tried in the order centre, up, down, left, right, up-left, up-right, down-left,
    // down-right): its mismatch, or FLT_MAX.
    float NextAsSrc(int& cell, float& x, float& z, float& t, const TCSourceCells& cells);

    // The plan of the step from a point of place kind relative to the cell, under the current
    // leg and flags; only cells of the active grid appear in it.
    TCStepPlan PlanStep(int cell, TCPtEdgeCell kind) const;

    float NextFromTL(int& cell, float& x, float& z, float& t);
    float NextFromTR(int& cell, float& x, float& z, float& t);
    float NextFromBL(int& cell, float& x, float& z, float& t);
    float NextFromBR(int& cell, float& x, float& z, float& t);
    float NextFromTopSide(int& cell, float& x, float& z, float& t);
    float NextFromBottomSide(int& cell, float& x, float& z, float& t);
    float NextFromLeftSide(int& cell, float& x, float& z, float& t);
    float NextFromRightSide(int& cell, float& x, float& z, float& t);

    static double FDist(double x1, double z1, double x2, double z2);

    TCDPGrid* Grid = nullptr;
    const float* X = nullptr;
    const float* Z = nullptr;
    std::int32_t Nz = 0;
    // Columns x ActiveRows: a ray never needs more than four times as many steps.
    std::int32_t StepLimitBase = 0;
    const float* CrushT = nullptr;
    const float* CrushX = nullptr;
    const float* CrushZ = nullptr;
    float Rz = 0.0f;
    float Rx = 0.0f;

    TCEikonal* Eikonal = nullptr;
    float* T = nullptr;
    float* Tv = nullptr;
    float* Th = nullptr;
    const float* V = nullptr;

    BCFPoint Receiver;
    BCFPoint SnappedReceiver;
    std::int32_t ReceiverCell = 0;
    TCRayPath Path;
    float TotalTime = 0.0f;

    bool FirstStep = false;
    bool JustTurned = false;
    bool FinalLeg = false;

    std::int32_t PrevCell = 0;
    float PrevX = 0.0f;
    float PrevZ = 0.0f;
    float PrevT = 0.0f;
    std::int32_t TurningCell = 0;
    bool Reached = false;
    TCPtEdgeCell Kind = pecInside;

    float NextX = 0.0f;
    float NextZ = 0.0f;
    float NextT = 0.0f;
    TCPtEdgeCell NextKind = pecInside;

  private:
    float RunStep(TCPtEdgeCell kind, int& cell, float& x, float& z, float& t);
    // Subdivides one edge (0 top, 1 bottom, 2 left, 3 right) of a cell with the field's times;
    // returns the point count.
    int FormEdge(int cell, int edge);
    // Receiver time on the edge it was snapped to, by interpolation along its subdivision.
    void GetTotalTimeRcvOnEdge(int edge, bool alongX);
    // Place of subdivision point i of n on an edge (0 top, 1 bottom, 2 left, 3 right).
    static TCPtEdgeCell EdgePlace(int edge, int i, int n);
    // Boundary flags of an active cell (top row, lowest active row, first and last column).
    unsigned Boundary(int cell) const;
    bool CellExists(int cell, int dRow, int dColumn) const;
    void Append(float t, int cell);
};

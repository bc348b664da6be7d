// The horizon curve and its point operations: the envelope of the feasible points (the deepest
// point of every vertical), removal of marked points, the fluctuation filter that removes
// points sticking up above their neighbourhood, and the running median of boundary velocities.
// In-memory work on a few thousand points at most; Qt-free.
#pragma once

#include "outside/geometry/geometry.h"

#include <cstdint>
#include <deque>
#include <vector>

// The start value of a GetNext iteration: the largest float.
inline constexpr float kCurveRestartX = 3.4028235e38f;

// A point ordered by x along the line; y is the elevation (or a boundary velocity) and the
// identifier the FN of the record the point came from.
class TCQV2Curve : public std::vector<TCFCrvPoint>
{
  public:
    // Index of the point last delivered by GetNext; -1 before the first. Copying a curve
    // copies it along with the points.
    int cursor = -1;

    // Appends (x, y, identifier) with a clear bad-point indicator.
    void Add(float x, float y, std::uint32_t ident);
    // p.x == kCurveRestartX restarts at the first point; gives the next point's x and y in p,
    // false past the end (and it stays there until restarted).
    bool GetNext(BCFPoint& p);
    // Sorts the points by x (stable: the points of a vertical keep their order) and marks
    // every point of each vertical bad except its lowest, the first of equal lowest ones.
    void MarkRunMinima();
    // Erases the marked points; the others keep their order.
    void RemoveBadPoints();
    // Marks interior points lying above the median of their neighbourhood of w (1 to 10)
    // unmarked points each side, and end points that jump by more than 1.5 times the next step.
    // Expects no marked point at entry.
    void MarkFluctuations(int w);
    // Replaces each interior y by the median of the 2d + 1 values around it as they were before
    // the call, d = min(m, distance to the nearer end); true when some y changed.
    bool SmoothMedian(int m);
};

// A record of the fluctuation filter, ordered by z only.
struct TCZFiltRec {
    float z = 0.0f;
    int index = 0;
    bool operator<(const TCZFiltRec& o) const { return z < o.z; }
};

class TCZFilter : public std::vector<TCZFiltRec>
{
  public:
    void Add(int index, float z) { push_back(TCZFiltRec{z, index}); }
};

using FloatDeque = std::deque<float>;

/*
 * Builds the evenly spaced points of an in-line array over the request's domain, placing each one
 * by the chosen layout and checking it against the grid. Point i gets identifier first + i *
 * increment, so with first 5 and increment 10 the ids are 5 and 15. The result is built in a local
 * list and moved into the output only after every point passes, so a refusal leaves the output
 * empty.
 */
#include "editors/spreadeditor/srline_layout.h"

#include "editors/spreadeditor/pilk_strings.h"
#include "model/quasigrid/quasigrid.h"

namespace pilk
{

int GenerateArray(const TArrayRequest& request, const BCQuasiGrid& grid, const BCFPoint& resolution,
                  TNewSRList& points)
{
    points.clear();
    const BCFRect& d = request.domain;
    const int n = request.count;
    // Two is the least count; it also keeps the n - 1 divisor below from being zero.
    if (n < 2)
        return sidTooFewDevices;
    const float dx = (d.right - d.left) / static_cast<float>(n - 1);
    const float dz = (d.top - d.bottom) / static_cast<float>(n - 1);
    // Refused only when both steps are too small; a domain 10..14 wide and -2..-2.5 high with two
    // points gives dx 4 and dz 0.5, both below a resolution of (5, 1).
    if (dx < resolution.x && dz < resolution.y)
        return sidResolution;
    int hline = -1;
    TNewSRList out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        // This is the top-left to bottom-right diagonal, z falling from the top by dz per point;
        // the layouts below overwrite one or both coordinates.
        BCFPoint p(d.left + fi * dx, d.top - fi * dz, 0.0f);
        bool test = true;
        switch (request.layout) {
        case alUpperEdge:
            p.y = d.top;
            break;
        case alLeftEdge:
            p.x = d.left;
            // Only the top of a vertical line has to lie in the model.
            test = i == 0;
            break;
        case alTopHLine:
            if (i == 0) {
                // The h-line is found once, on the first point, and reused for all later points.
                hline = grid.GetHLineIndex(d);
                if (hline == -1)
                    return sidNoHLine;
            }
            // The grid places the point on the h-line, so the grid test is skipped for it.
            p = grid.GetHLineXZ(hline, d.left + fi * dx);
            test = false;
            break;
        case alBottomLeftUp:
            p.y = d.bottom + fi * dz;
            break;
        default:
            break;
        }
        // With snapping on, a point within half a step of a border is moved onto it.
        if (test && grid.InsideGrid(p, true) == 0)
            return sidOffGrid;
        out.push_back({request.first + static_cast<std::int64_t>(i) * request.increment, p});
    }
    points = std::move(out);
    return 0;
}

} // namespace pilk

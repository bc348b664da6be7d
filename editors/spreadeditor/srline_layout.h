// The points of an in-line array of sources or receivers over a rectangle (the domain): one of
// five layouts, N points equally spaced, identifiers First + i * Increment. Qt-free.
#pragma once

#include "editors/spreadeditor/pilk_spread.h"
#include "outside/geometry/geometry.h"

#include <cstdint>

class BCQuasiGrid;

namespace pilk
{

enum TArrayLayout : int {
    alUpperEdge = 0,    // along the top of the domain
    alLeftEdge = 1,     // down its left edge
    alTopHLine = 2,     // on the model's top h-line that crosses its left edge
    alTopLeftDown = 3,  // top-left to bottom-right
    alBottomLeftUp = 4, // bottom-left to top-right
};

struct TArrayRequest {
    int layout = alUpperEdge;
    BCFRect domain; // left, top, right, bottom
    int count = 2;
    std::int64_t first = 1;
    std::int64_t increment = 1;
};

// Fills the list (cleared first) and returns 0, or the id of the refusal's text (373 steps
// below the resolution, 372 a point off the grid, 374 no h-line) with the list left empty.
// count must be at least 2.
int GenerateArray(const TArrayRequest& request, const BCQuasiGrid& grid, const BCFPoint& resolution,
                  TNewSRList& points);

} // namespace pilk

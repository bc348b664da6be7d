// The grid image file: a reference velocity model on the cell file's grid.
#pragma once

#include "engines/inversion/cell_file.h"

#include <string>

namespace yembo
{

// Reads the image's velocities (cell order) into `velocity`. Refusals: 1002 (bad number, with
// the line), 63 (layers), 64 (not a velocity image), 65/66 (too many/few values), 67 (velocity
// range), 1011 (grid differs from the cell file's), 1007 (cannot be opened).
void ReadGridImage(const std::string& name, const CellHeader& header, float* velocity);

} // namespace yembo

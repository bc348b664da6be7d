// The grid image file: a reference velocity model on the cell file's grid.
#pragma once

#include "engines/inversion/cell_file.h"

#include <string>

namespace yembo
{

// Reads the image's velocities (cell order) into `velocity`. Refusals (yembo::result):
// kBadTextLine (bad number, with the line), kImageLayers, kImageNotVelocity,
// kImageTooManyValues / kImageTooFewValues, kImageVelocityRange, kImageGridDiffers (not the cell
// file's grid), kCannotOpen.
void ReadGridImage(const std::string& name, const CellHeader& header, float* velocity);

} // namespace yembo

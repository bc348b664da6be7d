// Windows whose layout holds word-wrapped texts: a top-level window takes its layout's minimum
// size, which knows nothing of the height a wrapped text needs at the window's width, so its
// lines come out cut. FitHeightToWidth gives the window that height.
#pragma once

class QWidget;

namespace qvui
{

// At least the height the window's layout needs at the window's present width; a window of
// fixed height gets exactly that height. Called once the width is known (at the first show).
void FitHeightToWidth(QWidget* window);

} // namespace qvui

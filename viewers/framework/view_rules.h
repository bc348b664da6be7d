// The decisions of the viewer base window's drawing and interaction that need no window: the
// parts of a redraw, the colours of a cell, whether a cell meets the clip, which magnify items
// the rubber-band popup offers and how a scroll bar's event codes are taken.
#pragma once

#include "model/quasigrid/quasigrid.h"
#include "outside/geometry/geometry.h"
#include "platform/ui/vcl_types.h"

#include <array>
#include <optional>

class TCSpectrum;

// The parts a Redraw or Render draws, as bits of its mask.
enum TRenderParts : int {
    rpGrid = 1,          // cells and horizons
    rpAxisLabels = 2,    // the X and Z labels of the current clip
    rpSpectrum = 4,      // the velocity spectrum scale
    rpProfile = 8,       // the velocity profile of the profile column
    rpClearMain = 16,    // clear the main image and size the grid plotter's pad first
    rpClearProfile = 32, // clear the profile image and size its pad first (with rpProfile)
    rpAll = 4095,
};

namespace viewerfw
{

// How cells are painted: the grid manager's flags and colours and the spectrum's range.
struct TCellColorRule {
    bool cells = true; // cells take colours; otherwise every cell is white
    bool lines = true; // borders in the line colour; otherwise in the fill colour
    TColor lineColor = 0;
    TColor markColor = 0;
    float vmin = 0.0f;
    float vmax = 0.0f;
    const TCSpectrum* spectrum = nullptr;
};

struct TCellPaint {
    TColor fill = clWhite;
    TColor border = clWhite;
};

// A marked cell takes the mark colour, else a colour of the window's own (own) wins, else the
// velocity decides: above vmax or between 0 and vmin black, inside the range the spectrum's
// colour, at or below 0 (and below vmin) white.
TCellPaint PaintCell(const TCellColorRule& rule, float v, bool marked, std::optional<TColor> own);

// The cell's bounding box, widened by 0.0001 on each side so that a cell touching the clip's
// edge still counts, meets the clip.
bool IsCellVisible(const BCDrawCell& cell, const BCFRect& clip);

// A plotter can map a rectangle only when it has a finite, non-zero width and height.
bool PlotRectHasSize(const BCFRect& r);

// The magnify items of the rubber-band popup from TCBasePlotter1::CanZoomIn: bit 0 allows the
// horizontal zoom, bit 1 the vertical one.
struct TMagnifyItems {
    bool both = false;
    bool horizontal = false;
    bool vertical = false;
};
TMagnifyItems MagnifyItems(int canZoomIn);

// The scroll codes of a scroll bar's events.
enum TScrollCode : int {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4, // the thumb was let go
    scTrack = 5,    // the thumb is being dragged
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
};

// What the window remembers of its scroll bars between events: the last position of each bar
// by its Tag (0 horizontal, 1 vertical), -1 until first used, and one tracking flag for both.
// range is the plotter's bar maximum; the bar itself ends a page earlier, where the view
// reaches the far edge, so that its thumb stands for the view.
struct TScrollMemory {
    std::array<int, 2> last{-1, -1};
    std::array<int, 2> range{100, 100};
    bool tracking = false;
};

enum class TScrollTake {
    Scroll,      // the view is to move from the last position to the new one
    Handled,     // nothing to do
    HandledBeep, // nothing to do, and the user is told by a beep
};

// Takes one event of bar (0 or 1) at its current position with the new position.
TScrollTake TakeScrollCode(TScrollMemory& memory, int bar, int code, int current, int newPos);
// The scroll code of a scroll bar's action (a QAbstractSlider::SliderAction); sliderDown tells
// a move of the thumb by hand, which tracks, from one by the wheel, which lands at once.
int ScrollCodeOfAction(int action, bool sliderDown);

} // namespace viewerfw

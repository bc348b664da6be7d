// Paints a quasi-grid velocity model: one filled quadrilateral per cell and one polyline per
// horizon. The plotter owns no data: the owning window hands over the cells and the horizons
// through two callbacks, which feed the geometry back through FillCellBuf (cells) and
// StartHorizon / AddToBuf / EndHorizon (horizons).
#pragma once

#include "display/gridplot/garvet_export.h"
#include "display/plot/base_plotter.h"

#include <array>
#include <cstdint>
#include <functional>

class GARVET_API TCGridPlotter1 : public TCBasePlotter1
{
  public:
    // The next cell: the owner calls plotter->FillCellBuf with its four corners and sets the
    // outline and fill colours; false when there are no more. flag is RenderGrid's argument.
    using CellSource = std::function<bool(TCGridPlotter1* plotter, bool flag, TColor& lineColor,
                                          TColor& fillColor)>;
    // Draws the next horizon itself through StartHorizon, AddToBuf and EndHorizon; false when
    // there are no more. a and b are the owner's scratch values.
    using HorizonSource = std::function<bool(TCGridPlotter1* plotter, int& a, int& b)>;

    // A long horizon is drawn in chunks of this many points.
    static constexpr int kHorChunk = 300;

    TCGridPlotter1() = default;

    void Init(TCanvas* canvas) { InitBase(canvas); }

    // The four real corners of a cell, in drawing order.
    void FillCellBuf(const BCFPoint* corners);
    // Every cell the owner delivers; with flag false the plot area is cleared first.
    void RenderGrid(bool flag);
    void RenderGridCell(int lineColor, int fillColor);
    void RenderHorizons();

    void StartHorizon(int color, int width);
    // A full buffer is drawn at once and its last point starts the next chunk, so that the
    // chunks join without a gap.
    void AddToBuf(const BCFPoint& p);
    void EndHorizon();

    CellSource OnNextCell;
    HorizonSource OnNextHorizon;
    std::int32_t HorLast = -1; // last point in HorBuffer
    std::array<TPoint, kHorChunk> HorBuffer{};
    std::array<TPoint, 4> CellBuffer{};
    bool First = true; // set from the start of a pass until the first item came
};

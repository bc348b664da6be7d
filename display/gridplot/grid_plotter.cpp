/*
 * Draws cells and horizons that an owner supplies through the OnNextCell and OnNextHorizon
 * callbacks. RenderGrid asks for cells until the callback returns false. Each call fills
 * CellBuffer through FillCellBuf and is then painted as one polygon. RenderHorizons loops
 * OnNextHorizon in the same way, but that callback draws the horizon itself through StartHorizon,
 * AddToBuf and EndHorizon, which share HorBuffer and HorLast. First tells each callback whether
 * the pass has just begun.
 */
#include "display/gridplot/grid_plotter.h"

#include <vector>

void TCGridPlotter1::FillCellBuf(const BCFPoint* corners)
{
    // Exactly CellBuffer.size() points are read, so corners must hold at least four; a null
    // pointer keeps the previous cell's screen corners.
    if (corners == nullptr)
        return;
    for (std::size_t i = 0; i < CellBuffer.size(); ++i)
        CellBuffer[i] = RealToScreen(corners[i]);
}

void TCGridPlotter1::RenderGrid(bool flag)
{
    if (!flag)
        Clear();
    // First is true for the first callback of a pass and false after any item came, so an owner
    // restarts its walk on seeing it.
    First = true;
    if (!OnNextCell)
        return;
    TColor line = 0;
    TColor fill = 0;
    // line and fill persist between calls, so a callback that leaves them alone repeats the
    // previous cell's colours.
    while (OnNextCell(this, flag, line, fill)) {
        First = false;
        RenderGridCell(line, fill);
    }
}

void TCGridPlotter1::RenderGridCell(int lineColor, int fillColor)
{
    TCanvas* c = GetCanvas();
    c->Pen.Width = 1;
    c->Pen.Style = psSolid;
    c->Pen.Color = lineColor;
    c->Brush.Color = fillColor;
    c->Brush.Style = bsSolid;
    c->Polygon(std::vector<TPoint>(CellBuffer.begin(), CellBuffer.end()));
}

void TCGridPlotter1::RenderHorizons()
{
    First = true;
    if (!OnNextHorizon)
        return;
    int a = 0;
    int b = 0;
    while (OnNextHorizon(this, a, b))
        First = false;
}

void TCGridPlotter1::StartHorizon(int color, int width)
{
    HorLast = -1;
    TCanvas* c = GetCanvas();
    c->Pen.Color = color;
    c->Pen.Width = width;
    c->Pen.Style = psSolid;
}

void TCGridPlotter1::AddToBuf(const BCFPoint& p)
{
    // HorLast is the owner's to read and write; a value off the buffer starts a new chunk.
    if (HorLast < -1 || HorLast >= kHorChunk - 1)
        HorLast = -1;
    // From -1 the first point lands at index 0; at index 299 the full buffer is drawn and point
    // 299 moves to index 0, so the next chunk starts from it.
    HorBuffer[++HorLast] = RealToScreen(p);
    if (HorLast == kHorChunk - 1) {
        GetCanvas()->Polyline(std::vector<TPoint>(HorBuffer.begin(), HorBuffer.end()));
        HorBuffer[0] = HorBuffer[kHorChunk - 1];
        HorLast = 0;
    }
}

void TCGridPlotter1::EndHorizon()
{
    if (HorLast < 0 || HorLast >= kHorChunk)
        return;
    // Draws points 0 to HorLast not yet drawn; right after a full chunk that is only the carried
    // point.
    GetCanvas()->Polyline(std::vector<TPoint>(HorBuffer.begin(), HorBuffer.begin() + HorLast + 1));
}

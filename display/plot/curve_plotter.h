// Curves (polylines with optional node markers) and point sets over the base plotter. The
// plotter owns no data: its owner hands the curves over one at a time through OnNextCurve,
// feeding each curve's points into the pixel buffer with AddToBuf, and single points through
// OnNextPoint. Points outside the extended clip (the view with a margin) end a visible piece.
#pragma once

#include "display/plot/base_plotter.h"
#include "display/plot/wimbel100_export.h"
#include "model/project/base_attr.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>

class WIMBEL100_API TCurvePlotter1 : public TCBasePlotter1
{
  public:
    // The next curve: the owner starts it with a pen-up point, feeds its points through
    // plotter->AddToBuf and fills attr; false when there are no more. It restarts from its
    // first curve while First is set.
    using CurveSource = std::function<bool(TCurvePlotter1* plotter, TCBaseAttr1& attr)>;
    // The next single point p with its marker; false when there are no more. The first call
    // of a pass gets p.x = kPenUp.
    using PointSource =
        std::function<bool(TCurvePlotter1* plotter, TCBaseAttr1& attr, BCFPoint& p)>;

    // A point with this x starts a new piece of a curve.
    static constexpr float kPenUp = FLT_MAX;

    TCurvePlotter1() = default;
    ~TCurvePlotter1() override;
    TCurvePlotter1(const TCurvePlotter1&) = delete;
    TCurvePlotter1& operator=(const TCurvePlotter1&) = delete;

    // A buffer of n points of the plotter's own (none for n = 0); false when none exists.
    bool Init(TCanvas* canvas, int n);
    // The owner's array of n points as the buffer; the plotter never frees it.
    bool Init(TCanvas* canvas, TPoint* buffer, int n);
    // Grows the buffer to n points; the points held are dropped. A buffer that must grow
    // beyond the owner's array becomes one of the plotter's own. Capacity 0 when out of memory.
    void SetBuffer(int n);
    void FreeBuffer();
    bool GetBufErr() const { return Overflow != 0; }
    bool IsBufferFull() const { return Last >= Capacity - 1; }

    // ExClip from ExMargin: 0 the view, negative the full extent, positive the view enlarged
    // by that many percent, or more when the view is zoomed in more than tenfold.
    void SetExtendedClip() { SetExClip(); }
    void SetExClip();
    bool IsInsideExClip(const BCFPoint& p) const;

    // One point of the current curve; false tells the owner to stop feeding this curve
    // (the piece left the extended clip, or the buffer is full).
    virtual bool AddToBuf(const BCFPoint& p);
    // Every curve the owner delivers; false without a buffer or source, or when a curve of
    // the pass was cut at the buffer's capacity.
    virtual bool DrawAll(bool clear);
    // The buffered points; a color of 0 or more paints line, fill and outline in that colour.
    virtual void DrawCurve(TCBaseAttr1& attr, int color);
    virtual void DrawPointSet(bool clear);
    virtual void DrawDashedLine(int color, TPenStyle style, int width);

    std::int16_t ExMargin = 20; // -2 switches the clip test off
    bool First = false;         // set from the start of a pass until the first curve came
    std::int32_t Last = -1;     // last buffered point; -1 = empty
    bool InPiece = false;
    std::int32_t Capacity = 0;
    TPoint* Buffer = nullptr;
    CurveSource OnNextCurve;
    PointSource OnNextPoint;
    std::uint16_t Overflow = 0;
    BCFRect ExClip;
    bool ExternalBuffer = false;

  private:
    std::unique_ptr<TPoint[]> own_; // the buffer when it is the plotter's own
};

// The base of every plot: maps survey coordinates (x to the right, z an elevation growing
// upward) onto a pixel rectangle of a canvas, keeps a stack of zoom windows over the full
// extent, scrolls a zoomed window inside it, and draws the frame, axes, captions and grid.
#pragma once

#include "display/plot/plot_records.h"
#include "display/plot/wimbel100_export.h"
#include "outside/geometry/geometry.h"
#include "platform/ui/canvas.h"

#include <string>
#include <vector>

class WIMBEL100_API TCBasePlotter1
{
  public:
    TCBasePlotter1();

    // Set-up. The canvas is not owned.
    void InitBase(TCanvas* canvas);
    // The pad is *r, or the canvas's whole clip rectangle when r is null.
    void SizeDrawingPad(const TRect* r);
    // Throws BasePlotError (1) and keeps the coefficients when the view has no finite size.
    void CalcScaleCoefs();

    TCanvas* GetCanvas() const { return canvas_; }
    const TRect& GetDrawingPad() const { return pad_; }
    double GetXScale() const { return sx_; } // pixels per real unit
    double GetZScale() const { return sz_; }

    // Mapping through the current view.
    TPoint RealToScreen(const BCFPoint& p) const;
    BCFPoint ScreenToReal(const TPoint& p) const;
    // Throws BasePlotError (2) unless the view contains r.
    TRect RealRectToScr(const BCFRect& r) const;
    BCFRect ScrRectToReal(const TRect& r) const;

    // The zoom stack: entry 0 the full extent, the last one the current view. A change whose
    // scale cannot be computed throws BasePlotError (1) and leaves the stack as it was.
    virtual void SetIniClip(const BCFRect& r);
    virtual void IncZoom(const BCFRect& r);
    virtual void DecZoom();
    virtual void UnZoom();
    // Moves the view by d, pulled back inside the full extent with its size kept.
    virtual void ScrollTo(const BCFPoint& d);
    virtual void ScrollToEdge(TCScrollArrow a);
    virtual ~TCBasePlotter1() = default;

    int GetZoomLevel() const { return static_cast<int>(zoom_.size()) - 1; }
    BCFRect GetZClip() const;
    BCFRect GetIClip() const;
    // Bit 0: r's left and right print apart in xfmt; bit 1: its bottom and top in zfmt.
    int CanZoomIn(const BCFRect& r, const std::string& xfmt, const std::string& zfmt) const;

    bool CanScroll(TCScrollArrow a) const;
    // Scroll bars: the full extent is 100 units at zoom level 0.
    void SetScrollBarH(int& range, int& page, int& pos) const;
    void SetScrollBarV(int& range, int& page, int& pos) const;
    bool CanScrollH(int range, int page) const;
    bool CanScrollV(int range, int page) const;
    // After the user moved a bar ('H', else vertical) from oldPos to newPos; false when the
    // view stays where it is.
    bool ScrollTo(char kind, int range, int page, int oldPos, int& newPos);

    // Base parameters; an argument of -1 or less keeps its field.
    void SetDefBaseParams();
    void SetBaseParams(int show, int color, int bkColor, int xStep, int zStep);
    void GetBaseParamCopy(TCXZGrid& g) const { g = base_; }
    // "show,colour,xStep,zStep,background" in decimal; bad text gives the defaults.
    std::string GetBaseParamsAsStr() const;
    void SetBaseParamsFromStr(const std::string& s);

    // Drawing on the canvas around and inside the pad.
    void Clear();
    void ClipImage();
    void DrawShapedPnt(const BCFPoint& p, TCShapes shape, int size, int fillColor, int lineColor);
    void DrawXZGrid();
    void DrawXZGrid(double dx, double dz);
    void DrawHorzLines(int n);
    void DrawVertLines(int n);
    void DrawMargins(const TCAxis1& h, const TCAxis1& v, const TCaption1& cap);
    void DrawPlotFrame(const TCAxis1& h);
    void DrawCaptions(const TCaption1& cap);
    void DrawVertAxis(const TCAxis1& a);
    void DrawHorzAxis(const TCAxis1& a, const std::string& credit);

  private:
    // Runs a change of the zoom stack; when the new view has no scale the old stack returns.
    template <typename Change> void ChangeStack(Change change);
    void ReplaceView(double left, double top, double right, double bottom);

    TCanvas* canvas_ = nullptr;
    TRect pad_;
    std::vector<BCFRect> zoom_;
    TCXZGrid base_;
    double sx_ = 0.0;
    double sz_ = 0.0;
    // The current view's size as zoomed, so that scrolling never lets float rounding of its
    // edges add up into a drifting width.
    double viewW_ = 0.0;
    double viewH_ = 0.0;
};

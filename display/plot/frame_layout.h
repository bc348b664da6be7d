// The margins a plot's decorations need around a plot area of a given pixel size, computed
// before anything is drawn, with the fonts the decorations use, so that a picture laid out
// here holds everything DrawMargins draws around that plot area.
#pragma once

#include "display/plot/plot_records.h"
#include "display/plot/wimbel100_export.h"
#include "outside/geometry/geometry.h"
#include "platform/ui/canvas.h"

class WIMBEL100_API TCFrameLayout
{
  public:
    // The records are referred to, not copied: the owner may change them between layouts.
    TCFrameLayout(const TCAxis1& h, const TCAxis1& v, const TCaption1& c, const TPoint& size);
    // A temporary would be gone before the layout reads it.
    TCFrameLayout(const TCAxis1&&, const TCAxis1&, const TCaption1&, const TPoint&) = delete;
    TCFrameLayout(const TCAxis1&, const TCAxis1&&, const TCaption1&, const TPoint&) = delete;
    TCFrameLayout(const TCAxis1&, const TCAxis1&, const TCaption1&&, const TPoint&) = delete;
    TCFrameLayout(const TCAxis1&, const TCAxis1&, const TCaption1&, const TPoint&&) = delete;

    // The canvas to measure with (its font is changed) and the real rectangle of the data,
    // whose corner values decide the widest label.
    void SetData(TCanvas* canvas, const BCFRect& r);
    // plot: the frame of the plot area in picture coordinates, to be used as the plotter's
    // drawing pad; total: the size of the whole picture. Throws std::logic_error when a text
    // must be measured and no canvas was given.
    void CalcLayout(TRect& plot, TPoint& total);
    const TRect& GetLayout() const { return result_; }

    int GetRightMarginWidth();
    int GetLeftMarginWidth();
    int GetLabeledSideMarginWidth();
    int GetTopMarginHeight();
    int GetBotMarginHeight();
    void SetCopyRightStringFont();

  private:
    TCanvas& Canvas() const;
    int LetterHeight(const TCFont1& f);

    const TPoint& size_;
    const TCAxis1& h_;
    const TCAxis1& v_;
    const TCaption1& c_;
    TCanvas* canvas_ = nullptr;
    BCFRect rect_;
    TRect result_; // left margin, top margin, plot right edge, plot bottom edge
};

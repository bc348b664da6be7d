// TMemImage: the drawing surface of the viewers and editors. Programs draw into its memory
// bitmap and show it with ShowMem; what the control shows is its screen picture, on which
// the zoom rubber band is drawn with an inverting pen while the left button drags it.
#pragma once

#include "foundation/components/shift_state.h"
#include "platform/ui/canvas.h"

#include <QImage>
#include <QWidget>

class TMemImage : public QWidget
{
    Q_OBJECT
  public:
    explicit TMemImage(QWidget* parent = nullptr);

    bool RubberBand = false;
    TColor RBMoveColor = clBlack;
    TColor RBDrawColor = clRed;
    int RBWidth = 1;

    // The canvas of the memory bitmap; all drawing goes there.
    TCanvas* GetMemCanvas() { return &memCanvas_; }
    // The canvas of what the control shows (drawing there shows at once).
    TCanvas* Canvas() { return &screenCanvas_; }

    void ShowMem();
    void ShowMem(const TRect& r);
    void CopyToMem();
    void CopyToMem(const TRect& r);
    void Clear(TColor color);

    bool GetRBEmpty() const { return band_.right == band_.left; }
    // The band in control pixels (right and bottom outside it).
    TRect GetRBRect() const { return band_; }
    void RBDestroy(bool erase);
    void RBDrawTo(const TPoint& p);
    void RBDrawFinally();

    // The control's repaint: the whole bitmap, and a finished band drawn again.
    void Paint();
    // Repaint now (Repaint) or at the next turn of the event loop (Invalidate).
    void Repaint();
    void Invalidate();

    void SetBounds(int left, int top, int width, int height);
    QSize sizeHint() const override { return QSize(105, 105); }

    // The picture on the screen, for tests and screenshots.
    const QImage& ScreenImage() const { return screen_; }

  signals:
    void OnMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void OnMouseMove(TShiftState shift, int x, int y);
    void OnMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void OnClick();
    void OnDblClick();
    void OnResize();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    void DrawBand();
    void ResizeBitmaps(const QSize& size);

    QImage mem_;
    QImage screen_;
    TCanvas memCanvas_;
    TCanvas screenCanvas_;
    TPoint anchor_;
    TRect band_;
    bool dragging_ = false;
    bool finalDrawn_ = false;
    bool showing_ = false;
    bool pressed_ = false;
    bool paintPending_ = false;
};

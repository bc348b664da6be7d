// TBrushShape: a framed rectangle filled with its brush colour, told apart from its siblings
// by a tag; a mouse release over it is reported with the button and the point.
#pragma once

#include "platform/ui/vcl_types.h"

#include <QFrame>

class TBrushShape : public QFrame
{
    Q_OBJECT
  public:
    explicit TBrushShape(int tag = 0, QWidget* parent = nullptr);

    int Tag = 0;

    TColor BrushColor() const { return color_; }
    void SetBrushColor(TColor color);

  signals:
    void MouseUp(TBrushShape* sender, Qt::MouseButton button, int x, int y);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    TColor color_ = clWhite;
};

// quenby110: a hint and a marker that follow a point of a plot. Points are pixels in client
// coordinates of the parent window or surface.
#pragma once

#include "platform/ui/hint_window.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

// A small hint window that shows a text next to a point of its parent window. It stays until
// it is moved again or hidden.
class TCPtrHint
{
  public:
    TCPtrHint() = default;
    ~TCPtrHint();
    TCPtrHint(const TCPtrHint&) = delete;
    TCPtrHint& operator=(const TCPtrHint&) = delete;

    // The window the points are given in; the hint window goes with it.
    void SetParent(QWidget* window);
    // Shows the text with the hint's top-left corner at the point plus the distance, across
    // and down. Nothing before SetParent.
    void MoveTo(QPoint point, const QString& text);
    void MoveTo(QPoint point, int number);
    // Hides the hint.
    void MoveTo();

    int GetDistance() const { return distance_; }
    void SetDistance(int pixels) { distance_ = pixels; }

    bool IsShown() const;
    // The hint window; null before SetParent.
    qvui::HintWindow* Window() const { return window_; }

  private:
    QPointer<QWidget> parent_;
    QPointer<qvui::HintWindow> window_;
    int distance_ = 10;
};

// A marker picture that points at a place of a drawing surface.
class TCPtrImage
{
  public:
    // Where the picture stands relative to the point.
    static constexpr int kCentred = 0; // its centre on the point
    static constexpr int kTopLeft = 1; // its top-left corner on the point

    // Ties the picture (a widget showing it, such as a label with a pixmap) to the surface:
    // it becomes a hidden child of the surface, with the text as its hint. A picture never
    // sized by its form takes its natural size.
    void Init(QWidget* picture, QWidget* parent, int positionKind, const QString& hint);
    // Shows the picture at the point of the surface.
    void MoveTo(QPoint point);
    // Hides the picture.
    void MoveTo();
    // Draws the picture again, above whatever the surface drew since.
    void RepaintImage();

    bool IsShown() const;

  private:
    QPointer<QWidget> picture_;
    int kind_ = kCentred;
};

// For the plotting tests: the off-screen picture a plotter draws on and the one a test draws
// what it expects on, with the canvas's own primitives, so that fonts and rasterising are the
// same on both sides.
#pragma once

#include "platform/ui/canvas.h"
#include "platform/ui/ui_test_app.h"

#include <QImage>

namespace plottest
{

class Pictures
{
  protected:
    Pictures(int w, int h, TColor paper)
        : image_(w, h, QImage::Format_RGB32), canvas_(&image_),
          expectedImage_(w, h, QImage::Format_RGB32), expected_(&expectedImage_), paper_(paper)
    {
        qvuitest::App();
        Blank();
    }

    // Both pictures in the paper colour.
    void Blank()
    {
        for (TCanvas* c : {&canvas_, &expected_}) {
            c->Brush.Color = paper_;
            c->Brush.Style = bsSolid;
            c->FillRect(c->ClipRect());
        }
    }
    bool SamePicture() const { return image_ == expectedImage_; }
    // Pixels of the plotter's picture in another colour than c.
    int PixelsNot(TColor c) const
    {
        int n = 0;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                n += canvas_.Pixel(x, y) != c ? 1 : 0;
        return n;
    }

    QImage image_;
    TCanvas canvas_;
    QImage expectedImage_;
    TCanvas expected_;
    TColor paper_;
};

} // namespace plottest

// A drawing canvas over a QImage with the form library's pixel rules, which plots and the
// rubber band rely on: the right and bottom edges of rectangles and ellipses stay outside
// the figure, a line leaves out its end point, nothing is antialiased, colours are
// 0x00BBGGRR, and pen and brush keep their state between calls.
#pragma once

#include "platform/ui/vcl_types.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

enum TPenMode { pmCopy, pmNotXor, pmXor, pmNot };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Style bits of a font as stored records carry them.
constexpr unsigned fsBold = 1;
constexpr unsigned fsItalic = 2;
constexpr unsigned fsUnderline = 4;
constexpr unsigned fsStrikeOut = 8;

struct TFont {
    std::string Name = "Tahoma";
    int Size = 8; // points at 96 pixels per inch
    TColor Color = clBlack;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    // The four flags as style bits; other bits have no meaning and are dropped.
    unsigned Style() const;
    void SetStyle(unsigned bits);
};

class TCanvas
{
  public:
    // The image is not owned and must outlive the canvas; it may be resized meanwhile.
    explicit TCanvas(QImage* image);

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TPoint PenPos;

    QImage* Image() const { return image_; }
    // The whole image: (0, 0, width, height).
    TRect ClipRect() const;

    void MoveTo(int x, int y);
    // From PenPos to (x, y), the end point left out; PenPos becomes (x, y).
    void LineTo(int x, int y);
    // Outline with the pen and inside with the brush; covers left .. right - 1.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    // The brush alone, whatever the pen.
    void FillRect(const TRect& r);
    // A one-pixel frame in the brush colour.
    void FrameRect(const TRect& r);

    // (x, y) is the top-left corner of the text; a solid brush fills the text's box first.
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;
    TPoint TextExtent(const std::string& text) const;

    TColor Pixel(int x, int y) const; // -1 outside the image
    void SetPixel(int x, int y, TColor c);

    // Copies source rectangle of another canvas (or of this one) into dest, scaled when the
    // sizes differ.
    void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
    void Draw(int x, int y, const QImage& picture);

    // Called after every drawing operation (a control repaints what is on its screen).
    std::function<void()> OnChange;

  private:
    void Changed() const;
    QImage* image_;
};

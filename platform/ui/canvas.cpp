#include "platform/ui/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <optional>
#include <utility>

namespace
{

// Indexed by TPenMode and TPenStyle.
constexpr QPainter::CompositionMode kCompositions[] = {
    QPainter::CompositionMode_Source, QPainter::RasterOp_NotSourceXorDestination,
    QPainter::RasterOp_SourceXorDestination, QPainter::RasterOp_NotDestination};
constexpr Qt::PenStyle kPenStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                       Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};

QFont QtFontOf(const TFont& f)
{
    QFont font(QString::fromStdString(f.Name));
    // Sizes are points at 96 pixels per inch, whatever the screen says.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * 96.0 / 72.0))));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.StrikeOut);
    return font;
}

// One painter per operation, so the image may be resized between calls.
class CanvasPainter : public QPainter
{
  public:
    CanvasPainter(QImage* image, const TPen& pen, const TBrush* brush) : QPainter(image)
    {
        setRenderHint(QPainter::Antialiasing, false);
        setCompositionMode(kCompositions[pen.Mode]);
        QPen p(ToQColor(pen.Color));
        p.setStyle(kPenStyles[pen.Style]);
        if (pen.Width <= 1) {
            p.setWidth(0); // one pixel, whatever the transformation
            p.setCapStyle(Qt::FlatCap);
        } else {
            p.setWidth(pen.Width);
            p.setCapStyle(Qt::RoundCap);
            p.setJoinStyle(Qt::RoundJoin);
        }
        setPen(p);
        if (brush && brush->Style == bsSolid)
            setBrush(ToQColor(brush->Color));
        else
            setBrush(Qt::NoBrush);
    }
};

// The figure box of a rectangle or ellipse given by two opposite corners in any order: the
// right and bottom edges stay outside the figure. Nothing when it is less than a pixel across.
std::optional<QRect> FigureBox(int x1, int y1, int x2, int y2)
{
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return std::nullopt;
    return QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

// A figure one pixel thin (Rectangle (x, y, x + 1, y + 1) and the like) is all outline, but Qt
// draws no outline for a box of zero width or height: the pen's pixels are filled here.
bool FillThinFigure(QPainter& p, const QRect& box, const TPen& pen)
{
    if (pen.Style == psClear || (box.width() > 0 && box.height() > 0))
        return false;
    p.fillRect(QRect(box.x(), box.y(), box.width() + 1, box.height() + 1), ToQColor(pen.Color));
    return true;
}

} // namespace

unsigned TFont::Style() const
{
    return (Bold ? fsBold : 0u) | (Italic ? fsItalic : 0u) | (Underline ? fsUnderline : 0u) |
           (StrikeOut ? fsStrikeOut : 0u);
}

void TFont::SetStyle(unsigned bits)
{
    Bold = (bits & fsBold) != 0;
    Italic = (bits & fsItalic) != 0;
    Underline = (bits & fsUnderline) != 0;
    StrikeOut = (bits & fsStrikeOut) != 0;
}

TCanvas::TCanvas(QImage* image) : image_(image) {}

TRect TCanvas::ClipRect() const
{
    return TRect(0, 0, image_->width(), image_->height());
}

void TCanvas::Changed() const
{
    if (OnChange)
        OnChange();
}

void TCanvas::MoveTo(int x, int y)
{
    PenPos = TPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    {
        // The flat cap of the one-pixel pen leaves the end point out.
        CanvasPainter p(image_, Pen, nullptr);
        p.drawLine(PenPos.x, PenPos.y, x, y);
    }
    PenPos = TPoint(x, y);
    Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    const auto box = FigureBox(x1, y1, x2, y2);
    if (!box)
        return;
    {
        CanvasPainter p(image_, Pen, &Brush);
        if (Pen.Style == psClear) {
            // Without an outline the figure still ends one pixel before right and bottom.
            p.fillRect(*box, p.brush());
        } else if (!FillThinFigure(p, *box, Pen)) {
            p.drawRect(*box);
        }
    }
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    const auto box = FigureBox(x1, y1, x2, y2);
    if (!box)
        return;
    {
        CanvasPainter p(image_, Pen, &Brush);
        if (!FillThinFigure(p, *box, Pen))
            p.drawEllipse(*box);
    }
    Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    if (points.empty())
        return;
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.x, pt.y);
    {
        CanvasPainter p(image_, Pen, &Brush);
        p.drawPolygon(poly, Qt::OddEvenFill);
        // Qt leaves out the lower end of an upward edge; the outline keeps every vertex. Only
        // in copy mode: a second stroke over a drawn vertex would undo it in the xor modes.
        if (Pen.Style != psClear && Pen.Width <= 1 && Pen.Mode == pmCopy)
            p.drawPoints(poly);
    }
    Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    if (points.size() < 2)
        return;
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << QPoint(pt.x, pt.y);
    {
        CanvasPainter p(image_, Pen, nullptr);
        p.drawPolyline(poly);
    }
    Changed();
}

void TCanvas::FillRect(const TRect& r)
{
    if (Brush.Style == bsClear)
        return;
    {
        QPainter p(image_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(ToQRect(r).normalized(), ToQColor(Brush.Color));
    }
    Changed();
}

void TCanvas::FrameRect(const TRect& r)
{
    const QRect q = ToQRect(r).normalized();
    if (q.isEmpty())
        return;
    {
        QPainter p(image_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QColor c = ToQColor(Brush.Color);
        p.fillRect(QRect(q.left(), q.top(), q.width(), 1), c);
        p.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), c);
        p.fillRect(QRect(q.left(), q.top(), 1, q.height()), c);
        p.fillRect(QRect(q.right(), q.top(), 1, q.height()), c);
    }
    Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    const QString s = QString::fromStdString(text);
    const QFont font = QtFontOf(Font);
    const QFontMetrics fm(font);
    {
        QPainter p(image_);
        if (Brush.Style == bsSolid)
            p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), ToQColor(Brush.Color));
        p.setFont(font);
        p.setPen(ToQColor(Font.Color));
        p.drawText(x, y + fm.ascent(), s);
    }
    PenPos = TPoint(x + fm.horizontalAdvance(s), y);
    Changed();
}

int TCanvas::TextWidth(const std::string& text) const
{
    return TextExtent(text).x;
}

int TCanvas::TextHeight(const std::string& text) const
{
    return TextExtent(text).y;
}

TPoint TCanvas::TextExtent(const std::string& text) const
{
    const QFontMetrics fm(QtFontOf(Font));
    return TPoint(fm.horizontalAdvance(QString::fromStdString(text)), fm.height());
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (!image_->valid(x, y))
        return -1;
    return FromQColor(image_->pixelColor(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor c)
{
    if (!image_->valid(x, y))
        return;
    image_->setPixelColor(x, y, ToQColor(c));
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect)
{
    {
        // Copying from the same image needs a copy of the source part first.
        const QImage part = source.image_->copy(ToQRect(sourceRect));
        QPainter p(image_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(ToQRect(dest), part);
    }
    Changed();
}

void TCanvas::Draw(int x, int y, const QImage& picture)
{
    {
        QPainter p(image_);
        p.drawImage(x, y, picture);
    }
    Changed();
}

/*
 * Draws the editor's command pictures into the data module's image list and connects the spread's
 * catalogue notice to the main form. The constructor first grows the list with blank images up to
 * the highest editor slot, then draws each command's slot as the point's triangle with a sign.
 * Once the main window's LoadData has set MainForm, each change that emptied the ray catalogue
 * posts a kCatalogueCode record from the own-dialog sender, and the main window answers it with an
 * information box.
 */
#include "editors/spreadeditor/pilk_dm.h"

#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"

#include <QPainter>

namespace
{

// The editor's pictures: the point's triangle with the command's sign over it.
enum class Sign { Plus, Cross, Box, Line, Dots, Restore };

// Draws on a 16 by 16 transparent image. A source is a pink triangle with its apex down and a
// receiver a grey one with its apex up, both in the upper-left 10 by 10. The sign goes in the
// lower-right corner, except Box, which frames the whole image, and Line and Dots, which run along
// row 14 (Dots at x = 3, 7, 11, 15).
QImage Picture(bool source, Sign sign)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(source ? QColor(0xFF, 0x80, 0x80) : QColor(0x80, 0x80, 0x80));
    const QPolygonF t = source ? QPolygonF({QPointF(1, 2), QPointF(9, 2), QPointF(5, 10)})
                               : QPolygonF({QPointF(5, 2), QPointF(9, 10), QPointF(1, 10)});
    p.drawPolygon(t);
    switch (sign) {
    case Sign::Plus:
        p.setPen(QPen(Qt::darkGreen, 2));
        p.drawLine(12, 8, 12, 15);
        p.drawLine(9, 12, 15, 12);
        break;
    case Sign::Cross:
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(9, 9, 15, 15);
        p.drawLine(15, 9, 9, 15);
        break;
    case Sign::Box:
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, 0, 15, 15);
        break;
    case Sign::Line:
        p.setPen(QPen(Qt::darkBlue, 2));
        p.drawLine(1, 14, 15, 14);
        break;
    case Sign::Dots:
        p.setPen(QPen(Qt::darkBlue, 2));
        for (int x = 3; x < 16; x += 4)
            p.drawPoint(x, 14);
        break;
    case Sign::Restore:
        p.setPen(QPen(Qt::darkGreen, 2));
        // Qt measures arc angles in sixteenths of a degree, so 270 * 16 draws three quarters of a
        // circle, starting at three o'clock and turning counter-clockwise.
        p.drawArc(7, 7, 8, 8, 0, 270 * 16);
        break;
    }
    return img;
}

} // namespace

TPilkDM::TPilkDM() : Spread(*this)
{
    QImage blank(p_imlMain.Width(), p_imlMain.Height(), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    // Adds blank images until index imgRestore (94) exists, so every Replace below has a slot.
    // Slots between the editor's own, such as 65, get only the blank here.
    while (p_imlMain.Count() <= imgRestore)
        p_imlMain.Add(blank);
    const struct {
        int index;
        bool source;
        Sign sign;
    } pictures[] = {
        {imgAddSource, true, Sign::Plus},      {imgAddReceiver, false, Sign::Plus},
        {imgDelSelSources, true, Sign::Cross}, {imgDelSelReceivers, false, Sign::Cross},
        {imgSelSources, true, Sign::Box},      {imgSelReceivers, false, Sign::Box},
        {imgArraySources, true, Sign::Line},   {imgArrayReceivers, false, Sign::Line},
        {imgDelAllSources, true, Sign::Cross}, {imgDelAllReceivers, false, Sign::Cross},
        {imgMulti, true, Sign::Box},           {imgDelSelected, true, Sign::Cross},
        {imgDelEach2, true, Sign::Dots},       {imgRestore, true, Sign::Restore},
    };
    for (const auto& pic : pictures)
        p_imlMain.Replace(pic.index, Picture(pic.source, pic.sign));

    // The main window's HandleSRMessage answers kCatalogueCode with an information box. MainForm
    // stays 0 until the main window's LoadData sets it.
    Spread.OnCatalogueCleared = [this] {
        TCInterProcMes(0, TCIpmSenderId::OwnDialog, kCatalogueCode, std::uint32_t{0})
            .Post(MainForm, ipcDialog);
    };
}

/*
 * Fills the base's image list with the compare commands' pictures: standard style icons at the
 * list's size and four colour swatches for the categories. They are added in the order of
 * TRudgeImage, since each picture's index is its place after the base's.
 */
#include "viewers/inversionviewer/rudge_dm.h"

#include "outside/controls/controls.h"

#include <QApplication>
#include <QStyle>

namespace
{

QImage StylePicture(QStyle::StandardPixmap p, int width, int height)
{
    QStyle* style = QApplication::style();
    QImage picture = style ? style->standardIcon(p).pixmap(width, height).toImage() : QImage();
    // No style, or no such icon, gives a transparent picture of the same size, so no later index
    // shifts.
    if (picture.isNull()) {
        picture = QImage(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    }
    return picture;
}

} // namespace

TRudgeDM::TRudgeDM()
{
    const int w = p_imlMain.Width();
    const int h = p_imlMain.Height();
    p_imlMain.Add(StylePicture(QStyle::SP_FileDialogContentsView, w, h));
    p_imlMain.Add(StylePicture(QStyle::SP_DialogDiscardButton, w, h));
    // The four categories as swatches of colours that tell them apart in the tool bar.
    for (TColor c : {TColor(0x00A000), TColor(0xA0A0A0), TColor(0x0000C0), TColor(0xFFFFFF)})
        ReplaceColorImage(p_imlMain, -1, c, 0, 13, 11);
    p_imlMain.Add(StylePicture(QStyle::SP_DialogResetButton, w, h));
}

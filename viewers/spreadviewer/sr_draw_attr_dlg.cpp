/*
 * Adapts the generic drawing-attribute dialog to spreads. It draws two triangle pictures for the
 * source and receiver rows, names rows 0 and 1, and greys out the marker controls on those rows.
 * Any other row falls back to the base dialog. DisplaySRDrawAttrDlg runs the dialog modally over
 * its owner and copies the attributes back only when the user accepts.
 */
#include "viewers/spreadviewer/sr_draw_attr_dlg.h"

#include "foundation/base/programs.h"

#include <QCheckBox>
#include <QPainter>
#include <QPolygonF>
#include <QToolButton>

#include <array>

namespace
{

QImage RowPicture(int index)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Indices 0 and 1 get a blank transparent picture, so the image list positions match the
    // constants kImageSources and kImageReceivers.
    if (index != TSRDrawAttrDlg::kImageSources && index != TSRDrawAttrDlg::kImageReceivers)
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    if (index == TSRDrawAttrDlg::kImageSources) {
        p.setBrush(QColor(0xFF, 0x80, 0x80));
        // The source triangle has its base at the top and its tip down; the receiver triangle
        // below stands on its base with the tip up.
        p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(14, 3), QPointF(8, 14)}));
    } else {
        p.setBrush(QColor(0x80, 0x80, 0x80));
        p.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 13), QPointF(2, 13)}));
    }
    return img;
}

} // namespace

TSRDrawAttrDlg::TSRDrawAttrDlg(QWidget* parent) : TDrawAttrDlg(parent)
{
    setWindowTitle(QStringLiteral("Drawing Attributes"));
    // Adds pictures 0 to 3 in order, so each picture's position in the list equals its index.
    for (int i = 0; i <= kImageReceivers; ++i)
        p_imlObjects.Add(RowPicture(i));
    SetListImages(&p_imlObjects);
}

void TSRDrawAttrDlg::ObjectChanged(int row)
{
    // Rows 0 and 1 are the spread's own sets; only rows from 2 on enable the marker controls, as
    // the dialog test checks with row 2.
    const bool own = row > 1;
    p_cbnNodes->setEnabled(own);
    p_cbnLinks->setEnabled(own);
    p_bnNShape->setEnabled(own);
    p_bnLWidth->setEnabled(own);
}

void TSRDrawAttrDlg::p_lvObjectData(int row, std::string& caption, int& imageIndex) const
{
    static const std::array<const char*, 2> captions = {" Sources", " Receivers"};
    // Negative rows and rows from 2 on both go to the base dialog.
    if (row < 0 || row >= static_cast<int>(captions.size())) {
        TDrawAttrDlg::p_lvObjectData(row, caption, imageIndex);
        return;
    }
    caption = captions[static_cast<std::size_t>(row)];
    imageIndex = row == 0 ? kImageSources : kImageReceivers;
}

bool DisplaySRDrawAttrDlg(QWidget* owner, TCurveAttrVect& attr)
{
    TSRDrawAttrDlg dialog(owner);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    dialog.SetAttrVect(attr);
    // On cancel, attr is left as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetAttrVect(attr);
    return true;
}

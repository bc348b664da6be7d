/*
 * Extends the spread viewer's drawing-attribute dialog with rows 2 and 3, the feasible points and
 * the envelope, each with a picture drawn at run time. It also gives the source and receiver list
 * the horizon builder's data module and list pictures.
 */
#include "editors/horizonbuilder/murn_dialogs.h"

#include "editors/horizonbuilder/murn_dm.h"
#include "foundation/base/programs.h"

#include <QCheckBox>
#include <QPainter>
#include <QToolButton>

namespace
{

// The envelope: a broken line with nodes; the feasible points: a cloud of nodes.
QImage RowPicture(bool envelope)
{
    // A 16×16 transparent picture over the same four points. The envelope joins them with a line
    // and draws them as smaller nodes, radius 1.5 against 2.0.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xFC, 0xDA, 0x74));
    const QPointF pts[] = {{2, 11}, {6, 6}, {10, 9}, {14, 4}};
    if (envelope)
        p.drawPolyline(pts, 4);
    for (const QPointF& pt : pts)
        p.drawEllipse(pt, envelope ? 1.5 : 2.0, envelope ? 1.5 : 2.0);
    return img;
}

} // namespace

TMurnDrawAttrDlg::TMurnDrawAttrDlg(QWidget* parent) : TSRDrawAttrDlg(parent)
{
    // The envelope's picture is added first and the feasible points' second, the order that
    // kImageEnvelope 4 and kImageFps 5 follow.
    p_imlObjects.Add(RowPicture(true));
    p_imlObjects.Add(RowPicture(false));
    SetListImages(&p_imlObjects);
}

void TMurnDrawAttrDlg::ObjectChanged(int row)
{
    TSRDrawAttrDlg::ObjectChanged(row);
    // Rows 0 and 1 keep the base dialog's handling unchanged.
    if (row < 2)
        return;
    // Only row 3 enables the node, link and width controls. Row 2, and any row past 3, has them
    // disabled.
    const bool envelope = row == 3;
    p_cbnNodes->setEnabled(envelope);
    p_cbnLinks->setEnabled(envelope);
    p_bnLWidth->setEnabled(envelope);
}

void TMurnDrawAttrDlg::p_lvObjectData(int row, std::string& caption, int& imageIndex) const
{
    if (row == 2) {
        caption = " FPS";
        imageIndex = kImageFps;
    } else if (row == 3) {
        caption = " Envelope";
        imageIndex = kImageEnvelope;
    } else {
        TSRDrawAttrDlg::p_lvObjectData(row, caption, imageIndex);
    }
}

bool DisplayMurnDrawAttrDlg(QWidget* owner, TCurveAttrVect& attr)
{
    TMurnDrawAttrDlg dialog(owner);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    dialog.SetAttrVect(attr);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetAttrVect(attr);
    return true;
}

TSRListMurnDlg::TSRListMurnDlg(TMurnDM& dm, QWidget* parent) : TSRListBaseDlg(dm, parent), mdm_(dm)
{
}

TDunaiDM* TSRListMurnDlg::GetDM()
{
    return &mdm_;
}

int TSRListMurnDlg::GetItemImage(std::int32_t)
{
    // Mode 'R' shows the receiver picture, and any other mode the source picture.
    return Mode == 'R' ? TMurnDM::kImgListReceiver : TMurnDM::kImgListSource;
}

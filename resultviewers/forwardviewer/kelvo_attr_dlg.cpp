/*
 * Extends the generic drawing-attributes dialog with a caption above the list, a ray width spin
 * box from 1 to 5, and three drawn pictures. The pictures are a red circle, a blue triangle and a
 * grey curve. ObjectChanged enables the node and link controls only for the observed-times row.
 * p_lvObjectData gives the captions and pictures for rows 0 to 2 and passes any other row to the
 * base dialog. DisplayKelvoDrawAttr loads the attributes and width, shows the dialog modally and
 * writes both back only when it is accepted.
 */
#include "resultviewers/forwardviewer/kelvo_attr_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/components/spin_edit.h"
#include "resultviewers/forwardviewer/node_settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace
{

// The list's pictures: a source star, a receiver triangle and a travel-time curve.
QImage ObjectPicture(int row)
{
    // A transparent 16 by 16 image keeps only the drawn shape visible in the list. Any row other
    // than sources or receivers gets the curve.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    if (row == kAttrSources) {
        p.setBrush(Qt::red);
        p.drawEllipse(QPointF(8, 8), 5, 5);
    } else if (row == kAttrReceivers) {
        p.setBrush(Qt::blue);
        const std::array<QPointF, 3> t = {QPointF(8, 2), QPointF(14, 14), QPointF(2, 14)};
        p.drawPolygon(t.data(), 3);
    } else {
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
        p.drawLine(QPointF(1, 14), QPointF(8, 4));
        p.drawLine(QPointF(8, 4), QPointF(15, 14));
    }
    return img;
}

} // namespace

TKelvoDrawAttrDlg::TKelvoDrawAttrDlg(QWidget* parent) : TDrawAttrDlg(parent)
{
    setWindowTitle(QStringLiteral("Drawing Attributes"));
    Label8 = new QLabel(QStringLiteral("Select drawing attributes for:"), p_panList);
    Label8->setObjectName("Label8");
    // Inserting at index 0 puts the caption above the list.
    ListColumn()->insertWidget(0, Label8);

    auto* ray = new QWidget(this);
    auto* row = new QHBoxLayout(ray);
    row->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(ray);
    Image1->setObjectName("Image1");
    QImage line(24, 16, QImage::Format_ARGB32);
    line.fill(Qt::transparent);
    {
        QPainter p(&line);
        p.setPen(QPen(Qt::darkGreen, 2));
        p.drawLine(2, 13, 22, 3);
    }
    Image1->setPixmap(QPixmap::fromImage(line));
    Label5 = new QLabel(QStringLiteral("Ray Pixel Width"), ray);
    Label5->setObjectName("Label5");
    p_sedRay = new TMSpinEdit(ray);
    p_sedRay->setObjectName("p_sedRay");
    p_sedRay->SetMinValue(1);
    p_sedRay->SetMaxValue(5);
    p_sedRay->SetValue(1);
    row->addWidget(Image1);
    row->addWidget(Label5);
    row->addWidget(p_sedRay);
    row->addStretch(1);
    ListColumn()->addWidget(ray);

    // The pictures are added in the order 0, 1, 2, so each image index equals its row.
    // p_lvObjectData relies on this when it sets imageIndex = row.
    for (int i = 0; i < 3; ++i)
        p_imlObjects.Add(ObjectPicture(i));
    SetListImages(&p_imlObjects);
}

void TKelvoDrawAttrDlg::ObjectChanged(int row)
{
    const bool own = row == kAttrObserved;
    p_cbnNodes->setEnabled(own);
    p_cbnLinks->setEnabled(own);
    p_bnNShape->setEnabled(own);
    p_bnLWidth->setEnabled(own);
}

void TKelvoDrawAttrDlg::p_lvObjectData(int row, std::string& caption, int& imageIndex) const
{
    static const std::array<const char*, 3> captions = {" Sources", " Receivers", "Times Observed"};
    // A row outside the three known ones gets its caption and image from the base dialog.
    if (row < 0 || row >= static_cast<int>(captions.size())) {
        TDrawAttrDlg::p_lvObjectData(row, caption, imageIndex);
        return;
    }
    caption = captions[static_cast<std::size_t>(row)];
    imageIndex = row;
}

bool DisplayKelvoDrawAttr(QWidget* owner, TCurveAttrVect& attr, int& rayPixels)
{
    TKelvoDrawAttrDlg dialog;
    dialog.SetAttrVect(attr);
    dialog.p_sedRay->SetValue(rayPixels);
    dialog.adjustSize();
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // When the dialog is not accepted, attr and rayPixels keep their values.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetAttrVect(attr);
    rayPixels = dialog.p_sedRay->Value();
    return true;
}

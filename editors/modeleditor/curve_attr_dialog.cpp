/*
 * Adapts the general drawing-attributes dialog to a single object, the implant curve. It relabels
 * the dialog and disables the nodes, links and show controls. It gives its one row a fixed
 * caption. RunCurveAttrDialog centres the dialog over its owner and copies the attributes back
 * only when the dialog is accepted.
 */
#include "editors/modeleditor/curve_attr_dialog.h"

#include "editors/modeleditor/editor_strings.h"

#include <QCheckBox>
#include <QLabel>

TCurveAttrDlg::TCurveAttrDlg(QWidget* parent) : TDrawAttrDlg(parent)
{
    setWindowTitle("Curve Deawing Attributes");
    resize(312, height());
    // The base class's prompt label is found by its leading text. If no label matches, nothing is
    // renamed.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->text().startsWith("Select drawing attributes"))
            l->setText("Select drawing attributes for:");
}

void TCurveAttrDlg::ObjectChanged(int row)
{
    TDrawAttrDlg::ObjectChanged(row);
    // These are disabled after the base handler runs, so they stay off for every row.
    p_cbnNodes->setEnabled(false);
    p_cbnLinks->setEnabled(false);
}

void TCurveAttrDlg::SetAttrVect(const TCurveAttrVect& list)
{
    p_bnShow->setEnabled(false);
    TDrawAttrDlg::SetAttrVect(list);
}

void TCurveAttrDlg::p_lvObjectData(int, std::string& caption, int& imageIndex) const
{
    caption = sabo::LoadStr(sabo::sidCurveToImplant);
    imageIndex = 0;
}

bool RunCurveAttrDialog(QWidget* owner, TCurveAttrVect& list)
{
    TCurveAttrDlg dlg(owner);
    // Without an owner, the dialog keeps its default position.
    if (owner)
        dlg.move(owner->geometry().center() - dlg.rect().center());
    dlg.SetAttrVect(list);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.GetAttrVect(list);
    return true;
}

/*
 * Runs each common dialog as a local object. It copies the caller's values into the form's fields,
 * shows the form modally and centred on the owner, and writes the fields back only when exec
 * returns Accepted. Cancel or closing the window leaves the caller's values unchanged, and the
 * dialog is destroyed when the function returns.
 */
#include "foundation/dialogs/qv2dlgs.h"

#include "foundation/base/programs.h"
#include "foundation/components/spin_edit.h"
#include "foundation/dialogs/dialog_forms.h"

namespace
{

int ShowCentred(QDialog& dialog, QWidget* owner)
{
    // adjustSize fixes the final size before positioning, so the centring uses the size the dialog
    // will actually have.
    dialog.adjustSize();
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // Blocks until the dialog closes. It returns QDialog::Accepted only when the dialog was
    // accepted through OK or Close.
    return dialog.exec();
}

} // namespace

void DisplayAboutDlg(QWidget* owner)
{
    TAboutDlg dlg(owner);
    ShowCentred(dlg, owner);
}

bool DisplayRBProps(QWidget* owner, TColor& dragColor, TColor& drawColor, int& width)
{
    TRBPropDlg dlg(owner);
    dlg.mp_shDrag->SetBrushColor(dragColor);
    dlg.mp_shDraw->SetBrushColor(drawColor);
    // The spin field applies its own 1 to 6 limits, so an out-of-range width comes back clamped
    // after OK.
    dlg.mp_sedWidth->SetValue(width);
    if (ShowCentred(dlg, owner) != QDialog::Accepted)
        return false;
    dragColor = dlg.mp_shDrag->BrushColor();
    drawColor = dlg.mp_shDraw->BrushColor();
    width = dlg.mp_sedWidth->Value();
    return true;
}

bool ChangeScrollIncs(QWidget* owner, TPoint& increments)
{
    TScrollIncDlg dlg(owner);
    dlg.p_sedHorz->SetValue(increments.x);
    dlg.p_sedVert->SetValue(increments.y);
    if (ShowCentred(dlg, owner) != QDialog::Accepted)
        return false;
    increments = TPoint(dlg.p_sedHorz->Value(), dlg.p_sedVert->Value());
    return true;
}

bool ChangeScrollIncs(QWidget* owner, TPoint& increments, int& vertTx)
{
    TKelvoScrollIncDlg dlg(owner);
    dlg.p_sedHorz->SetValue(increments.x);
    dlg.p_sedVert->SetValue(increments.y);
    dlg.p_sedVertTx->SetValue(vertTx);
    if (ShowCentred(dlg, owner) != QDialog::Accepted)
        return false;
    increments = TPoint(dlg.p_sedHorz->Value(), dlg.p_sedVert->Value());
    vertTx = dlg.p_sedVertTx->Value();
    return true;
}

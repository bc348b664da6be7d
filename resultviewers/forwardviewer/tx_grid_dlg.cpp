/*
 * Edits a TCXZGrid in a modal dialog. A check box turns the grid on, two spin boxes set the
 * horizontal and vertical spacing as a percentage from 1 to 30, and a swatch holds the line
 * colour. ShowTXGridDlg builds the dialog on the stack and loads it with SetFromGrid. It then runs
 * the dialog, and only on OK writes the controls back with GetToGrid, so the grid is the only
 * state passed in and out. The spacing and colour controls follow the check box through
 * EnableControls.
 */
#include "resultviewers/forwardviewer/tx_grid_dlg.h"

#include "display/gridmanager/color_shape.h"
#include "foundation/base/programs.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "platform/os/messages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTXCoordGridDlg::TTXCoordGridDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("TX Plot Coordinate Grid Properties");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto* text = new QLabel("Distance  between coordinate grid lines on  TX  plot is defined as "
                            "percentage of image dimesions. ",
                            this);
    text->setWordWrap(true);
    p_cbnGrd = new QCheckBox("Use TX- Grid", this);
    p_cbnGrd->setObjectName("p_cbnGrd");
    auto spin = [this](const char* name) {
        auto* s = new TMSpinEdit(this);
        s->setObjectName(name);
        s->SetMinValue(1);
        s->SetMaxValue(30);
        s->SetValue(10);
        // The spacing changes only with the arrows.
        s->SetEditorEnabled(false);
        return s;
    };
    p_sedH = spin("p_sedH");
    p_sedV = spin("p_sedV");
    p_shClr = new TColorSwatch(this);
    p_shClr->setObjectName("p_shClr");
    p_shClr->setFixedSize(40, 18);
    p_shClr->SetColor(TColor(0));
    p_shClr->setToolTip("Click to change");
    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setObjectName("p_bnOk");

    auto* form = new QFormLayout;
    form->addRow("Horizontal distance (%)", p_sedH);
    form->addRow("Vertical   distance   (%)", p_sedV);
    form->addRow("Line Color", p_shClr);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(p_cbnGrd);
    layout->addLayout(form);
    layout->addWidget(p_bnOk, 0, Qt::AlignRight);
    // Fixed at the size the finished layout asks for, so the dialog cannot be resized.
    setFixedSize(sizeHint());

    connect(p_cbnGrd, &QCheckBox::toggled, this, [this] { EnableControls(); });
    connect(p_shClr, &TColorSwatch::Clicked, this, [this] { p_shClrMouseDown(); });
    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TTXCoordGridDlg::EnableControls()
{
    const bool on = p_cbnGrd->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(p_sedH), static_cast<QWidget*>(p_sedV),
                       static_cast<QWidget*>(p_shClr)})
        w->setEnabled(on);
}

void TTXCoordGridDlg::SetFromGrid(const TCXZGrid& grid)
{
    p_cbnGrd->setChecked(grid.Show);
    p_shClr->SetColor(TColor(grid.Color));
    p_sedH->SetValue(grid.XStep);
    p_sedV->SetValue(grid.ZStep);
    // Called directly because setChecked emits toggled only on a change. A grid with Show false
    // leaves the box unchecked as it was built, and without this call the spacing and colour
    // controls would stay enabled.
    EnableControls();
}

void TTXCoordGridDlg::GetToGrid(TCXZGrid& grid) const
{
    grid.Show = p_cbnGrd->isChecked();
    // A swatch without a colour keeps the grid's own colour. The spin boxes' range of 1 to 30 fits
    // the 16-bit steps.
    grid.Color = p_shClr->Color().value_or(grid.Color);
    grid.XStep = static_cast<std::int16_t>(p_sedH->Value());
    grid.ZStep = static_cast<std::int16_t>(p_sedV->Value());
}

void TTXCoordGridDlg::p_shClrMouseDown()
{
    // The swatch's colour is offered among the custom colours; solid colours only.
    ChooseShapeColor(p_shClr);
}

void TTXCoordGridDlg::keyPressEvent(QKeyEvent* e)
{
    // F1 opens help topic 285 and is consumed. Every other key, such as Esc closing the dialog,
    // goes on to QDialog.
    if (e->key() == Qt::Key_F1) {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool ShowTXGridDlg(QWidget* owner, TCXZGrid& grid)
{
    TTXCoordGridDlg dialog(owner);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    dialog.SetFromGrid(grid);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetToGrid(grid);
    return true;
}

/*
 * Dialog that applies one velocity operation to the selected subgrid of a quasi-grid model.
 * BuildPages creates a Choice tab with six radio buttons and six edit tabs whose index equals the
 * radio number. Prepare hides the edit tabs, reads the selection rectangle and the corner
 * velocities from the model, asks VelDialogRules which operations and corners are allowed, and
 * fills the pages. Choosing a radio button through ChooseOperation shows only its tab and enables
 * OK. OK gathers the active page's inputs into a TVelRequest and hands it to
 * ApplyVelocityOperation; the dialog closes only when that succeeds, and Result turns the outcome
 * and the Unselect box into 0, 1 or 2.
 */
#include "editors/modeleditor/velocity_dialog.h"

#include "editors/modeleditor/dialog_help.h"
#include "foundation/components/sedit.h"
#include "model/project/project.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/wait_cursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace sabo;

namespace
{

// Builds a word-wrapped label from a UTF-8 literal, so the long explanatory sentences wrap to the
// page width.
QLabel* Text(QWidget* parent, const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setWordWrap(true);
    return l;
}

// An arrow standing for the picture of a continuation direction.
QLabel* Picture(QWidget* parent, const char* name, const char* arrow)
{
    auto* l = new QLabel(QString::fromUtf8(arrow), parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Trims the edit's text and parses it as a float; when ParseFloat finds no number the optional is
// empty, and the OK handler then refuses that field.
std::optional<float> ValueOf(const TSEdit* edit)
{
    return qvos::ParseFloat(qvos::Trim(edit->Text()));
}

} // namespace

// BuildPages must run before Prepare, because Prepare writes into the edits, combos and radio
// buttons that BuildPages creates.
TEditVelDlg::TEditVelDlg(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project)
    : QDialog(parent), model_(model), project_(project)
{
    setObjectName("TEditVelDlg");
    setWindowTitle("Editing Velocity");
    BuildPages();
    Prepare();
}

// Read-only edits show whole row and column numbers (ekInt), while editable ones take ekUFloat
// velocities; pages 3 to 5 use only read-only edits, so their numbers come solely from the
// selection.
TSEdit* TEditVelDlg::NumberEdit(QWidget* parent, const char* name, bool readOnly)
{
    auto* e = new TSEdit(parent);
    e->setObjectName(name);
    e->EditKind = readOnly ? ekInt : ekUFloat;
    e->setReadOnly(readOnly);
    return e;
}

void TEditVelDlg::BuildPages()
{
    p_pcMain = new QTabWidget(this);
    p_pcMain->setObjectName("p_pcMain");

    auto* choice = new QWidget;
    auto* cl = new QVBoxLayout(choice);
    cl->addWidget(Text(choice, "List of Operations"));
    // Index 0 is an empty placeholder, so radio button i, its text kOps[i] and tab i all share the
    // same number from 1 to 6.
    static const char* kOps[] = {"",
                                 "Assign a Value",
                                 "Interpolate between Subgrid Corner Cells ",
                                 "Interpolate between Subgrid Side Columns",
                                 "Continue onto Subgrid",
                                 "Continue from a  Column Outward",
                                 "Modify"};
    for (int i = 1; i <= 6; ++i) {
        p_rbn[i] = new QRadioButton(kOps[i], choice);
        p_rbn[i]->setObjectName(QString("p_rbn%1").arg(i));
        cl->addWidget(p_rbn[i]);
        // The lambda captures i by value, so each button reports its own page number.
        connect(p_rbn[i], &QRadioButton::clicked, this, [this, i] { ChooseOperation(i); });
    }
    cl->addWidget(Text(choice, "Only one operation can be performed at a time"));
    p_pcMain->addTab(choice, "Choice");

    auto* pg1 = new QWidget;
    auto* l1 = new QVBoxLayout(pg1);
    l1->addWidget(Text(pg1, "Assigning a Value"));
    l1->addWidget(Text(pg1, "Velocity in each selected cell is assigned value"));
    l1->addWidget(Text(pg1, "If V is beyond the limits, set in project properties, it is forced "
                            "to take up the nearest limit value."));
    l1->addWidget(Text(pg1, "Alternative way of assigning a value  is invocation of the spectrum "
                            "context menu at appropriate spectrum point."));
    p_edVal1 = NumberEdit(pg1, "p_edVal1", false);
    p_edVal1->setToolTip("Value in top-left subgrid cell");
    // The hint gives way once the user types a value.
    p_edVal1->OnKeyPress = [this](char& key) {
        // The cast keeps bytes above 127 from turning negative; codes below 32, such as control
        // keys, leave the hint in place.
        if (static_cast<unsigned char>(key) >= 32)
            p_edVal1->setToolTip(QString());
    };
    auto* f1 = new QFormLayout;
    f1->addRow("V", p_edVal1);
    l1->addLayout(f1);
    p_pcMain->addTab(pg1, "  Edit");

    auto* pg2 = new QWidget;
    auto* l2 = new QVBoxLayout(pg2);
    l2->addWidget(Text(pg2, "Interpolation between Corner Cells"));
    l2->addWidget(Text(pg2, "Edit or type velocity values  in  corner cells. Values in remaining "
                            "cells will be computed by interpolation."));
    l2->addWidget(Text(pg2, "If corner value is  beyond  the limits, set in  project properties, "
                            "it is forced  to take up the nearest  limit value."));
    p_edTL = NumberEdit(pg2, "p_edTL", false);
    p_edTR = NumberEdit(pg2, "p_edTR", false);
    p_edBL = NumberEdit(pg2, "p_edBL", false);
    p_edBR = NumberEdit(pg2, "p_edBR", false);
    auto* top = new QHBoxLayout;
    top->addWidget(p_edTL);
    top->addStretch();
    top->addWidget(p_edTR);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(p_edBL);
    bottom->addStretch();
    bottom->addWidget(p_edBR);
    l2->addLayout(top);
    l2->addWidget(Picture(pg2, "p_imgCorners", "\u25A6"));
    l2->addLayout(bottom);
    p_pcMain->addTab(pg2, "  Edit");

    // Row labels for pages 3 and 4; Prepare fills the matching edits with the top, bottom, left
    // and right of the selection in this order.
    static const char* kNumbers[] = {"Row 1", "Row 2", "Col 1", "Col 2"};
    auto* pg3 = new QWidget;
    auto* l3 = new QVBoxLayout(pg3);
    l3->addWidget(Text(pg3, "Interpolation between Side Columns"));
    l3->addWidget(Text(pg3, "Linear  interpolation is performed  along rows between  cells in "
                            "columns Col 1 and Col 2, for each row between Row1 and Row 2."));
    auto* f3 = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        p_ed3[i] = NumberEdit(pg3, "p_ed3", true);
        f3->addRow(kNumbers[i], p_ed3[i]);
    }
    l3->addLayout(f3);
    p_pcMain->addTab(pg3, "  Edit");

    auto* pg4 = new QWidget;
    auto* l4 = new QVBoxLayout(pg4);
    l4->addWidget(Text(pg4, "Continuation onto Subgrid"));
    auto* f4 = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        p_ed4[i] = NumberEdit(pg4, "p_ed4", true);
        f4->addRow(kNumbers[i], p_ed4[i]);
    }
    l4->addLayout(f4);
    l4->addWidget(Text(pg4, "Continuation Direction"));
    p_cbCont4 = new QComboBox(pg4);
    p_cbCont4->setObjectName("p_cbCont4");
    l4->addWidget(p_cbCont4);
    // Arrow i is shown when the combo's current item data equals i (see ShowDirectionPictures), so
    // this order has to follow the numeric values of TContinueDirection.
    static const char* kArrows[] = {"\u2192", "\u2190", "\u2193", "\u2191"};
    auto* pictures = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        p_imgCont4[i] = Picture(pg4, "p_imgCont4", kArrows[i]);
        pictures->addWidget(p_imgCont4[i]);
    }
    l4->addLayout(pictures);
    // Changing the direction swaps the visible arrow at once.
    connect(p_cbCont4, &QComboBox::currentIndexChanged, this, [this] { ShowDirectionPictures(); });
    p_pcMain->addTab(pg4, "  Edit");

    auto* pg5 = new QWidget;
    auto* l5 = new QVBoxLayout(pg5);
    auto* f5 = new QFormLayout;
    static const char* kNumbers5[] = {"Row 1", "Row 2", "Col"};
    for (int i = 0; i < 3; ++i) {
        p_ed5[i] = NumberEdit(pg5, "p_ed5", true);
        f5->addRow(kNumbers5[i], p_ed5[i]);
    }
    l5->addLayout(f5);
    p_cbCont5 = new QComboBox(pg5);
    p_cbCont5->setObjectName("p_cbCont5");
    // Unlike page 4, this list is fixed; each item's data holds the direction value that OK later
    // casts back to TOutwardDirection.
    for (TOutwardDirection d : {odRight, odLeft, odStrip})
        p_cbCont5->addItem(OutwardDirectionText(d), int(d));
    l5->addWidget(p_cbCont5);
    p_imgCont51 = Picture(pg5, "p_imgCont51", "\u2192");
    p_imgCont52 = Picture(pg5, "p_imgCont52", "\u2190");
    auto* pictures5 = new QHBoxLayout;
    // The left arrow is placed before the right one, so odStrip, which shows both, displays them
    // as left then right.
    pictures5->addWidget(p_imgCont52);
    pictures5->addWidget(p_imgCont51);
    l5->addLayout(pictures5);
    connect(p_cbCont5, &QComboBox::currentIndexChanged, this, [this] { ShowDirectionPictures(); });
    p_pcMain->addTab(pg5, "  Edit");

    auto* pg6 = new QWidget;
    auto* l6 = new QVBoxLayout(pg6);
    l6->addWidget(Text(pg6, "Modifying Velocity"));
    l6->addWidget(Text(pg6, "Velocity  in selected  cells  is additively corrected. If "
                            "corrected value  is  beyond  the  limits,  defined in  project "
                            "properties,  it  is forced  to take up  the nearest limit value.   "));
    l6->addWidget(Text(pg6, "Correction kind and value"));
    p_rbnAbs6 = new QRadioButton("Absolute (V units)", pg6);
    p_rbnAbs6->setObjectName("p_rbnAbs6");
    // Absolute is the default; OK sends absolute = false only when Relative is checked.
    p_rbnAbs6->setChecked(true);
    p_rbnRel6 = new QRadioButton("Relative (%)", pg6);
    p_rbnRel6->setObjectName("p_rbnRel6");
    p_edCor6 = new TSEdit(pg6);
    p_edCor6->setObjectName("p_edCor6");
    p_edCor6->EditKind = ekFloat;
    p_edCor6->setMaxLength(8);
    l6->addWidget(p_rbnAbs6);
    l6->addWidget(p_rbnRel6);
    auto* f6 = new QFormLayout;
    f6->addRow("dV", p_edCor6);
    l6->addLayout(f6);
    p_pcMain->addTab(pg6, "  Edit");

    p_cbnUnsel = new QCheckBox("Unselect", this);
    p_cbnUnsel->setObjectName("p_cbnUnsel");
    p_cbnUnsel->setToolTip("Unselect after operation");
    // Unselect starts checked but disabled, and ChooseOperation enables it together with OK, so
    // nothing can be confirmed before an operation is picked.
    p_cbnUnsel->setChecked(true);
    p_cbnUnsel->setEnabled(false);
    p_bnOK = new QPushButton("OK", this);
    p_bnOK->setObjectName("p_bnOK");
    p_bnOK->setEnabled(false);
    p_bnOK->setDefault(true);
    p_bnHelp = new QPushButton("Help", this);
    p_bnHelp->setObjectName("p_bnHelp");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(p_cbnUnsel);
    buttons->addStretch();
    buttons->addWidget(p_bnOK);
    buttons->addWidget(p_bnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(p_pcMain);
    layout->addLayout(buttons);
    ConnectDialogHelp(p_bnHelp, this, kHelpContext);
    // accept() is reached only when p_bnOKClick returns true, so a refused field or a failed
    // operation keeps the dialog open with the user's input intact.
    connect(p_bnOK, &QPushButton::clicked, this, [this] {
        if (p_bnOKClick())
            accept();
    });
}

void TEditVelDlg::Prepare()
{
    // Only the Choice tab, index 0, stays visible until an operation is chosen.
    for (int i = 1; i <= 6; ++i)
        p_pcMain->setTabVisible(i, false);
    TRect cr;
    model_.GetSelSubgridColRow(cr);
    // The rules depend only on the selected subgrid's column and row bounds; they decide which
    // operations, and which corners other than top-left, are enabled.
    rules_ = VelDialogRules(cr.left, cr.top, cr.right, cr.bottom);
    for (int i = 1; i <= 6; ++i)
        p_rbn[i]->setEnabled(rules_.enabled[i]);

    float v[4];
    // Corner velocities arrive in TL, TR, BL, BR order, matching the corners array below; v[0]
    // also seeds the single value on page 1.
    model_.GetApexVels(v[0], v[1], v[2], v[3]);
    auto show = [this](TSEdit* e, float value) {
        // A value of zero or less leaves the edit blank, so OK refuses that field until the user
        // types a number.
        if (value > 0.0f)
            e->SetText(project_.GetVarStr(value, 'V'));
    };
    show(p_edVal1, v[0]);
    // The top-left corner is always editable; a disabled corner stays blank and is skipped when OK
    // collects values.
    const bool enabled[4] = {true, rules_.trEnabled, rules_.blEnabled, rules_.brEnabled};
    TSEdit* corners[4] = {p_edTL, p_edTR, p_edBL, p_edBR};
    for (int i = 0; i < 4; ++i) {
        corners[i]->setEnabled(enabled[i]);
        if (enabled[i])
            show(corners[i], v[i]);
    }
    // Example: a selection from column 3 to 7 and row 10 to 14 gives Row 1 = 10, Row 2 = 14, Col 1
    // = 3, Col 2 = 7 on pages 3 and 4, and 10, 14, 3 on page 5.
    const int numbers[4] = {cr.top, cr.bottom, cr.left, cr.right};
    for (int i = 0; i < 4; ++i) {
        p_ed3[i]->SetText(std::to_string(numbers[i]));
        p_ed4[i]->SetText(std::to_string(numbers[i]));
    }
    p_ed5[0]->SetText(std::to_string(cr.top));
    p_ed5[1]->SetText(std::to_string(cr.bottom));
    p_ed5[2]->SetText(std::to_string(cr.left));

    // The continuation list is rebuilt from the rules, so page 4 offers only the directions
    // allowed for this selection.
    p_cbCont4->clear();
    for (TContinueDirection d : rules_.directions)
        p_cbCont4->addItem(ContinueDirectionText(d), int(d));
    p_cbCont4->setCurrentIndex(0);
    p_cbCont5->setCurrentIndex(0);
    // Called directly because setting an index the combo already has emits no currentIndexChanged,
    // and the four arrows would otherwise all stay visible.
    ShowDirectionPictures();
}

void TEditVelDlg::ShowDirectionPictures()
{
    // Example: item data 2 shows only p_imgCont4[2], the down arrow; with no current item
    // currentData() is invalid and toInt() yields 0, so the first arrow shows.
    const int d4 = p_cbCont4->currentData().toInt();
    for (int i = 0; i < 4; ++i)
        p_imgCont4[i]->setVisible(i == d4);
    const int d5 = p_cbCont5->currentData().toInt();
    // odStrip shows both arrows, while odRight and odLeft show one each.
    p_imgCont51->setVisible(d5 == odRight || d5 == odStrip);
    p_imgCont52->setVisible(d5 == odLeft || d5 == odStrip);
}

void TEditVelDlg::ChooseOperation(int page)
{
    // Out-of-range pages and operations the rules disabled are ignored, so a disabled choice never
    // enables OK.
    if (page < 1 || page > 6 || !rules_.enabled[page])
        return;
    page_ = page;
    // Checking the radio here keeps it in step when this public method is called without a click.
    p_rbn[page]->setChecked(true);
    // Tab 0 is left alone, so the Choice tab stays beside the single visible edit tab.
    for (int i = 1; i <= 6; ++i)
        p_pcMain->setTabVisible(i, i == page);
    p_pcMain->setCurrentIndex(page);
    p_pcMain->currentWidget()->setFocus();
    p_cbnUnsel->setEnabled(true);
    p_bnOK->setEnabled(true);
}

bool TEditVelDlg::p_bnOKClick()
{
    // Beeps and moves focus to the offending edit; returning false keeps the dialog open.
    auto refuse = [](TSEdit* edit) {
        qvos::Beep();
        edit->setFocus();
        return false;
    };
    TVelRequest r;
    // The page number is used directly as the operation, so the tab order in BuildPages has to
    // match the TVelOperation values.
    r.op = static_cast<TVelOperation>(page_);
    switch (page_) {
    case voAssign: {
        const std::optional<float> v = ValueOf(p_edVal1);
        if (!v)
            return refuse(p_edVal1);
        r.value = *v;
        break;
    }
    case voCorners: {
        TSEdit* corners[4] = {p_edTL, p_edTR, p_edBL, p_edBR};
        for (int i = 0; i < 4; ++i) {
            // Corners the rules disabled are skipped, so their cornerGiven entries are not set
            // here.
            if (!corners[i]->isEnabled())
                continue;
            const std::optional<float> v = ValueOf(corners[i]);
            if (!v)
                return refuse(corners[i]);
            r.corners[i] = *v;
            r.cornerGiven[i] = true;
        }
        break;
    }
    // Continuation needs only the direction stored as item data in the combo.
    case voContinue:
        r.cont = static_cast<TContinueDirection>(p_cbCont4->currentData().toInt());
        break;
    case voOutward:
        r.outward = static_cast<TOutwardDirection>(p_cbCont5->currentData().toInt());
        break;
    case voModify: {
        // An empty correction is asked for again, as an empty value is on the first page.
        const std::optional<float> dv = ValueOf(p_edCor6);
        if (!dv)
            return refuse(p_edCor6);
        r.dv = *dv;
        r.absolute = p_rbnAbs6->isChecked();
        break;
    }
    // Between-columns needs no input, because its row and column edits are read-only copies of the
    // selection.
    case voBetweenColumns:
        break;
    // page_ is 0 when no operation has been chosen.
    default:
        return false;
    }
    // The wait cursor lasts until the function returns, covering the whole operation.
    qvui::WaitCursor busy;
    // A failed operation beeps and keeps the dialog open without moving focus.
    if (!ApplyVelocityOperation(model_, project_, r)) {
        qvos::Beep();
        return false;
    }
    return true;
}

int TEditVelDlg::Result() const
{
    // A cancelled or closed dialog gives 0; otherwise 2 asks the caller to clear the selection and
    // 1 keeps it.
    if (result() != QDialog::Accepted)
        return 0;
    return p_cbnUnsel->isChecked() ? 2 : 1;
}

int TEditVelDlg::Run(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project)
{
    // The dialog lives on the stack only for the modal exec, and Result is read before it is
    // destroyed.
    TEditVelDlg dlg(parent, model, project);
    dlg.exec();
    return dlg.Result();
}

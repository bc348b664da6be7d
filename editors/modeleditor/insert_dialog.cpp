/*
 * Asks how many h-lines (rows) or verticals (columns) to insert and the distance modifier between
 * them; TVInsertDlg is the column form. Construction limits typing in both edits, and OK closes
 * only after Validate accepts: N a positive integer, M passing InsertModifierValid, and the grown
 * grid passing InsertFitsGrid for nx and nz. N() and M() read the edits afterwards and give 0 for
 * text that does not parse.
 */
#include "editors/modeleditor/insert_dialog.h"

#include "editors/modeleditor/dialog_help.h"
#include "editors/modeleditor/grid_operations.h"
#include "foundation/components/sedit.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Typing stops at the edit's length; a text set by the program is taken whole.
void LimitTyping(TSEdit* edit, int chars)
{
    // A printable key (code 32 or more) is dropped by setting it to 0 once the text holds chars
    // characters and nothing is selected; control keys such as backspace still pass, and a
    // selection lets a key replace it.
    edit->OnKeyPress = [edit, chars](char& key) {
        if (static_cast<unsigned char>(key) >= 32 && !edit->hasSelectedText() &&
            edit->text().size() >= chars)
            key = 0;
    };
}

} // namespace

TInsertDlg::TInsertDlg(QWidget* parent, int nx, int nz, bool rows)
    : QDialog(parent), rows_(rows), nx_(nx), nz_(nz)
{
    setObjectName(rows ? "TInsertDlg" : "TVInsertDlg");
    setWindowTitle(rows ? "Inserting Rows" : "Inserting Columns");
    auto* text = new QLabel(
        rows ? "The  tool  inserts  N  h-lines  into the row at constant or varying distance. "
               "Distance  modifier M is a  multiplier to get  next  distance between  h-lines  "
               "from previous."
             : "The tool  inserts  N verticals  into the column at constant or varying  "
               "distance.  Distance  modifier  M is a  multiplier to get  next  distance  "
               "between  verticals from previous.",
        this);
    text->setWordWrap(true);
    p_edN = new TSEdit(this);
    p_edN->setObjectName("p_edN");
    p_edN->EditKind = ekUInt;
    p_edN->SetText("1");
    LimitTyping(p_edN, kMaxChars);
    p_edM = new TSEdit(this);
    p_edM->setObjectName("p_edM");
    p_edM->EditKind = ekUFloat;
    p_edM->SetText("1.0");
    LimitTyping(p_edM, kMaxChars);
    // The sign U+2208 stands before the M edit.
    p_labSym = new QLabel(QString(QChar(0x2208)), this);
    p_labSym->setObjectName("p_labSym");
    // Shown only when the grid size check fails, and hidden again by any user edit of N.
    p_labMes = new QLabel("Too big N. Limit grid size exceeded.", this);
    p_labMes->setObjectName("p_labMes");
    p_labMes->setStyleSheet("color: red");
    p_labMes->hide();
    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setObjectName("p_bnOk");
    p_bnOk->setDefault(true);
    p_bnHelp = new QPushButton("Help", this);
    p_bnHelp->setObjectName("p_bnHelp");

    auto* form = new QFormLayout;
    form->addRow(rows ? "Number of  H-Lines  to Insert  N " : "Number of Verticals to Insert  (N) ",
                 p_edN);
    auto* mRow = new QHBoxLayout;
    mRow->addWidget(p_labSym);
    mRow->addWidget(p_edM);
    form->addRow("Distance  Modifier M   [0.5, 2.0]", mRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(p_bnOk);
    buttons->addWidget(p_bnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(p_labMes);
    layout->addLayout(buttons);

    ConnectDialogHelp(p_bnHelp, this, kHelpContext);
    connect(p_edN, &QLineEdit::textEdited, p_labMes, &QWidget::hide);
    connect(p_bnOk, &QPushButton::clicked, this, [this] {
        if (Validate())
            accept();
    });
}

TVInsertDlg::TVInsertDlg(QWidget* parent, int nx, int nz) : TInsertDlg(parent, nx, nz, false) {}

int TInsertDlg::N() const
{
    // Gives 0 when the trimmed text does not parse as a 32-bit integer.
    return qvos::ParseInt32(qvos::Trim(p_edN->Text())).value_or(0);
}

float TInsertDlg::M() const
{
    return qvos::ParseFloat(qvos::Trim(p_edM->Text())).value_or(0.0f);
}

bool TInsertDlg::Validate()
{
    // A refusal beeps, focuses the offending edit and returns false, so the dialog stays open.
    auto refuse = [](TSEdit* edit) {
        qvos::Beep();
        edit->setFocus();
        return false;
    };
    const std::optional<int> n = qvos::ParseInt32(qvos::Trim(p_edN->Text()));
    // "0", "-2" or "abc" are refused; the text is trimmed first.
    if (!n || *n <= 0)
        return refuse(p_edN);
    const std::optional<double> m = qvos::ParseDouble(qvos::Trim(p_edM->Text()));
    if (!m || !sabo::InsertModifierValid(*m))
        return refuse(p_edM);
    // Checked last, only for a valid N and M; the red message explains this refusal, while the
    // others only beep.
    if (!sabo::InsertFitsGrid(nx_, nz_, *n, rows_)) {
        p_labMes->show();
        return refuse(p_edN);
    }
    return true;
}

/*
 * A modal dialog that shows one vertical of the quasi-grid model as a table of nodes, with Z and V
 * columns and an X edit for the vertical's position. Fill reads the column from the model into z_,
 * v_ and the texts first shown for them. Edits are checked one cell at a time through ValidateCell
 * in three cases: when the current cell moves, when the table loses focus to another widget, and
 * when Enter is pressed. OK runs CheckOk and then Apply, which writes the column back with
 * SetColumn. refocusing_ is shared by the cell-change handler and the event filter, so a failed
 * cell made current again is not checked twice.
 */
#include "editors/modeleditor/column_dialog.h"

#include "editors/modeleditor/dialog_help.h"
#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/grid_operations.h"
#include "foundation/components/sedit.h"
#include "model/project/project.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace sabo;

namespace
{

// The cells take digits, the decimal point and the minus sign only.
class TCellDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the characters are limited here, not their order, so a text such as "-" or "1.2.3"
    // still gets through; whether the text is a number is decided later by ValidateCell.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // Any editor that is not a QLineEdit is returned unchanged. The validator is parented to
        // the edit, so it is deleted along with it.
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression("[-0-9.]*"), edit));
        return w;
    }
};

} // namespace

TVLineEditDlg::TVLineEditDlg(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project)
    : QDialog(parent), model_(model), project_(project)
{
    setObjectName("TVLineEditDlg");
    // The title ends in "# " because Fill appends the column number (left_ + 1) to it.
    setWindowTitle("Editing Column # ");
    setMinimumHeight(200);

    p_panTop = new QWidget(this);
    p_panTop->setObjectName("p_panTop");
    auto* tl = new QVBoxLayout(p_panTop);
    auto* note = new QLabel(
        "It is possible to move left column border X within pointed range and modify  Z and  V.",
        p_panTop);
    note->setWordWrap(true);
    tl->addWidget(note);
    auto* xRow = new QHBoxLayout;
    xRow->addWidget(new QLabel("X", p_panTop));
    p_edX = new TSEdit(p_panTop);
    p_edX->setObjectName("p_edX");
    p_edX->EditKind = ekFloat;
    xRow->addWidget(p_edX);
    p_labRange = new QLabel(p_panTop);
    p_labRange->setObjectName("p_labRange");
    xRow->addWidget(p_labRange);
    tl->addLayout(xRow);

    p_sgCol = new QTableWidget(this);
    p_sgCol->setObjectName("p_sgCol");
    p_sgCol->setColumnCount(3);
    p_sgCol->setHorizontalHeaderLabels({"  #", "  Z", "  V"});
    p_sgCol->verticalHeader()->hide();
    p_sgCol->setColumnWidth(0, 34);
    p_sgCol->setColumnWidth(1, 58);
    p_sgCol->setColumnWidth(2, 46);
    p_sgCol->setItemDelegate(new TCellDelegate(p_sgCol));
    // With every edit trigger set, typing into a cell starts editing that cell at once.
    p_sgCol->setEditTriggers(QAbstractItemView::AllEditTriggers);
    p_sgCol->setSelectionMode(QAbstractItemView::SingleSelection);
    // The dialog's eventFilter receives the table's focus-out and key-press events, which is how
    // leaving the table and Enter are checked.
    p_sgCol->installEventFilter(this);

    p_panRight = new QWidget(this);
    p_panRight->setObjectName("p_panRight");
    auto* rl = new QVBoxLayout(p_panRight);
    p_bnOk = new QPushButton("OK", p_panRight);
    p_bnOk->setObjectName("p_bnOk");
    p_bnHelp = new QPushButton("Help", p_panRight);
    p_bnHelp->setObjectName("p_bnHelp");
    p_bnClear = new QPushButton("Clear V", p_panRight);
    p_bnClear->setObjectName("p_bnClear");
    rl->addWidget(p_bnOk);
    rl->addWidget(p_bnHelp);
    rl->addWidget(p_bnClear);
    rl->addStretch();

    auto* body = new QHBoxLayout;
    body->addWidget(p_sgCol, 1);
    body->addWidget(p_panRight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(p_panTop);
    layout->addLayout(body);
    // The width is fixed to what the layout asks for plus 60 pixels. Only the height can change,
    // and not below the 200 set above.
    setFixedWidth(sizeHint().width() + 60);

    ConnectDialogHelp(p_bnHelp, this, kHelpContext);
    connect(p_bnClear, &QPushButton::clicked, this, [this] { p_bnClearClick(); });
    // The column reaches the model only after every check passes, and the dialog closes only if
    // the model accepts it; otherwise it stays open.
    connect(p_bnOk, &QPushButton::clicked, this, [this] {
        if (CheckOk() && Apply())
            accept();
    });
    connect(p_edX, &QLineEdit::textChanged, this, [this] { XChanged(); });
    connect(p_sgCol, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int prevRow, int prevCol) {
                // prevRow is -1 when the table first gets a current cell (as in Fill), so there is
                // nothing to check. While refocusing_ is set, the move is the one made at 123.
                if (refocusing_ || prevRow < 0 || prevCol < 0)
                    return;
                // The cell just left is checked; rows are counted from 1, hence prevRow + 1. On
                // failure the selection goes back to that cell.
                if (!ValidateCell(prevCol, prevRow + 1)) {
                    refocusing_ = true;
                    p_sgCol->setCurrentCell(prevRow, prevCol);
                    refocusing_ = false;
                }
                (void)row;
                (void)col;
            });
    Fill();
}

void TVLineEditDlg::Fill()
{
    std::vector<float>& z = z_;
    std::vector<float>& v = v_;
    // The z and v references fill z_ and v_ directly; nodes_ is taken from the number of Z values
    // returned.
    model_.GetColumn(left_, x_, xLow_, xHigh_, z, v);
    nodes_ = static_cast<int>(z.size());
    if (nodes_ > 0)
        bottom_ = model_.GetZZ()[static_cast<std::size_t>(left_) * model_.GetNz()];
    zText_.assign(z.size(), std::string());
    vText_.assign(v.size(), std::string());
    setWindowTitle(windowTitle() + QString::number(left_ + 1));
    xText_ = project_.GetVarStr(x_, 'X');
    p_edX->SetText(xText_);
    // The range as the user reads it: "in  [low,  high]" in the project's X format.
    std::string range = "in  [";
    range.append(project_.GetVarStr(xLow_, 'X')).append(",  ");
    range.append(project_.GetVarStr(xHigh_, 'X')).append("]");
    p_labRange->setText(QString::fromStdString(range));
    // X is editable for every column except column 0.
    p_edX->setEnabled(left_ != 0);
    p_sgCol->setRowCount(nodes_);
    for (int i = 0; i < nodes_; ++i) {
        // The "#" cells are only enabled, never editable.
        auto* number = new QTableWidgetItem(QStringLiteral(" %1").arg(i + 1));
        number->setFlags(Qt::ItemIsEnabled);
        p_sgCol->setItem(i, 0, number);
        zText_[i] = project_.GetVarStr(z[i], 'Z');
        // A V of zero or less shows as an empty cell.
        vText_[i] = v[i] > 0.0f ? project_.GetVarStr(v[i], 'V') : std::string();
        auto* zi = new QTableWidgetItem(QString::fromStdString(zText_[i]));
        // The model top at this vertical stays where it is.
        if (i == 0)
            zi->setFlags(Qt::ItemIsEnabled);
        p_sgCol->setItem(i, kZ, zi);
        auto* vi = new QTableWidgetItem(QString::fromStdString(vText_[i]));
        p_sgCol->setItem(i, kV, vi);
    }
    // The move starts from no current cell, so the handler at 119 checks nothing.
    if (nodes_ > 0)
        p_sgCol->setCurrentCell(0, kV);
}

std::string TVLineEditDlg::CellText(int col, int row) const
{
    // row counts from 1. A missing item reads as empty text.
    const QTableWidgetItem* item = p_sgCol->item(row - 1, col);
    return item ? item->text().toStdString() : std::string();
}

float TVLineEditDlg::ZOf(int row) const
{
    return ValueOf(kZ, row);
}

float TVLineEditDlg::ValueOf(int col, int row) const
{
    const std::string text = CellText(col, row);
    // A row of 0 wraps to a huge index here, so it fails both size checks below and the text is
    // parsed instead.
    const std::size_t i = static_cast<std::size_t>(row - 1);
    // An unchanged text gives back the stored value exactly. If the format shows two decimals,
    // 123.456789 is shown as "123.46", and a cell still reading "123.46" returns 123.456789. A V
    // is taken from storage only when it is above 0, so an empty V cell is parsed instead.
    if (col == kZ && i < zText_.size() && text == zText_[i])
        return z_[i];
    if (col == kV && i < vText_.size() && text == vText_[i] && v_[i] > 0.0f)
        return v_[i];
    // Text that cannot be parsed counts as 0.
    return qvos::ParseFloat(qvos::Trim(text)).value_or(0.0f);
}

void TVLineEditDlg::Error(int id)
{
    MesBoxC(0, 0, sabo::LoadStr(id), "");
}

bool TVLineEditDlg::ValidateCell(int col, int row)
{
    // Rows outside 1..nodes_ pass; this includes row 0, which comes from having no current row.
    if (row < 1 || row > nodes_)
        return true;
    int id = 0;
    if (col == kZ) {
        // Row 1 holds the model top, which cannot be edited.
        if (row == 1)
            return true;
        const float above = ZOf(row - 1);
        // The last row is bounded by bottom_. With 4 nodes, row 3 lies between ZOf(2) and ZOf(4),
        // and row 4 lies between ZOf(3) and bottom_.
        const float below = row == nodes_ ? bottom_ : ZOf(row + 1);
        id = CheckColumnZ(CellText(kZ, row), above, below, bottom_, project_.Resolution.y);
    } else if (col == kV) {
        id = CheckColumnV(CellText(kV, row), project_);
    }
    if (id != 0) {
        Error(id);
        return false;
    }
    return true;
}

bool TVLineEditDlg::CheckOk()
{
    // The cell being edited is checked first, as leaving the grid would.
    if (p_sgCol->currentRow() >= 0 &&
        !ValidateCell(p_sgCol->currentColumn(), p_sgCol->currentRow() + 1)) {
        p_sgCol->setFocus();
        return false;
    }
    // An unparsable X falls back to the X read from the model.
    const float x = qvos::ParseFloat(qvos::Trim(p_edX->Text())).value_or(x_);
    const int id = CheckColumnOk(x, xLow_, xHigh_, project_.Resolution.x, left_ != 0,
                                 CellText(kV, 1), CellText(kV, nodes_));
    if (id != 0) {
        Error(id);
        (id == sidXResolution ? static_cast<QWidget*>(p_edX) : p_sgCol)->setFocus();
        return false;
    }
    return true;
}

bool TVLineEditDlg::Apply()
{
    std::vector<float> z(nodes_), v(nodes_);
    for (int row = 1; row <= nodes_; ++row) {
        z[row - 1] = ValueOf(kZ, row);
        v[row - 1] = ValueOf(kV, row);
    }
    // Column 0, or X text left as first shown, keeps the exact x_ rather than a value re-read from
    // its rounded text.
    const float x = left_ == 0 || p_edX->Text() == xText_
                        ? x_
                        : qvos::ParseFloat(qvos::Trim(p_edX->Text())).value_or(x_);
    if (!model_.SetColumn(x, z, v)) {
        // If the model refuses the column, the dialog beeps and stays open.
        qvos::Beep();
        return false;
    }
    return true;
}

void TVLineEditDlg::p_bnClearClick()
{
    // Only the table is cleared; the model changes only when OK is pressed.
    for (int i = 0; i < nodes_; ++i)
        if (QTableWidgetItem* item = p_sgCol->item(i, kV))
            item->setText(QString());
}

void TVLineEditDlg::XChanged()
{
    const std::optional<float> x = qvos::ParseFloat(qvos::Trim(p_edX->Text()));
    // The bounds are strict, so an X equal to xLow_ or xHigh_ blocks the table and buttons.
    const bool ok = x && *x > xLow_ && *x < xHigh_;
    // The first column's border is the model's edge: it never moves, so its X never blocks.
    const bool usable = ok || left_ == 0;
    // The beep sounds only when the table goes from enabled to disabled, so it rings once per
    // change, not on every keystroke.
    if (!usable && p_sgCol->isEnabled() && isActiveWindow())
        qvos::Beep();
    p_sgCol->setEnabled(usable);
    p_panRight->setEnabled(usable);
}

bool TVLineEditDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == p_sgCol) {
        // An error box taking the focus, or OK (which checks the cell itself), is no leaving.
        QWidget* to = QApplication::focusWidget();
        // The cell is checked only when focus moves to a widget outside the table. Focus passing
        // to the table's own cell editor does not count as leaving.
        if (e->type() == QEvent::FocusOut && !refocusing_ && p_sgCol->currentRow() >= 0 &&
            static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason &&
            static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason && to != p_bnOk &&
            !p_sgCol->isAncestorOf(to)) {
            const int row = p_sgCol->currentRow();
            const int col = p_sgCol->currentColumn();
            if (!ValidateCell(col, row + 1)) {
                refocusing_ = true;
                p_sgCol->setFocus();
                p_sgCol->setCurrentCell(row, col);
                refocusing_ = false;
            }
        } else if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter checks the current cell and is consumed, so it reaches neither the table
                // nor the dialog's buttons.
                ValidateCell(p_sgCol->currentColumn(), p_sgCol->currentRow() + 1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TVLineEditDlg::Run(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project)
{
    // The dialog lives on the stack for the duration of exec. The result is true only when OK's
    // checks and Apply all succeeded.
    TVLineEditDlg dlg(parent, model, project);
    return dlg.exec() == QDialog::Accepted;
}

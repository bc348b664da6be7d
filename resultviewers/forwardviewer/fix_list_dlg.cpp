/*
 * Shows the grid model's fixed-velocity cells in a dialog, one row per cell. TFixListModel reads
 * the rows on demand from the dialog's TCFixCellList by reference. Fill loads the cells from the
 * model and resets the view. Selecting a row sets the current column and sends the owner window an
 * interprocess record. The column buttons and the Go field search through the sorted list. The
 * menu actions change the marks, and Changed repaints the view. At close, done asks whether to
 * save, and ApplyFixes writes the still-fixed cells back to the model. ShowFixList runs the whole
 * sequence modally.
 */
#include "resultviewers/forwardviewer/fix_list_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"
#include "outside/controls/controls.h"
#include "outside/controls/image_list.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"

#include <fmt/printf.h>

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// The list's rows, supplied on demand: a model may hold a great many fixed cells.
class TFixListModel : public QAbstractTableModel
{
  public:
    TFixListModel(const TCFixCellList& cells, const BCEQuasiGrid& model,
                  const TCQV2Project& project, const TImageList* images, QObject* parent)
        : QAbstractTableModel(parent), cells_(cells), model_(model), project_(project),
          images_(images)
    {
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // The list is flat: only the invisible root has rows, so the view draws no children.
        return parent.isValid() ? 0 : cells_.Count();
    }
    int columnCount(const QModelIndex&) const override { return 3; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return QStringList{"Col", "Row ", "V   "}.value(section);
        if (role == Qt::TextAlignmentRole && section > 0)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= cells_.Count())
            return {};
        const TPoint& cell = cells_.Cell(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0:
                return QString("  %1").arg(cell.x);
            case 1:
                return QString::number(cell.y);
            default: {
                // The velocity column maps the cell to an index into the model's V vector. An
                // index outside the vector shows an empty cell instead of reading past the end.
                const int i = model_.GetAbsIndex(cell);
                const auto& vv = model_.GetVV();
                if (i < 0 || i >= static_cast<int>(vv.size()))
                    return QString();
                return QString::fromStdString(
                    project_.GetVarStr(vv[static_cast<std::size_t>(i)], 'V'));
            }
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() > 0)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // The first column's icon shows the row's mark. There is no icon when no image list was
        // given.
        if (role == Qt::DecorationRole && index.column() == 0 && images_)
            return images_->Icon(cells_.Fixed(index.row()) ? TFixListDlg::kFixedImage
                                                           : TFixListDlg::kReleasedImage);
        return {};
    }
    void Refresh()
    {
        // A mark change keeps the row count, so one dataChanged over every row and all three
        // columns is enough. An empty list is skipped because index(-1, 2) is not a valid range
        // end.
        if (cells_.Count() > 0)
            emit dataChanged(index(0, 0), index(cells_.Count() - 1, 2));
    }
    void Reset()
    {
        // A reset with nothing in between makes the view ask for rowCount again after Fill has
        // replaced the list.
        beginResetModel();
        endResetModel();
    }

  private:
    const TCFixCellList& cells_;
    const BCEQuasiGrid& model_;
    const TCQV2Project& project_;
    const TImageList* images_;
};

TFixListDlg::TFixListDlg(BCEQuasiGrid& model, const TCQV2Project& project, const TImageList* images,
                         QWidget* parent)
    : QDialog(parent), model_(model), project_(project)
{
    setWindowTitle("Cells with V Fixed");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    p_labHeader = new QLabel(this);
    p_labHeader->setObjectName("p_labHeader");
    p_labHeader->setAlignment(Qt::AlignCenter);

    // The row model holds a reference to cells_, so later Fill calls refill the same list without
    // building a new model.
    rows_ = new TFixListModel(cells_, model_, project_, images, this);
    p_lvCell = new QTreeView(this);
    p_lvCell->setObjectName("p_lvCell");
    p_lvCell->setModel(rows_);
    p_lvCell->setRootIsDecorated(false);
    p_lvCell->setUniformRowHeights(true);
    p_lvCell->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_lvCell->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvCell->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvCell->setToolTip("Right-click for menu");
    p_lvCell->setContextMenuPolicy(Qt::CustomContextMenu);
    p_lvCell->setColumnWidth(0, 55);
    p_lvCell->setColumnWidth(1, 45);
    p_lvCell->setColumnWidth(2, 45);
    LV_AlwaysSelect(p_lvCell);

    p_edCol = new QLineEdit(this);
    p_edCol->setObjectName("p_edCol");
    p_edCol->setMaxLength(5);
    // The range 0 to 99999 matches the five-character limit set above.
    p_edCol->setValidator(new QIntValidator(0, 99999, p_edCol));
    p_edCol->setToolTip("Column #|Field for typing in a column number to go to");
    p_bnGo = new QPushButton("Go", this);
    p_bnGo->setObjectName("p_bnGo");
    p_bnGo->setToolTip("Go|Move to column defined");
    p_bnGo->setEnabled(false);
    p_bnGo->setAutoDefault(false);
    p_bnPrev = new QPushButton("Previous column", this);
    p_bnPrev->setObjectName("p_bnPrev");
    p_bnPrev->setAutoDefault(false);
    p_bnNext = new QPushButton("Next Column", this);
    p_bnNext->setObjectName("p_bnNext");
    p_bnNext->setAutoDefault(false);
    p_bnHelp = new QPushButton("Help", this);
    p_bnHelp->setObjectName("p_bnHelp");
    p_bnHelp->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(p_edCol);
    bottom->addWidget(p_bnGo);
    bottom->addWidget(p_bnPrev);
    bottom->addWidget(p_bnNext);
    bottom->addWidget(p_bnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(p_labHeader);
    layout->addWidget(p_lvCell, 1);
    layout->addLayout(bottom);
    resize(330, 360);
    setMinimumSize(330, 360);
    setFocusProxy(p_lvCell);

    p_pmMain = new QMenu(this);
    p_pmMain->setObjectName("p_pmMain");
    // Each menu action gets an object name, the same text as its status tip and tooltip, and an
    // index into the image list.
    auto item = [this](const char* name, const char* text, const char* hint, int image) {
        auto* a = p_pmMain->addAction(QString::fromUtf8(text));
        a->setObjectName(name);
        a->setStatusTip(QString::fromUtf8(hint));
        a->setToolTip(QString::fromUtf8(hint));
        MI_SetImageIndex(a, image);
        return a;
    };
    p_pmMain_Multi =
        item("p_pmMain_Multi", "&Multiselect Mode", "Turns on/off list multiselect mode", 98);
    p_pmMain_Multi->setCheckable(true);
    p_pmMain->addSeparator();
    p_pmMain_Free =
        item("p_pmMain_Free", "&Release Selected", "Release velocity in selected cells", 90);
    p_pmMain_Fix =
        item("p_pmMain_Fix", "&Fix Selected Again", "Fix velocity in selected cells", 88);
    p_pmMain->addSeparator();
    p_pmMain_CFree = item("p_pmMain_CFree", "Release &Column",
                          "Frees all cells in current column (Uniselect Mode) ", 92);
    p_pmMain_CFix = item("p_pmMain_CFix", "Fix Column Agai&n",
                         "Fix all cells in current column (Uniselect Mode) ", 94);
    p_pmMain_All = item("p_pmMain_All", "Release &All", "Release all cells", 96);
    if (images)
        MI_SetPopMenuImages(p_pmMain, *images);

    connect(p_pmMain_Multi, &QAction::triggered, this, [this] { p_pmMain_MultiClick(); });
    connect(p_pmMain_Free, &QAction::triggered, this, [this] { MarkSelected(false); });
    connect(p_pmMain_Fix, &QAction::triggered, this, [this] { MarkSelected(true); });
    connect(p_pmMain_CFree, &QAction::triggered, this, [this] { MarkColumn(false); });
    connect(p_pmMain_CFix, &QAction::triggered, this, [this] { MarkColumn(true); });
    connect(p_pmMain_All, &QAction::triggered, this, [this] { p_pmMain_AllClick(); });
    // The column actions are enabled only in single-selection mode with a row selected, the same
    // test MarkColumn applies.
    connect(p_lvCell, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool single = p_lvCell->selectionMode() == QAbstractItemView::SingleSelection;
        p_pmMain_CFree->setEnabled(single && SelectedRow() >= 0);
        p_pmMain_CFix->setEnabled(p_pmMain_CFree->isEnabled());
        p_pmMain->popup(p_lvCell->viewport()->mapToGlobal(at));
    });
    // Changes of the current row, from the mouse or the keyboard, go through RowSelected. This
    // keeps column_, the edit field and the owner in step.
    connect(p_lvCell->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { RowSelected(); });
    // Go is enabled only when exactly one row is selected and the field holds text. p_bnGoClick
    // disables it again.
    connect(p_edCol, &QLineEdit::textEdited, this, [this] {
        p_bnGo->setEnabled(p_lvCell->selectionModel()->selectedRows().size() == 1 &&
                           !p_edCol->text().isEmpty());
    });
    connect(p_bnGo, &QPushButton::clicked, this, [this] { p_bnGoClick(); });
    connect(p_bnPrev, &QPushButton::clicked, this, [this] { GoToPrevColumn(); });
    connect(p_bnNext, &QPushButton::clicked, this, [this] { GoToNextColumn(); });
    connect(p_bnHelp, &QPushButton::clicked, this,
            [] { S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext); });
}

TFixListDlg::~TFixListDlg() = default;

// The header's total is (size.x - 1) * (size.y - 1). A grid size of (21, 5) gives "n cells of 80
// are fixed". The view is reset before row 0 is selected, so the new index exists. modified_
// starts false for each fill.
void TFixListDlg::Fill(qvos::WindowHandle owner, int count)
{
    owner_ = owner;
    const TPoint size = model_.GetGridSize();
    p_labHeader->setText(QString::fromStdString(
        fmt::sprintf("%d cells of %d are fixed", count, (size.x - 1) * (size.y - 1))));
    std::vector<TPoint> cells;
    model_.GetFixCells(cells);
    cells_.Fill(std::move(cells));
    rows_->Reset();
    modified_ = false;
    if (cells_.Count() > 0)
        SelectRow(0);
    UpdateButtons();
}

int TFixListDlg::SelectedRow() const
{
    const QModelIndex current = p_lvCell->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFixListDlg::SelectRow(int row)
{
    const QModelIndex at = rows_->index(row, 0);
    // The row becomes current and the only selection. If the current row changes,
    // currentRowChanged runs RowSelected.
    p_lvCell->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    p_lvCell->scrollTo(at);
}

void TFixListDlg::RowSelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const TPoint& cell = cells_.Cell(row);
    // column_ follows the selected row. Previous, Next, Go and the column actions all work from
    // it.
    column_ = cell.x;
    p_edCol->setText(QString::number(column_));
    NotifyOwner(cell.x, cell.y);
    UpdateButtons();
}

void TFixListDlg::NotifyOwner(int column, int row)
{
    // With no owner handle, selection is never reported.
    if (owner_ == 0)
        return;
    // The record is two 32-bit integers, column then row, sent with kCellCode.
    const std::int32_t data[2] = {column, row};
    TCInterProcMes(0, data, sizeof data, TCIpmSenderId::OwnDialog, kCellCode)
        .Send(owner_, ipcLocal);
}

void TFixListDlg::UpdateButtons()
{
    const bool single = p_lvCell->selectionMode() == QAbstractItemView::SingleSelection;
    // Previous and Next are disabled at the first and last listed columns and in multiselect mode.
    p_bnPrev->setEnabled(single && column_ > cells_.MinColumn());
    p_bnNext->setEnabled(single && column_ < cells_.MaxColumn());
    p_edCol->setEnabled(single);
}

void TFixListDlg::GoToColumn(int column, bool forward)
{
    // The search starts at the selected row, or at row 0 when none is selected. A failed search
    // shows kNotFound and leaves the selection where it is.
    const int row = cells_.FindColumn(std::max(0, SelectedRow()), column, forward);
    if (row < 0)
        MesBoxC(1, 0, kNotFound, "");
    else
        SelectRow(row);
    p_lvCell->setFocus();
    UpdateButtons();
}

void TFixListDlg::GoToPrevColumn()
{
    GoToColumn(column_ - 1, false);
}

void TFixListDlg::GoToNextColumn()
{
    GoToColumn(column_ + 1, true);
}

void TFixListDlg::p_bnGoClick()
{
    // A text that does not parse just ends here with Go disabled. A parsed number is clamped to
    // the listed columns: with columns 2 to 7, 99 becomes 7. The current column beeps, and other
    // targets are searched forward when they lie above column_.
    const auto typed = qvos::ParseInt32(p_edCol->text().toStdString());
    p_bnGo->setEnabled(false);
    if (!typed)
        return;
    const int target = cells_.ClampColumn(*typed);
    if (target == column_)
        qvos::Beep();
    else
        GoToColumn(target, target > column_);
}

void TFixListDlg::MarkSelected(bool fixed)
{
    const int first = SelectedRow();
    if (first < 0)
        return;
    // In single mode only the current row changes. In multiselect mode, only the selected rows at
    // or after the current row are changed.
    if (p_lvCell->selectionMode() == QAbstractItemView::SingleSelection) {
        cells_.SetFixed(first, fixed);
    } else {
        for (const QModelIndex& i : p_lvCell->selectionModel()->selectedRows())
            if (i.row() >= first)
                cells_.SetFixed(i.row(), fixed);
    }
    Changed();
}

void TFixListDlg::MarkColumn(bool fixed)
{
    if (p_lvCell->selectionMode() != QAbstractItemView::SingleSelection || SelectedRow() < 0)
        return;
    // This acts on column_, the column of the selected row, marking every cell in it.
    cells_.SetColumnFixed(column_, fixed);
    Changed();
}

void TFixListDlg::p_pmMain_AllClick()
{
    // Every cell is released. No action fixes all cells again at once; only Fix Selected and Fix
    // Column can.
    cells_.SetAllFixed(false);
    Changed();
}

void TFixListDlg::p_pmMain_MultiClick()
{
    const int row = SelectedRow();
    // The mode switches between single and extended selection, and the check mark shows when
    // extended is on. The current row is then made the only selection again.
    const bool multi = p_lvCell->selectionMode() == QAbstractItemView::SingleSelection;
    p_lvCell->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                     : QAbstractItemView::SingleSelection);
    p_pmMain_Multi->setChecked(multi);
    if (row >= 0)
        SelectRow(row);
    UpdateButtons();
}

void TFixListDlg::Changed()
{
    // Only Changed sets modified_. Fill clears it, and so does a close that discards the changes.
    modified_ = true;
    rows_->Refresh();
}

void TFixListDlg::ApplyFixes()
{
    // Released cells are left out, so the model receives only the cells still marked.
    model_.SetFixCells(cells_.Kept());
}

void TFixListDlg::done(int r)
{
    if (modified_) {
        // Result 6 saves and closes as Accepted, whatever r was. Result 7 drops the changes and
        // closes with r. Any other result returns and keeps the dialog open.
        switch (MesBoxC(5, 0, kSaveQuestion, "")) {
        case 6:
            ApplyFixes();
            QDialog::done(QDialog::Accepted);
            return;
        case 7:
            modified_ = false;
            break;
        default:
            return;
        }
    }
    QDialog::done(r);
}

void TFixListDlg::keyPressEvent(QKeyEvent* e)
{
    // F1 opens the same help topic as the Help button.
    if (e->key() == Qt::Key_F1) {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        return;
    }
    QDialog::keyPressEvent(e);
}

int ShowFixList(QWidget* owner, qvos::WindowHandle ownerHandle, BCEQuasiGrid& model,
                const TCQV2Project& project, const TImageList* images)
{
    // With no fixed cells, no dialog is built and -1 is returned.
    const int count = model.GetNumOfFixes();
    if (count == 0)
        return -1;
    TFixListDlg dialog(model, project, images, owner);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    dialog.Fill(ownerHandle, count);
    dialog.exec();
    // modified_ is still true after close only on the save path, because a discard clears it. So 1
    // means the model was updated.
    return dialog.Modified() ? 1 : 0;
}

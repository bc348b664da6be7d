/*
 * Lists the spread's sources or receivers and deletes them from a right-click menu: the selected
 * rows, or every second row. Each deletion marks the record in the DM's current table through
 * MarkDeleted, removes the row, and posts the filter code to Owner so that marked records drop out
 * of its picture. "Restore List" clears the marks, turns the table's filter off, refills the list
 * and resets changed_. OK is enabled only after a deletion and ends the dialog with 1; Cancel ends
 * it with 2.
 */
#include "editors/spreadeditor/pilk_sr_list_dlg.h"

#include "editors/spreadeditor/pilk_dm.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/text_core.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace
{

constexpr int kMbError = 0;
// The list has no help topic of its own: the help opens at its contents.
constexpr int kHelpContext = 0;

// Builds a named menu action with its image index; a null hint leaves the status tip unset.
QAction* Item(QMenu* menu, const char* name, const char* text, int image, const char* hint)
{
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(name);
    MI_SetImageIndex(a, image);
    if (hint)
        a->setStatusTip(QString::fromUtf8(hint));
    return a;
}

} // namespace

TPilkSRListDlg::TPilkSRListDlg(TPilkDM& dm, QWidget* parent) : TSRListBaseDlg(dm, parent), pdm_(dm)
{
    using I = TPilkDM::TPilkImage;
    setWindowTitle("");
    p_lvSR->setToolTip("Right-click for menu");
    p_lvSR->setContextMenuPolicy(Qt::CustomContextMenu);

    // The menu's items are enabled afresh by p_pmMainPopup each time it is about to show.
    p_pmMain = new QMenu(this);
    p_pmMain->setObjectName("p_pmMain");
    p_pmiMain_Multi = Item(p_pmMain, "p_pmiMain_Multi", "Allow &Multi-selection", I::imgMulti,
                           "Switches between mono- and multi-select modes");
    p_pmiMain_Multi->setCheckable(true);
    p_pmMain->addSeparator();
    p_pmiMain_DelS = Item(p_pmMain, "p_pmiMain_DelS", "Delete &Selected", I::imgDelSelected,
                          "Deletes selected sources or receievers from spread");
    p_pmiMain_Del2 = Item(p_pmMain, "p_pmiMain_Del2", "Delete &Each 2-nd", I::imgDelEach2, nullptr);
    p_pmMain->addSeparator();
    p_pmiMain_Rest = Item(p_pmMain, "p_pmiMain_Rest", "Restore &List", I::imgRestore, nullptr);

    connect(p_pmMain, &QMenu::aboutToShow, this, [this] { p_pmMainPopup(); });
    // The position arrives in viewport coordinates, so it is mapped to the screen through the
    // viewport rather than the tree widget.
    connect(p_lvSR, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { p_pmMain->popup(p_lvSR->viewport()->mapToGlobal(at)); });
    connect(p_pmiMain_Multi, &QAction::triggered, this, [this] { p_pmiMain_MultiClick(); });
    connect(p_pmiMain_DelS, &QAction::triggered, this, [this] { p_pmiMain_DelSClick(); });
    connect(p_pmiMain_Del2, &QAction::triggered, this, [this] { p_pmiMain_Del2Click(); });
    connect(p_pmiMain_Rest, &QAction::triggered, this, [this] { p_pmiMain_RestClick(); });

    p_panBot = new QWidget(this);
    p_panBot->setObjectName("p_panBot");
    p_panBot->setFixedHeight(28);
    p_panBot->setFocusPolicy(Qt::StrongFocus);
    auto* buttons = new QHBoxLayout(p_panBot);
    buttons->setContentsMargins(2, 2, 2, 2);
    p_bnOk = new QPushButton("OK", p_panBot);
    p_bnEsc = new QPushButton("Cancel", p_panBot);
    p_bnYelp = new QPushButton("Help", p_panBot);
    // With autoDefault off, Enter in the list does not press one of these buttons as the dialog's
    // default.
    for (QPushButton* b : {p_bnOk, p_bnEsc, p_bnYelp}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Stays disabled until a deletion sets changed_.
    p_bnOk->setEnabled(false);
    connect(p_bnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(p_bnEsc, &QPushButton::clicked, this, [this] { done(2); });
    connect(p_bnYelp, &QPushButton::clicked, this, [this] {
        p_panBot->setFocus();
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
    });
    layout()->addWidget(p_panBot);
    // Only the height is set from kClientHeight; the width is kept.
    resize(width(), kClientHeight);
}

TDunaiDM* TPilkSRListDlg::GetDM()
{
    return &pdm_;
}

bool TPilkSRListDlg::MultiSelect() const
{
    // Any mode other than single selection counts as multi, which covers the ExtendedSelection
    // that p_pmiMain_MultiClick sets.
    return p_lvSR->selectionMode() != QAbstractItemView::SingleSelection;
}

void TPilkSRListDlg::PostToOwner(std::uint16_t code)
{
    // Posts the code to Owner on the dialog channel, from the own-dialog sender, with a zero
    // argument.
    TCInterProcMes(0, TCIpmSenderId::OwnDialog, code, std::uint32_t{0}).Post(Owner, ipcDialog);
}

void TPilkSRListDlg::FocusRow(int index)
{
    // topLevelItem gives null for an index out of range, so an empty list is left untouched.
    QTreeWidgetItem* row = p_lvSR->topLevelItem(index);
    if (!row)
        return;
    p_lvSR->setCurrentItem(row);
    row->setSelected(true);
}

// When nothing is selected, the current row is selected first so that "Delete Selected" acts on
// it. That item needs more than one row and at least one unselected row, so the list is never
// emptied by it: with 3 rows and all 3 selected it is disabled. "Every 2-nd" needs two rows and
// single selection.
void TPilkSRListDlg::p_pmMainPopup()
{
    const int rows = p_lvSR->topLevelItemCount();
    if (rows > 0 && p_lvSR->selectedItems().isEmpty() && p_lvSR->currentItem())
        p_lvSR->currentItem()->setSelected(true);
    const int selected = static_cast<int>(p_lvSR->selectedItems().size());
    p_pmiMain_Multi->setEnabled(rows > 1);
    p_pmiMain_Multi->setChecked(MultiSelect());
    p_pmiMain_DelS->setEnabled(rows > 1 && selected < rows);
    p_pmiMain_Del2->setEnabled(rows >= 2 && !MultiSelect());
    p_pmiMain_Rest->setEnabled(changed_);
    MI_SetPopMenuImages(p_pmMain, pdm_.p_imlMain);
}

void TPilkSRListDlg::p_pmiMain_MultiClick()
{
    // Entering multi-selection also tells Owner with kSelectCode, then starts from a clean
    // selection on row 0.
    if (!MultiSelect()) {
        p_lvSR->setSelectionMode(QAbstractItemView::ExtendedSelection);
        PostToOwner(kSelectCode);
        p_lvSR->clearSelection();
        FocusRow(0);
        return;
    }
    p_lvSR->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvSR->clearSelection();
    // Back in single selection, the row selected points the owner at its point.
    FocusRow(0);
}

// index must name an existing row, because row is used unchecked. Only a table refusal keeps the
// row; otherwise the row is deleted from the tree and changed_ is set.
bool TPilkSRListDlg::Mark(int index)
{
    QTreeWidgetItem* row = p_lvSR->topLevelItem(index);
    const auto id = qvos::ParseInt32(row->text(0).toStdString());
    try {
        if (id)
            pdm_.MarkDeleted(*id);
    } catch (const qvdb::TableError& e) {
        MesBoxC(kMbError, Owner, e.what(), "");
        return false;
    }
    delete row;
    changed_ = true;
    return true;
}

void TPilkSRListDlg::p_pmiMain_DelSClick()
{
    const QList<QTreeWidgetItem*> selected = p_lvSR->selectedItems();
    if (selected.isEmpty())
        return;
    // first becomes the lowest selected index, and the walk stops there.
    int first = p_lvSR->topLevelItemCount();
    for (QTreeWidgetItem* row : selected)
        first = std::min(first, p_lvSR->indexOfTopLevelItem(row));
    const bool multi = MultiSelect();
    // Multi mode walks down from the last row; single mode visits only the one selected row.
    // Walking downwards keeps the indices still to be visited valid as rows are deleted. Example:
    // rows 0–4 with 1 and 3 selected give start 4, then marks at 3 and 1.
    const int start = multi ? p_lvSR->topLevelItemCount() - 1 : first;
    {
        // Deleting rows with the list's signals blocked emits no selection or current-item signals
        // from it. The walk stops at the first row the table refuses.
        const QSignalBlocker quiet(p_lvSR);
        for (int index = start; index >= first; --index)
            if (p_lvSR->topLevelItem(index)->isSelected() && !Mark(index))
                break;
    }
    PostToOwner(TPilkDM::kFilterCode);
    const int rows = p_lvSR->topLevelItemCount();
    // Multi mode refocuses row 0; single mode refocuses the same place, or the new last row.
    if (rows > 0)
        FocusRow(multi ? 0 : std::min(first, rows - 1));
    p_bnOk->setEnabled(changed_);
}

void TPilkSRListDlg::p_pmiMain_Del2Click()
{
    const int count = p_lvSR->topLevelItemCount();
    // Starts at the last odd index and steps down by two, so row 0 and every even row stay. For
    // example, 5 rows give marks at 3 and 1, and 6 rows give marks at 5, 3 and 1.
    const int start = count % 2 == 0 ? count - 1 : count - 2;
    {
        const QSignalBlocker quiet(p_lvSR);
        for (int index = start; index > 0; index -= 2)
            if (!Mark(index))
                break;
    }
    PostToOwner(TPilkDM::kFilterCode);
    FocusRow(0);
    p_bnOk->setEnabled(changed_);
}

void TPilkSRListDlg::p_pmiMain_RestClick()
{
    // The marks go first: when they cannot, the list keeps showing what OK would delete.
    try {
        pdm_.ClearMarks();
    } catch (const qvdb::TableError& e) {
        MesBoxC(kMbError, Owner, e.what(), "");
        return;
    }
    // A failure to turn the filter off is only reported; the list is still refilled and the flag
    // reset.
    try {
        pdm_.CurrentTable().SetFiltered(false);
    } catch (const qvdb::TableError& e) {
        MesBoxC(kMbError, Owner, e.what(), "");
    }
    FillList();
    PostToOwner(TPilkDM::kFilterCode);
    changed_ = false;
    p_bnOk->setEnabled(false);
}

/*
 * Builds the list dialog of sources or receivers and tells its owner window which point the user
 * picked. Setup stores the owner, copies the data module's mode for the caption and pictures, and
 * keeps an optional area. FillList then walks the module's points of its current mode and adds a
 * row for each point inside the area, if an area is set. Each single-row selection posts the row's
 * identifier to the owner through SendSelection.
 */
#include "viewers/spreadviewer/sr_list_base_dlg.h"

#include "model/project/project.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/text_core.h"
#include "viewers/spreadviewer/dunai_dm.h"
#include "viewers/spreadviewer/spread_settings.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

void SetupSRListView(QTreeWidget* view)
{
    view->setColumnCount(3);
    view->setHeaderLabels({"   ID", "X       ", "Z      "});
    // Only the header cells are aligned here; AddSRListRow aligns each row's own cells the same
    // way.
    view->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    view->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    LV_AlwaysSelect(view);
}

QTreeWidgetItem* AddSRListRow(QTreeWidget* view, std::int32_t id, const std::string& x,
                              const std::string& z, const QIcon& picture)
{
    // Constructing the item with the view as parent appends it as the last top-level row and hands
    // it to the view; the returned pointer lets callers add more to the row.
    auto* row = new QTreeWidgetItem(view);
    row->setText(0, QString::number(id));
    row->setText(1, QString::fromStdString(x));
    row->setText(2, QString::fromStdString(z));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setIcon(0, picture);
    return row;
}

TSRListBaseDlg::TSRListBaseDlg(TDunaiDM& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setWindowTitle("List of");
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    p_lvSR = new QTreeWidget(this);
    p_lvSR->setObjectName("p_lvSR");
    SetupSRListView(p_lvSR);
    p_lvSR->setColumnWidth(0, 70);
    // The icon size follows the data module's image list, so the row pictures are not scaled.
    p_lvSR->setIconSize(QSize(dm.p_imlMain.Width(), dm.p_imlMain.Height()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(p_lvSR);
    setFocusProxy(p_lvSR);
    // The width is fixed here at the minimum and widened later by FillList to fit the formatted
    // columns.
    setFixedWidth(kMinWidth);
    setMinimumHeight(kMinHeight);
    // The starting height of 300 lies above the minimum of 130.
    resize(kMinWidth, 300);

    connect(p_lvSR, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Only a single-select list points the owner at a row.
        if (p_lvSR->selectionMode() != QAbstractItemView::SingleSelection)
            return;
        const QList<QTreeWidgetItem*> rows = p_lvSR->selectedItems();
        if (rows.size() != 1)
            return;
        // A row whose identifier text does not parse sends nothing.
        if (const auto id = qvos::ParseInt32(rows.front()->text(0).toStdString()))
            SendSelection(*id);
    });
}

TDunaiDM* TSRListBaseDlg::GetDM()
{
    return &dm_;
}

void TSRListBaseDlg::UpdateCaption()
{
    setWindowTitle(QString::fromStdString(dunai::SRListCaption(Mode, HasArea())));
}

int TSRListBaseDlg::GetItemImage(std::int32_t)
{
    // The identifier is not used here; the choice depends only on the dialog's copied mode.
    return Mode == 'R' ? TDunaiDM::imgReceiver : TDunaiDM::imgSource;
}

void TSRListBaseDlg::Setup(qvos::WindowHandle owner, const BCFRect* area)
{
    Owner = owner;
    Mode = GetDM()->GetMode();
    // A null area leaves Area as it was, so a second Setup without an area keeps an earlier one.
    if (area)
        Area = *area;
    UpdateCaption();
    FillList();
}

void TSRListBaseDlg::FillList()
{
    // The rows come in one go: no selection reaches the owner while the list fills.
    const QSignalBlocker quiet(p_lvSR);
    p_lvSR->clear();
    TDunaiDM* dm = GetDM();
    const TCQV2Project* project = dm->Project;
    // An x of kFirstPoint starts the walk from the first record; id receives each record's FN.
    BCFPoint p(TDunaiData::kFirstPoint, 0.0f, 0.0f);
    std::int32_t id = 0;
    while (dm->NextPointOfMode(p, &id)) {
        // With no area every point gets a row; with an area, a point outside it is skipped.
        if (HasArea() && !(p & Area))
            continue;
        // Without a project, the X and Z cells stay empty.
        AddSRListRow(p_lvSR, id, project ? project->GetVarStr(p.x, 'X') : "",
                     project ? project->GetVarStr(p.y, 'Z') : "",
                     dm->p_imlMain.Icon(GetItemImage(id)));
    }
    // As wide as the columns of the project's formats, so that Z shows without scrolling.
    setFixedWidth(std::max(kMinWidth, LV_FitColumns(p_lvSR)));
}

void TSRListBaseDlg::SendSelection(std::int32_t id)
{
    // The identifier travels as an unsigned 32-bit value, so a negative id arrives as its
    // two's-complement bit pattern.
    TCInterProcMes(0, TCIpmSenderId::OwnDialog, kSelectCode, static_cast<std::uint32_t>(id))
        .Post(Owner, ipcDialog);
}

void TSRListBaseDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // On activation the first row is focused and selected.
    if (p_lvSR->topLevelItemCount() > 0 && p_lvSR->selectedItems().isEmpty()) {
        p_lvSR->setCurrentItem(p_lvSR->topLevelItem(0));
        p_lvSR->topLevelItem(0)->setSelected(true);
    }
    // Focus goes to the list on every show, even when the list is empty.
    p_lvSR->setFocus();
}

/*
 * Lists the sources or receivers of the result and reports the user's picks to an owner window as
 * interprocess records. Setup must be called after construction: it stores the owner handle, the
 * kind and the mode, then fills the tree from the spread (plan mode) or from the sample. In sample
 * mode each non-empty selection change sends the row's ID, X and Z. In plan mode a context menu
 * and double-click send single IDs or intervals, and start_ holds a pending interval start between
 * menu clicks until SendIdRange clears it.
 */
#include "resultviewers/forwardviewer/sr_list_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/text_core.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "viewers/spreadviewer/sr_list_base_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>

TSRListDlg::TSRListDlg(TKelvoDM& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    p_lvSR = new QTreeWidget(this);
    p_lvSR->setObjectName("p_lvSR");
    SetupSRListView(p_lvSR);
    p_lvSR->setColumnWidth(0, 60);

    p_panStart = new QWidget(this);
    p_panStart->setObjectName("p_panStart");
    auto* start = new QHBoxLayout(p_panStart);
    start->setContentsMargins(4, 2, 4, 2);
    p_labStart = new QLabel(p_panStart);
    p_labStart->setObjectName("p_labStart");
    start->addWidget(p_labStart);
    p_panStart->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(p_lvSR, 1);
    layout->addWidget(p_panStart);
    resize(220, 300);
    setFocusProxy(p_lvSR);

    p_pmPlan = new QMenu(this);
    p_pmPlan->setObjectName("p_pmPlan");
    auto item = [this](const char* name, const char* text, const char* hint, int image) {
        auto* a = p_pmPlan->addAction(QString::fromUtf8(text));
        a->setObjectName(name);
        a->setStatusTip(QString::fromUtf8(hint));
        a->setToolTip(QString::fromUtf8(hint));
        MI_SetImageIndex(a, image);
        return a;
    };
    p_pmiPlan_Add = item("p_pmiPlan_Add", "Add ID", "Adds selected source ID to sample plan.", 114);
    // The member name p_pmiPlanl_Start is used exactly as declared in the header; the connect
    // below and PreparePlanPopup refer to it by this name.
    p_pmiPlanl_Start = item("p_pmiPlanl_Start", "Add Interval:  Start",
                            "Adds ID interval beginning with selected source", 116);
    p_pmiPlan_End = item("p_pmiPlan_End", "Add Interval:  End",
                         "Adds ID interval ending with selected source", 118);
    MI_SetPopMenuImages(p_pmPlan, dm_.p_imlMain);

    connect(p_pmiPlan_Add, &QAction::triggered, this, [this] { p_pmiPlan_AddClick(); });
    connect(p_pmiPlanl_Start, &QAction::triggered, this, [this] { p_pmiPlan_StartClick(); });
    connect(p_pmiPlan_End, &QAction::triggered, this, [this] { p_pmiPlan_EndClick(); });
    // The popup opens only when PreparePlanPopup agrees, which needs plan mode and a selected row;
    // the click point is mapped from viewport coordinates to the screen.
    connect(p_lvSR, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (PreparePlanPopup())
            p_pmPlan->popup(p_lvSR->viewport()->mapToGlobal(at));
    });
    connect(p_lvSR, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!p_lvSR->selectedItems().isEmpty())
            NotifySelection();
    });
    // A double-click adds the row as a single ID, but only in plan mode and only on a row that
    // ended up selected.
    connect(p_lvSR, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row, int) {
        if (plan_ && row && row->isSelected())
            p_pmiPlan_AddClick();
    });
}

void TSRListDlg::Setup(qvos::WindowHandle owner, char kind, bool plan)
{
    owner_ = owner;
    // Any kind other than 'S' is treated as 'R', so the title, the row image and the data source
    // always see one of the two.
    kind_ = kind == 'S' ? 'S' : 'R';
    plan_ = plan;
    // A start left from an earlier Setup would pair with an ID from a different list, so the
    // pending start is cleared before the list is refilled.
    start_ = 0;
    setWindowTitle(kind_ == 'S' ? "List of Sources in Sample" : "List of Receivers in Sample");
    p_panStart->setVisible(plan_);
    p_lvSR->setContextMenuPolicy(plan_ ? Qt::CustomContextMenu : Qt::NoContextMenu);
    UpdateStartLabel();
    if (plan_)
        FillFromSpread();
    else
        FillFromSample();
    // Wide enough for every column in the project's formats.
    resize(std::max(width(), LV_FitColumns(p_lvSR)), height());
}

void TSRListDlg::AddRow(std::int32_t id, float x, float z)
{
    // Without a project the X and Z cells stay empty, and NotifySelection then reads them as 0.
    const TCQV2Project* project = dm_.Project;
    const int image = kind_ == 'S' ? kSourceImage : kReceiverImage;
    QTreeWidgetItem* row =
        AddSRListRow(p_lvSR, id, project ? project->GetVarStr(x, 'X') : "",
                     project ? project->GetVarStr(z, 'Z') : "", dm_.p_imlMain.Icon(image));
    // The image index is stored on the row's ID cell under kImageIndexRole so it can be read back
    // from the row later.
    row->setData(0, kImageIndexRole, image);
}

void TSRListDlg::FillFromSpread()
{
    // The rows come in one go: no row selection reaches the owner while the list fills.
    const QSignalBlocker quiet(p_lvSR);
    p_lvSR->clear();
    // p starts with x at FLT_MAX; each call to NextSpreadPoint updates p and id in place, and the
    // loop ends when it returns false.
    BCFPoint p(FLT_MAX, 0.0f, 0.0f);
    std::int32_t id = 0;
    while (dm_.NextSpreadPoint(kind_, p, id))
        AddRow(id, p.x, p.y);
}

void TSRListDlg::FillFromSample()
{
    const QSignalBlocker quiet(p_lvSR);
    p_lvSR->clear();
    // The same walk as FillFromSpread, over the sampled sources or receivers; the row takes the
    // point's y as its Z.
    BCFPoint p(FLT_MAX, 0.0f, 0.0f);
    int id = 0;
    while (dm_.NextSampledSR(kind_, p, &id))
        AddRow(id, p.x, p.y);
}

bool TSRListDlg::SelectedId(std::int32_t& id) const
{
    const QList<QTreeWidgetItem*> rows = p_lvSR->selectedItems();
    if (rows.isEmpty())
        return false;
    // The ID is read back from the text of column 0; text that does not parse as a 32-bit integer
    // counts as no selection.
    const auto v = qvos::ParseInt32(rows.front()->text(0).toStdString());
    if (!v)
        return false;
    id = *v;
    return true;
}

void TSRListDlg::NotifySelection()
{
    const QList<QTreeWidgetItem*> rows = p_lvSR->selectedItems();
    if (rows.isEmpty() || owner_ == 0)
        return;
    // The position as the row shows it, which is what the user points at.
    double point[3];
    // Columns 0 to 2 hold ID, X and Z; a cell that does not parse, such as an empty X without a
    // project, is sent as 0.0.
    for (int c = 0; c < 3; ++c)
        point[c] = qvos::ParseDouble(rows.front()->text(c).toStdString()).value_or(0.0);
    TCInterProcMes(0, point, sizeof point, TCIpmSenderId::OwnDialog, kPointCode)
        .Send(owner_, ipcLocal);
}

void TSRListDlg::SendIdRange(std::int32_t id)
{
    std::int32_t a = 0;
    std::int32_t b = id;
    // With a pending start the pair is ordered whichever end came first: start 12 and ID 7 send
    // (7, 12). Without a start, ID 7 sends (0, 7).
    if (start_ != 0) {
        a = std::min(start_, id);
        b = std::max(start_, id);
        // The start is cleared even when there is no owner to receive the pair, so the label
        // always drops the mark afterwards.
        start_ = 0;
    }
    if (owner_ != 0)
        TCInterProcMes(0, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b))
            .Send(owner_, ipcLocalSend);
    UpdateStartLabel();
}

void TSRListDlg::UpdateStartLabel()
{
    p_labStart->setText(start_ != 0 ? QString("ID = %1 is marked").arg(start_) : QString());
}

bool TSRListDlg::PreparePlanPopup()
{
    if (!plan_ || p_lvSR->selectedItems().isEmpty())
        return false;
    // End needs a pending start, so it is greyed out until Start has marked one.
    p_pmiPlan_End->setEnabled(start_ != 0);
    MI_SetPopMenuImages(p_pmPlan, dm_.p_imlMain);
    return true;
}

void TSRListDlg::p_pmiPlan_AddClick()
{
    std::int32_t id = 0;
    if (!SelectedId(id))
        return;
    // Add drops any pending start first, so a marked start is discarded and the owner receives (0,
    // ID).
    start_ = 0;
    SendIdRange(id);
}

void TSRListDlg::p_pmiPlan_StartClick()
{
    std::int32_t id = 0;
    if (!SelectedId(id))
        return;
    // ID 0 cannot open an interval: a start of 0 stands for none.
    start_ = id;
    UpdateStartLabel();
}

void TSRListDlg::p_pmiPlan_EndClick()
{
    std::int32_t id = 0;
    // Without a marked start, End does nothing, even when the menu item is triggered directly.
    if (start_ == 0 || !SelectedId(id))
        return;
    SendIdRange(id);
}

void TSRListDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The first row is selected only when nothing is selected yet. No signal blocker is active
    // here, so this selection goes through itemSelectionChanged and the owner is told about the
    // first row.
    if (p_lvSR->topLevelItemCount() > 0 && p_lvSR->selectedItems().isEmpty()) {
        p_lvSR->setCurrentItem(p_lvSR->topLevelItem(0));
        p_lvSR->topLevelItem(0)->setSelected(true);
    }
    p_lvSR->setFocus();
}

void TSRListDlg::keyPressEvent(QKeyEvent* e)
{
    // F1 opens this dialog's help topic and is consumed; every other key, Esc included, gets the
    // default QDialog handling.
    if (e->key() == Qt::Key_F1) {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowSRList(QWidget* owner, qvos::WindowHandle ownerHandle, TKelvoDM& dm, char kind, bool plan)
{
    // The dialog lives on the stack for the duration of exec. It is positioned before Setup fills
    // it, and Setup may widen it to fit the columns.
    TSRListDlg dialog(dm, owner);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    dialog.Setup(ownerHandle, kind, plan);
    dialog.exec();
}

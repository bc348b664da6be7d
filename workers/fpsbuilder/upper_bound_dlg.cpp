/*
 * Implements the upper bound curve dialog. The constructor builds the list, the bottom edit panel
 * and the buttons and wires them; SetUp then loads the model in edit mode, copies the curve into
 * copy_ and fills the list. Every edit works on copy_ and refills the list. pending_ marks typed
 * but unapplied values, which disables OK and the level button until Add or Replace applies them
 * or a press on the list drops them. AcceptChanges writes copy_ back to the caller's curve.
 */
#include "workers/fpsbuilder/upper_bound_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/platform_ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr unsigned kHelpContext = 34004;

// The parent widget owns the returned button.
QToolButton* SpeedButton(QWidget* parent, const char* caption, const char* hint)
{
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setToolTip(hint);
    return b;
}
} // namespace

TUpperBoundDlgR::TUpperBoundDlgR(QWidget* owner, const TCQV2Project& project, TCUpperCurve& curve)
    : QDialog(owner), project_(project), curve_(curve)
{
    setWindowTitle("Upper Bound Curve");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);

    p_lvCurve = new QTreeWidget(this);
    p_lvCurve->setColumnCount(3);
    p_lvCurve->setHeaderLabels({"#", "X   ", "Z    "});
    p_lvCurve->setRootIsDecorated(false);
    p_lvCurve->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvCurve->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvCurve->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_lvCurve->setContextMenuPolicy(Qt::NoContextMenu);
    // The columns start at their titles' widths; the points widen them (Refill). The last
    // one keeps its own width too, so that the list's width follows the columns.
    p_lvCurve->header()->setStretchLastSection(false);
    p_lvCurve->header()->resizeSections(QHeaderView::ResizeToContents);
    layout->addWidget(p_lvCurve);

    p_panBot = new QWidget(this);
    auto* bottom = new QHBoxLayout(p_panBot);
    bottom->setContentsMargins(0, 0, 0, 0);
    p_edX = new TSEdit(p_panBot);
    p_edX->EditKind = ekFloat;
    p_edX->setToolTip("X");
    p_edZ = new TSEdit(p_panBot);
    p_edZ->EditKind = ekFloat;
    p_edZ->setToolTip("Z");
    for (TSEdit* e : {p_edX, p_edZ})
        e->setContextMenuPolicy(Qt::NoContextMenu);
    p_bnAdd = SpeedButton(p_panBot, "+", "Add");
    p_bnEdit = SpeedButton(p_panBot, "=", "Replace");
    p_bnDel = SpeedButton(p_panBot, "-", "Delete");
    p_bnConst = SpeedButton(p_panBot, "C", "Horizontal");
    p_bnHelp = SpeedButton(p_panBot, "?", "Help");
    for (QWidget* w : std::initializer_list<QWidget*>{p_edX, p_edZ, p_bnAdd, p_bnEdit, p_bnDel,
                                                      p_bnConst, p_bnHelp})
        bottom->addWidget(w);
    layout->addWidget(p_panBot);

    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setToolTip("Accept changes");
    layout->addWidget(p_bnOk);

    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(p_bnAdd, &QToolButton::clicked, this, [this] { p_bnAddClick(); });
    connect(p_bnEdit, &QToolButton::clicked, this, [this] { p_bnEditClick(); });
    connect(p_bnDel, &QToolButton::clicked, this, [this] { p_bnDelClick(); });
    connect(p_bnConst, &QToolButton::clicked, this, [this] { p_bnConstClick(); });
    connect(p_bnHelp, &QToolButton::clicked, this, [this] { p_bnHelpClick(); });
    connect(p_lvCurve, &QTreeWidget::itemSelectionChanged, this, [this] {
        ShowSelected();
        UpdateButtons();
    });
    // Entering the list drops what was typed and shows the selected point again.
    connect(p_lvCurve, &QTreeWidget::itemPressed, this, [this] {
        pending_ = false;
        ShowSelected();
        UpdateButtons();
    });
    for (TSEdit* e : {p_edX, p_edZ})
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (!pending_ && !e->IsEditEmpty())
                pending_ = true;
            UpdateButtons();
        });
}

bool TUpperBoundDlgR::SetUp(bool edit)
{
    // View mode skips the model, which only AddOrReplace uses for its inside test.
    if (edit && !model_.LoadModelDb(project_.GetIniModelDir(), false, 1, false))
        return false;
    // Edits go to copy_; curve_ stays as it was until AcceptChanges.
    copy_ = curve_;
    p_panBot->setVisible(edit);
    // In view mode the dialog shrinks to the list and OK.
    if (!edit)
        adjustSize();
    // Selects the first point, so the edits show it at once.
    Refill(0);
    if (QWidget* owner = parentWidget())
        W_PosCreatedForm(owner, this, qvbase::kCentreOffset, qvbase::kCentreOffset);
    return true;
}

bool TUpperBoundDlgR::AcceptChanges()
{
    // Unchanged points answer false and leave curve_ as it was, Tolerance included.
    if (copy_.SamePoints(curve_))
        return false;
    curve_.Points = copy_.Points;
    curve_.Tolerance = copy_.Tolerance;
    return true;
}

void TUpperBoundDlgR::Refill(int select)
{
    p_lvCurve->clear();
    // Column 0 numbers the points from 1; X and Z go through the project's variable formats.
    for (int i = 0; i < copy_.Count(); ++i) {
        const TCFCrvPoint& p = copy_.Points[static_cast<std::size_t>(i)];
        p_lvCurve->addTopLevelItem(new QTreeWidgetItem(
            {QString::number(i + 1), QString::fromStdString(project_.GetVarStr(p.x, 'X')),
             QString::fromStdString(project_.GetVarStr(p.y, 'Z'))}));
    }
    // The list never narrows below what shows every column whole.
    p_lvCurve->setMinimumWidth(std::max(p_lvCurve->minimumWidth(), LV_FitColumns(p_lvCurve)));
    // An out-of-range select such as -1 leaves no row selected, and the edits keep their text.
    if (select >= 0 && select < copy_.Count()) {
        QTreeWidgetItem* item = p_lvCurve->topLevelItem(select);
        p_lvCurve->setCurrentItem(item);
        item->setSelected(true);
    }
    ShowSelected();
    UpdateButtons();
}

int TUpperBoundDlgR::Selected() const
{
    const QList<QTreeWidgetItem*> items = p_lvCurve->selectedItems();
    return items.isEmpty() ? -1 : p_lvCurve->indexOfTopLevelItem(items.front());
}

void TUpperBoundDlgR::ShowSelected()
{
    const int i = Selected();
    // In view mode the hidden edits are not filled.
    if (i < 0 || p_panBot->isHidden())
        return;
    const QTreeWidgetItem* item = p_lvCurve->topLevelItem(i);
    p_edX->setText(item->text(1));
    p_edZ->setText(item->text(2));
}

void TUpperBoundDlgR::UpdateButtons()
{
    const int i = Selected();
    // Add needs room below kMaxPoints and applied typing; Replace also needs a selected row.
    p_bnAdd->setEnabled(copy_.Count() < TCUpperCurve::kMaxPoints && pending_);
    p_bnEdit->setEnabled(i >= 0 && pending_);
    // The ends can never be deleted; with 10 points only rows 1 to 8 enable Delete.
    p_bnDel->setEnabled(i > 0 && i < copy_.Count() - 1);
    // While values are pending, they must be applied or dropped before levelling or OK.
    p_bnConst->setEnabled(!pending_);
    p_bnOk->setEnabled(!pending_);
}

void TUpperBoundDlgR::ErrorBox(const char* text)
{
    MesBoxC(0, 0, text, "");
}

void TUpperBoundDlgR::AddOrReplace(bool replace)
{
    if (p_edX->IsEditEmpty() || p_edZ->IsEditEmpty()) {
        qvos::Beep();
        return;
    }
    const int index = Selected();
    if (replace && index < 0)
        return;
    // A replaced end keeps its x, so the curve's x span never changes.
    const bool end = replace && (index == 0 || index == copy_.Count() - 1);
    // For an end the X edit is ignored, e.g. replacing row 0 with 55, -40 keeps x 0.
    const auto x = end ? std::optional<double>(copy_.Points[static_cast<std::size_t>(index)].x)
                       : qvos::ParseDouble(p_edX->Text());
    const auto z = qvos::ParseDouble(p_edZ->Text());
    if (!x || !z) {
        qvos::Beep();
        return;
    }
    BCFPoint p(static_cast<float>(*x), static_cast<float>(*z), 0.0f);
    // A zero from InsideGrid refuses the point before copy_ changes.
    if (model_.InsideGrid(p, true) == 0) {
        ErrorBox("Newly defined point is beyond model.");
        return;
    }
    int at = -1;
    if (!replace) {
        at = copy_.Insert(p.x, p.y);
    } else if (end) {
        // An end's z is set directly because Replace would refuse an x at the span's edge: with
        // the end erased, lower_bound gives position 0.
        copy_.Points[static_cast<std::size_t>(index)].y = p.y;
        at = index;
    } else {
        at = copy_.Replace(index, p.x, p.y);
    }
    // Below 0 means x fell outside the span or within Tolerance of a neighbour; copy_ is then
    // unchanged.
    if (at < 0) {
        ErrorBox("New points breaks curve resolution. ");
        return;
    }
    pending_ = false;
    Refill(at);
    p_lvCurve->setFocus();
}

void TUpperBoundDlgR::p_bnDelClick()
{
    const int i = Selected();
    // Matches the Delete button's rule, so the ends stay.
    if (i <= 0 || i >= copy_.Count() - 1)
        return;
    copy_.Delete(i);
    // Reselects the same row, which now holds the following point.
    Refill(i);
}

void TUpperBoundDlgR::p_bnConstClick()
{
    if (copy_.Count() < 2)
        return;
    // Keeps only the ends and gives the last the first's z, e.g. (0, -40) … (1000, -20) becomes
    // (0, -40), (1000, -40).
    const TCFCrvPoint first = copy_.Points.front();
    TCFCrvPoint last = copy_.Points.back();
    last.y = first.y;
    copy_.Points = {first, last};
    // Only rows 0 and 1 remain, so any later selection moves to row 1.
    Refill(Selected() >= 0 ? std::min(Selected(), 1) : 0);
}

void TUpperBoundDlgR::p_bnHelpClick()
{
    S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
}

bool RunUpperBoundDialog(QWidget* owner, const TCQV2Project& project, TCUpperCurve& curve,
                         bool edit)
{
    TUpperBoundDlgR dlg(owner, project, curve);
    // A failed set-up never shows the dialog and leaves the curve untouched.
    if (!dlg.SetUp(edit)) {
        MesBoxC(0, 0, "Error reading model database.", "");
        return false;
    }
    dlg.exec();
    // AcceptChanges runs whichever way the dialog was closed.
    return dlg.AcceptChanges();
}

/*
 * A modal dialog shows one apparent velocity result next to a list of results collected through a
 * right-click menu. SetResult fills the labels and marks the result as not yet added; AddToList
 * copies the label texts into a row tagged with a running number, DeleteSelected allows adding
 * again when that row goes, and SortList reorders rows by values parsed back from their texts.
 * added_, currentNumber_ and counter_ are shared by these, and UpdateMenu follows each change so
 * the menu matches the list.
 */
#include "resultviewers/srtviewer/wenro_vapp.h"

#include "resultviewers/srtviewer/wenro_dm.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace
{
// Column indexes, in the order of the header labels.
enum Column { kSid, kWave, kXm, kVa, kX1, kX2 };
} // namespace

void KeepOneRowSelected(QTreeWidget* list)
{
    // Queued: the view finishes its own change of the selection first.
    QObject::connect(
        list, &QTreeWidget::itemSelectionChanged, list,
        [list] {
            // The connection ends with list; a row is reselected only when the view left a current
            // item, so an empty list stays unselected.
            if (list->selectedItems().isEmpty() && list->currentItem())
                list->currentItem()->setSelected(true);
        },
        Qt::QueuedConnection);
}

TVADlg::TVADlg(QWidget* owner) : QDialog(owner)
{
    setWindowTitle("Apparent Velocity");
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    p_labSid = new QLabel(this);
    p_labW = new QLabel(this);
    p_labVa = new QLabel(this);
    p_labX1 = new QLabel(this);
    p_labX2 = new QLabel(this);
    p_labMid = new QLabel(this);
    // The same dark red as the Xm and Va cells of each added row.
    for (QLabel* l : {p_labVa, p_labMid})
        l->setStyleSheet("color: #800000");
    form->addRow("Source ID ", p_labSid);
    form->addRow("Wave", p_labW);
    form->addRow("Velocity", p_labVa);
    auto* xs = new QWidget(this);
    auto* xrow = new QHBoxLayout(xs);
    xrow->setContentsMargins(0, 0, 0, 0);
    xrow->addWidget(p_labX1);
    xrow->addWidget(p_labX2);
    form->addRow("Averaging  X-Interval  [ X1,  X2]: ", xs);
    form->addRow("Midpoint  Xm", p_labMid);
    top->addLayout(form);
    p_lvApVel = new QTreeWidget(this);
    p_lvApVel->setRootIsDecorated(false);
    p_lvApVel->setHeaderLabels({"SID", "Wave", "Xm  ", "Va  ", "X1   ", "X2  "});
    p_lvApVel->setToolTip("Right-click for menu");
    p_lvApVel->setSelectionMode(QAbstractItemView::SingleSelection);
    // Right-clicks arrive as customContextMenuRequested instead of a context menu event.
    p_lvApVel->setContextMenuPolicy(Qt::CustomContextMenu);
    KeepOneRowSelected(p_lvApVel);
    top->addWidget(p_lvApVel);
    p_pmVa = new QMenu(this);
    p_pmiVa_Add = p_pmVa->addAction("&Add to List", this, [this] { AddToList(); });
    p_pmiVa_Add->setStatusTip("Adds just computed velocity to the list");
    p_pmiVa_Del = p_pmVa->addAction("&Delete", this, [this] { DeleteSelected(); });
    p_pmiVa_Del->setStatusTip("Delete selected line");
    p_pmiVa_Sort = p_pmVa->addAction("Sort", this, [this] { SortList(); });
    p_pmiVa_Sort->setStatusTip("Sorts list by SID, wave and  Xm ");
    // Enabling is refreshed before the popup shows; the position arrives in viewport coordinates.
    connect(p_lvApVel, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        UpdateMenu();
        p_pmVa->popup(p_lvApVel->viewport()->mapToGlobal(p));
    });
    setMinimumHeight(sizeHint().height());
    setFixedWidth(std::max(360, sizeHint().width()));
    // added_ starts true, so Add stays disabled until the first SetResult.
    UpdateMenu();
}

void TVADlg::SetResult(const wenro::ApparentVelocity& va, const wenro::TWenroDM& dm)
{
    // Xm is the interval's midpoint: x1 10 and x2 30 give 20.
    current_ = wenro::VaRow{va.sid, va.wave, (va.x1 + va.x2) / 2, va.va, va.x1, va.x2, 0};
    // Width 7, then trimmed: 3.14159 shows as "3.14".
    p_labVa->setText(QString::fromStdString(fmt::format("{:7.2f}", va.va)).trimmed());
    p_labW->setText(QString::number(va.wave));
    p_labSid->setText(QString::number(va.sid));
    p_labX1->setText(QString::fromStdString(dm.FormatValue('C', va.x1)));
    p_labX2->setText(QString::fromStdString(dm.FormatValue('C', va.x2)));
    p_labMid->setText(QString::fromStdString(dm.FormatValue('C', current_.xm)));
    // A new result may be added once; no row holds it yet.
    added_ = false;
    currentNumber_ = 0;
    UpdateMenu();
}

void TVADlg::ShowResult(const wenro::ApparentVelocity& va, const wenro::TWenroDM& dm)
{
    SetResult(va, dm);
    exec();
}

void TVADlg::ClearList()
{
    p_lvApVel->clear();
    // After a clear there is nothing new to add until the next SetResult.
    added_ = true;
    currentNumber_ = 0;
    UpdateMenu();
}

void TVADlg::UpdateMenu()
{
    p_pmiVa_Add->setEnabled(!added_);
    p_pmiVa_Del->setEnabled(!p_lvApVel->selectedItems().isEmpty());
    p_pmiVa_Sort->setEnabled(p_lvApVel->topLevelItemCount() > 1);
}

void TVADlg::AddToList()
{
    // Guards direct calls as well as the menu, which is disabled in this case.
    if (added_)
        return;
    auto* item = new QTreeWidgetItem(p_lvApVel);
    // The row holds the labels' formatted texts; Rows parses them back.
    item->setText(kSid, p_labSid->text());
    item->setText(kWave, p_labW->text());
    item->setText(kXm, p_labMid->text());
    item->setText(kVa, p_labVa->text());
    item->setText(kX1, p_labX1->text());
    item->setText(kX2, p_labX2->text());
    for (int c : {kXm, kVa})
        item->setForeground(c, QColor(0x80, 0, 0));
    // counter_ is never reset, so numbers stay unique for the dialog's life and are never 0; the
    // number is kept in the SID cell's user data.
    currentNumber_ = ++counter_;
    item->setData(kSid, Qt::UserRole, currentNumber_);
    added_ = true;
    p_lvApVel->setCurrentItem(item);
    UpdateMenu();
}

void TVADlg::DeleteSelected()
{
    const auto items = p_lvApVel->selectedItems();
    if (items.isEmpty())
        return;
    QTreeWidgetItem* item = items.front();
    // Deleting the current result's row lets that result be added again; 0 means it has no row.
    if (item->data(kSid, Qt::UserRole).toInt() == currentNumber_ && currentNumber_ != 0) {
        added_ = false;
        currentNumber_ = 0;
    }
    delete item;
    UpdateMenu();
}

std::vector<wenro::VaRow> TVADlg::Rows() const
{
    std::vector<wenro::VaRow> rows;
    // Values come from the shown texts, so they carry the display precision; text that fails to
    // parse reads as 0.
    for (int i = 0; i < p_lvApVel->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = p_lvApVel->topLevelItem(i);
        rows.push_back({it->text(kSid).toInt(), it->text(kWave).toInt(), it->text(kXm).toDouble(),
                        it->text(kVa).toDouble(), it->text(kX1).toDouble(),
                        it->text(kX2).toDouble(), it->data(kSid, Qt::UserRole).toInt()});
    }
    return rows;
}

void TVADlg::SortList()
{
    std::vector<std::pair<wenro::VaRow, QTreeWidgetItem*>> rows;
    // Read before the items are taken out; taking item 0 each time keeps list order, so data[i]
    // pairs with the i-th item.
    const auto data = Rows();
    while (p_lvApVel->topLevelItemCount() > 0) {
        const auto i = rows.size();
        rows.emplace_back(data[i], p_lvApVel->takeTopLevelItem(0));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return wenro::VaRowBefore(a.first, b.first);
    });
    // The same items go back, keeping their numbers and colours.
    for (auto& r : rows)
        p_lvApVel->addTopLevelItem(r.second);
    UpdateMenu();
}

void TVADlg::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted so the event goes no further up to the owner.
    event->accept();
}

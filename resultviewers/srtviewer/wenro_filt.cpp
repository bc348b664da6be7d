/*
 * Two Qt dialogs over the SRT data module. The filter dialog starts from the module's Filter and
 * wave list and enables OK only after a user edit. On OK it checks both edges and the wave choice,
 * then writes the wave visibility flags and a new Filter through SetFilter. The hidden-curves
 * dialog lists EnumerateHidden entries with an arrow for the curve's side. Show Selected unhides
 * entries, calls the redraw callback and closes the dialog once the list is empty. Show All only
 * accepts the dialog.
 */
#include "resultviewers/srtviewer/wenro_filt.h"

#include "platform/os/messages.h"
#include "platform/ui/wait_cursor.h"
#include "resultviewers/srtviewer/wenro_dm.h"
#include "resultviewers/srtviewer/wenro_rules.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// The integer keeps red in its low byte: 0x0000FF gives QColor(255, 0, 0).
QColor FromBgr(std::int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
} // namespace

TFilterDlg::TFilterDlg(wenro::TWenroDM& dm, QWidget* owner) : QDialog(owner), dm_(dm)
{
    setWindowTitle("Data Filter");
    auto* top = new QVBoxLayout(this);
    p_cbnShot = new QCheckBox("Source Filter", this);
    top->addWidget(p_cbnShot);
    auto* grid = new QGridLayout;
    p_cbnIntv = new QRadioButton("Interval: X in [ A, B]", this);
    p_cbnIntv->setChecked(true);
    grid->addWidget(p_cbnIntv, 0, 0, 1, 4);
    p_edL = new QLineEdit(this);
    p_edR = new QLineEdit(this);
    // The C-locale validators take "." as the decimal point on any system locale. This matches
    // TryAccept's QLocale::c() parse and the printf-style text from FormatValue.
    for (QLineEdit* e : {p_edL, p_edR}) {
        auto* v = new QDoubleValidator(e);
        v->setLocale(QLocale::c());
        e->setValidator(v);
    }
    grid->addWidget(new QLabel("A"), 1, 0);
    grid->addWidget(p_edL, 1, 1);
    grid->addWidget(new QLabel("B"), 1, 2);
    grid->addWidget(p_edR, 1, 3);
    p_cbnSmpl = new QRadioButton("Sample: each J-th ", this);
    grid->addWidget(p_cbnSmpl, 2, 0, 1, 2);
    p_sedStep = new QSpinBox(this);
    p_sedStart = new QSpinBox(this);
    for (QSpinBox* s : {p_sedStep, p_sedStart}) {
        // QSpinBox clamps values to its range, so the limit set below has to be in place before K
        // and J are loaded.
        s->setRange(1, 10);
        s->setKeyboardTracking(false);
        // Typing disabled: the arrows choose.
        if (auto* edit = s->findChild<QLineEdit*>())
            edit->setReadOnly(true);
    }
    grid->addWidget(p_sedStep, 2, 2);
    grid->addWidget(new QLabel("starting   from  K-th "), 3, 0, 1, 2);
    grid->addWidget(p_sedStart, 3, 2);
    top->addLayout(grid);
    p_cbnWave = new QCheckBox("Wave Filter", this);
    top->addWidget(p_cbnWave);
    p_lbWave = new QListWidget(this);
    top->addWidget(p_lbWave);
    auto* row = new QHBoxLayout;
    p_panFoc = new QWidget(this);
    p_panFoc->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(p_panFoc, 1);
    p_bnOk = new QPushButton("OK", this);
    row->addWidget(p_bnOk);
    top->addLayout(row);

    // The dialog starts from the data module's state.
    const wenro::Filter& f = dm.GetFilter();
    // Raising the maxima before setValue keeps a stored K or J above 10 from being clamped.
    const int limit = wenro::FilterLimit(dm.SourceCount());
    p_sedStep->setMaximum(limit);
    p_sedStart->setMaximum(limit);
    p_cbnShot->setChecked(f.sourceOn);
    (f.interval ? p_cbnIntv : p_cbnSmpl)->setChecked(true);
    p_edL->setText(QString::fromStdString(dm.FormatValue('C', f.a)));
    p_edR->setText(QString::fromStdString(dm.FormatValue('C', f.b)));
    p_sedStart->setValue(f.k);
    p_sedStep->setValue(f.j);
    p_cbnWave->setChecked(f.waveOn);
    // Items follow the wave list's order because TryAccept maps checked items back to waves by
    // index.
    for (const auto& w : dm.Waves()) {
        auto* item = new QListWidgetItem("  " + QString::number(w.ID), p_lbWave);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(w.Visible ? Qt::Checked : Qt::Unchecked);
        item->setForeground(FromBgr(w.NodeColor));
    }
    EnableControls();
    p_bnOk->setEnabled(false);

    // Connected only after the controls are filled, so setting the initial values does not count
    // as a change and OK stays disabled.
    connect(p_edL, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
    connect(p_edR, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
    connect(p_sedStep, &QSpinBox::valueChanged, this, [this] { MarkChanged(); });
    connect(p_sedStart, &QSpinBox::valueChanged, this, [this] { MarkChanged(); });
    connect(p_lbWave, &QListWidget::itemChanged, this, [this] { MarkChanged(); });
    // clicked fires on user clicks only, not on setChecked. Focus then moves to the empty
    // focusable panel.
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{p_cbnShot, p_cbnIntv, p_cbnSmpl, p_cbnWave})
        connect(b, &QAbstractButton::clicked, this, [this] {
            MarkChanged();
            p_panFoc->setFocus();
        });
    connect(p_bnOk, &QPushButton::clicked, this, [this] { TryAccept(); });
}

void TFilterDlg::MarkChanged()
{
    changed_ = true;
    EnableControls();
}

void TFilterDlg::EnableControls()
{
    const bool interval = p_cbnIntv->isChecked();
    p_edL->setEnabled(interval);
    p_edR->setEnabled(interval);
    p_sedStep->setEnabled(!interval);
    p_sedStart->setEnabled(!interval);
    p_bnOk->setEnabled(changed_);
}

bool TFilterDlg::TryAccept()
{
    // Both edges are parsed and must be numbers even in sample mode, because the Filter stores a
    // and b either way.
    double edge[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        QLineEdit* e = i == 0 ? p_edL : p_edR;
        bool ok = false;
        edge[i] = QLocale::c().toDouble(e->text().trimmed(), &ok);
        // The validator lets half-typed numbers ("-", "1e") stand: they are no value either.
        const char* why = e->text().trimmed().isEmpty() ? kEmptyEditText
                          : !ok                         ? kNotNumberText
                                                        : nullptr;
        if (why) {
            qvos::ShowKindBox(0, 0, why, "");
            e->setFocus();
            return false;
        }
    }
    int checked = 0;
    for (int i = 0; i < p_lbWave->count(); ++i)
        checked += p_lbWave->item(i)->checkState() == Qt::Checked;
    // A wave filter with no wave checked would draw nothing and is refused.
    if (p_cbnWave->isChecked() && checked == 0) {
        qvos::ShowKindBox(0, 0, kNoWaveText, "");
        p_lbWave->setFocus();
        return false;
    }
    // Visibility is written whether or not the wave filter is on, for as many entries as both the
    // list and the waves hold.
    auto& waves = dm_.Waves();
    for (int i = 0; i < p_lbWave->count() && i < static_cast<int>(waves.size()); ++i)
        waves[static_cast<std::size_t>(i)].Visible = p_lbWave->item(i)->checkState() == Qt::Checked;
    // Starting from the current Filter keeps any field the dialog does not edit.
    wenro::Filter f = dm_.GetFilter();
    f.sourceOn = p_cbnShot->isChecked();
    f.interval = p_cbnIntv->isChecked();
    f.a = edge[0];
    f.b = edge[1];
    f.k = p_sedStart->value();
    f.j = p_sedStep->value();
    f.waveOn = p_cbnWave->isChecked();
    dm_.SetFilter(f);
    accept();
    return true;
}

// Swallowing the event stops any default context menu from opening.
void TFilterDlg::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

THiddenDlg::THiddenDlg(wenro::TWenroDM& dm, std::function<void()> redraw, QWidget* owner)
    : QDialog(owner), dm_(dm), redraw_(std::move(redraw))
{
    setWindowTitle("List of Hidden TX-Curves");
    auto* top = new QVBoxLayout(this);
    p_lvHidn = new QTreeWidget(this);
    p_lvHidn->setRootIsDecorated(false);
    p_lvHidn->setHeaderLabels({"TX #", "Wave", "SID   "});
    p_lvHidn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    top->addWidget(p_lvHidn);
    auto* row = new QHBoxLayout;
    p_bnShow = new QPushButton("Show Selected", this);
    p_bnAll = new QPushButton("Show All", this);
    row->addWidget(p_bnShow);
    row->addWidget(p_bnAll);
    top->addLayout(row);
    {
        // The wait cursor shows while EnumerateHidden walks the hidden list.
        qvui::WaitCursor busy;
        // Arrows tell on which side of its source a curve lies.
        const QIcon left = style()->standardIcon(QStyle::SP_ArrowLeft);
        const QIcon right = style()->standardIcon(QStyle::SP_ArrowRight);
        for (const auto& h : dm.EnumerateHidden()) {
            auto* item = new QTreeWidgetItem(p_lvHidn);
            item->setText(0, QString::number(h.line));
            item->setText(1, QString::number(h.wave));
            // sid is negative for a curve left of its source. The column shows its absolute value,
            // and the arrow carries the side.
            item->setText(2, QString::number(std::abs(h.sid)));
            item->setIcon(0, h.sid > 0 ? right : left);
            // The curve number rides in UserRole so ShowSelected can unhide the curve after the
            // text is gone.
            item->setData(0, Qt::UserRole, h.line);
        }
    }
    if (p_lvHidn->topLevelItemCount() > 0)
        p_lvHidn->topLevelItem(0)->setSelected(true);
    setMinimumHeight(sizeHint().height());
    setFixedWidth(std::max(300, sizeHint().width()));
    connect(p_bnShow, &QPushButton::clicked, this, [this] { ShowSelected(); });
    connect(p_bnAll, &QPushButton::clicked, this, [this] { accept(); });
}

void THiddenDlg::ShowSelected()
{
    // Walking backwards means deleting item i does not shift the items still to be visited.
    for (int i = p_lvHidn->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = p_lvHidn->topLevelItem(i);
        if (!item->isSelected())
            continue;
        dm_.Unhide(item->data(0, Qt::UserRole).toInt());
        delete item;
    }
    if (redraw_)
        redraw_();
    // Once every entry is unhidden, the dialog closes by reject.
    if (p_lvHidn->topLevelItemCount() == 0) {
        reject();
        return;
    }
    // The first remaining entry is reselected so Show Selected always has a target.
    p_lvHidn->clearSelection();
    p_lvHidn->topLevelItem(0)->setSelected(true);
}

// Swallowed as in the filter dialog, so no default context menu opens.
void THiddenDlg::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

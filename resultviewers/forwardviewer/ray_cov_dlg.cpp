/*
 * Builds and runs the ray coverage dialog: a list of the three coverage kinds with their largest
 * counts, three choices (from N1 to N2, above 0, equal to 0) and two edits for the interval.
 * ShowRayCovDlg places the dialog, Fill loads the maxima and the current mode, exec runs it, and
 * only an accepted run lets GetMode write the choice back. Changing the current kind relabels the
 * choices with its symbol, and changing the choice enables the edits only for the interval. Select
 * passes through CheckInterval, which compares the edits with the maxima Fill stored, so Fill has
 * to run before exec.
 */
#include "resultviewers/forwardviewer/ray_cov_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/settings/settings.h"
#include "outside/messagebox/mesbox.h"

#include <fmt/printf.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace
{

// Empty or unparsable text gives -1, the value TCRayCovMode uses for a bound that was not given.
std::int32_t EditValue(const QLineEdit* e)
{
    bool ok = false;
    const int v = e->text().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

TRayCovDlg::TRayCovDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("RayCovDlg");
    setWindowTitle("Ray Coverage Distribution");
    auto* rows = new QVBoxLayout(this);
    auto* top = new QLabel(
        "Ray  Coverage  Function  RC (m)   is a  number  of  rays  passing  through  a cell  m. "
        "The  user can select cells with  RC  from  [N1, N2],  and  thereby get an idea of RC "
        "distrubution.",
        this);
    top->setWordWrap(true);
    rows->addWidget(top);

    auto* types = new QGroupBox("Type of Ray Coverage", this);
    auto* typeRows = new QVBoxLayout(types);
    p_lvRC = new QTreeWidget(types);
    p_lvRC->setObjectName("p_lvRC");
    p_lvRC->setRootIsDecorated(false);
    p_lvRC->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvRC->setHeaderLabels({"Type", "Symbol", "Max Value"});
    p_lvRC->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    p_lvRC->headerItem()->setTextAlignment(2, Qt::AlignRight);
    const char* names[] = {"General", "Subhorizontal", "SubVertical"};
    // One row per kind, in the order of the kind values, so row k stands for kind k and its
    // largest count goes in column 2.
    for (int k = 0; k < 3; ++k) {
        auto* item = new QTreeWidgetItem(p_lvRC, {names[k], TCRayCovMode::KindSymbol(k), "0"});
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignRight);
    }
    typeRows->addWidget(p_lvRC);
    rows->addWidget(types);

    auto* select = new QGroupBox("Select cells with property", this);
    auto* grid = new QGridLayout(select);
    p_rbnBtw = new QRadioButton(select);
    p_rbnBtw->setObjectName("p_rbnBtw");
    p_rbnPos = new QRadioButton(select);
    p_rbnPos->setObjectName("p_rbnPos");
    p_rbnZero = new QRadioButton(select);
    p_rbnZero->setObjectName("p_rbnZero");
    // One choice is checked from the start, so GetMode always finds a checked button.
    p_rbnPos->setChecked(true);
    auto* interval = new QHBoxLayout;
    p_edN1 = new QLineEdit(select);
    p_edN1->setObjectName("p_edN1");
    p_edN2 = new QLineEdit(select);
    p_edN2->setObjectName("p_edN2");
    p_labItvl = new QLabel(select);
    p_labItvl->setObjectName("p_labItvl");
    interval->addWidget(p_edN1);
    interval->addWidget(new QLabel(QString(QChar(0x2264)), select));
    interval->addWidget(p_labItvl);
    interval->addWidget(new QLabel(QString(QChar(0x2264)), select));
    interval->addWidget(p_edN2);
    // Seven characters keep a typed count within int32, and the event filter below limits which
    // keys reach both edits.
    for (QLineEdit* e : {p_edN1, p_edN2}) {
        e->setMaxLength(7);
        e->installEventFilter(this);
    }
    grid->addWidget(p_rbnBtw, 0, 0);
    grid->addLayout(interval, 0, 1);
    grid->addWidget(p_rbnPos, 1, 0, 1, 2);
    grid->addWidget(p_rbnZero, 2, 0, 1, 2);
    rows->addWidget(select);

    auto* buttons = new QHBoxLayout;
    p_bnSelect = new QPushButton("Select", this);
    p_bnSelect->setObjectName("p_bnSelect");
    p_bnSelect->setDefault(true);
    auto* help = new QPushButton("Help", this);
    buttons->addStretch(1);
    buttons->addWidget(p_bnSelect);
    buttons->addWidget(help);
    rows->addLayout(buttons);

    connect(p_bnSelect, &QPushButton::clicked, this, &TRayCovDlg::accept);
    connect(help, &QPushButton::clicked, this,
            [] { S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext); });
    connect(p_lvRC, &QTreeWidget::currentItemChanged, this,
            [this] { UpdateLabels(SelectedKind()); });
    // Each choice moves the focus back to the list only while the dialog is the active window,
    // then refreshes which edits can be used.
    for (QRadioButton* b : {p_rbnBtw, p_rbnPos, p_rbnZero})
        connect(b, &QRadioButton::clicked, this, [this] {
            if (isActiveWindow())
                p_lvRC->setFocus();
            UpdateEdits();
        });
    // The first kind is current from the start, so the labels carry its symbol before Fill runs.
    p_lvRC->setCurrentItem(p_lvRC->topLevelItem(0));
    p_lvRC->setFocus();
    UpdateLabels(0);
    UpdateEdits();
}

// Gives the row of the current item, or 0 with no current item; the result picks the kind and
// indexes maxima_, so it stays within 0..2 for the three rows.
int TRayCovDlg::SelectedKind() const
{
    const QTreeWidgetItem* item = p_lvRC->currentItem();
    const int row = item ? p_lvRC->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : 0;
    return row < 0 ? 0 : row;
}

void TRayCovDlg::Fill(const std::array<std::int32_t, 3>& maxima, const TCRayCovMode& mode)
{
    // maxima_ is kept for CheckInterval. The kind is clamped to a row that exists, and a mode of
    // mNone leaves the constructor's choice, above 0.
    maxima_ = maxima;
    for (int k = 0; k < 3; ++k)
        p_lvRC->topLevelItem(k)->setText(2, QString::number(maxima[static_cast<std::size_t>(k)]));
    p_lvRC->setCurrentItem(p_lvRC->topLevelItem(std::clamp<int>(mode.Kind, 0, 2)));
    if (mode.Mode == TCRayCovMode::mInterval)
        p_rbnBtw->setChecked(true);
    else if (mode.Mode == TCRayCovMode::mPositive)
        p_rbnPos->setChecked(true);
    else if (mode.Mode == TCRayCovMode::mZero)
        p_rbnZero->setChecked(true);
    // Bounds of 0 or -1 show as empty edits, which EditValue reads back as -1.
    p_edN1->setText(mode.N1 > 0 ? QString::number(mode.N1) : QString());
    p_edN2->setText(mode.N2 > 0 ? QString::number(mode.N2) : QString());
    UpdateLabels(SelectedKind());
    UpdateEdits();
}

// The interval label and the two other choices carry the current kind's symbol, e.g. "RCh  >  0"
// for the subhorizontal kind.
void TRayCovDlg::UpdateLabels(int kind)
{
    const char* s = TCRayCovMode::KindSymbol(kind);
    p_labItvl->setText(QString::fromStdString(fmt::sprintf("N1       %s       N2", s)));
    p_rbnPos->setText(QString::fromStdString(fmt::sprintf("%s  >  0", s)));
    p_rbnZero->setText(QString::fromStdString(fmt::sprintf("%s  =  0", s)));
}

// Only the interval choice enables the edits and their label; while off, the edits take the
// dialog's button colour as their background, and while on, its base colour.
void TRayCovDlg::UpdateEdits()
{
    const bool on = p_rbnBtw->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{p_edN1, p_edN2, p_labItvl})
        w->setEnabled(on);
    const QPalette::ColorRole role = on ? QPalette::Base : QPalette::Button;
    for (QLineEdit* e : {p_edN1, p_edN2}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(role));
        e->setPalette(p);
    }
}

// The kind comes from the current row; equal to 0 is taken when neither of the other choices is
// checked, and an empty edit becomes -1.
void TRayCovDlg::GetMode(TCRayCovMode& mode) const
{
    mode.Kind = static_cast<std::int8_t>(SelectedKind());
    mode.Mode = p_rbnBtw->isChecked()   ? TCRayCovMode::mInterval
                : p_rbnPos->isChecked() ? TCRayCovMode::mPositive
                                        : TCRayCovMode::mZero;
    mode.N1 = EditValue(p_edN1);
    mode.N2 = EditValue(p_edN2);
}

// Only the interval choice is checked, against the current kind's largest count from Fill: with
// RCh at most 25, N1 30 is refused. On refusal the user is told, the focus goes to N1 and the
// dialog stays open.
bool TRayCovDlg::CheckInterval()
{
    if (!p_rbnBtw->isChecked())
        return true;
    const std::int32_t m = maxima_[static_cast<std::size_t>(SelectedKind())];
    if (TCRayCovMode::IntervalAcceptable(EditValue(p_edN1), EditValue(p_edN2), m))
        return true;
    MesBoxC(0, 0, kBadInterval, "");
    p_edN1->setFocus();
    return false;
}

// Select closes the dialog only once the interval passes.
void TRayCovDlg::accept()
{
    if (CheckInterval())
        QDialog::accept();
}

bool TRayCovDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Counts are unsigned and never start with 0.
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && e->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent*>(e)->text();
        // Only a single printable character is judged, so editing keys such as Backspace or the
        // arrows pass. A non-digit is swallowed, and so is 0 typed at the start of the text.
        if (t.size() == 1 && t[0].isPrint()) {
            const QChar c = t[0];
            if (!c.isDigit() || (c < QChar('1') && edit->cursorPosition() == 0))
                return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool ShowRayCovDlg(QWidget* owner, const std::array<std::int32_t, 3>& maxima, TCRayCovMode& mode)
{
    TRayCovDlg dlg(owner);
    W_PosCreatedForm(owner, &dlg, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // Fill must come before exec, so that CheckInterval has the maxima.
    dlg.Fill(maxima, mode);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.GetMode(mode);
    return true;
}

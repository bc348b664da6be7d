/*
 * Runs a modal tool dialog that collects the offset limits XL and XU and whether the deletion
 * covers all sources or only the selected one. Every text change in either edit re-reads both
 * limits into xl_ and xu_. An empty or unreadable XL counts as 0 and XU as kNoUpperLimit, and OK
 * is enabled only while at least one limit is set. RefuseOk blocks confirmation while XL is not
 * below XU, both when OK gains focus (through the event filter) and when accept runs. Ask builds,
 * centres and runs the dialog and returns Choice only after an accepted close.
 */
#include "resultviewers/raycatalogue/jorra_offset.h"

#include "foundation/base/runtime_numbers.h"
#include "platform/os/messages.h"
#include "resultviewers/raycatalogue/ray_catalogue.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// The edit's value, or `empty` when it holds nothing (or nothing readable).
float ValueOr(const TSEdit* edit, float empty)
{
    // The empty check comes first, so an empty edit never reaches GetAsFloat.
    if (edit->IsEditEmpty())
        return empty;
    try {
        return edit->GetAsFloat();
    } catch (const qvbase::EConvertError&) {
        return empty;
    }
}

} // namespace

TOffsetCondDlg::TOffsetCondDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      xu_(raycat::kNoUpperLimit)
{
    setWindowTitle("Offset Condition");
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel("Offset condition  for  S-R  couple to  be excluded is: "));
    auto* rule = new QLabel("Offset  <  XL   OR   Offset  >  XU");
    QFont bold = rule->font();
    bold.setBold(true);
    rule->setFont(bold);
    top->addWidget(rule);
    auto* grid = new QGridLayout;
    p_edXL = new TSEdit;
    p_edXU = new TSEdit;
    p_edXL->EditKind = ekUFloat;
    p_edXU->EditKind = ekUFloat;
    grid->addWidget(new QLabel("XL"), 0, 0);
    grid->addWidget(p_edXL, 0, 1);
    grid->addWidget(new QLabel("XU"), 1, 0);
    grid->addWidget(p_edXU, 1, 1);
    top->addLayout(grid);
    p_rbnAll = new QRadioButton("Apply to All Sources");
    p_rbnSel = new QRadioButton("Apply to Selected Source");
    // Choice reports allSources false unless "All" has been checked.
    p_rbnSel->setChecked(true);
    top->addWidget(p_rbnAll);
    top->addWidget(p_rbnSel);
    p_panButtons = new QWidget;
    // The panel accepts focus so that RefuseOk and the radio clicks can move focus off OK onto it.
    p_panButtons->setFocusPolicy(Qt::StrongFocus);
    auto* buttons = new QHBoxLayout(p_panButtons);
    p_bnOk = new QPushButton("OK");
    // Both limits start unset, so OK stays off until EditChanged finds one.
    p_bnOk->setEnabled(false);
    auto* cancel = new QPushButton("Cancel");
    buttons->addStretch();
    buttons->addWidget(p_bnOk);
    buttons->addWidget(cancel);
    top->addWidget(p_panButtons);

    connect(p_edXL, &QLineEdit::textChanged, this, [this] { EditChanged(); });
    connect(p_edXU, &QLineEdit::textChanged, this, [this] { EditChanged(); });
    connect(p_rbnAll, &QRadioButton::clicked, this, [this] { p_panButtons->setFocus(); });
    connect(p_rbnSel, &QRadioButton::clicked, this, [this] { p_panButtons->setFocus(); });
    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Lets focus arriving at OK, for example by Tab, run the XL < XU check before any press.
    p_bnOk->installEventFilter(this);
}

void TOffsetCondDlg::EditChanged()
{
    xl_ = ValueOr(p_edXL, 0);
    xu_ = ValueOr(p_edXU, raycat::kNoUpperLimit);
    // Example: XL empty and XU "500" give 0 and 500, so OK is enabled; both edits empty, or XL
    // typed as "0" with XU empty, leave it disabled.
    p_bnOk->setEnabled(!(xl_ == 0 && xu_ == raycat::kNoUpperLimit));
}

bool TOffsetCondDlg::RefuseOk()
{
    // The comparison is strict: XL 100 with XU 50 is refused, and so are equal limits.
    if (xl_ < xu_)
        return false;
    qvos::Beep();
    p_panButtons->setFocus();
    return true;
}

bool TOffsetCondDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The refusal result is not used here; the event is always passed on.
    if (watched == p_bnOk && event->type() == QEvent::FocusIn)
        RefuseOk();
    return QDialog::eventFilter(watched, event);
}

void TOffsetCondDlg::accept()
{
    // A click may reach OK without its focus event; the condition is checked again here.
    if (RefuseOk())
        return;
    QDialog::accept();
}

TOffsetChoice TOffsetCondDlg::Choice() const
{
    return {xl_, xu_, p_rbnAll->isChecked()};
}

std::optional<TOffsetChoice> TOffsetCondDlg::Ask(QWidget* owner)
{
    TOffsetCondDlg dlg(owner);
    dlg.adjustSize();
    // Without an owner the dialog keeps its default position.
    if (owner)
        dlg.move(owner->geometry().center() - dlg.rect().center());
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog is still alive here, so its edits and radio buttons can still be read.
    return dlg.Choice();
}

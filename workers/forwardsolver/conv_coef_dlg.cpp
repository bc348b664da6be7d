/*
 * Builds a modal dialog that edits one horizon's conversion coefficient. The edit starts with the
 * current value at three decimals. OK is enabled only while the text parses to a number above
 * kMinimumCC, and Enter without modifiers acts as OK only in that state. ChangeConvCoef writes the
 * edited value back to the caller only when the dialog is accepted.
 */
#include "workers/forwardsolver/conv_coef_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/components/sedit.h"
#include "platform/os/text_core.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace
{

// A coefficient this small would make the converted leg's velocity vanish.
constexpr double kMinimumCC = 0.001;

std::string CCText(float cc)
{
    // Three decimals, so 0.6f shows as "0.600". Any value below 100 fits the six-character limit
    // set on the edit, e.g. "12.345".
    return fmt::format("{:.3f}", cc);
}

} // namespace

TConvCoefDlg::TConvCoefDlg(QWidget* owner, int horizon, float cc) : QDialog(owner)
{
    setWindowTitle("Conversion Coefficient  (CC)");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Horizon", this), 0, 0);
    p_labID = new QLabel(QString::number(horizon), this);
    grid->addWidget(p_labID, 0, 1);
    grid->addWidget(new QLabel("CC", this), 1, 0);
    p_edCC = new TSEdit(this);
    p_edCC->EditKind = ekUFloat;
    p_edCC->setMaxLength(6);
    p_edCC->SetText(CCText(cc));
    grid->addWidget(p_edCC, 1, 1);
    p_labForm = new QLabel(QString::fromUtf8("CC \u00B7 V ( X, Z )"), this);
    grid->addWidget(p_labForm, 2, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    p_bnOk = new QPushButton("OK", this);
    p_bnCancel = new QPushButton("Cancel", this);
    buttons->addStretch();
    buttons->addWidget(p_bnOk);
    buttons->addWidget(p_bnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(p_bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // edCCChange reads the text, so the button state follows each edit as it is typed.
    connect(p_edCC, &QLineEdit::textChanged, this, [this] { edCCChange(); });
    // Run once by hand after connecting. The SetText above ran before the connection existed, so
    // OK's state for the starting value would otherwise never be set.
    edCCChange();
}

float TConvCoefDlg::Value() const
{
    // Falls back to 0 when the text does not parse. Once OK was pressed the text has already
    // parsed above kMinimumCC, so the fallback is not reached then.
    return qvos::ParseFloat(p_edCC->Text()).value_or(0.0f);
}

void TConvCoefDlg::edCCChange()
{
    const auto v = qvos::ParseDouble(p_edCC->Text());
    // Strictly greater: "0.001" keeps OK disabled and "0.0011" enables it. Empty text or "." fails
    // to parse, so v is empty and OK is disabled.
    p_bnOk->setEnabled(v && *v > kMinimumCC);
}

void TConvCoefDlg::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad modifier is masked out so keypad Enter counts as Enter. Any other modifier, such
    // as Shift, goes to the base handler.
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (p_bnOk->isEnabled())
            p_bnOk->click();
        // Enter is swallowed even when OK is disabled, so QDialog's own Enter handling never gets
        // the key while the value is invalid.
        return;
    }
    QDialog::keyPressEvent(e);
}

bool ChangeConvCoef(QWidget* owner, int horizon, float& cc)
{
    TConvCoefDlg dialog(owner, horizon, cc);
    // Positioned only relative to an owner; with a null owner the dialog keeps its default
    // placement.
    if (owner)
        W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only on Accepted, so Cancel, Escape or closing the window leave cc unchanged.
    cc = dialog.Value();
    return true;
}

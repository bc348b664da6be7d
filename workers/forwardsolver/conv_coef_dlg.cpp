#include "workers/forwardsolver/conv_coef_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/components/sedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace
{

// A coefficient this small would make the converted leg's velocity vanish.
constexpr double kMinimumCC = 0.001;

std::string CCText(float cc)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(cc));
    return text;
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
    connect(p_edCC, &QLineEdit::textChanged, this, [this] { edCCChange(); });
    edCCChange();
}

float TConvCoefDlg::Value() const
{
    return std::strtof(p_edCC->Text().c_str(), nullptr);
}

void TConvCoefDlg::edCCChange()
{
    const std::string text = p_edCC->Text();
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    p_bnOk->setEnabled(!text.empty() && end != text.c_str() && v > kMinimumCC);
}

void TConvCoefDlg::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (p_bnOk->isEnabled())
            p_bnOk->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool ChangeConvCoef(QWidget* owner, int horizon, float& cc)
{
    TConvCoefDlg dialog(owner, horizon, cc);
    if (owner)
        W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    cc = dialog.Value();
    return true;
}

/*
 * Builds the "New Secondary Wave" dialog and keeps its OK from accepting an identifier already in
 * the given row list. The identifier comes from the type combo's index plus ten times the horizon
 * spin value. Each change of either control shows the new identifier, restores the prompt and
 * clears the warned flag. A taken identifier is stopped in two places: the event filter when OK
 * gains focus, and done() when Enter accepts without focusing OK. AskNewWaveID runs the dialog
 * modally and hands back the identifier only on acceptance.
 */
#include "projectmanager/managerdialogs/add_wave_dialog.h"

#include "foundation/base/programs.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/settings.h"
#include "platform/os/messages.h"
#include "projectmanager/managerdialogs/wave_import.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

constexpr const char* kDefine = "Define wave type and horizon ID";
constexpr const char* kInUse = "This wave ID is already in use.";

} // namespace

TAddWaveDlg::TAddWaveDlg(QWidget* parent, const TCurveAttrVect& rows) : QDialog(parent), rows_(rows)
{
    setWindowTitle(QStringLiteral("New Secondary Wave"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);

    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    p_cbTypes = new QComboBox(this);
    p_cbTypes->addItems({QStringLiteral("Reflected monotype"),
                         QStringLiteral("Reflected converted"), QStringLiteral("Head monotype"),
                         QStringLiteral("Head converted")});
    p_cbTypes->setCurrentIndex(0);
    form->addRow(QStringLiteral("Wave Type"), p_cbTypes);
    p_sedHrzn = new TMSpinEdit(this);
    p_sedHrzn->SetMinValue(kMinWaveHorizon);
    p_sedHrzn->SetMaxValue(kMaxWaveHorizon);
    p_sedHrzn->SetValue(kMinWaveHorizon);
    // The horizon can be changed only through the spin buttons, so its value stays between the set
    // minimum and maximum.
    p_sedHrzn->SetEditorEnabled(false);
    form->addRow(QStringLiteral("Horizon ID"), p_sedHrzn);
    p_labID = new QLabel(this);
    form->addRow(QStringLiteral("Wave ID "), p_labID);
    root->addLayout(form);
    p_labMes = new QLabel(QString::fromUtf8(kDefine), this);
    root->addWidget(p_labMes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    p_bnOk = new QPushButton(QStringLiteral("OK"), this);
    p_bnOk->setDefault(true);
    buttons->addWidget(p_bnOk);
    root->addLayout(buttons);

    connect(p_cbTypes, &QComboBox::currentIndexChanged, this, [this] { WaveChanged(); });
    connect(p_sedHrzn, &TMSpinEdit::OnChange, this, [this] { WaveChanged(); });
    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
    p_bnOk->installEventFilter(this);
    // The first call fills the identifier label before the dialog is shown.
    WaveChanged();
}

int TAddWaveDlg::WaveID() const
{
    // The type index (0 to 3) fills the ones digit and the horizon the tens and above: "Head
    // monotype" (index 2) with horizon 7 gives 2 + 70 = 72.
    return p_cbTypes->currentIndex() + 10 * p_sedHrzn->Value();
}

void TAddWaveDlg::WaveChanged()
{
    p_labID->setText(QString::number(WaveID()));
    p_labMes->setText(QString::fromUtf8(kDefine));
    // With warned_ cleared, the next blocked accept of this new identifier beeps and shows the
    // message again.
    warned_ = false;
}

bool TAddWaveDlg::CheckFree()
{
    // An index below zero means no row holds the identifier.
    if (rows_.IndexOfID(WaveID()) < 0)
        return true;
    qvos::Beep();
    p_labMes->setText(QString::fromUtf8(kInUse));
    // Lets done() skip a second beep for the same identifier until a control change clears the
    // flag.
    warned_ = true;
    return false;
}

bool TAddWaveDlg::eventFilter(QObject* watched, QEvent* e)
{
    // A taken identifier sends the focus back to the horizon, so OK cannot be reached.
    if (watched == p_bnOk && e->type() == QEvent::FocusIn && !CheckFree())
        p_sedHrzn->setFocus(Qt::OtherFocusReason);
    // The filter never consumes the event, so OK still receives its focus; the focus is only moved
    // on afterwards.
    return QDialog::eventFilter(watched, e);
}

void TAddWaveDlg::done(int r)
{
    // Enter in a field presses OK without focusing it: the same check stands in the way (a
    // click already beeped when it focused OK).
    if (r == QDialog::Accepted && rows_.IndexOfID(WaveID()) >= 0) {
        if (!warned_)
            CheckFree();
        // The focus goes back to the horizon even when the warning was already shown.
        p_sedHrzn->setFocus(Qt::OtherFocusReason);
        // Returning without the base done() keeps the dialog open and exec() running.
        return;
    }
    QDialog::done(r);
}

void TAddWaveDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        // F1 opens the help topic by kHelpContext and is not passed on to the dialog.
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool AskNewWaveID(QWidget* owner, int& newId, const TCurveAttrVect& rows)
{
    TAddWaveDlg dialog(owner, rows);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The identifier is read while the dialog still exists on the stack, after exec() has returned
    // Accepted.
    newId = dialog.WaveID();
    return true;
}

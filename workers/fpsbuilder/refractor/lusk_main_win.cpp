/*
 * Extends the reflector window with two edits for the base bounds BaseL and BaseU, relabels the
 * accuracy edit in milliseconds, and swaps in refractor threads for stages 2 and 3. Typing a
 * number into a bound edit stores it and marks the points stage stale. Typed test parameters 2 and
 * 3 go through the same path.
 */
#include "workers/fpsbuilder/refractor/lusk_main_win.h"

#include "foundation/components/sedit.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "projectmanager/ipc/child_session.h"
#include "workers/fpsbuilder/refractor/refractor_stages.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

TLuskMainWin::TLuskMainWin(TCChildSession& session, TDM0& dm) : TVeskMainWin(session, dm)
{
    setWindowTitle("Refractor HFPS Builder");
    helpContext_ = 345;
    if (auto* label = qobject_cast<QLabel*>(form_->labelForField(p_edAcc)))
        label->setText("Time Accuracy for Refractor Equation (ms)");
    p_edLMin = new TSEdit(p_panData);
    p_edLMax = new TSEdit(p_panData);
    for (TSEdit* e : {p_edLMin, p_edLMax})
        e->EditKind = ekUFloat;
    form_->addRow("Lower Bound  for Conjugate Points Base", p_edLMin);
    form_->addRow("Upper Bound  for Conjugate Points Base", p_edLMax);
    // value refers to a member of params_, so the connection writes straight into the window's
    // parameters.
    auto bound = [this](TSEdit* e, float& value) {
        connect(e, &QLineEdit::textEdited, this, [this, e, &value] {
            // Unparsable text changes neither the value nor the stale flag, but the controls are
            // still refreshed.
            if (const auto v = qvos::ParseDouble(e->Text())) {
                value = static_cast<float>(*v);
                params_.pointsStale = 1;
            }
            UpdateControls();
        });
    };
    bound(p_edLMin, params_.BaseL);
    bound(p_edLMax, params_.BaseU);
    p_bnStart->installEventFilter(this);
}

bool TLuskMainWin::eventFilter(QObject* watched, QEvent* event)
{
    // Equal bounds or a NaN fail this test too: BaseL = BaseU = 50 beeps and moves the focus to
    // the lower bound.
    if (watched == p_bnStart && event->type() == QEvent::FocusIn &&
        !(params_.BaseL < params_.BaseU)) {
        qvos::Beep();
        p_edLMin->setFocus();
    }
    return TVeskMainWin::eventFilter(watched, event);
}

void TLuskMainWin::ShowParams()
{
    TVeskMainWin::ShowParams();
    p_edLMin->SetText(project_.GetVarStr(params_.BaseL, 'X'));
    p_edLMax->SetText(project_.GetVarStr(params_.BaseU, 'X'));
}

std::unique_ptr<TCStageThread> TLuskMainWin::CreateStageThread(int stage)
{
    switch (stage) {
    case 2:
        return std::make_unique<TCFpsThreadH>(DataModule(), session_.Handle());
    case 3:
        return std::make_unique<TCEnvThreadH>(DataModule(), session_.Handle());
    default:
        return TVeskMainWin::CreateStageThread(stage);
    }
}

void TLuskMainWin::UpdateControls()
{
    TVeskMainWin::UpdateControls();
    if (p_edLMin == nullptr)
        return;
    // This runs after the base has set Start's state, so empty or non-numeric bounds always
    // override it to disabled.
    if (!HoldsNumber(p_edLMin) || !HoldsNumber(p_edLMax))
        p_bnStart->setEnabled(false);
    p_edLMin->setEnabled(!running_);
    p_edLMax->setEnabled(!running_);
}

bool TLuskMainWin::TypeParam(int field, const std::string& text)
{
    if (field != 2 && field != 3)
        return TVeskMainWin::TypeParam(field, text);
    TSEdit* e = field == 2 ? p_edLMin : p_edLMax;
    e->SetText(text);
    // setText does not emit textEdited, so it is emitted here to store the value as if it had been
    // typed.
    emit e->textEdited(e->text());
    return true;
}

std::string TLuskMainWin::Dump() const
{
    return TVeskMainWin::Dump() + "lmin=" + p_edLMin->Text() + "\nlmax=" + p_edLMax->Text() + "\n";
}

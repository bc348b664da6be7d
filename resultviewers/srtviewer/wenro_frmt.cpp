/*
 * Asks for the distance resolution and the coordinate and time masks, and provides a small wait
 * form. The constructor fills the edits from the data module when it already holds a positive
 * resolution. A positive resolution enables the coordinate mask and OK, and leaving the resolution
 * edit fills an empty coordinate mask. In edit mode OK runs TryAccept, which checks the masks
 * through the wenro rules before writing resolution and formats to the data module; in view mode
 * the panel is disabled and OK just accepts.
 */
#include "resultviewers/srtviewer/wenro_frmt.h"

#include "foundation/base/number_formats.h"
#include "platform/os/messages.h"
#include "resultviewers/srtviewer/wenro_dm.h"
#include "resultviewers/srtviewer/wenro_rules.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{
// Drops every typed character a mask may not hold.
void FilterMask(QLineEdit* edit)
{
    // textEdited fires for typing and pasting but not for setText, so rewriting the text here does
    // not start the handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString kept;
        for (QChar c : text)
            if (c.unicode() < 128 && wenro::MaskCharAllowed(static_cast<char>(c.unicode())))
                kept += c;
        if (kept != text) {
            // The cursor moves back by the number of dropped characters: typing x at position 2 of
            // "99.9" gives "99x.9" with the cursor at 3, kept is "99.9", and the cursor returns to
            // 2.
            const int pos = edit->cursorPosition() - static_cast<int>(text.size() - kept.size());
            edit->setText(kept);
            edit->setCursorPosition(std::max(0, pos));
        }
    });
}
} // namespace

TFmtResDlg::TFmtResDlg(wenro::TWenroDM& dm, bool edit, QWidget* owner)
    : QDialog(owner), dm_(dm), edit_(edit)
{
    setWindowTitle(edit ? "Resolution and Formats " : "Resolution and Formats  (only view)");
    auto* top = new QVBoxLayout(this);
    auto* text1 = new QLabel("To secure one-to-one correspondence between IDs of devices and "
                             "their  locations,  distance  resolution  must  be  specified.  ");
    text1->setWordWrap(true);
    top->addWidget(text1);
    p_panBase = new QWidget(this);
    auto* form = new QFormLayout(p_panBase);
    p_edR = new QLineEdit(p_panBase);
    p_edR->setMaxLength(8);
    form->addRow("Distance resolution", p_edR);
    auto* text2 = new QLabel("Formats to represent data in the user interface.");
    form->addRow(text2);
    p_edC = new QLineEdit(p_panBase);
    p_edC->setMaxLength(8);
    // The coordinate mask stays disabled until the resolution is positive; ResolutionChanged at
    // the end of the constructor sets its first state.
    p_edC->setEnabled(false);
    form->addRow("Coordinates", p_edC);
    // The time mask keeps this default when the data module has no resolution yet or its format
    // cannot be read.
    p_edT = new QLineEdit("99.999", p_panBase);
    p_edT->setMaxLength(8);
    form->addRow("Time", p_edT);
    top->addWidget(p_panBase);
    p_labMes = new QLabel(this);
    p_labMes->setStyleSheet("color: #CC0000");
    top->addWidget(p_labMes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setDefault(true);
    buttons->addWidget(p_bnOk);
    top->addLayout(buttons);
    FilterMask(p_edC);
    FilterMask(p_edT);
    // Through the filter, focus changes on the three edits clear the message, and losing focus on
    // the resolution edit runs ResolutionLeft.
    for (QLineEdit* e : {p_edC, p_edT, p_edR})
        e->installEventFilter(this);

    const double r = dm.Resolution();
    // A resolution of zero or less counts as not set, so the edits keep their defaults.
    if (r > 0) {
        p_edR->setText(QString::fromStdString(wenro::ResolutionText(r)));
        int width = 0, decimals = 0;
        try {
            FM_GetFormatParams(dm.XFormat(), width, decimals);
            p_edC->setText(QString::fromStdString(FM_GetFloatMask(width, decimals)));
            FM_GetFormatParams(dm.TFormat(), width, decimals);
            p_edT->setText(QString::fromStdString(FM_GetFloatMask(width, decimals)));
        } catch (const std::exception&) {
            // A format the dialog did not make keeps the form's masks.
        }
    }
    p_panBase->setEnabled(edit);
    connect(p_edR, &QLineEdit::textChanged, this, [this] { ResolutionChanged(); });
    // Both editingFinished and the focus-out in eventFilter call ResolutionLeft; a second call
    // finds the mask already filled and changes nothing.
    connect(p_edR, &QLineEdit::editingFinished, this, [this] { ResolutionLeft(); });
    connect(p_edC, &QLineEdit::textChanged, this, [this] { p_labMes->clear(); });
    // View mode closes without checks or writes; in edit mode a failed TryAccept leaves the dialog
    // open.
    connect(p_bnOk, &QPushButton::clicked, this, [this] {
        if (!edit_)
            accept();
        else
            TryAccept();
    });
    ResolutionChanged();
    if (!edit)
        p_bnOk->setEnabled(true);
}

bool TFmtResDlg::Execute(wenro::TWenroDM& dm, bool edit, QWidget* owner)
{
    TFmtResDlg dlg(dm, edit, owner);
    return dlg.exec() == QDialog::Accepted;
}

void TFmtResDlg::ResolutionChanged()
{
    const bool ok = wenro::ResolutionValue(p_edR->text().toStdString()) > 0;
    p_edC->setEnabled(ok);
    // In view mode OK stays usable whatever the resolution edit holds.
    p_bnOk->setEnabled(ok || !edit_);
}

void TFmtResDlg::ResolutionLeft()
{
    const double r = wenro::ResolutionValue(p_edR->text().toStdString());
    // A mask the user already typed is kept; only an empty one gets the automatic mask for r.
    if (p_edC->text().isEmpty() && r > 0)
        p_edC->setText(QString::fromStdString(wenro::AutoCoordMask(r)));
}

bool TFmtResDlg::TryAccept()
{
    const double r = wenro::ResolutionValue(p_edR->text().toStdString());
    // !(r > 0) also refuses a NaN; no message is set because OK is disabled while the resolution
    // is not positive.
    if (!(r > 0))
        return false;
    char faulty = 0;
    const std::string why = wenro::CheckFormatMasks(p_edC->text().toStdString(),
                                                    p_edT->text().toStdString(), r, faulty);
    if (!why.empty()) {
        (faulty == 'T' ? p_edT : p_edC)->setFocus();
        p_labMes->setText(QString::fromStdString(why));
        qvos::Beep();
        return false;
    }
    if (edit_) {
        dm_.SetResolution(r);
        dm_.SetFormats(p_edC->text().toStdString(), p_edT->text().toStdString());
    }
    accept();
    return true;
}

bool TFmtResDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        p_labMes->clear();
    if (event->type() == QEvent::FocusOut && watched == p_edR)
        ResolutionLeft();
    return QDialog::eventFilter(watched, event);
}

void TFmtResDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepting the event stops it at the dialog, so it does not pass on to the owner window.
    event->accept();
}

TWaitDlg::TWaitDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    auto* row = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    row->addWidget(icon);
    auto* text = new QLabel(kText, this);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    row->addWidget(text);
}

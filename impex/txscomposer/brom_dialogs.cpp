/*
 * Two modal steps that the main window runs in turn, both sharing the main window's data module.
 * The wave dialog lists the module's head-wave IDs, asking the module to load them only when it
 * holds none yet, and writes the chosen ID into the module's Wave. The list-build dialog starts
 * the module's BuildLists once its event loop runs, and turns each phase/value report into a label
 * text and a progress-bar position. It refuses to close until phase 3 arrives. Each static Run
 * wraps exec and reduces the outcome to the value the caller branches on.
 */
#include "impex/txscomposer/brom_dialogs.h"

#include "foundation/settings/settings.h"
#include "impex/txscomposer/brom_texts.h"
#include "impex/txscomposer/dorv_dm.h"
#include "platform/os/messages.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qvbrom
{

TWaveDlg::TWaveDlg(TDorvDM& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setWindowTitle("Wave Selector");
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("The drop-down list contains IDs of head waves found in the SRT "
                            "database.  Please, select one.",
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    p_cbID = new QComboBox(this);
    layout->addWidget(p_cbID);
    p_labMes = new QLabel("Extracting head wave list from  the SRT database...", this);
    p_labMes->hide();
    layout->addWidget(p_labMes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setEnabled(false);
    p_bnOk->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addWidget(p_bnOk);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OK follows the combo index, so it stays disabled while index is -1, the state the list is
    // left in after filling.
    connect(p_cbID, &QComboBox::currentIndexChanged, this,
            [this](int index) { p_bnOk->setEnabled(index >= 0); });
    connect(p_bnOk, &QPushButton::clicked, this, [this] {
        // Items are written with QString::number, so toInt reads the same wave ID back.
        dm_.Wave = p_cbID->currentText().toInt();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(320);
}

void TWaveDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // showEvent fires on every show; the flag keeps the IDs from being loaded and added a second
    // time.
    if (activated_)
        return;
    activated_ = true;
    // The wrapped text takes the lines it needs at the dialog's width, and the dialog grows
    // by the message line rather than squeeze it.
    qvui::FitHeightToWidth(this);
    if (dm_.HeadWaves().empty()) {
        // The load runs on this thread and blocks the event loop, so the message is laid out and
        // repainted now or it would never appear before the load ends.
        p_labMes->show();
        qvui::FitHeightToWidth(this);
        p_labMes->repaint();
        qvui::WaitCursor wait;
        dm_.LoadHeadWaves();
    }
    if (!dm_.HeadWaves().empty()) {
        p_labMes->hide();
        for (int w : dm_.HeadWaves())
            p_cbID->addItem(QString::number(w));
        // With no item current the user must pick one before OK enables.
        p_cbID->setCurrentIndex(-1);
    } else {
        // With nothing found OK stays disabled, so only Cancel ends the dialog and Run then
        // returns -1.
        p_labMes->setText(kTextHeadWavesEmpty);
        p_labMes->show();
        qvui::FitHeightToWidth(this);
        qvos::Beep();
    }
}

int TWaveDlg::Run(TDorvDM& dm, QWidget* parent)
{
    TWaveDlg dlg(dm, parent);
    if (dlg.exec() == QDialog::Accepted)
        return 1;
    // Accepting needs a listed ID, so an empty list after exec means the storage had no head wave
    // (-1); otherwise the user cancelled (0).
    return dm.HeadWaves().empty() ? -1 : 0;
}

TListBuildDlg::TListBuildDlg(TDorvDM& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    Build();
    // The build starts once the window shows, so the user sees it from the first step.
    QTimer::singleShot(0, this, [this] {
        repaint();
        Pause(800);
        dm_.BuildLists([this](int phase, int value) { Phase(phase, value); });
    });
}

void TListBuildDlg::Build()
{
    setWindowTitle("Building TX-Curves List...");
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QVBoxLayout(this);
    p_labState = new QLabel(this);
    p_pbarMain = new QProgressBar(this);
    // An empty bar is shown until phase 0 sets the real range.
    p_pbarMain->setRange(0, 1);
    p_pbarMain->setValue(0);
    p_labMes = new QLabel(this);
    p_labMes->setWordWrap(true);
    layout->addWidget(p_labState);
    layout->addWidget(p_pbarMain);
    layout->addWidget(p_labMes);
    setMinimumWidth(400);
}

void TListBuildDlg::Phase(int phase, int value)
{
    // Phases 0 and 2 open a stage whose step count is value, phase 1 advances one step, and phase
    // 3 ends the build with value as its result code.
    switch (phase) {
    case 0:
    case 2:
        p_labState->setText(phase == 0 ? kTextCreatingLists : kTextAnalysing);
        // A range of 0..0 would make QProgressBar show a busy animation, so a stage of 0 steps
        // still gets 0..1.
        p_pbarMain->setRange(0, std::max(value, 1));
        p_pbarMain->setValue(0);
        break;
    case 1:
        // Clamped, so extra step reports leave the bar full rather than past its maximum.
        p_pbarMain->setValue(std::min(p_pbarMain->value() + 1, p_pbarMain->maximum()));
        break;
    case 3:
        busy_ = false;
        qvos::Beep();
        // Codes outside 0..3 leave the message unchanged; any nonzero code, listed or not, marks
        // the build as failed.
        if (value >= 0 && value <= 3)
            p_labMes->setText(kTextListResults[value]);
        if (value != 0)
            success_ = false;
        break;
    default:
        break;
    }
    // The build runs on this thread: what changed must show now.
    repaint();
}

void TListBuildDlg::closeEvent(QCloseEvent* e)
{
    // Until phase 3 clears busy_, the window's close button does nothing.
    if (busy_)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TListBuildDlg::reject()
{
    // Escape reaches reject, so it is blocked the same way while the build runs.
    if (!busy_)
        QDialog::reject();
}

bool TListBuildDlg::Run(TDorvDM& dm, QWidget* parent)
{
    TListBuildDlg dlg(dm, parent);
    dlg.exec();
    // Success needs phase 3 to have arrived (busy cleared) with code 0.
    return dlg.Succeeded() && !dlg.Busy();
}

} // namespace qvbrom

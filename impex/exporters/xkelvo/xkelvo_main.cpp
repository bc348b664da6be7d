/*
 * Builds the ray exporter's window on top of the shared exporter window and turns its controls
 * into an export request. The constructor adds the noise panel and routes the noise box, the radio
 * buttons and the Export button's focus events to this class. FillDataList fills the kinds, and
 * DataKindChanged and UpdateControls keep the comment and the noise controls in step with the
 * chosen kind. PrepareData turns the sample argument into sample_, which ExportData passes to
 * ExportRays along with the noise settings. Empty noise edits are caught when the Export button
 * takes the focus from the keyboard and again when the export runs.
 */
#include "impex/exporters/xkelvo/xkelvo_main.h"

#include "foundation/components/sedit.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/xkelvo/ray_export.h"
#include "outside/messagebox/mesbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

TXkelvoMainWin::TXkelvoMainWin(const TCXbsStart& start, QWidget* parent)
    : TXbsMainWin(start, parent), sampleArgument_(start.numbers.empty() ? 0 : start.numbers.front())
{
    p_labNoise = new QLabel("Noise distribution:", p_panPar);
    p_cbnNoise = new QCheckBox("Add noise to computed times", p_panPar);
    p_rbnGuass = new QRadioButton("Gaussian", p_panPar);
    // Gaussian is the default, so ExportData asks for uniform noise only when this button has been
    // unchecked.
    p_rbnGuass->setChecked(true);
    p_rbnUni = new QRadioButton("Uniform", p_panPar);
    p_edRms = new TSEdit(p_panPar);
    p_edRms->EditKind = ekUFloat;
    p_edRms->SetText("0.0");
    p_edBias = new TSEdit(p_panPar);
    p_edBias->EditKind = ekFloat;
    p_edBias->SetText("0.0");
    auto* layout = new QGridLayout(p_panPar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(p_cbnNoise, 0, 0, 1, 2);
    layout->addWidget(p_labNoise, 1, 0);
    layout->addWidget(p_rbnGuass, 1, 1);
    layout->addWidget(p_rbnUni, 2, 1);
    layout->addWidget(new QLabel("Standard deviation", p_panPar), 3, 0);
    layout->addWidget(p_edRms, 3, 1);
    layout->addWidget(new QLabel("Mean value or bias", p_panPar), 4, 0);
    layout->addWidget(p_edBias, 4, 1);
    // Every child of the panel is covered, including the two labels created inline, so none of
    // them opens a context menu.
    for (QWidget* w : p_panPar->findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::PreventContextMenu);

    connect(p_cbnNoise, &QCheckBox::clicked, this, [this] { p_cbnNoiseClick(); });
    // Choosing a distribution moves the focus off the radio button to p_panFoc, as a click on the
    // noise box does.
    connect(p_rbnGuass, &QRadioButton::clicked, this, [this] { p_panFoc->setFocus(); });
    connect(p_rbnUni, &QRadioButton::clicked, this, [this] { p_panFoc->setFocus(); });
    // The filter lets eventFilter below see the Export button's focus events.
    p_bnExp->installEventFilter(this);
}

void TXkelvoMainWin::FillDataList()
{
    for (int kind = 0; kind < xkelvo::kKinds; ++kind)
        p_cbData->addItem(xkelvo::KindInfo(kind).item);
    // DataKindChanged is called directly so the comment label and the noise controls match the
    // starting kind, whatever signals setCurrentIndex fires.
    p_cbData->setCurrentIndex(xkelvo::xkVelocity);
    DataKindChanged();
}

int TXkelvoMainWin::PrepareData()
{
    // The argument was converted to an integer at the start; any value but 0 is the sample.
    sample_ = sampleArgument_ != 0;
    return 0;
}

void TXkelvoMainWin::UpdateControls()
{
    TXbsMainWin::UpdateControls();
    // For example, SRT with the box unchecked enables the box but keeps both radio buttons and
    // both edits disabled; any other kind disables all five.
    const bool srt = p_cbData->currentIndex() == xkelvo::xkSRT;
    const bool noise = srt && p_cbnNoise->isChecked();
    p_cbnNoise->setEnabled(srt);
    for (QWidget* w : {static_cast<QWidget*>(p_rbnGuass), static_cast<QWidget*>(p_rbnUni),
                       static_cast<QWidget*>(p_edRms), static_cast<QWidget*>(p_edBias)})
        w->setEnabled(noise);
    // An edit that takes no value has the colour of the buttons, an open one its own.
    for (TSEdit* e : {p_edRms, p_edBias}) {
        // The palette is taken fresh from the application each time, so an edit that is enabled
        // again gets its own base colour back.
        QPalette palette = QApplication::palette(e);
        if (!noise)
            palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        e->setPalette(palette);
    }
}

void TXkelvoMainWin::DataKindChanged()
{
    p_labCmnt->setText(xkelvo::KindInfo(p_cbData->currentIndex()).comment);
    UpdateControls();
}

std::string TXkelvoMainWin::GetFileFilter()
{
    return xkelvo::KindInfo(p_cbData->currentIndex()).filter;
}

std::string TXkelvoMainWin::MakeFileName(const std::string& name)
{
    // The chosen name keeps its folder and stem and takes the kind's extension; the window test
    // expects "out/noisy.txt" to be written as "out/noisy.srt" for SRT.
    return std::filesystem::path(name)
        .replace_extension(xkelvo::KindInfo(p_cbData->currentIndex()).extension)
        .string();
}

void TXkelvoMainWin::p_cbnNoiseClick()
{
    // The focus moves only in a shown, enabled window, so a click made from code while the window
    // is hidden still updates the controls.
    if (isEnabled() && isVisible())
        p_panFoc->setFocus();
    UpdateControls();
}

TSEdit* TXkelvoMainWin::EmptyNoiseEdit() const
{
    // Null is returned whenever the noise is not in use, so neither check complains about edits
    // that are disabled.
    if (p_cbData->currentIndex() != xkelvo::xkSRT || !p_cbnNoise->isChecked())
        return nullptr;
    // The deviation edit is checked before the bias edit, so it gets the focus when both are
    // empty.
    for (TSEdit* e : {p_edRms, p_edBias})
        if (e->IsEditEmpty())
            return e;
    return nullptr;
}

void TXkelvoMainWin::p_bnExpEnter()
{
    if (TSEdit* empty = EmptyNoiseEdit()) {
        MesBoxC(0, Handle(), kRequiredField, "");
        empty->setFocus();
    }
}

bool TXkelvoMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // A click checks the edits in ExportData; checking on its focus too would say it twice.
    if (watched == p_bnExp && e->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason)
        p_bnExpEnter();
    return TXbsMainWin::eventFilter(watched, e);
}

bool TXkelvoMainWin::ExportData()
{
    xkelvo::TCExportRequest r;
    r.node = NodeDir;
    r.file = FileName();
    r.kind = p_cbData->currentIndex();
    r.sample = sample_;
    if (r.kind == xkelvo::xkSRT && p_cbnNoise->isChecked()) {
        // The button may be pressed without taking the focus: the edits are checked here too.
        if (TSEdit* empty = EmptyNoiseEdit()) {
            SetErrorMessage(kRequiredField);
            empty->setFocus();
            return false;
        }
        r.noise.on = true;
        // Uniform noise is chosen exactly when the Gaussian button is unchecked.
        r.noise.uniform = !p_rbnGuass->isChecked();
        r.noise.rms = p_edRms->GetAsFloat();
        r.noise.bias = p_edBias->GetAsFloat();
    }
    std::string reason;
    const int id = xkelvo::ExportRays(Project, r, &reason);
    if (id == 0)
        return true;
    // The identifier's text is what the user acts on; the system's reason follows it.
    SetErrorMessage(reason.empty() ? xbs::Text(id) : xbs::Text(id) + "\n" + reason);
    return false;
}

void TXkelvoMainWin::DumpTexts(std::string& out) const
{
    TXbsMainWin::DumpTexts(out);
    // The dump adds the sample flag and the noise box's state, with " disabled" appended when the
    // box is off; the program test searches for "sample=1".
    out += "sample=" + std::string(sample_ ? "1" : "0") + "\n";
    out += "noise=" + std::string(p_cbnNoise->isChecked() ? "1" : "0") +
           (p_cbnNoise->isEnabled() ? "" : " disabled") + "\n";
}

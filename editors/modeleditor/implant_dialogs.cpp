/*
 * Builds the implant's two dialogs and ties their controls to the rules in implant.h. TInterpolDlg
 * asks PrepareMethod for the combo, spin and note when built, and ChangeMethod on each later combo
 * change, putting the combo back when a refusal comes back; Run copies the choice out only on
 * acceptance. TImplantDlg picks where the initial curve comes from: construction shows or hides
 * groups by top and offers the horizon-builder table when PrepareBaseSource finds one, and OK
 * reads the chosen source into the shared curve through ImportHorizonTable or ImportMgCurve.
 * RunBase then reads the horizon to add and the velocity flag from the closed dialog's controls.
 */
#include "editors/modeleditor/implant_dialogs.h"

#include "editors/modeleditor/editor_strings.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace sabo;

namespace
{

// Shows a message box of the given kind over the owner's native window, or with owner handle 0
// when there is no owner widget.
void Box(QWidget* owner, int kind, const std::string& text, const std::string& caption = "")
{
    MesBoxC(kind, owner ? static_cast<std::uint32_t>(owner->winId()) : 0, text, caption);
}

} // namespace

// ---- TInterpolDlg ----

TInterpolDlg::TInterpolDlg(QWidget* parent, int n, int method, int parameter)
    : QDialog(parent), n_(n)
{
    setWindowTitle("Curve Redefinition");
    auto* lay = new QVBoxLayout(this);
    auto* text = new QLabel("The curve to implant must be defined at each vertical's  X. Select "
                            "appropriate  method of curve  representation.");
    text->setWordWrap(true);
    lay->addWidget(text);
    lay->addWidget(new QLabel("Method of Representation"));
    p_cbMet = new QComboBox;
    p_cbMet->setObjectName("p_cbMet");
    p_cbMet->addItems({"Linear  interpolation", "Spline  interpolation",
                       "Polinomial  approximation", "Spline approximation"});
    lay->addWidget(p_cbMet);
    lay->addWidget(new QLabel("Parameter"));
    p_sedPrm = new QSpinBox;
    p_sedPrm->setObjectName("p_sedPrm");
    // Stepped only: a typed value could leave the range the method allows.
    if (auto* edit = p_sedPrm->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    lay->addWidget(p_sedPrm);
    p_labNote = new QLabel;
    p_labNote->setObjectName("p_labNote");
    lay->addWidget(p_labNote);
    p_bnOk = new QPushButton("OK");
    p_bnOk->setObjectName("p_bnOk");
    p_bnOk->setDefault(true);
    lay->addWidget(p_bnOk);
    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);

    const TMethodRules r = PrepareMethod(n, method, parameter);
    // parameter_ takes the prepared value first, so the MethodChanged call below hands it to
    // ChangeMethod as the spin's current value.
    parameter_ = r.value;
    reverting_ = true;
    p_cbMet->setCurrentIndex(r.method);
    reverting_ = false;
    p_cbMet->setEnabled(r.comboEnabled);
    // Called directly because the combo's signal is connected only below; it fills the spin's
    // range, value and enabled state and the note for the prepared method.
    MethodChanged(r.method);
    // reverting_ stops the re-entry that MethodChanged itself causes when it sets the combo back
    // after a refusal.
    connect(p_cbMet, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!reverting_)
            MethodChanged(i);
    });
    // The spin only steps, so parameter_ follows it here; MethodChanged blocks this signal and
    // sets parameter_ itself.
    connect(p_sedPrm, &QSpinBox::valueChanged, this, [this](int v) { parameter_ = v; });
}

void TInterpolDlg::MethodChanged(int method)
{
    const TMethodRules r = ChangeMethod(n_, method, parameter_);
    // A refused method informs the user and restores the combo to the index ChangeMethod returns,
    // leaving the spin, its value and the note unchanged.
    if (r.refusal != 0) {
        Box(this, 1, LoadStr(r.refusal));
        reverting_ = true;
        p_cbMet->setCurrentIndex(r.method);
        reverting_ = false;
        return;
    }
    // Blocks valueChanged while the range and value are reset, so parameter_ is set once,
    // explicitly, below.
    const QSignalBlocker block(p_sedPrm);
    // A maximum below the minimum, say 2 against 3, gives the range 3..3, so the spin can hold
    // only 3.
    p_sedPrm->setRange(r.minimum, std::max(r.minimum, r.maximum));
    p_sedPrm->setValue(r.value);
    parameter_ = r.value;
    p_sedPrm->setEnabled(r.spinEnabled);
    p_labNote->setText(r.note ? QString::fromStdString(LoadStr(r.note)) : QString());
}

int TInterpolDlg::Method() const
{
    return p_cbMet->currentIndex();
}

// On rejection method and parameter keep the values the caller passed in.
bool TInterpolDlg::Run(QWidget* parent, int n, int& method, int& parameter)
{
    TInterpolDlg dlg(parent, n, method, parameter);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    method = dlg.Method();
    parameter = dlg.Parameter();
    return true;
}

// ---- TImplantDlg ----

TImplantDlg::TImplantDlg(QWidget* parent, const TImplantSource& source, bool top)
    : QDialog(parent), src_(source), top_(top)
{
    // Base h-lines are shown numbered from 1: hline 0 gives "New Base H-Line # 1".
    setWindowTitle(top ? QString("Implant Grid Top H-Line")
                       : QString("New Base H-Line # %1").arg(source.hline + 1));
    auto* lay = new QVBoxLayout(this);
    auto* assoc = new QGroupBox("H-Line--Horizon--Wave  Association");
    auto* al = new QHBoxLayout(assoc);
    p_cbnHrz = new QCheckBox("H-Line represents horizon  ");
    p_cbnHrz->setObjectName("p_cbnHrz");
    al->addWidget(p_cbnHrz);
    al->addWidget(new QLabel("Wave ID"));
    p_cbWave = new QComboBox;
    p_cbWave->setObjectName("p_cbWave");
    for (int id : source.waveIds)
        p_cbWave->addItem(QString::number(id));
    al->addWidget(p_cbWave);
    p_labHrz = new QLabel;
    p_labHrz->setObjectName("p_labHrz");
    al->addWidget(p_labHrz);
    lay->addWidget(assoc);

    auto* data = new QGroupBox(top ? "Data Source for initial curve" : "Data Source");
    auto* dl = new QVBoxLayout(data);
    p_rbnHrz = new QRadioButton(" Horizon Builder File");
    p_rbnHrz->setObjectName("p_rbnHrz");
    p_rbnASCI = new QRadioButton(top ? "Curve is stored in ASCII File" : " ASCII File");
    p_rbnASCI->setObjectName("p_rbnASCI");
    p_rbnMan = new QRadioButton(top ? "Curve is entered manually " : " Manual  Input");
    p_rbnMan->setObjectName("p_rbnMan");
    p_labCmnt = new QLabel;
    p_labCmnt->setObjectName("p_labCmnt");
    p_labCmnt->setAlignment(Qt::AlignCenter);
    p_labCmnt->setStyleSheet("color: navy");
    dl->addWidget(p_labCmnt);
    for (QRadioButton* b : {p_rbnHrz, p_rbnASCI, p_rbnMan})
        dl->addWidget(b);
    lay->addWidget(data);

    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel("MG File to Import"));
    p_edFile = new QLineEdit;
    p_edFile->setObjectName("p_edFile");
    p_edFile->setReadOnly(true);
    file->addWidget(p_edFile);
    p_bnFile = new QPushButton("File");
    p_bnFile->setObjectName("p_bnFile");
    file->addWidget(p_bnFile);
    file->addWidget(new QLabel("Curve ID"));
    p_sedNum = new QSpinBox;
    p_sedNum->setObjectName("p_sedNum");
    p_sedNum->setRange(0, 999);
    // The spin's value is the curve wanted from the MG file: 0 by default for the top, 1 for a
    // base h-line.
    p_sedNum->setValue(top ? 0 : 1);
    file->addWidget(p_sedNum);
    lay->addLayout(file);

    auto* vel = new QGroupBox("Velocity values in displaced nodes");
    auto* vl = new QHBoxLayout(vel);
    p_rbnAuto = new QRadioButton("Auto (stay intact)");
    p_rbnAuto->setObjectName("p_rbnAuto");
    p_rbnRecalc = new QRadioButton("Recalculate (linear interpolation)");
    p_rbnRecalc->setObjectName("p_rbnRecalc");
    p_rbnAuto->setChecked(true);
    vl->addWidget(p_rbnAuto);
    vl->addWidget(p_rbnRecalc);
    lay->addWidget(vel);

    p_bnOk = new QPushButton("OK");
    p_bnOk->setObjectName("p_bnOk");
    p_bnOk->setDefault(true);
    lay->addWidget(p_bnOk);

    // The top dialog keeps only the MG file and manual sources: no horizon association, velocity
    // choice or table.
    if (top) {
        assoc->hide();
        vel->hide();
        p_rbnHrz->hide();
    }
    // The table source stays disabled unless PrepareBaseSource offers a table below; otherwise the
    // MG file is the starting source.
    p_rbnHrz->setEnabled(false);
    Choose(p_rbnASCI);
    if (top) {
        setWindowTitle("Implant Grid Top H-Line");
    } else if (source.waveIds.empty()) {
        p_cbnHrz->setEnabled(false);
    } else if (source.project && source.model) {
        prep_ = PrepareBaseSource(source.project->Kind, source.project->NodeDir, source.waveIds,
                                  source.model->Horizons(), source.hline);
        if (prep_.tableOffered) {
            p_rbnHrz->setEnabled(true);
            Choose(p_rbnHrz);
        }
    }
    // No wave starts selected; WaveCloseUp and HorizonToAdd both treat index -1 as no wave.
    p_cbWave->setCurrentIndex(-1);

    connect(p_rbnHrz, &QRadioButton::clicked, this, [this] { Choose(p_rbnHrz); });
    connect(p_rbnASCI, &QRadioButton::clicked, this, [this] { Choose(p_rbnASCI); });
    connect(p_rbnMan, &QRadioButton::clicked, this, [this] { Choose(p_rbnMan); });
    // Ticking with the table source chosen selects the table's wave and checks it at once; a
    // tableWaveIndex of -1 leaves none selected.
    connect(p_cbnHrz, &QCheckBox::toggled, this, [this] {
        if (p_rbnHrz->isChecked() && p_cbnHrz->isChecked()) {
            p_cbWave->setCurrentIndex(prep_.tableWaveIndex);
            WaveCloseUp();
        }
        UpdateControls();
    });
    // activated comes only from the user's choice, so the setCurrentIndex calls in this class do
    // not run the check twice.
    connect(p_cbWave, &QComboBox::activated, this, [this] { WaveCloseUp(); });
    connect(p_bnFile, &QPushButton::clicked, this, [this] { p_bnFileClick(); });
    connect(p_bnOk, &QPushButton::clicked, this, [this] {
        if (p_bnOkClick())
            accept();
    });
    UpdateControls();
}

void TImplantDlg::Choose(QRadioButton* b)
{
    b->setChecked(true);
    // The comment line follows the source; the top's MG choice has its own fixed text instead of
    // the string id.
    const int id = b == p_rbnHrz ? sidSourceTable : b == p_rbnASCI ? sidSourceMg : sidSourceManual;
    p_labCmnt->setText(QString::fromStdString(
        top_ && b == p_rbnASCI ? std::string("Curve is stored in ASCII file of  MG format")
                               : LoadStr(id)));
    if (b == p_rbnHrz && p_cbnHrz->isChecked())
        p_cbWave->setCurrentIndex(prep_.tableWaveIndex);
    UpdateControls();
}

void TImplantDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Once per opening, after the dialog has been painted, without holding the event loop.
    if (noticeShown_ || prep_.notice.empty())
        return;
    noticeShown_ = true;
    QTimer::singleShot(500, this, [this] { Box(this, 1, prep_.notice, LoadStr(sidAboutTable)); });
}

void TImplantDlg::UpdateControls()
{
    const bool tick = p_cbnHrz->isChecked();
    // The wave combo needs the tick, and is locked while the table source has a wave of its own
    // (index 0 or more), so the wave follows the table.
    p_cbWave->setEnabled(tick && !(p_rbnHrz->isChecked() && prep_.tableWaveIndex >= 0));
    const bool mg = p_rbnASCI->isChecked();
    p_sedNum->setEnabled(mg);
    p_bnFile->setEnabled(mg);
    // OK is disabled only while the MG source has no file chosen.
    p_bnOk->setEnabled(!(mg && file_.empty()));
}

void TImplantDlg::WaveCloseUp()
{
    const int i = p_cbWave->currentIndex();
    if (i < 0 || !src_.model)
        return;
    const int wave = src_.waveIds[static_cast<std::size_t>(i)];
    // CanAdd gets the wave id divided by 10 in integer arithmetic: wave 35 gives 3.
    const int code = src_.model->Horizons().CanAdd(src_.hline, wave / 10);
    if (code != 0) {
        // A refused wave raises an error box and clears the selection, so HorizonToAdd then yields
        // no horizon.
        Box(this, 0, HorVect::GetAddErrorStr(code, src_.hline, wave / 10));
        p_cbWave->setCurrentIndex(-1);
        return;
    }
    p_labHrz->setText(QString::number(wave));
}

void TImplantDlg::SetFile(const std::string& path)
{
    // file_ is the chosen path with its extension replaced by ".mg".
    file_ = MgFileName(path);
    // The path is elided in the middle to the edit's width; the tooltip keeps it whole.
    p_edFile->setText(
        QFontMetrics(p_edFile->font())
            .elidedText(QString::fromStdString(file_), Qt::ElideMiddle, p_edFile->width() - 4));
    p_edFile->setToolTip(QString::fromStdString(file_));
    UpdateControls();
}

void TImplantDlg::p_bnFileClick()
{
    // The picker starts in the current file's folder, else the project's Impex folder, else an
    // empty start.
    const std::string start = !file_.empty()
                                  ? QFileInfo(QString::fromStdString(file_)).path().toStdString()
                              : src_.project ? src_.project->Impex
                                             : std::string();
    const auto chosen = qvos::AskPath("open", "Select MG File", start, "MG  Files  (*.mg)|*.mg");
    // A cancelled or empty choice leaves the file as it was.
    if (chosen && !chosen->empty())
        SetFile(*chosen);
}

bool TImplantDlg::p_bnOkClick()
{
    // A base h-line from the table without the tick needs a confirming answer of 1 from the
    // question box; any other answer keeps the dialog open.
    if (!top_ && p_rbnHrz->isChecked() && !p_cbnHrz->isChecked() &&
        MesBoxC(2, static_cast<std::uint32_t>(winId()), LoadStr(sidBaseOnly), "") != 1)
        return false;
    // Hand-entered points start on an empty curve, whatever an earlier read of this implant
    // left in it.
    if (p_rbnMan->isChecked()) {
        src_.curve->Clear();
        return true;
    }
    // The wait cursor and the disabled dialog last only for the read; both are restored before the
    // report box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    TImportReport r;
    if (p_rbnHrz->isChecked())
        r = ImportHorizonTable(*src_.model, src_.project->NodeDir, prep_.table, *src_.curve);
    else
        r = ImportMgCurve(*src_.model, file_, p_sedNum->value(), *src_.curve);
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    // The report chooses an error or an information box, and the dialog closes only when at least
    // one point was taken.
    Box(this, r.error ? 0 : 1, r.message);
    return r.ok;
}

BCHor TImplantDlg::HorizonToAdd() const
{
    const int i = p_cbWave->currentIndex();
    // The h-line represents a horizon only with the tick set and a wave selected; otherwise the
    // wave passed is 0.
    const bool represents = p_cbnHrz->isChecked() && i >= 0;
    const int wave = represents ? src_.waveIds[static_cast<std::size_t>(i)] : 0;
    BCHor h = sabo::HorizonToAdd(src_.hline, represents, wave, p_rbnHrz->isChecked());
    // The colour comes from waveColors at the wave's combo index, when that list is long enough.
    if (represents && i < static_cast<int>(src_.waveColors.size()))
        h.colour = src_.waveColors[static_cast<std::size_t>(i)];
    return h;
}

bool TImplantDlg::RunBase(QWidget* parent, const TImplantSource& source, BCHor& horToAdd,
                          bool& recalc)
{
    TImplantDlg dlg(parent, source, false);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    horToAdd = dlg.HorizonToAdd();
    // recalc is true only when "Recalculate" was chosen; "Auto" is checked by default.
    recalc = dlg.p_rbnRecalc->isChecked();
    return true;
}

// Only acceptance is reported; the points read are already in source.curve.
bool TImplantDlg::RunTop(QWidget* parent, const TImplantSource& source)
{
    TImplantDlg dlg(parent, source, true);
    return dlg.exec() == QDialog::Accepted;
}

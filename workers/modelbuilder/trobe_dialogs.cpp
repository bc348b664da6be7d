/*
 * Builds the build-parameter form, the velocity-column form and the wait box in code. TBuildPrmDlg
 * is filled from a TCInvInfo and keeps the VC path in VCPath. It shows that path and the log name
 * made from it in two display-only fields, and it enables OK only while Vmax is non-zero and a
 * path is set. Its Execute copies the values back only on OK. TVCIniDlg starts with every editor
 * disabled, and each check box enables its own editor; ChangeMask turns the ticked boxes into a
 * bit mask plus their values.
 */
#include "workers/modelbuilder/trobe_dialogs.h"

#include "foundation/base/programs.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/path_text.h"
#include "workers/modelbuilder/trobe_dm.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace
{
// The same extension builds the file filter and is forced onto the chosen name, so the VC file
// always ends in ".vc".
constexpr char kVCExtension[] = ".vc";

std::string WithExtension(const std::string& path, const char* ext)
{
    // Replaces any extension or adds a missing one: "model.txt" becomes "model.vc" and "second"
    // becomes "second.vc".
    return std::filesystem::path(path).replace_extension(ext).string();
}

// The display edits shorten their path to the edit's width less 5 pixels.
constexpr int kPathMargin = 5;
} // namespace

TBuildPrmDlg::TBuildPrmDlg(QWidget* owner, const TTrobeDM& dm) : QDialog(owner), dm_(dm)
{
    setWindowTitle("Build Parameters");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::PreventContextMenu);

    // The grid has seven rows: the Vmax label and edit, the VC label, the VC edit beside "...",
    // the log label and edit, then the OK row.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Rough Estimate of the Maximal Velocity Value,  Vmax", this), 0, 0,
                    1, 2);
    p_edVmax = new TSEdit(this);
    p_edVmax->EditKind = ekUFloat;
    p_edVmax->setMaxLength(8);
    p_edVmax->setFixedWidth(90);
    grid->addWidget(p_edVmax, 1, 0, Qt::AlignLeft);

    grid->addWidget(new QLabel("Default VC File Name", this), 2, 0, 1, 2);
    p_edVC = new TSEdit(this);
    p_edVC->setReadOnly(true);
    p_edVC->setMinimumWidth(300);
    grid->addWidget(p_edVC, 3, 0);
    p_bnFile = new QToolButton(this);
    p_bnFile->setText("...");
    p_bnFile->setToolTip("Browse...");
    grid->addWidget(p_bnFile, 3, 1);

    grid->addWidget(new QLabel("Log File Name", this), 4, 0, 1, 2);
    p_edLog = new TSEdit(this);
    p_edLog->setReadOnly(true);
    grid->addWidget(p_edLog, 5, 0);

    auto* bottom = new QHBoxLayout;
    // The 4 by 4 blank panel takes strong focus, so it can receive the focus that eventFilter
    // moves off the two path fields.
    p_panFoc = new QWidget(this);
    p_panFoc->setFixedSize(4, 4);
    p_panFoc->setFocusPolicy(Qt::StrongFocus);
    bottom->addWidget(p_panFoc);
    bottom->addStretch();
    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setDefault(true);
    bottom->addWidget(p_bnOk);
    grid->addLayout(bottom, 6, 0, 1, 2);

    p_edVC->installEventFilter(this);
    p_edLog->installEventFilter(this);
    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(p_bnFile, &QToolButton::clicked, this, [this] { Browse(); });
    // OK is rechecked on every Vmax edit, so it follows the text as typed.
    connect(p_edVmax, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    p_edVmax->setFocus();
}

bool TBuildPrmDlg::eventFilter(QObject* watched, QEvent* e)
{
    // The two path fields only display: the focus passes on to the blank panel.
    if (e->type() == QEvent::FocusIn && (watched == p_edVC || watched == p_edLog))
        p_panFoc->setFocus();
    // The focus event is not consumed; the base filter still decides it.
    return QDialog::eventFilter(watched, e);
}

// The paths are shown again once the dialog is visible, because the shortened text depends on the
// fields' widths, which may not be final before the layout is shown.
void TBuildPrmDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    ShowPaths();
    UpdateOk();
}

void TBuildPrmDlg::Fill(const TCInvInfo& info)
{
    // A Vmax of 0 means undefined, so the field stays empty and OK stays off. A defined value is
    // formatted as a velocity, such as 3200 shown as "3200.00".
    if (info.Vmax > 0.0f)
        p_edVmax->SetText(dm_.FormatValue('V', info.Vmax));
    VCPath = info.VCFileName;
    if (!VCPath.empty())
        startFolder_ = std::filesystem::path(VCPath).parent_path().string();
    ShowPaths();
    UpdateOk();
}

void TBuildPrmDlg::ShowPaths()
{
    // With no VC path, both fields are cleared, and the log has no name either.
    if (VCPath.empty()) {
        qvui::ClearPath(p_edVC);
        qvui::ClearPath(p_edLog);
        return;
    }
    qvui::ShowPath(p_edVC, VCPath, kPathMargin);
    qvui::ShowPath(p_edLog, BuildLogName(VCPath), kPathMargin);
}

void TBuildPrmDlg::Browse()
{
    // With no path yet the dialog starts in the user's home folder.
    const std::string start = startFolder_.empty() ? qvos::HomeDir() : startFolder_;
    const std::string filter = std::string("VC Files  (*") + kVCExtension + ")|*" + kVCExtension;
    const auto chosen = qvos::AskPath("save", "Select or Define VC File", start, filter);
    // A cancelled or empty answer leaves the path and the start folder as they were.
    if (chosen && !chosen->empty()) {
        startFolder_ = std::filesystem::path(*chosen).parent_path().string();
        // The start folder is taken before the extension is forced; the next request opens in that
        // folder.
        VCPath = WithExtension(*chosen, kVCExtension);
        ShowPaths();
    }
    UpdateOk();
}

void TBuildPrmDlg::UpdateOk()
{
    // An empty Vmax or a zero such as "0" or "0.0" disables OK, and so does a missing path.
    p_bnOk->setEnabled(!p_edVmax->IsEditEmptyOrZero() && !VCPath.empty());
}

bool TBuildPrmDlg::Execute(QWidget* owner, const TTrobeDM& dm, TCInvInfo& info)
{
    TBuildPrmDlg dialog(owner, dm);
    dialog.Fill(info);
    if (owner)
        W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const auto vmax = qvos::ParseDouble(dialog.p_edVmax->Text());
    // A Vmax that does not parse is stored as 0, the undefined value.
    info.Vmax = vmax ? static_cast<float>(*vmax) : 0.0f;
    info.VCFileName = dialog.VCPath;
    return true;
}

TVCIniDlg::TVCIniDlg(QWidget* owner) : QDialog(owner)
{
    setWindowTitle("Data to Build Velocity Column");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto* box = new QVBoxLayout(this);
    auto* top = new QLabel("Check a value to change and then edit a field or drag slider to a new "
                           "position.  Edits relates to items selected in the list.",
                           this);
    top->setWordWrap(true);
    top->setAlignment(Qt::AlignCenter);
    top->setFrameShape(QFrame::Panel);
    box->addWidget(top);

    p_cbnX = new QCheckBox("Velocity column relative position on X-Axis", this);
    box->addWidget(p_cbnX);
    auto* bar = new QHBoxLayout;
    p_labXmin = new QLabel("Xmin", this);
    p_rbarMain = new QSlider(Qt::Horizontal, this);
    // The slider gives the column's position as a percentage from 0 to 100.
    p_rbarMain->setRange(0, 100);
    p_rbarMain->setTickInterval(5);
    p_rbarMain->setTickPosition(QSlider::TicksAbove);
    // Each editor stays disabled until its check box is ticked.
    p_rbarMain->setEnabled(false);
    p_labXmax = new QLabel("Xmax", this);
    bar->addWidget(p_labXmin);
    bar->addWidget(p_rbarMain, 1);
    bar->addWidget(p_labXmax);
    box->addLayout(bar);
    connect(p_rbarMain, &QSlider::valueChanged, this,
            [this](int v) { p_rbarMain->setToolTip(QString::number(v)); });

    p_cbnV = new QCheckBox("Velocity in the uppermost layer,  Vo", this);
    box->addWidget(p_cbnV);
    p_edV = new TSEdit(this);
    p_edV->EditKind = ekUFloat;
    p_edV->SetText("1.0");
    p_edV->setEnabled(false);
    p_edV->setFixedWidth(100);
    box->addWidget(p_edV);

    p_cbnR = new QCheckBox("Initial Value of Smoothing Radius", this);
    box->addWidget(p_cbnR);
    p_sedR = new TMSpinEdit(this);
    // The radius runs from 1 to 15, the largest radius TrialRadii accepts.
    p_sedR->SetMinValue(1);
    p_sedR->SetMaxValue(15);
    p_sedR->SetValue(2);
    p_sedR->SetEditorEnabled(false);
    p_sedR->setEnabled(false);
    p_sedR->setFixedWidth(60);
    box->addWidget(p_sedR);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    p_bnOk = new QPushButton("OK", this);
    bottom->addWidget(p_bnOk);
    box->addLayout(bottom);
    resize(290, 216);

    connect(p_bnOk, &QPushButton::clicked, this, &QDialog::accept);
    for (QCheckBox* b : {p_cbnX, p_cbnV, p_cbnR})
        connect(b, &QCheckBox::clicked, this, [this, b] { cbnClick(b); });
    p_bnOk->installEventFilter(this);
}

void TVCIniDlg::cbnClick(QCheckBox* box)
{
    // Picks the editor belonging to the clicked box; any box other than X or V maps to the radius
    // spin edit.
    QWidget* editor = box == p_cbnX   ? static_cast<QWidget*>(p_rbarMain)
                      : box == p_cbnV ? static_cast<QWidget*>(p_edV)
                                      : static_cast<QWidget*>(p_sedR);
    editor->setEnabled(box->isChecked());
    (box->isChecked() ? editor : static_cast<QWidget*>(p_bnOk))->setFocus();
}

bool TVCIniDlg::eventFilter(QObject* watched, QEvent* e)
{
    // OK cannot be reached while Vo is ticked and undefined.
    if (watched == p_bnOk && e->type() == QEvent::FocusIn && p_cbnV->isChecked() &&
        p_edV->IsEditEmptyOrZero()) {
        p_edV->setFocus();
        qvos::Beep();
    }
    return QDialog::eventFilter(watched, e);
}

void TVCIniDlg::SetValues(const TTrobeDM& dm, int percent, int r, float vo)
{
    p_rbarMain->setValue(percent);
    // A Vo of 0 is shown as an empty field, which counts as undefined for the OK focus check.
    p_edV->SetText(vo == 0.0f ? std::string() : dm.FormatValue('V', vo));
    p_sedR->SetValue(r);
}

int TVCIniDlg::ChangeMask(int& percent, float& vo, int& r) const
{
    int mask = 0;
    // Only the values of ticked boxes are written; the others keep the caller's values.
    if (p_cbnX->isChecked()) {
        mask |= 1;
        percent = p_rbarMain->value();
    }
    if (p_cbnV->isChecked()) {
        // Vo counts only when its text parses; otherwise bit 2 stays clear and vo is unchanged.
        if (const auto v = qvos::ParseDouble(p_edV->Text())) {
            mask |= 2;
            vo = static_cast<float>(*v);
        }
    }
    if (p_cbnR->isChecked()) {
        mask |= 4;
        r = p_sedR->Value();
    }
    return mask;
}

int DisplayVCIniDlg(QWidget* owner, const TTrobeDM& dm, int& percent, float& vo, int& r)
{
    TVCIniDlg dialog(owner);
    dialog.SetValues(dm, percent, r, vo);
    if (owner)
        W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // A dialog closed without OK returns 0 and changes none of the caller's values.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    return dialog.ChangeMask(percent, vo, r);
}

TWaitDlg::TWaitDlg(QWidget* owner) : QDialog(owner)
{
    setWindowTitle("Wait...");
    // Only a title bar is requested, with no close button.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Deleted when closed, so the caller creates it with new and does not delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* row = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    row->addWidget(picture);
    auto* label = new QLabel("Creating time-distance curve list...", this);
    QFont font("Tahoma");
    font.setPixelSize(13);
    label->setFont(font);
    row->addWidget(label, 1);
    resize(273, 69);
}

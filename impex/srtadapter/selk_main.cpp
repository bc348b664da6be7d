/*
 * Lets the user check SRT data against a project and adapt it to the project's resolution. Build
 * lays out the widgets and wires their signals, and the first show fills the combo box from the
 * saved list of recent folders. Choosing a project loads it into project_, or leaves project_.Kind
 * at pkNone when it is refused. Input and output paths come from the file dialogs, and
 * UpdateControls re-enables each control from project_, busy_ and the edits after every change.
 * ConvertFile hands the files, options and grid to adapter_ and reports the result in a message
 * box, and closing saves the combo's items back as the list.
 */
#include "impex/srtadapter/selk_main.h"

#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/srtadapter/project_list.h"
#include "impex/srtadapter/selk_texts.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Each filter is written as label|pattern pairs joined by '|', and a pattern may list several
// extensions separated by ';'.
constexpr const char* kProjectFilter = "Quorvel-RZ  I-project files|*.irz;*.ifa";
constexpr const char* kInputFilter =
    "Quorvel  SRT files  (*.srt)|*.srt|Quorvel SRW files (*.srw)|*.srw|Dravik #DT files "
    "(*.#dt)|*.#dt|Dravik #YB files (*.#yb)|*.#yb";
constexpr const char* kOutputFilter = "Quorvel SRT files  (*.srt)|*.srt";

// For example "/d/p/qv2pj.ifa" gives "/d/p", which becomes the start folder for the next dialog.
std::string FolderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// Replaces any extension and adds one when there is none: "/d/result.txt" becomes "/d/result.srt"
// and "/d/data.SRT" becomes "/d/data.srt".
std::string WithSrtExtension(const std::string& path)
{
    return fs::path(path).replace_extension(".srt").string();
}

// The path edits are read-only, take no focus and show no context menu, so the user cannot type or
// paste into them. Their text changes only through the dialogs and clear().
QLineEdit* FileEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus); // filled by the dialogs only
    e->setContextMenuPolicy(Qt::PreventContextMenu);
    e->setMinimumWidth(320);
    return e;
}

} // namespace

// adapter_ works in the project temp folder. The message port answers every message with 0, and
// its handle is published under kSelkWinHandleBlock, which the program test polls to see that an
// instance is running.
TMainWin::TMainWin(QWidget* parent) : QMainWindow(parent), adapter_(S2_GetProjTempDir())
{
    QApplication::setApplicationName("SELK: QuorvelRZ");
    setWindowTitle("SRT Data  Adapter");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Set before Build and UpdateControls, because UpdateControls reads Kind to keep Input, Output
    // and Start disabled until a project is loaded.
    project_.Kind = pkNone;
    Build();
    // Handle() returns 0 until the port exists, so the port is created before the handle is
    // published.
    port_ = new qvui::WindowPort(
        this, [](const qvos::Message&) { return std::int64_t{0}; }, 1);
    published_ = M_PublishHandle(SharedNames::kSelkWinHandleBlock, port_->handle());
    UpdateControls();
}

TMainWin::~TMainWin() = default;

qvos::WindowHandle TMainWin::Handle() const
{
    return port_ ? port_->handle() : 0;
}

void TMainWin::Build()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    p_panTop = new QLabel("The utility checks input data for compliance  with projects model "
                          "rectangular  and  adapts  them  to  project  resolution.  Both  "
                          "sources  and receivers  are  renumbered  so that  different  IDs  "
                          "imply different locations and vice versa. ",
                          central);
    p_panTop->setWordWrap(true);
    p_panTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p_panTop->setMargin(8);
    // The panel can take focus so that the other handlers can park focus on it, away from the
    // edits.
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(p_panTop);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Quorvel-RZ  Project Folder", central), 0, 0, 1, 2);
    p_cbPrj = new QComboBox(central);
    p_cbPrj->setMinimumWidth(320);
    p_bnPrj = new QPushButton("...", central);
    p_bnPrj->setToolTip("Browse");
    grid->addWidget(p_cbPrj, 1, 0);
    grid->addWidget(p_bnPrj, 1, 1);

    p_panRes = new QGroupBox("Project Resolution", central);
    auto* res = new QHBoxLayout(p_panRes);
    p_edXRes = new QLineEdit(p_panRes);
    p_edZRes = new QLineEdit(p_panRes);
    res->addWidget(new QLabel("X", p_panRes));
    res->addWidget(p_edXRes);
    res->addWidget(new QLabel("Z", p_panRes));
    res->addWidget(p_edZRes);
    // The resolution boxes only display the loaded project's values and stay disabled.
    p_panRes->setEnabled(false);
    grid->addWidget(p_panRes, 2, 0, 1, 2);

    grid->addWidget(new QLabel("SRT Data File:  SRT, SRW, #DT,  #YB ", central), 3, 0, 1, 2);
    p_edIn = FileEdit(central);
    p_bnIn = new QPushButton("...", central);
    grid->addWidget(p_edIn, 4, 0);
    grid->addWidget(p_bnIn, 4, 1);
    grid->addWidget(new QLabel("Output SRT file", central), 5, 0, 1, 2);
    p_edOut = FileEdit(central);
    p_bnOut = new QPushButton("...", central);
    grid->addWidget(p_edOut, 6, 0);
    grid->addWidget(p_bnOut, 6, 1);
    outer->addLayout(grid);

    auto* row = new QHBoxLayout;
    p_panNums = new QGroupBox("Starting numbers", central);
    auto* nums = new QGridLayout(p_panNums);
    p_edSNum = new TSEdit(p_panNums);
    p_edSNum->EditKind = ekUInt;
    p_edSNum->SetText("1");
    p_edRNum = new TSEdit(p_panNums);
    p_edRNum->EditKind = ekUInt;
    p_edRNum->SetText("1");
    nums->addWidget(new QLabel("For sources", p_panNums), 0, 0);
    nums->addWidget(p_edSNum, 0, 1);
    nums->addWidget(new QLabel("For receivers", p_panNums), 1, 0);
    nums->addWidget(p_edRNum, 1, 1);
    row->addWidget(p_panNums);
    p_panResGain = new QGroupBox("Output Resolution Gain", central);
    auto* gains = new QGridLayout(p_panResGain);
    p_sedXGain = new TCSpinEdit(p_panResGain);
    p_sedZGain = new TCSpinEdit(p_panResGain);
    // Both gains start at 1 and are limited to the range 1..10.
    for (TCSpinEdit* s : {p_sedXGain, p_sedZGain}) {
        s->SetMinValue(1);
        s->SetMaxValue(10);
        s->SetValue(1);
    }
    gains->addWidget(new QLabel("X (%)", p_panResGain), 0, 0);
    gains->addWidget(p_sedXGain, 0, 1);
    gains->addWidget(new QLabel("Z (%)", p_panResGain), 1, 0);
    gains->addWidget(p_sedZGain, 1, 1);
    row->addWidget(p_panResGain);
    outer->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    p_bnRun = new QPushButton("Start", central);
    p_bnHelp = new QPushButton("Help", central);
    buttons->addWidget(p_bnRun);
    buttons->addWidget(p_bnHelp);
    outer->addLayout(buttons);
    setCentralWidget(central);
    setContextMenuPolicy(Qt::PreventContextMenu);

    connect(p_bnPrj, &QPushButton::clicked, this, [this] { ChooseProjectFile(); });
    // activated is emitted only on a user choice. Programmatic selection does not emit it, which
    // is why ChooseProjectFile calls SelectProject itself.
    connect(p_cbPrj, &QComboBox::activated, this, [this] { SelectProject(); });
    connect(p_bnIn, &QPushButton::clicked, this, [this] { ChooseInputFile(); });
    connect(p_bnOut, &QPushButton::clicked, this, [this] { ChooseOutputFile(); });
    for (QLineEdit* e : {p_edIn, p_edOut})
        connect(e, &QLineEdit::textChanged, this, [this, e] {
            e->setToolTip(e->text());
            UpdateControls();
        });
    for (TSEdit* e : {p_edSNum, p_edRNum}) {
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
        // A number edit left empty beeps and takes focus back. Meanwhile UpdateControls keeps
        // Start disabled, because both numbers are required.
        connect(e, &QLineEdit::editingFinished, this, [e] {
            if (e->text().isEmpty()) {
                qvos::Beep();
                e->setFocus();
            }
        });
    }
    // p_bnRunEnter only warns about empty file fields. ConvertFile checks the fields again and
    // returns on its own.
    connect(p_bnRun, &QPushButton::clicked, this, [this] {
        p_bnRunEnter();
        ConvertFile();
    });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    // F1 opens the same help topic as the Help button.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this,
            [this] { S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), kSelkHelpContext); });
    adjustSize();
}

void TMainWin::Error(std::string_view text)
{
    MesBoxC(0, Handle(), std::string(text), "");
}

std::string TMainWin::ListFile() const
{
    return qvselk::ProjectListFile(S2_GetCtrlDir());
}

void TMainWin::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // FormActivate runs on every show, but activated_ lets the list load only the first time.
    FormActivate();
}

void TMainWin::FormActivate()
{
    if (activated_)
        return;
    activated_ = true;
    {
        qvui::WaitCursor wait;
        LoadProjectList();
    }
    UpdateControls();
}

// Nothing is left selected after loading (index -1), so a project is opened only when the user
// picks one.
void TMainWin::LoadProjectList()
{
    p_cbPrj->clear();
    for (const auto& f : qvselk::LoadProjectList(ListFile()))
        p_cbPrj->addItem(QString::fromStdString(f));
    p_cbPrj->setCurrentIndex(-1);
}

void TMainWin::UpdateControls()
{
    // Start needs a project, both files and both numbers. Browsing for the output needs an input
    // first, because choosing the input proposes the output name. Every control is disabled while
    // busy_ is set.
    const bool valid = project_.Kind != pkNone;
    p_sedXGain->setEnabled(!busy_);
    p_sedZGain->setEnabled(!busy_);
    p_bnPrj->setEnabled(!busy_);
    p_cbPrj->setEnabled(!busy_);
    p_bnIn->setEnabled(valid && !busy_);
    p_bnOut->setEnabled(valid && !busy_ && !p_edIn->text().isEmpty());
    p_bnRun->setEnabled(valid && !busy_ && !p_edIn->text().isEmpty() &&
                        !p_edOut->text().isEmpty() && !p_edSNum->text().isEmpty() &&
                        !p_edRNum->text().isEmpty());
}

void TMainWin::ChooseProjectFile()
{
    p_panTop->setFocus();
    // The first browse starts in the home folder and later browses start in the last chosen
    // project folder.
    const std::string start = projectStart_.empty() ? qvos::HomeDir() : projectStart_;
    const auto chosen =
        qvos::AskPath("open", "Select Project File in Project Folder", start, kProjectFilter);
    if (!chosen)
        return;
    // A name other than an inversion project file is refused with a message, and the list is left
    // as it was.
    if (!qvselk::IsInversionProjectFile(*chosen)) {
        Error(qvselk::kTextUnknownFile);
        return;
    }
    const std::string folder = FolderOf(*chosen);
    projectStart_ = folder;
    // The list is rebuilt through PushRecentProject, which moves the folder to the top without a
    // duplicate and keeps at most 20. After 21 folders are chosen, the first one is gone and the
    // 21st is on top.
    std::vector<std::string> items;
    for (int i = 0; i < p_cbPrj->count(); ++i)
        items.push_back(p_cbPrj->itemText(i).toStdString());
    qvselk::PushRecentProject(items, folder);
    p_cbPrj->clear();
    for (const auto& f : items)
        p_cbPrj->addItem(QString::fromStdString(f));
    // Selecting the item from code emits no activated signal, so the project is loaded here
    // directly.
    p_cbPrj->setCurrentIndex(0);
    SelectProject();
}

void TMainWin::SelectProject()
{
    const std::string text = p_cbPrj->currentText().toStdString();
    p_cbPrj->setToolTip(QString::fromStdString(text));
    if (text.empty())
        return;
    // Picking the folder that is already loaded (compared without case) keeps the chosen files and
    // start folders as they are.
    if (project_.Kind != pkNone && qvos::EqualNoCase(text, project_.ProjectDir))
        return;
    repaint();
    TCQV2Project loaded;
    std::string refusal;
    // The adapter needs an inversion project: its rectangle and resolution.
    if (loaded.Load(text, &refusal) && loaded.IsInvProj() && loaded.Resolution.x > 0.0f &&
        loaded.Resolution.y > 0.0f) {
        project_ = loaded;
        p_edXRes->setText(QString::fromStdString(project_.GetVarStr(project_.Resolution.x, 'R')));
        p_edZRes->setText(QString::fromStdString(project_.GetVarStr(project_.Resolution.y, 'R')));
    } else {
        project_ = TCQV2Project();
        project_.Kind = pkNone;
        p_edXRes->clear();
        p_edZRes->clear();
        Error(ProjectReadText(qvselk::kTextProjectFile, refusal));
        p_cbPrj->setCurrentIndex(-1);
    }
    // Any project change clears the files and dialog start folders, since they belonged to the
    // earlier project; this disables Output and Start again.
    p_edIn->clear();
    p_edOut->clear();
    inputStart_.clear();
    outputStart_.clear();
    p_panTop->setFocus();
    UpdateControls();
}

void TMainWin::ChooseInputFile()
{
    p_panTop->setFocus();
    // Until a file has been chosen, the dialog starts in the project's Impex folder.
    const std::string start = inputStart_.empty() ? project_.Impex : inputStart_;
    const auto chosen = qvos::AskPath("open", "Select S-R-T Data File", start, kInputFilter);
    if (!chosen)
        return;
    // A file the adapter has no SRT form for is refused with a message, and the input field keeps
    // its earlier value.
    if (!qvimpex::SrtFormOfFile(*chosen)) {
        Error(qvselk::kTextBadExtension);
        return;
    }
    inputStart_ = FolderOf(*chosen);
    p_edIn->setText(QString::fromStdString(*chosen));
    // An output path is proposed only when none is set. For "data.SRT" the proposal "data.srt"
    // equals the input without case, so ConvertFile will ask before overwriting.
    if (p_edOut->text().isEmpty())
        p_edOut->setText(QString::fromStdString(WithSrtExtension(*chosen)));
}

void TMainWin::ChooseOutputFile()
{
    p_panTop->setFocus();
    const std::string start = outputStart_.empty() ? project_.Impex : outputStart_;
    const auto chosen =
        qvos::AskPath("save", "Select or Define  Quorvel SRT file", start, kOutputFilter);
    if (!chosen)
        return;
    outputStart_ = FolderOf(*chosen);
    // The output always gets the .srt extension, whatever extension was typed.
    p_edOut->setText(QString::fromStdString(WithSrtExtension(*chosen)));
}

void TMainWin::p_bnRunEnter()
{
    if (p_edIn->text().isEmpty() || p_edOut->text().isEmpty()) {
        Error(qvselk::kTextRequired);
        p_panTop->setFocus();
    }
}

void TMainWin::p_bnHelpClick()
{
    p_panTop->setFocus();
    S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), kSelkHelpContext);
}

void TMainWin::ConvertFile()
{
    const std::string input = p_edIn->text().toStdString();
    const std::string output = p_edOut->text().toStdString();
    // An empty optional means the text could not be parsed. Like a missing project or an empty
    // path, it makes the run return without a message.
    const auto first = qvos::ParseInt32(p_edSNum->Text());
    const auto firstR = qvos::ParseInt32(p_edRNum->Text());
    if (project_.Kind == pkNone || input.empty() || output.empty() || !first || !firstR)
        return;
    // Writing onto the input asks first, and any answer other than 1 stops the run with the file
    // untouched.
    if (qvos::EqualNoCase(input, output) &&
        MesBoxC(2, Handle(), std::string(qvselk::kTextOverwrite), "") != 1)
        return;
    // busy_ disables every control during the conversion and is cleared on every path below, after
    // the message has been shown.
    busy_ = true;
    UpdateControls();
    std::string error;
    {
        qvui::WaitCursor wait;
        // When no line can be made from the project, Convert is skipped and the write error is
        // reported.
        const auto line = qvimpex::AdapterSrtLine::FromProject(project_);
        qvselk::AdapterOptions options;
        options.xGain = p_sedXGain->Value();
        options.zGain = p_sedZGain->Value();
        options.firstSource = *first;
        options.firstReceiver = *firstR;
        qvselk::AdapterGrid grid = qvselk::AdapterGrid::FromProject(project_);
        // A failure to read the model surfaces is logged with its reason, and the user sees only
        // the general model message.
        if (const std::string reason = grid.LoadSurfaces(project_.ProjectDir); !reason.empty()) {
            qWarning("SELK: %s", reason.c_str());
            error = std::string(qvselk::kTextModel);
        } else {
            error = line ? adapter_.Convert(input, output, grid, options, *line)
                         : std::string(qvselk::kTextWrite);
        }
    }
    // The adapter's detail goes to the log only when the run failed.
    if (!error.empty() && !adapter_.Detail().empty())
        qWarning("SELK: %s", adapter_.Detail().c_str());
    if (error.empty())
        MesBoxC(1, Handle(), std::string(qvselk::kTextDone), "");
    else
        Error(error);
    busy_ = false;
    UpdateControls();
    p_panTop->setFocus();
}

void TMainWin::closeEvent(QCloseEvent* e)
{
    // The combo's items are saved top first. A failed save is only logged and does not stop the
    // close.
    std::vector<std::string> items;
    for (int i = 0; i < p_cbPrj->count(); ++i)
        items.push_back(p_cbPrj->itemText(i).toStdString());
    std::string reason;
    if (!qvselk::SaveProjectList(ListFile(), items, &reason))
        qWarning("SELK: the project list is not saved: %s", reason.c_str());
    // Removing the work table on close is checked by the window tests. Releasing published_ gives
    // up this window's handle block.
    adapter_.RemoveWorkTable();
    published_.reset();
    e->accept();
}

/*
 * Base window for the ASCII exporters; subclasses supply the list of data kinds, the preparation,
 * the file filter and the export itself. The constructor builds a fixed-width form. Initialize
 * then fills the kind list, opens a message port, registers test-control queries and posts a start
 * message to its own handle. When that message arrives, StartUp reads the project, calls
 * PrepareData, and on failure shows the reason and closes. The browse button sets the file name,
 * subject to a folder rule, and enables export. The export button runs ExportData and reports the
 * outcome. The first close calls CloseData if the window started and always posts one closing
 * record to the caller.
 */
#include "impex/exporters/xbs_main.h"

#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "impex/exporters/export_folder.h"
#include "impex/exporters/export_texts.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

TXbsMainWin::TXbsMainWin(const TCXbsStart& start, QWidget* parent)
    : QWidget(parent), startFolder_(start.nodeFolder), caller_(start.caller)
{
    setWindowTitle("ASCII Exporter");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    Label1 = new QLabel("Data to Export", this);
    p_cbData = new QComboBox(this);
    p_cbData->setEditable(false);
    p_labCmnt = new QLabel("Comment on selected item", this);
    p_labCmnt->setAlignment(Qt::AlignCenter);
    p_labCmnt->setWordWrap(true);
    Label3 = new QLabel("Parameters", this);
    p_panPar = new QWidget(this);
    Label4 = new QLabel("Export File Name", this);
    p_edFile = new TSEdit(this);
    // Read-only: the file name is set only from the browse dialog.
    p_edFile->Escape = true;
    p_edFile->setReadOnly(true);
    p_bnFile = new QToolButton(this);
    p_bnFile->setText("...");
    p_bnFile->setToolTip("Browse");
    p_bnExp = new QPushButton("Export", this);
    // Disabled until a file name is chosen.
    p_bnExp->setEnabled(false);
    p_bnHelp = new QPushButton("Help", this);
    // A 2 by 2 frame that takes focus; handlers move focus here, away from the file field and the
    // buttons.
    p_panFoc = new QFrame(this);
    p_panFoc->setFrameShape(QFrame::NoFrame);
    p_panFoc->setFixedSize(2, 2);
    p_panFoc->setFocusPolicy(Qt::StrongFocus);
    Label5 = new QLabel("Export  to  ASCII  files  is used  for data  exchange  between  Quorvel "
                        "projects and for interfacing with external graphical applications.",
                        this);
    Label5->setWordWrap(true);
    Image1 = new QLabel(this);
    Image1->setPixmap(qvui::SuiteIcon().pixmap(32, 32));

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(Label5, 1);
    auto* file = new QHBoxLayout;
    file->addWidget(p_edFile, 1);
    file->addWidget(p_bnFile);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(p_panFoc);
    buttons->addStretch(1);
    buttons->addWidget(p_bnExp);
    buttons->addWidget(p_bnHelp);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(Label1);
    all->addWidget(p_cbData);
    all->addWidget(p_labCmnt);
    all->addWidget(Label3);
    all->addWidget(p_panPar);
    all->addWidget(Label4);
    all->addLayout(file);
    all->addLayout(buttons);
    // The height is fitted to this width in showEvent, after the texts wrap.
    setFixedWidth(460);

    // No context menus anywhere on the form.
    setContextMenuPolicy(Qt::PreventContextMenu);
    for (QWidget* w : findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::PreventContextMenu);

    // Lets eventFilter move focus away from the file field.
    p_edFile->installEventFilter(this);
    connect(p_cbData, &QComboBox::currentIndexChanged, this, [this](int) { p_cbDataChange(); });
    connect(p_bnFile, &QToolButton::clicked, this, [this] { p_bnFileClick(); });
    connect(p_bnExp, &QPushButton::clicked, this, [this] { p_bnExpClick(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { p_ApEventHelp(kHelpContext); });
}

TXbsMainWin::~TXbsMainWin() = default;

void TXbsMainWin::Initialize()
{
    // The selection of the first kind is not a change by the user.
    {
        // Without the blocker, selecting the first kind would run p_cbDataChange and call
        // DataKindChanged as if the user had changed it.
        const QSignalBlocker quiet(p_cbData);
        FillDataList();
    }
    // Handle() is 0 until the port exists, so the start message below can only be posted after
    // this.
    port_ = new qvui::WindowPort(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, 1);
    // The state query answers 1 once StartUp has succeeded.
    testControl_.Query(tqState, [this](std::int64_t) { return started_ ? 1 : 0; });
    testControl_.Action(taClose, [this](std::int64_t) {
        close();
        return 1;
    });
    testControl_.Action(taDump, [this](std::int64_t) {
        std::string out;
        DumpTexts(out);
        // Writes the texts from DumpTexts to the test file name plus ".txt"; the action answers 0
        // if the stream failed.
        std::ofstream f(testControl_.File() + ".txt", std::ios::binary | std::ios::trunc);
        f << out;
        return f.good() ? 1 : 0;
    });
    // Posted, not called, so the form is shown first and StartUp runs later from the message loop.
    // A close in between makes StartUp do nothing.
    qvos::PostMessage(Handle(), kStartMessageSolvers, 0, 0, Handle());
    p_panFoc->setFocus();
    UpdateControls();
}

qvos::WindowHandle TXbsMainWin::Handle() const
{
    return port_ ? port_->handle() : 0;
}

std::string TXbsMainWin::FileName() const
{
    return p_edFile->Text();
}

void TXbsMainWin::UpdateControls()
{
    // Export is possible exactly when the file field holds a name.
    p_bnExp->setEnabled(!p_edFile->IsEditEmpty());
}

void TXbsMainWin::DumpTexts(std::string& out) const
{
    out += "title=" + QApplication::applicationDisplayName().toStdString() + "\n";
    out += "caption=" + windowTitle().toStdString() + "\n";
    out += "kind=" + std::to_string(p_cbData->currentIndex()) + "\n";
    out += "comment=" + p_labCmnt->text().toStdString() + "\n";
    out += "file=" + FileName() + "\n";
    out += "export=" + std::string(p_bnExp->isEnabled() ? "1" : "0") + "\n";
}

std::int64_t TXbsMainWin::Dispatch(const qvos::Message& message)
{
    // Test-control messages are answered first; any other message answers 0.
    if (const auto answer = testControl_.Answer(message))
        return *answer;
    if (message.message == kStartMessageSolvers)
        StartUp();
    return 0;
}

void TXbsMainWin::StartUp()
{
    // Runs at most once, and never after the window has closed.
    if (closed_ || started_)
        return;
    repaint();
    int id = 0;
    std::string refusal;
    {
        qvui::WaitCursor wait;
        // A project that does not initialise gives sidProjectFile along with the refusal text.
        // Otherwise PrepareData's nonzero answer is the text identifier of the failure.
        if (!Project.Init(startFolder_, &refusal)) {
            id = xbs::sidProjectFile;
        } else {
            NodeDir = Project.NodeDir;
            id = PrepareData();
        }
        if (id == 0)
            started_ = true;
    }
    if (id != 0) {
        // Kind 0 is an error box. The close that follows posts the closing record without calling
        // CloseData, since started_ stayed false.
        Box(0, ProjectReadText(xbs::Text(id), refusal));
        close();
    }
}

void TXbsMainWin::Box(int kind, const std::string& text)
{
    MesBoxC(kind, Handle(), text, "");
}

void TXbsMainWin::p_cbDataChange()
{
    // A file chosen for one kind is not kept for another.
    p_edFile->SetText("");
    p_edFile->setToolTip(QString());
    p_panFoc->setFocus();
    DataKindChanged();
    UpdateControls();
    // Another kind's comment may take more lines.
    if (isVisible())
        qvui::FitHeightToWidth(this);
}

void TXbsMainWin::p_bnFileClick()
{
    // The field is cleared before the dialog opens, so a cancel or a refused folder leaves it
    // empty and export disabled.
    p_edFile->SetText("");
    p_edFile->setToolTip(QString());
    UpdateControls();
    // The first dialog opens in the project's impex folder; later ones open in the last accepted
    // folder.
    if (dialogFolder_.empty())
        dialogFolder_ = Project.Impex;
    const std::optional<std::string> chosen =
        qvos::AskPath("save", "Select or define file to Export", dialogFolder_, GetFileFilter());
    if (!chosen || chosen->empty())
        return;
    const std::string folder = std::filesystem::path(*chosen).parent_path().string();
    // A refused folder shows the working-folder error and leaves dialogFolder_ unchanged.
    if (!xbs::IsExportFolderAllowed(folder, Project.Impex, Project.GetWorkDir())) {
        Box(0, xbs::Text(xbs::sidWorkingFolder));
        return;
    }
    const std::string name = MakeFileName(*chosen);
    p_edFile->SetText(name);
    p_edFile->setToolTip(QString::fromStdString(name));
    dialogFolder_ = folder;
    UpdateControls();
}

void TXbsMainWin::p_bnExpClick()
{
    p_panFoc->setFocus();
    // Disabling the window keeps the export from being started again while it runs; it is enabled
    // again before any box is shown.
    setEnabled(false);
    errorMessage_.clear();
    bool done = false;
    {
        qvui::WaitCursor wait;
        try {
            done = ExportData();
        } catch (int id) {
            // A thrown int is taken as a text identifier. Exceptions that are neither int nor
            // std::exception are not caught here.
            errorMessage_ = xbs::Text(id);
        } catch (const std::exception& e) {
            // The system's reason goes with the message, so that the user can act on it.
            errorMessage_ = xbs::Text(xbs::sidUnidentified) + "\n" + e.what();
        }
    }
    setEnabled(true);
    if (done) {
        Box(1, xbs::Text(xbs::sidSuccess));
        return;
    }
    // A false return without a message set through SetErrorMessage is reported as unidentified.
    Box(0, errorMessage_.empty() ? xbs::Text(xbs::sidUnidentified) : errorMessage_);
    AfterExportError();
}

void TXbsMainWin::p_bnHelpClick()
{
    p_panFoc->setFocus();
    p_ApEventHelp(kHelpContext);
}

void TXbsMainWin::p_ApEventHelp(unsigned context)
{
    // Context 0 means no topic, and nothing is shown.
    if (context != 0)
        S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), context);
}

bool TXbsMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // The file name comes from the dialog only: the field passes the focus on.
    if (watched == p_edFile && e->type() == QEvent::FocusIn)
        p_panFoc->setFocus();
    return QWidget::eventFilter(watched, e);
}

void TXbsMainWin::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Fitting and centring happen only on the first show.
    if (placed_)
        return;
    placed_ = true;
    // The wrapped texts take the lines they need at the form's fixed width.
    qvui::FitHeightToWidth(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void TXbsMainWin::closeEvent(QCloseEvent* e)
{
    // closed_ makes the record go out once, even if close events repeat. CloseData pairs only with
    // a successful start-up.
    if (!closed_) {
        closed_ = true;
        if (started_)
            CloseData();
        // The caller enables itself on this record, whatever happened before.
        TCInterProcMes(Handle(), TCIpmSenderId::TextExporter, mmcClosed, std::uint32_t(0))
            .Post(caller_, ipcExporter);
    }
    e->accept();
}

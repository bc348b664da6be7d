/*
 * Runs the SR0 spread import in a window: the user picks a file, the SpreadImport object loads and
 * checks it, and its Import builds the spread and ray catalogue. Button clicks post private
 * messages back to the window. Dispatch turns these into LoadSr0File or ImportSpread, and turns
 * the start message into StartImporter. busy_, fatal_ and imported_ decide which controls
 * UpdateControls or OnlyHelp leave usable, and the import's stage sink writes progress into the
 * status label. At close, CloseImport hands the import's result back.
 */
#include "impex/spreadimport/farn0_main.h"

#include "foundation/dialogs/qv2dlgs.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/messages.h"
#include "platform/ui/path_text.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <filesystem>

using qvimpex::ImportStep;
using qvimpex::SpreadImport;

namespace
{

constexpr const char* kSr0Filter = "SR0 Files (*.sr0)|*.sr0";
constexpr const char* kTextStarted = "Select  SR0  file  using \"File\" button.";
constexpr const char* kTextCloseWindow = "Please, close application window.";
constexpr const char* kTextImported =
    "Spread contains %d sources, %d receivers.\nDefault Ray Catalog numbers %d rays.";

// Maps each import stage to its status text. A value outside the three stages gives an empty
// status.
const char* StageText(SpreadImport::Stage stage)
{
    switch (stage) {
    case SpreadImport::kCopying:
        return "Copying file to temporary database ...";
    case SpreadImport::kSourceList:
        return "Creating source list ...";
    case SpreadImport::kBuilding:
        return "Creating Ray Catalog ...";
    }
    return "";
}

} // namespace

TFarn0MainWin::TFarn0MainWin(TCModuleSession& session, QWidget* parent)
    : TImporterWin(session, "FARN0: QuorvelRZ", "Spread Importer from ASCII File", {},
                   kFarn0HelpContext, parent),
      import_(std::make_unique<SpreadImport>(session.NodeFolder()))
{
    Build();
    // The sink captures this. The destructor resets it before the members, import_ among them, are
    // destroyed.
    import_->SetStageSink([this](SpreadImport::Stage s) { ShowStatus(StageText(s)); });
    // Attaching last means the start message cannot reach Dispatch before the widgets and the sink
    // exist.
    AttachSession();
}

TFarn0MainWin::~TFarn0MainWin()
{
    import_->SetStageSink({});
}

void TFarn0MainWin::Build()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    p_panTop = new QFrame(central);
    p_panTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The top panel can take focus, so PostCommand and OnlyHelp can move the focus off the buttons
    // onto it.
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    auto* top = new QHBoxLayout(p_panTop);
    Label1 = new QLabel("Module  imports spread  (sources  and  receivers  IDs, location and "
                        "pairing)  from  ASCII  file of  SR0  format. ",
                        p_panTop);
    Label1->setWordWrap(true);
    top->addWidget(Label1);
    outer->addWidget(p_panTop);

    p_panFile = new QWidget(central);
    auto* file = new QVBoxLayout(p_panFile);
    file->setContentsMargins(0, 0, 0, 0);
    file->addWidget(new QLabel("SR0 File Name", p_panFile));
    p_edFile = new QLineEdit(p_panFile);
    p_edFile->setReadOnly(true);
    p_edFile->setFocusPolicy(Qt::NoFocus); // the name comes from the dialog only
    p_edFile->setMinimumWidth(360);
    file->addWidget(p_edFile);
    p_labMes = new QLabel("Select SR0 file using the File button", p_panFile);
    p_labMes->setAlignment(Qt::AlignCenter);
    p_labMes->setWordWrap(true);
    // Room for two text lines plus a margin, so the two-line import summary fits.
    p_labMes->setMinimumHeight(2 * p_labMes->fontMetrics().height() + 8);
    file->addWidget(p_labMes);
    outer->addWidget(p_panFile, 1);

    auto* buttons = new QHBoxLayout;
    p_bnFile = new QPushButton("File", central);
    p_bnStart = new QPushButton("Import", central);
    p_bnHelp = new QPushButton("Help", central);
    p_labAbout = new QLabel("<a href=\"about\">About</a>", central);
    buttons->addWidget(p_labAbout);
    buttons->addStretch();
    buttons->addWidget(p_bnFile);
    buttons->addWidget(p_bnStart);
    buttons->addWidget(p_bnHelp);
    outer->addLayout(buttons);
    setCentralWidget(central);

    // No context menus anywhere in the window.
    for (QWidget* w : findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::PreventContextMenu);
    setContextMenuPolicy(Qt::PreventContextMenu);

    connect(p_bnFile, &QPushButton::clicked, this, [this] { p_bnFileClick(); });
    connect(p_bnStart, &QPushButton::clicked, this, [this] { p_bnStartClick(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    connect(p_labAbout, &QLabel::linkActivated, this, [this] { p_labAboutClick(); });
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] { p_ApEventHelp(kFarn0HelpContext); });

    // Import stays off until a file has loaded; UpdateControls turns it on.
    p_bnStart->setEnabled(false);
    adjustSize();
    // The window is fixed at no less than 480 by 260, and larger if the layout needs more.
    setFixedSize(sizeHint().expandedTo(QSize(480, 260)));
}

std::int64_t TFarn0MainWin::Dispatch(const qvos::Message& m)
{
    switch (m.message) {
    case kStartMessageImporters:
        StartImporter();
        return 0;
    case kFarn0LoadFile:
        LoadSr0File();
        return 0;
    case kFarn0Import:
        ImportSpread();
        return 0;
    default:
        // Any other message is ignored and answered with 0.
        return 0;
    }
}

void TFarn0MainWin::ShowStatus(const std::string& text)
{
    p_labMes->setText(QString::fromStdString(text));
    // repaint draws at once, so stage texts show during a long import without a return to the
    // event loop.
    p_labMes->repaint();
}

void TFarn0MainWin::UpdateControls()
{
    // Import needs an idle window and a loaded file. Every other control needs only an idle
    // window.
    p_bnStart->setEnabled(!busy_ && import_->FileLoaded());
    p_bnHelp->setEnabled(!busy_);
    p_bnFile->setEnabled(!busy_);
    p_labAbout->setEnabled(!busy_);
}

void TFarn0MainWin::OnlyHelp()
{
    p_bnStart->setEnabled(false);
    p_bnFile->setEnabled(false);
    p_bnHelp->setEnabled(true);
    p_labAbout->setEnabled(true);
    p_panTop->setFocus();
}

void TFarn0MainWin::StartImporter()
{
    // Repainting before Start shows the window while the start work runs. If Start returns an
    // error, it is shown and the window closes. Otherwise the status and buttons are set before
    // the notice is shown and started_ is raised.
    repaint();
    if (StartRefused(import_->Start()))
        return;
    ShowStatus(kTextStarted);
    UpdateControls();
    StartDone(import_->StartNotice());
}

void TFarn0MainWin::LoadSr0File()
{
    // The command does nothing before the start finishes, after a fatal error or after a completed
    // import. A late posted message therefore cannot reopen a file.
    if (!started_ || fatal_ || imported_)
        return;
    busy_ = true;
    UpdateControls();
    // The dialog opens in the folder of the last file chosen. The first time, it opens in the
    // project's Impex folder.
    const std::string start = sr0Folder_.empty() ? import_->Project().Impex : sr0Folder_;
    const std::optional<std::string> chosen =
        qvos::AskPath("open", "Select SR0 file", start, kSr0Filter);
    // A cancelled dialog only clears busy_ and leaves any file loaded earlier as it was.
    if (!chosen) {
        busy_ = false;
        UpdateControls();
        return;
    }
    // The chosen name is read with the .sr0 extension, so line.txt becomes line.sr0. Its folder is
    // kept for the next dialog.
    const std::string path = qvimpex::WithExtension(*chosen, ".sr0");
    sr0Folder_ = std::filesystem::path(path).parent_path().string();
    qvui::ShowPath(p_edFile, path);
    repaint();

    ImportStep step;
    {
        // The wait cursor's scope ends before any message box, so an error is shown with the
        // normal cursor.
        qvui::WaitCursor wait;
        step = import_->LoadFile(path);
    }
    // A failed step with no message shows nothing. A fatal step leaves only help, about and
    // closing; a non-fatal one leaves the window ready for another file.
    if (!step.ok && !step.message.empty())
        Error(step.message);
    busy_ = false;
    if (step.fatal) {
        fatal_ = true;
        ShowStatus(kTextCloseWindow);
        OnlyHelp();
    } else {
        ShowStatus({});
        UpdateControls();
    }
}

void TFarn0MainWin::ImportSpread()
{
    // Runs at most once, and only with a loaded file and no fatal error.
    if (!import_->FileLoaded() || fatal_ || imported_)
        return;
    busy_ = true;
    UpdateControls();
    ImportStep step;
    {
        qvui::WaitCursor wait;
        step = import_->Import();
    }
    busy_ = false;
    if (step.ok) {
        imported_ = true;
        qvos::Beep();
        ShowStatus(
            qvimpex::ImportText(kTextImported, {import_->SourceCount(), import_->ReceiverCount(),
                                                import_->RayCount()}));
        OnlyHelp();
        return;
    }
    if (!step.message.empty())
        Error(step.message);
    // Every failed import is treated as fatal, whether or not it carried a message.
    fatal_ = true;
    ShowStatus(kTextCloseWindow);
    OnlyHelp();
}

std::uint16_t TFarn0MainWin::CloseImport(std::string* problem)
{
    return import_->Close(problem);
}

void TFarn0MainWin::p_bnFileClick()
{
    // Only the File command repaints first, so the focus change is drawn before the file dialog
    // opens.
    PostCommand(p_panTop, kFarn0LoadFile, true);
}

void TFarn0MainWin::p_bnStartClick()
{
    PostCommand(p_panTop, kFarn0Import);
}

void TFarn0MainWin::p_labAboutClick()
{
    DisplayAboutDlg(this);
}

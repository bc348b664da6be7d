/*
 * Builds the project manager's main window, routes its window messages and runs its startup and
 * shutdown. Menus and the tool bar are built from static caption tables, and each action is stored
 * in commands_ under its raw caption. The constructor creates helpers that take the window by
 * reference: the process tree, the tree commands, the module runner, the project commands and the
 * manager commands. It then publishes the window handle and posts itself a start message. The
 * first show launches a logo process, and DeferredStart waits for it to end before loading the
 * working folders. Closing is refused while modules run, at most five times, and then the data is
 * saved.
 */
#include "projectmanager/manager/hovan_main.h"

#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/process.h"
#include "projectmanager/manager/manager_commands.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/module_runner.h"
#include "projectmanager/manager/proc_tree.h"
#include "projectmanager/manager/project_commands.h"
#include "projectmanager/manager/tree_commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <span>
#include <stdexcept>

namespace
{

// kWidth is used as both the minimum and the maximum width, so the window's width is fixed at 490
// and only its height changes, down to 380.
constexpr int kWidth = 490;
constexpr int kHeight = 650;
constexpr int kMinHeight = 380;
constexpr int kStatusPanelWidth = 460;
// The longest wait for the logo process; once it passes, the logo is left running and the start
// goes on.
constexpr std::chrono::milliseconds kLogoLimit{8000};
// The pause between the end of the logo wait and EndLogo.
constexpr std::chrono::milliseconds kLogoAfter{200};
// How often PollLogo checks the logo process.
constexpr std::chrono::milliseconds kLogoPoll{50};

// The name of the widget property that holds a help topic; ContextHelp uses the nearest widget
// that has it.
const char kHelpContextProperty[] = "qvHelpContext";

// A menu entry: caption, tag, picture of p_imlMain (-1: none), shortcut.
struct MenuItem {
    const char* caption;
    // This value goes into QAction::setData; many entries share 0.
    int tag;
    int image;
};

// Captions double as keys of commands_, so every caption other than "-" must be unique across all
// menus. It must also match the strings in kToolBar and those passed to Command() exactly,
// including the '&' marks and the trailing space of "Colla&pse ".
constexpr MenuItem kWorkMenu[] = {
    {"&New Working Folder...", 0, imgNewWorkFolder},
    {"New &I-Project...", 0, imgNewIProject},
    {"New &M-Project...", 0, imgNewMProject},
    {"&Add Project from...", 0, -1},
    {"-", 0, -1},
    {"E&xit", 0, imgExit},
};
constexpr MenuItem kProjectMenu[] = {
    {"&Properties...", 0, imgProperties},
    {"&WaveList...", 0, imgWaveList},
    {"&Attached File...", 0, -1},
    {"-", 0, -1},
    {"&Close", 0, -1},
};
constexpr MenuItem kTreeMenu[] = {
    {"Create &O-Node", 0, imgCreateONode},
    {"&Delete Selected Node", 0, imgDelete},
    {"-", 0, -1},
    {"&Copy Selected Node", 0, imgCopy},
    {"Copy &Horizon", 0, imgCopyHorizon},
    {"&Paste", 0, imgPaste},
    {"-", 0, -1},
    {"&Expand Node", 11, imgExpandNode},
    {"Expand &Tree", 12, imgExpandTree},
    {"Colla&pse ", 13, imgCollapse},
    {"-", 0, -1},
    {"&Restore Tree...", 14, -1},
};
// AlwaysEnabled names none of these, so UpdateCommands leaves them disabled unless a helper
// enables them.
constexpr MenuItem kToolsMenu[] = {
    {"S-R-T  Data  &Adapter", 1, -1}, {"S-R-T  Data  &Viewer", 2, -1},
    {"TXS File &Composer", 3, -1},    {"Primary Model &Builder", 4, -1},
    {"Statics Calculator", 5, -1},
};
constexpr MenuItem kHelpMenu[] = {
    {"&Help Contents...", 0, imgHelpContents},
    {"&Project Manager Help...", 1, imgManagerHelp},
    {"-", 0, -1},
    {"&Readme file...", 3, -1},
    {"&About...", 4, imgAbout},
};

// The tool bar repeats these commands; "|" separates groups.
constexpr const char* kToolBar[] = {
    "&New Working Folder...",
    "New &I-Project...",
    "New &M-Project...",
    "|",
    "&Properties...",
    "&WaveList...",
    "|",
    "Create &O-Node",
    "&Delete Selected Node",
    "|",
    "&Copy Selected Node",
    "Copy &Horizon",
    "&Paste",
    "|",
    "&Expand Node",
    "Expand &Tree",
    "Colla&pse ",
    "|",
    "&Help Contents...",
    "&Project Manager Help...",
};

// Commands that work from the start; the others are enabled once their work is wired.
bool AlwaysEnabled(const QString& caption)
{
    // The comparison keeps the '&' marks, because the keys of commands_ are the raw captions.
    return caption == "E&xit" || caption == "&Help Contents..." ||
           caption == "&Project Manager Help..." || caption == "&About...";
}

QString Plain(const QString& caption)
{
    // For example, "Colla&pse " becomes "Collapse"; the result is used for status tips and tool
    // tips.
    return QString(caption).remove('&').trimmed();
}

} // namespace

// The order is needed: BuildControls creates p_tvProc before procTree_ takes it, tree commands
// need procTree_, and the runner's tree link needs both.
THovanMainWin::THovanMainWin(THovanDM& dm, QWidget* parent) : QMainWindow(parent), p_dm(dm)
{
    // No project is open at first, so UpdateCaption shows the plain caption and UpdateCommands
    // enables p_cbWork.
    p_project.Kind = pkNone;
    BuildControls();
    BuildMenus();
    procTree_ = std::make_unique<THovanProcTree>(p_project, p_dm, p_tvProc);
    treeCommands_ = std::make_unique<THovanTreeCommands>(*this, *procTree_);
    setProperty(kHelpContextProperty, HovanHelp::MainWindow);

    resize(kWidth, kHeight);
    setMinimumWidth(kWidth);
    setMaximumWidth(kWidth);
    setMinimumHeight(kMinHeight);
    move(1, 1);
    UpdateCaption();

    // The port hands each window message to Dispatch and returns Dispatch's result.
    port_ = new qvui::WindowPort(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, 1);
    runner_ = std::make_unique<THovanModuleRunner>(*this);
    // Every runner change runs UpdateCommands again, so p_panStatus and the commands follow the
    // running modules.
    runner_->SetOnChange([this] { UpdateCommands(); });
    runner_->AdoptTreeLink(MakeProcTreeLink(*procTree_, *treeCommands_));
    projects_ = std::make_unique<THovanProjectCommands>(*this);
    managerCommands_ = std::make_unique<THovanManagerCommands>(*this);
    RegisterTestControl();
    // Other processes find this window through the shared block. The start message is posted only
    // when publishing succeeded, and posting rather than calling defers DeferredStart until the
    // event loop runs, after the first show has started the logo.
    handleBlock_ = M_PublishHandle(SharedNames::kProjMngrHandleBlock, port_->handle());
    if (handleBlock_)
        qvos::PostMessage(port_->handle(), kStartMessageSolvers, 0, 0, port_->handle());
    UpdateCommands();
}

THovanMainWin::~THovanMainWin() = default;

qvos::WindowHandle THovanMainWin::Handle() const
{
    // Returns 0 while no port exists.
    return port_ ? port_->handle() : 0;
}

void THovanMainWin::BuildControls()
{
    // Top: the working folders.
    p_tbarWDir = new QToolBar(this);
    p_tbarWDir->setObjectName("p_tbarWDir");
    p_tbarWDir->setMovable(false);
    p_tbarWDir->addWidget(new QLabel(" Working Folder", p_tbarWDir));
    p_cbWork = new QComboBox(p_tbarWDir);
    p_cbWork->setObjectName("p_cbWork");
    p_cbWork->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    p_cbWork->setProperty(kHelpContextProperty, HovanHelp::WorkingFolders);
    p_tbarWDir->addWidget(p_cbWork);
    addToolBar(Qt::TopToolBarArea, p_tbarWDir);
    // The break puts the main tool bar on its own row under the working-folder bar.
    addToolBarBreak();
    p_tbarMain = new QToolBar(this);
    p_tbarMain->setObjectName("p_tbarMain");
    p_tbarMain->setMovable(false);
    // The tool icons take the size of the image list's pictures.
    p_tbarMain->setIconSize(QSize(p_dm.p_imlMain.Width(), p_dm.p_imlMain.Height()));
    addToolBar(Qt::TopToolBarArea, p_tbarMain);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(2, 2, 2, 0);
    column->setSpacing(2);

    auto* strip = new QWidget(central);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(4, 0, 4, 0);
    // The stretch factors 2:3 roughly match the splitter's initial 180:300 split.
    stripRow->addWidget(new QLabel("Project List", strip), 2);
    stripRow->addWidget(new QLabel("Project Processing Tree", strip), 3);
    strip->setObjectName("p_panTop");
    strip->setFocusPolicy(Qt::StrongFocus); // the fallback focus of the lists
    column->addWidget(strip);

    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setChildrenCollapsible(false);

    // Left: the projects and, while modules run, the running modules.
    auto* left = new QWidget(split);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    p_lvProj = new QTreeWidget(left);
    p_lvProj->setObjectName("p_lvProj");
    p_lvProj->setColumnCount(1);
    p_lvProj->setHeaderLabels({"Name"});
    p_lvProj->setHeaderHidden(true);
    p_lvProj->setRootIsDecorated(false);
    p_lvProj->setProperty(kHelpContextProperty, HovanHelp::ProjectList);
    leftColumn->addWidget(p_lvProj, 1);
    p_panStatus = new QWidget(left);
    p_panStatus->setObjectName("p_panStatus");
    auto* statusColumn = new QVBoxLayout(p_panStatus);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    p_lvActive = new QTreeWidget(p_panStatus);
    p_lvActive->setObjectName("p_lvActive");
    p_lvActive->setColumnCount(2);
    p_lvActive->setHeaderLabels({"   Active", "Tree Node"});
    p_lvActive->setRootIsDecorated(false);
    // The columns as wide as their titles and the acronyms and node references need in the
    // font in use.
    p_lvActive->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    p_lvActive->header()->setStretchLastSection(false);
    p_lvActive->setProperty(kHelpContextProperty, HovanHelp::RunningList);
    // Caps the running list so it leaves room for the project list above it.
    p_lvActive->setMaximumHeight(120);
    statusColumn->addWidget(p_lvActive);
    // Hidden until UpdateCommands finds a module running.
    p_panStatus->setVisible(false);
    leftColumn->addWidget(p_panStatus);

    // Right: the processing tree and the node strip under it.
    auto* right = new QWidget(split);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    p_tvProc = new QTreeWidget(right);
    p_tvProc->setObjectName("p_tvProc");
    p_tvProc->setHeaderHidden(true);
    p_tvProc->setIndentation(30);
    p_tvProc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_tvProc->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_tvProc->setMinimumSize(150, 100);
    p_tvProc->setContextMenuPolicy(Qt::CustomContextMenu); // the program shows p_pmTree
    p_tvProc->setProperty(kHelpContextProperty, HovanHelp::Tree);
    rightColumn->addWidget(p_tvProc, 1);
    p_labNode = new QLabel(right);
    p_labNode->setObjectName("p_labNode");
    p_labNode->setToolTip("Node short reference");
    rightColumn->addWidget(p_labNode);
    p_memCmnt = new QPlainTextEdit(right);
    p_memCmnt->setObjectName("p_memCmnt");
    p_memCmnt->setFixedHeight(52);
    p_memCmnt->setContextMenuPolicy(Qt::NoContextMenu);
    p_memCmnt->setProperty(kHelpContextProperty, HovanHelp::Tree);
    rightColumn->addWidget(p_memCmnt);

    split->addWidget(left);
    split->addWidget(right);
    // The initial pane widths; the splitter adjusts them to the space it actually has.
    split->setSizes({180, 300});
    // A started module widens the left pane when its row needs more than the pane has.
    connect(p_lvActive->model(), &QAbstractItemModel::rowsInserted, this, [this, split] {
        // LV_FitColumns gives the width that the columns of p_lvActive need.
        const int needed = LV_FitColumns(p_lvActive);
        const QList<int> sizes = split->sizes();
        // The left pane grows to the needed width and the right pane shrinks by the same amount,
        // so the total stays unchanged. For example, sizes 180 and 300 with 220 needed become 220
        // and 260.
        if (sizes.size() == 2 && sizes[0] < needed)
            split->setSizes({needed, sizes[0] + sizes[1] - needed});
    });
    column->addWidget(split, 1);
    setCentralWidget(central);

    p_sbarMain = new QStatusBar(this);
    p_sbarMain->setObjectName("p_sbarMain");
    p_sbarMain->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(p_sbarMain);
    statusPanel_->setAlignment(Qt::AlignCenter);
    statusPanel_->setFixedWidth(kStatusPanelWidth);
    // An empty label asks for no height, and some platforms then squeeze the bar to a sliver.
    statusPanel_->setMinimumHeight(statusPanel_->fontMetrics().height() + 2);
    p_sbarMain->addWidget(statusPanel_);
    setStatusBar(p_sbarMain);

    // The window itself offers no context menu; the tree shows its own through CustomContextMenu.
    setContextMenuPolicy(Qt::NoContextMenu);
    // The popup menus start empty.
    p_pmPrj = new QMenu(this);
    p_pmTree = new QMenu(this);
    p_pmRun = new QMenu(this);

    // The platform's help key anywhere in the window runs ContextHelp.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &THovanMainWin::ContextHelp);
}

void THovanMainWin::BuildMenus()
{
    // Adds one menu bar menu per table, turning "-" into separators. Each action is keyed by its
    // raw caption, so a repeated caption would replace the earlier map entry.
    auto fill = [this](const QString& title, std::span<const MenuItem> items) {
        QMenu* menu = menuBar()->addMenu(title);
        for (const MenuItem& item : items) {
            if (QString(item.caption) == "-") {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(item.caption);
            action->setData(item.tag);
            // The status tip reaches event() as a StatusTip event, which shows it in statusPanel_.
            action->setStatusTip(Plain(item.caption));
            MI_SetImageIndex(action, item.image);
            commands_[item.caption] = action;
        }
        return menu;
    };
    p_mnuWork = fill("Working Folder", kWorkMenu);
    p_mnuProject = fill("Project", kProjectMenu);
    p_mnuTree = fill("&Tree", kTreeMenu);
    p_mnuTools = fill("T&ools", kToolsMenu);
    p_mnuHelp = fill("Help", kHelpMenu);
    // The images are applied once, after every menu exists.
    MI_SetMainMenuImages(menuBar(), p_dm.p_imlMain);

    for (const char* caption : kToolBar) {
        if (QString(caption) == "|") {
            p_tbarMain->addSeparator();
            continue;
        }
        // The tool button shares its menu item's action, so it follows the item's state.
        QAction* action = Command(caption);
        p_tbarMain->addAction(action);
        action->setToolTip(Plain(caption));
    }
    MI_SetToolBarImages(p_tbarMain, p_dm.p_imlMain);

    // Exit closes the window, which goes through closeEvent and its refusal while modules run.
    connect(Command("E&xit"), &QAction::triggered, this, &QWidget::close);
    connect(Command("&Help Contents..."), &QAction::triggered, this,
            [this] { ShowHelpTopic(HovanHelp::Contents); });
    connect(Command("&Project Manager Help..."), &QAction::triggered, this,
            [this] { ShowHelpTopic(HovanHelp::MainWindow); });
    connect(Command("&About..."), &QAction::triggered, this, [this] { DisplayAboutDlg(this); });
}

QAction* THovanMainWin::Command(const QString& caption) const
{
    // Returns nullptr for a caption that no menu entry has.
    const auto it = commands_.find(caption);
    return it == commands_.end() ? nullptr : it->second;
}

void THovanMainWin::UpdateCaption()
{
    if (!ProjectOpen()) {
        setWindowTitle(QString::fromStdString(HovanString(HovanStr::Caption)));
        return;
    }
    setWindowTitle(QString::fromStdString(
        HovanString(HovanStr::CaptionWithProject, p_project.GetQV2ProjName())));
}

void THovanMainWin::UpdateCommands()
{
    // Every pass starts from the always-enabled set, and the helpers enable their own commands
    // afterwards, so a command no helper enables stays disabled.
    for (const auto& [caption, action] : commands_)
        action->setEnabled(AlwaysEnabled(caption));
    // The working folder can't be changed while a project is open.
    p_cbWork->setEnabled(!ProjectOpen());
    // The comment editor is usable only while the tree has items.
    p_memCmnt->setEnabled(p_tvProc->topLevelItemCount() > 0);
    p_panStatus->setVisible(modules_.AnyRunning());
    // The checks let this run before the constructor has created every helper, for example from
    // the runner's change callback.
    if (treeCommands_)
        treeCommands_->UpdateCommands();
    if (projects_)
        projects_->UpdateCommands();
    if (managerCommands_)
        managerCommands_->UpdateCommands();
}

void THovanMainWin::ShowStatus(int stringId)
{
    // Id 0 clears the panel and gives it back to menu hints; any other id holds the panel until
    // the next call with 0.
    autoHints_ = stringId == 0;
    const QString text = stringId == 0 ? QString() : QString::fromStdString(HovanString(stringId));
    statusPanel_->setText(text);
    emit statusShown(text);
}

QString THovanMainWin::StatusText() const
{
    return statusPanel_->text();
}

bool THovanMainWin::event(QEvent* e)
{
    // Hints of menu items go to the status panel while no string holds it.
    if (e->type() == QEvent::StatusTip) {
        // Returning true even when the hint isn't shown keeps QMainWindow from putting the tip on
        // p_sbarMain itself.
        if (autoHints_)
            statusPanel_->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

std::int64_t THovanMainWin::Dispatch(const qvos::Message& message)
{
    // The test control is asked first, and any answer it gives ends the dispatch.
    if (const auto answer = testControl_.Answer(message))
        return *answer;
    if (message.message == ChannelMessage(ipcManager)) {
        OnModuleMessage(message);
    } else if (message.message == ChannelMessage(ipcCommand)) {
        // A second manager's 146 brings this one to the front.
        TCInterProcMes record;
        if (record.CrackMessage(message))
            record.CommandResponse();
    } else if (message.message == kStartMessageSolvers) {
        // The start message posted by the constructor arrives here.
        DeferredStart();
    }
    // Every message that the test control doesn't answer returns 0.
    return 0;
}

void THovanMainWin::OnModuleMessage(const qvos::Message& message)
{
    // The module runner owns the handling of modules' messages; the window only forwards them.
    runner_->OnModuleMessage(message);
}

bool THovanMainWin::LaunchModule(std::size_t index)
{
    return runner_->LaunchModule(index);
}

bool THovanMainWin::CheckBeforeLaunch(const std::string& folder, std::uint16_t id)
{
    return runner_->CheckBeforeLaunch(folder, id);
}

bool THovanMainWin::HasInverseSolution() const
{
    return runner_->HasInverseSolution();
}

void THovanMainWin::DeferredStart()
{
    // Runs at most once; later start messages are ignored.
    if (started_)
        return;
    // The logo prepares the temporary folder first; the start follows its end.
    if (logoState_ == LogoState::Running) {
        deferredWaiting_ = true;
        return;
    }
    deferredWaiting_ = false;
    // Paints the window before the blocking load, so it isn't blank while the data loads.
    repaint();
    ShowStatus(HovanStr::LoadingData);
    S2_ConHelpType('R', helpKind_);
    // The help kind is shared as a single byte: 1 when helpKind_ is set, else 0.
    const std::uint8_t kind = helpKind_ ? 1 : 0;
    // Another process holding the name keeps its block; the modules read that one.
    helpBlock_ = M_CreateSharedBlock(SharedNames::kHtmlHelpFlagBlock, &kind, 1, true);
    LoadWorkFolders();
    // Gives the panel back to menu hints.
    ShowStatus(0);
    UpdateCommands();
    // Set last, so if the load throws, started_ stays false and SaveOnClose doesn't write the
    // folders.
    started_ = true;
}

void THovanMainWin::LoadWorkFolders()
{
    projects_->StartUp();
}

void THovanMainWin::SaveWorkFolders()
{
    projects_->SaveWorkFolders();
}

const std::string& THovanMainWin::WorkFolder() const
{
    return projects_->WorkFolder();
}

std::string THovanMainWin::ProjectName() const
{
    return projects_->ProjectName();
}

bool THovanMainWin::CloseQuery()
{
    // Closing passes once no module runs. Otherwise the first five attempts are refused:
    // closeRefusals_ counts 0 to 4, each refusal increments it, and at 5 the sixth attempt passes.
    if (!modules_.AnyRunning() || closeRefusals_ >= 5)
        return true;
    ++closeRefusals_;
    MesBoxC(1, Handle(), HovanString(HovanStr::ModuleRunning), "");
    return false;
}

void THovanMainWin::SaveOnClose()
{
    // The shared blocks are released before saving, so the handle and help flag are withdrawn even
    // if the save throws.
    handleBlock_.reset();
    helpBlock_.reset();
    try {
        // Inside the try block, so a failure to store the comment also brings the message box.
        treeCommands_->StoreEditedComment();
        // Before the deferred start nothing was read that could be written back.
        if (started_)
            SaveWorkFolders();
    } catch (const std::exception&) {
        // The user learns that the settings were not kept; the reason is always access.
        MesBoxC(0, Handle(), SharedNames::kSaveDataError, "");
    }
}

void THovanMainWin::closeEvent(QCloseEvent* event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    SaveOnClose();
    // Stopped so PollLogo doesn't fire while the window closes.
    if (logoTimer_)
        logoTimer_->stop();
    event->accept();
}

void THovanMainWin::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The logo runs only on the first show that comes from the program, not one sent by the window
    // system.
    if (logoState_ == LogoState::NotRun && !event->spontaneous())
        RunLogo();
}

void THovanMainWin::RunLogo()
{
    logo_ =
        CP_CreateProc(qvos::BuildCommandLine("qv2.exe", {qvos::CommandArg(kLogoCaption, true)}));
    // When no process starts, EndLogo runs at once and moves a waiting start forward.
    if (!logo_) {
        // No logo: the manager goes on at once, and says nothing.
        EndLogo();
        return;
    }
    logoState_ = LogoState::Running;
    // The wait ends no later than now plus 8000 ms.
    logoDeadline_ = QDateTime::currentMSecsSinceEpoch() + kLogoLimit.count();
    logoTimer_ = new QTimer(this);
    logoTimer_->setInterval(kLogoPoll);
    connect(logoTimer_, &QTimer::timeout, this, &THovanMainWin::PollLogo);
    logoTimer_->start();
}

void THovanMainWin::PollLogo()
{
    // The window keeps painting while the logo is shown; the wait itself is the logo's time.
    if (logo_->Running() && QDateTime::currentMSecsSinceEpoch() < logoDeadline_)
        return;
    // Reached when the logo process has ended or the 8000 ms have passed; EndLogo then follows
    // after 200 ms.
    logoTimer_->stop();
    QTimer::singleShot(kLogoAfter, this, &THovanMainWin::EndLogo);
}

void THovanMainWin::EndLogo()
{
    logo_.reset(); // a logo still running past its time goes on alone
    logoState_ = LogoState::Done;
    // A start message that came during the logo is carried out now.
    if (deferredWaiting_)
        DeferredStart();
}

void THovanMainWin::ShowHelpTopic(unsigned topic)
{
    S2_DisplayHelpTopic(Handle(), helpKind_, topic);
}

void THovanMainWin::ContextHelp()
{
    // Walks up from the focus widget to the first ancestor with a help topic. For example, focus
    // in p_lvActive gives RunningList, and focus in p_cbWork gives WorkingFolders.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        const QVariant context = w->property(kHelpContextProperty);
        if (context.isValid()) {
            ShowHelpTopic(context.toUInt());
            return;
        }
    }
    // Reached when no widget has focus or no ancestor carries a topic.
    ShowHelpTopic(HovanHelp::MainWindow);
}

void THovanMainWin::RegisterTestControl()
{
    testControl_.Query(tqState, [this](std::int64_t) -> std::int64_t {
        // Bits: 1 started, 2 logo done, 4 help block held, 8 window enabled. For example, a
        // started, enabled window whose logo is done but which holds no help block answers 1|2|8 =
        // 11.
        return (started_ ? 1 : 0) | (LogoDone() ? 2 : 0) | (HoldsHelpBlock() ? 4 : 0) |
               (isEnabled() ? 8 : 0);
    });
    testControl_.Action(taDump, [this](std::int64_t) -> std::int64_t {
        // Overwrites the dump file each time and answers 1 only when the write stream is still
        // good.
        std::ofstream out(testControl_.File() + ".txt", std::ios::trunc);
        out << Dump();
        return out.good() ? 1 : 0;
    });
    testControl_.Action(taClose, [this](std::int64_t) -> std::int64_t {
        // Queued, so that the test's message is answered before the window goes.
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
        return 1;
    });
}

std::string THovanMainWin::Dump() const
{
    // x and y come from the outer frame, while width and height are those of the window without
    // its frame.
    const QRect frame = frameGeometry();
    return fmt::format(
        "displayName={}\ncaption={}\nx={}\ny={}\nwidth={}\nheight={}\n"
        "minWidth={}\nmaxWidth={}\nminHeight={}\nicon={}\nstatus={}\n"
        "visible={}\n",
        QApplication::applicationDisplayName().toStdString(), windowTitle().toStdString(),
        frame.x(), frame.y(), width(), height(), minimumWidth(), maximumWidth(), minimumHeight(),
        windowIcon().isNull() ? 0 : 1, StatusText().toStdString(), isVisible() ? 1 : 0);
}

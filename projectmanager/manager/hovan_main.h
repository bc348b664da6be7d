// THovanMainWin: the project manager's main window. It publishes itself as the one running
// manager, runs the start-up logo, reopens the user's work at its deferred start, answers the
// modules' records and a second manager's hand-over, routes help, and refuses to close while
// modules run.
//
// Where the rest of the manager joins: the processing tree (p_tvProc, the node strip and the
// node comment), the module table and its running list (modules(), OnModuleMessage, the
// p_lvActive list in p_panStatus), and the working folders and projects (the steps of the
// deferred start and of the close, p_cbWork, p_lvProj, the menus' commands).
#pragma once

#include "foundation/base/programs.h"
#include "foundation/base/shared_memory.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/manager/hovan_dm.h"
#include "projectmanager/manager/module_table.h"

#include <QMainWindow>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeWidget;
class THovanModuleRunner;
class THovanProcTree;
class THovanTreeCommands;
class THovanProjectCommands;
class THovanManagerCommands;

// Help contexts of the window's controls (F1 on them opens that topic).
namespace HovanHelp
{
constexpr unsigned MainWindow = 170;
constexpr unsigned ProjectList = 180;
constexpr unsigned Tree = 190;
constexpr unsigned RunningList = 195;
constexpr unsigned WorkingFolders = 17501;
constexpr unsigned Contents = 0xFFFFFFFFu;
} // namespace HovanHelp

// The caption the manager gives the start-up logo.
constexpr char kLogoCaption[] = "Quorvel-RZ  2-D Seismic Travel-Time Tomography";

class THovanMainWin : public QMainWindow
{
    Q_OBJECT
  public:
    // Opens the window's port as window 1 of the process, publishes its handle where
    // modules look for the manager and posts itself the deferred start. Throws
    // std::runtime_error when the port cannot be opened.
    THovanMainWin(THovanDM& dm, QWidget* parent = nullptr);
    ~THovanMainWin() override;

    // False when another manager published its handle first (both started at the same
    // moment): this one must hand over and end without showing its window.
    bool Published() const { return static_cast<bool>(handleBlock_); }
    qvos::WindowHandle Handle() const;

    // The open project counts as open while its kind is not pkNone.
    bool ProjectOpen() const { return p_project.Kind != pkNone; }
    THovanModuleTable& modules() { return modules_; }
    // The launch of the module of a table index on the current node, its pre-launch check and
    // the inversion viewer's condition; the running-module list and its commands.
    bool LaunchModule(std::size_t index);
    bool CheckBeforeLaunch(const std::string& folder, std::uint16_t id);
    bool HasInverseSolution() const;
    THovanModuleRunner& runner() { return *runner_; }
    // The processing tree and the window's side of it (node strip, "&Tree" commands).
    THovanProcTree& procTree() { return *procTree_; }
    THovanTreeCommands& treeCommands() { return *treeCommands_; }
    // Working folders and projects; the tree's context menu, the tools and the readme.
    THovanProjectCommands& projects() { return *projects_; }
    THovanManagerCommands& managerCommands() { return *managerCommands_; }
    // The caption names the open project.
    void UpdateCaption();
    // Enables the commands; run after every change of the project, the selected node and the
    // running modules.
    void UpdateCommands();

    // The status line: a string id's text with the automatic hints off; 0 turns them back on
    // and empties the line.
    void ShowStatus(int stringId);
    QString StatusText() const;

    // Help: the topic of a help context, or the contents for HovanHelp::Contents.
    void ShowHelpTopic(unsigned topic);

    // True once the deferred start has run; the help-kind block is held from then on, unless
    // another process held the name first.
    bool Started() const { return started_; }
    bool HoldsHelpBlock() const { return static_cast<bool>(helpBlock_); }
    // True once the logo has ended or its wait has run out (or it could not be started).
    bool LogoDone() const { return logoState_ == LogoState::Done; }

    // The current working folder and the open project's name, as the close writes them.
    const std::string& WorkFolder() const;
    std::string ProjectName() const;

    // Published components.
    THovanDM& p_dm;
    TCQV2Project p_project;
    TCQV2Waves p_waves;
    QToolBar* p_tbarWDir = nullptr;
    QComboBox* p_cbWork = nullptr;
    QToolBar* p_tbarMain = nullptr;
    QTreeWidget* p_lvProj = nullptr;
    QWidget* p_panStatus = nullptr;
    QTreeWidget* p_lvActive = nullptr;
    QTreeWidget* p_tvProc = nullptr;
    QLabel* p_labNode = nullptr;
    QPlainTextEdit* p_memCmnt = nullptr;
    QStatusBar* p_sbarMain = nullptr;
    QMenu* p_mnuWork = nullptr;
    QMenu* p_mnuProject = nullptr;
    QMenu* p_mnuTree = nullptr;
    QMenu* p_mnuTools = nullptr;
    QMenu* p_mnuHelp = nullptr;
    QMenu* p_pmPrj = nullptr;
    QMenu* p_pmTree = nullptr;
    QMenu* p_pmRun = nullptr;

    // A menu command by its caption ("E&xit", "&Help Contents..."); null when there is none.
    QAction* Command(const QString& caption) const;

  signals:
    // Every text the status line shows, as it shows it.
    void statusShown(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    enum class LogoState { NotRun, Running, Done };

    void BuildControls();
    void BuildMenus();
    std::int64_t Dispatch(const qvos::Message& message);
    void OnModuleMessage(const qvos::Message& message);
    void DeferredStart();
    void LoadWorkFolders();
    bool CloseQuery();
    void SaveOnClose();
    void SaveWorkFolders();
    void RunLogo();
    void PollLogo();
    void EndLogo();
    void ContextHelp();
    void RegisterTestControl();
    std::string Dump() const;

    qvui::WindowPort* port_ = nullptr;
    THovanModuleTable modules_;
    std::unique_ptr<THovanModuleRunner> runner_;
    std::unique_ptr<THovanProcTree> procTree_;
    std::unique_ptr<THovanTreeCommands> treeCommands_;
    std::unique_ptr<THovanProjectCommands> projects_;
    std::unique_ptr<THovanManagerCommands> managerCommands_;
    TSharedBlockHandle handleBlock_;
    TSharedBlockHandle helpBlock_;
    bool helpKind_ = true;
    bool autoHints_ = true;
    bool started_ = false;
    bool deferredWaiting_ = false;
    // Refused close attempts of this process: the sixth attempt closes even while modules run.
    int closeRefusals_ = 0;
    QLabel* statusPanel_ = nullptr;
    std::map<QString, QAction*> commands_;

    LogoState logoState_ = LogoState::NotRun;
    TProcessHandle logo_;
    QTimer* logoTimer_ = nullptr;
    std::int64_t logoDeadline_ = 0;

    TCTestControl testControl_;
};

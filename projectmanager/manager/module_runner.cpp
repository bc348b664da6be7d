/*
 * Launches the suite's modules on processing-tree nodes and follows them until they end.
 * LaunchModule gives back node holds, lets hovt check the node, builds the module's arguments, and
 * makes a child node for a solver. It then starts the process through the module table, disables
 * the window and records the launch by process id. Status records arrive in OnModuleMessage and
 * child exits in LaunchEnded, and launched_ tells which launches have reported: an exit after a
 * start record purges dead entries, while an exit before one drops the pending launch and its
 * unused node. The running list and its menu are rebuilt after each change.
 */
#include "projectmanager/manager/module_runner.h"

#include "foundation/base/programs.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/ui/child_watch.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/node_holds.h"
#include "projectmanager/manager/tree_names.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>
#include <array>

namespace
{

// Kinds passed as MesBoxC's first argument, for error and information boxes.
constexpr int kBoxError = 0;
constexpr int kBoxInformation = 1;

// String ids of the launch and of the import notes.
constexpr int kStrCheckerMissing = 23;
constexpr int kStrSpreadImported = 36;
constexpr int kStrSrtImported = 37;
constexpr int kStrLamImported = 38;
constexpr int kStrNoInverseSolution = 42;
constexpr int kStrNoNewNode = 44;
constexpr int kStrLaunchFailed = 58;

// The modules that hovt looks at before they start.
constexpr std::array<std::uint16_t, 10> kCheckedIds = {
    HovanModuleId::RayCatalogueEditor, HovanModuleId::RayCatalogueViewer,
    HovanModuleId::SpreadViewer,       HovanModuleId::HorizonBuilder,
    HovanModuleId::ForwardSolver,      HovanModuleId::Player,
    HovanModuleId::InverseSolver,      HovanModuleId::SpreadImporter,
    HovanModuleId::VorlenImporter,     HovanModuleId::ObservationImporter,
};

// The argument that tells the ray catalogue tools that the manager started them.
constexpr char kManagerArgument[] = "201";

// Commands of the running-module list: caption and the code the first three post.
struct RunCommandItem {
    const char* caption;
    std::uint16_t code; // 0: not a module command
};
// The first three post their code to the selected module; the last two have code 0 and are
// connected separately in the constructor.
constexpr RunCommandItem kRunCommands[] = {
    {"&Minimize Selected", mmcMinimize},
    {"&Restore Selected", mmcRestore},
    {"&Shut down  Selected", mmcShutDown},
    {"Shut down &All", 0},
    {"&Check Active", 0},
};

} // namespace

THovanModuleRunner::THovanModuleRunner(THovanMainWin& window) : window_(window)
{
    watch_ = std::make_unique<qvui::ChildWatch>(qvui::FindWindowPort(window_.Handle()), this);
    for (const RunCommandItem& item : kRunCommands) {
        QAction* action = window_.p_pmRun->addAction(item.caption);
        // Actions are kept by caption, so RunCommand needs the exact caption, ampersands and
        // double blanks included.
        runCommands_[item.caption] = action;
        if (item.code != 0)
            connect(action, &QAction::triggered, this,
                    [this, code = item.code] { SendToSelected(code); });
    }
    connect(RunCommand("Shut down &All"), &QAction::triggered, this,
            &THovanModuleRunner::ShutDownAll);
    connect(RunCommand("&Check Active"), &QAction::triggered, this,
            &THovanModuleRunner::CheckActive);

    QTreeWidget* list = window_.p_lvActive;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        window_.p_pmRun->popup(list->viewport()->mapToGlobal(at));
    });
    connect(list, &QTreeWidget::itemSelectionChanged, this, &THovanModuleRunner::UpdateRunCommands);
    // Brings the selection commands in step with the list's current selection from the start.
    UpdateRunCommands();
}

THovanModuleRunner::~THovanModuleRunner() = default;

QAction* THovanModuleRunner::RunCommand(const QString& caption) const
{
    const auto it = runCommands_.find(caption);
    return it == runCommands_.end() ? nullptr : it->second;
}

void THovanModuleRunner::Tell(const std::string& text) const
{
    MesBoxC(kBoxError, window_.Handle(), text, "");
}

// Every state change passes through here, so the run commands are refreshed before the window's
// change callback runs.
void THovanModuleRunner::Changed()
{
    UpdateRunCommands();
    if (onChange_)
        onChange_();
}

bool THovanModuleRunner::LaunchModule(std::size_t index)
{
    // An index outside the table, a runner without a tree, a row with no program or no current
    // node each refuse the launch without a message.
    if (index >= kHovanModuleCount || !tree_)
        return false;
    const THovanModule& row = HovanModules()[index];
    const std::optional<THovanNodeKey> node = tree_->CurrentNode();
    if (row.program.empty() || !node)
        return false;
    THovanModuleTable& modules = window_.modules();
    THovanLaunchReq request;
    request.index = index;
    request.folder = tree_->NodeFolder(*node);
    request.node = *node;
    // Holds are given back first and hovt checks the folder second; either refusal ends the launch
    // before any node is made.
    if (!GiveBackBeforeLaunch(row.id, *node) || !CheckBeforeLaunch(request.folder, row.id))
        return false;

    std::optional<THovanNodeKey> newNode;
    switch (row.id) {
    case HovanModuleId::RayCatalogueEditor:
        request.arg1 = kManagerArgument;
        // The editor gets "1" only when no module runs on the node and the node has no children,
        // otherwise "0".
        request.arg2 = !modules.RunsOn(*node) && !tree_->HasChildren(*node) ? "1" : "0";
        break;
    case HovanModuleId::ModelEditor:
        // Example: a tree of exactly one node passes "1", and any larger tree passes "0".
        request.arg1 = tree_->NodeCount() == 1 ? "1" : "0";
        break;
    case HovanModuleId::RayCatalogueViewer:
        request.arg1 = kManagerArgument;
        request.arg2 = "0";
        break;
    case HovanModuleId::ForwardSolver:
    case HovanModuleId::InverseSolver: {
        std::string reason;
        std::string notice;
        {
            qvui::WaitCursor busy;
            // A solver runs on a new child of the selected node; once it exists, the request's
            // folder and node switch to that child.
            newNode = tree_->CreateChildNode(*node, &reason, &notice);
        }
        if (!newNode)
            Tell(HovanString(kStrNoNewNode) + (reason.empty() ? "" : "\n" + reason));
        // The model the solver takes is not the one last saved: the user hears of it now or
        // never.
        if (!notice.empty())
            MesBoxC(kBoxInformation, window_.Handle(), notice, "");
        if (!newNode)
            return false;
        request.folder = tree_->NodeFolder(*newNode);
        request.node = *newNode;
        break;
    }
    // The viewer is refused unless the node's local settings hold a non-zero FENNO/Inversion; the
    // default 0 counts as no solution.
    case HovanModuleId::InversionViewer:
        if (!HasInverseSolution()) {
            Tell(HovanString(kStrNoInverseSolution));
            return false;
        }
        break;
    default:
        break;
    }

    TProcessHandle process;
    if (!modules.Launch(request, &process)) {
        // A node made for a solver that never ran would hold nothing.
        if (newNode)
            RemoveSolverNode(*newNode);
        Tell(HovanString(kStrLaunchFailed, row.acronym));
        return false;
    }
    // Disabled until a module reports (or this one ends without a word).
    window_.setEnabled(false);
    Launched launch;
    // The pending serial ties this process to the start record that carries the same serial, even
    // when that record's sender pid differs.
    launch.serial = modules.Pending().serial;
    launch.newNode = newNode;
    const pid_t pid = process->pid();
    // Keyed by pid because LaunchEnded learns only the ended child's pid.
    launched_[pid] = launch;
    watch_->Watch(std::move(process), [this](const qvui::ChildEnd& end) { LaunchEnded(end); });
    Changed();
    return true;
}

bool THovanModuleRunner::GiveBackBeforeLaunch(std::uint16_t id, const THovanNodeKey& node)
{
    // A solver also gets back the folders its child node draws from, and the node's own folder
    // always comes first.
    const bool solver = id == HovanModuleId::ForwardSolver || id == HovanModuleId::InverseSolver;
    std::vector<std::string> folders =
        solver ? tree_->ChildSources(node) : std::vector<std::string>{};
    folders.insert(folders.begin(), tree_->NodeFolder(node));
    THovanNodeHolds holds;
    std::string reason;
    bool given = false;
    {
        qvui::WaitCursor busy;
        given = holds.GiveBack(folders, &reason);
    }
    // Recovered holds are reported even when the give-back fails, before its reason is told.
    if (const std::string notice = HovanRecoveredNotice(holds.Recovered()); !notice.empty())
        MesBoxC(kBoxInformation, window_.Handle(), notice, "");
    if (!given)
        Tell(reason);
    return given;
}

bool THovanModuleRunner::CheckBeforeLaunch(const std::string& folder, std::uint16_t id)
{
    // Modules outside kCheckedIds skip hovt and pass.
    if (std::find(kCheckedIds.begin(), kCheckedIds.end(), id) == kCheckedIds.end())
        return true;
    TProcessHandle checker = CP_CreateProc(
        qvos::BuildCommandLine("hovt.exe", {qvos::CommandArg(folder, true), std::to_string(id)}));
    if (!checker) {
        Tell(HovanString(kStrCheckerMissing));
        return false;
    }
    // The checker may ask the user; the manager waits for its answer however long it takes.
    checker->Wait();
    const std::optional<int> code = checker->ExitCode();
    // Only exit code 0 passes; no exit code or any other code refuses the launch without a message
    // from the manager.
    return code && *code == 0;
}

bool THovanModuleRunner::HasInverseSolution() const
{
    const std::optional<THovanNodeKey> node = tree_ ? tree_->CurrentNode() : std::nullopt;
    if (!node)
        return false;
    const qvset::IniFile ini(
        qvos::JoinPath(tree_->NodeFolder(*node), SharedNames::kLocalSettingsFile));
    return ini.ReadInteger("FENNO", "Inversion", 0) != 0;
}

void THovanModuleRunner::OnModuleMessage(const qvos::Message& message)
{
    // Disabled at the launch; any status record enables the window again.
    window_.setEnabled(true);
    THovanRunRec record;
    // A message that does not crack into a run record still refreshes the commands.
    if (!window_.modules().CrackModuleMessage(message, record)) {
        Changed();
        return;
    }
    // A non-zero window marks a start record; a zero window marks the module's end.
    if (record.window != 0) {
        // The 141 of a launch: its process is no longer one that ended without a word.
        auto it = launched_.find(message.senderPid);
        // Matches first by the sender's pid and serial; otherwise any unreported launch with that
        // serial is taken, so a record sent by another process still marks its launch.
        if (it == launched_.end() || it->second.serial != record.serial)
            it = std::find_if(launched_.begin(), launched_.end(), [&](const auto& entry) {
                return entry.second.serial == record.serial && !entry.second.reported;
            });
        if (it != launched_.end())
            it->second.reported = true;
        ShowNodeState(record.node);
        RefreshActiveList();
    } else {
        ModuleEnded(record);
    }
    Changed();
}

void THovanModuleRunner::ModuleEnded(const THovanRunRec& record)
{
    ShowNodeState(record.node);
    RefreshActiveList();
    const std::uint16_t id = record.moduleId;
    // An importer ending with state 0 gets an import note on its node; a solver ending with
    // kRunStateEndedEmpty loses the node made for it.
    if ((id == HovanModuleId::SpreadImporter || id == HovanModuleId::ObservationImporter ||
         id == HovanModuleId::VorlenImporter) &&
        record.state == 0) {
        WriteImportNote(record);
    } else if ((id == HovanModuleId::ForwardSolver || id == HovanModuleId::InverseSolver) &&
               record.state == kRunStateEndedEmpty) {
        RemoveSolverNode(record.node);
    }
}

void THovanModuleRunner::LaunchEnded(const qvui::ChildEnd& end)
{
    const auto it = launched_.find(end.pid);
    if (it == launched_.end())
        return;
    // Copied before the erase, which removes the entry.
    const Launched launch = it->second;
    launched_.erase(it);
    if (launch.reported) {
        // Ended without its close record (killed, crashed): its window is gone with it, so the
        // running list drops it as "Check Active" does, and its node is free for the next command.
        CheckActive();
        return;
    }
    // Ended before its 141 (bad arguments, no manager found, a crash): what it posted has
    // been handled by now, so nothing more will come from it.
    const bool wasPending = window_.modules().DropPending(launch.serial);
    if (launch.newNode)
        RemoveSolverNode(*launch.newNode);
    if (wasPending)
        window_.setEnabled(true);
    Changed();
}

void THovanModuleRunner::WriteImportNote(const THovanRunRec& record)
{
    if (!tree_)
        return;
    const qvset::IniFile ini(
        qvos::JoinPath(tree_->NodeFolder(record.node), SharedNames::kLocalSettingsFile));
    const std::string source = ini.ReadString("SRImport", "Source", "");
    // Without a Source entry no comment is written.
    if (source.empty())
        return;
    // Example: a spread import whose settings name source x gives the comment Spread imported from
    // SR0 file "x"; the Vorlen importer falls to the LAM text.
    const int stringId = record.moduleId == HovanModuleId::SpreadImporter ? kStrSpreadImported
                         : record.moduleId == HovanModuleId::ObservationImporter ? kStrSrtImported
                                                                                 : kStrLamImported;
    std::string reason;
    if (!tree_->SetNodeComment(record.node, HovanString(stringId) + "\"" + source + "\"", &reason))
        Tell(reason);
}

void THovanModuleRunner::RemoveSolverNode(const THovanNodeKey& node)
{
    if (!tree_)
        return;
    std::string reason;
    bool removed = false;
    {
        qvui::WaitCursor busy;
        removed = tree_->DeleteNode(node, &reason);
    }
    // A failed deletion is told with the tree's reason, and the node stays.
    if (!removed)
        Tell(reason);
}

void THovanModuleRunner::ShowNodeState(const THovanNodeKey& node)
{
    // Another module may still run on the node.
    if (tree_)
        tree_->SetNodeRunning(node, window_.modules().RunsOn(node));
}

void THovanModuleRunner::RefreshActiveList()
{
    QTreeWidget* list = window_.p_lvActive;
    // The selection is kept by row position and restored when that row still exists, so after an
    // earlier module leaves, the same position selects the next one.
    const int selected = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    list->clear();
    const TImageList& pictures =
        window_.p_project.Kind == pkModelling ? window_.p_dm.p_imlMenuM : window_.p_dm.p_imlMenuI;
    // Rows follow Running()'s order, which lets SendToSelected use a row index as the module's
    // index.
    for (const THovanRunRec& r : window_.modules().Running()) {
        auto* item =
            new QTreeWidgetItem(list, {QString::fromStdString("   " + r.acronym),
                                       QString::fromStdString(hovtree::ShortReference(r.node))});
        item->setIcon(0, pictures.Icon(r.imageIndex));
    }
    if (selected >= 0 && selected < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(selected));
    // The status panel is visible only while any module runs.
    window_.p_panStatus->setVisible(window_.modules().AnyRunning());
    UpdateRunCommands();
}

void THovanModuleRunner::UpdateRunCommands()
{
    QTreeWidget* list = window_.p_lvActive;
    // A current row that is not selected also leaves the commands disabled.
    const bool selected = list->currentItem() && list->currentItem()->isSelected();
    for (const RunCommandItem& item : kRunCommands)
        if (item.code != 0)
            RunCommand(item.caption)->setEnabled(selected);
}

void THovanModuleRunner::SendToSelected(std::uint16_t code)
{
    QTreeWidget* list = window_.p_lvActive;
    if (!list->currentItem())
        return;
    const int index = list->indexOfTopLevelItem(list->currentItem());
    if (index >= 0)
        window_.modules().SendCommand(static_cast<std::size_t>(index), code, window_.Handle());
}

void THovanModuleRunner::CheckActive()
{
    THovanModuleTable& modules = window_.modules();
    // The modules found gone are dropped by PurgeDead, and their nodes are marked afresh.
    const std::vector<THovanRunRec> dead = modules.CheckActive();
    modules.PurgeDead();
    for (const THovanRunRec& r : dead)
        ShowNodeState(r.node);
    RefreshActiveList();
    Changed();
}

void THovanModuleRunner::ShutDownAll()
{
    // Dead entries go first, so the shutdown is posted only to live modules and not at all when
    // none is left.
    CheckActive();
    if (window_.modules().AnyRunning())
        window_.modules().ShutDownAll(window_.Handle());
}

/*
 * Decides which of the manager window's commands are enabled, and serves the processing tree's
 * context menu, the tools menu's utilities and the readme command. Pure rule functions turn input
 * structs into states. THovanManagerCommands gathers those inputs from the window (CommandInput,
 * TreeMenuInput) and applies the results to QActions. A right click selects the node under the
 * pointer, then PrepareTreeMenu shows and enables each item through HovanTreeMenuItem. A chosen
 * item either launches the module with that table index through the window or opens one of the two
 * solver logs. Utilities start detached, and each failure is told in a message box.
 */
#include "projectmanager/manager/manager_commands.h"

#include "foundation/base/programs.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/controls/controls.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/proc_tree.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

#include <filesystem>

namespace
{

// Module id passed to RunsOn: while a module with this id runs on the current node, the statics
// tool is greyed.
constexpr int kModelEditorId = 223;
constexpr int kStrLogFailed = 57;
constexpr int kStrReadmeFailed = 62;
constexpr int kStrUtilityFailed = 72;
// Tag of the one utility that needs an open project and a usable level-0 node; in kUtilities that
// is WRENN.
constexpr int kStaticsTag = 5;

// The log items' captions and pictures (the pictures of the module table's log rows).
constexpr char kNazliLogCaption[] = "View Forward Problem &Log...";
constexpr char kFennoLogCaption[] = "View Inverse Problem Lo&g...";
// Pictures sit at twice the row, as for every module item, so these give 2 * 12 = 24 and 2 * 16 =
// 32.
constexpr int kNazliLogRow = 12;
constexpr int kFennoLogRow = 16;

// Searched linearly by FindHovanUtility; the tags must match the data of the tools menu's actions,
// which the constructor passes to StartUtility.
constexpr THovanUtility kUtilities[] = {
    {1, "SELK", "selk.exe"},   {2, "WENRO", "wenro.exe"}, {3, "BROM", "brom.exe"},
    {4, "TROBE", "trobe.exe"}, {5, "WRENN", "wrenn.exe"},
};

// True only for a regular file at folder/name; a missing folder, a directory or any filesystem
// error gives false, because the error_code overload does not throw.
bool FileIn(const std::string& folder, const char* name)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(qvos::JoinPath(folder, name), ec);
}

} // namespace

// Example: with a work folder and no project open, working folders, new project and add project
// are on, and the project menu and statics tool are off; opening a project turns workFolders and
// addProject off and projectMenu on.
THovanCommandStates HovanCommandStates(const THovanCommandInput& in)
{
    THovanCommandStates s;
    s.workFolders = !in.projectOpen;
    s.newProject = in.haveWorkFolder;
    s.addProject = in.haveWorkFolder && !in.projectOpen;
    s.projectMenu = in.projectOpen;
    s.staticsTool = in.projectOpen && in.currentLevel == 0 && !in.modelEditorOnCurrent;
    return s;
}

// Each case gives {shown, enabled}, and every shown test requires a specific level, so with no
// node (level -1) every item is hidden. Example: tag 13 at level 2 on an idle node with solved
// waves gives {true, true}, and a busy node gives {true, false}.
THovanMenuItemState HovanTreeMenuItem(int tag, const THovanTreeMenuInput& in)
{
    const int L = in.level;
    // Any kind other than pkModelling counts as inverse, pkNone included.
    const bool inv = in.kind != pkModelling;
    const bool free = !in.busy;
    const bool childless = !in.children;
    // Items 13 to 15 are enabled only at level 2 on an idle node whose settings name solved waves.
    const bool solution = L == 2 && free && in.solvedWaves;
    switch (tag) {
    case 0:
        return {L == 0, L == 0 && free};
    case 1:
        return {L == 0, L == 0 && free && childless};
    case 2:
        return {L == 1 && !inv, free && childless};
    case 4:
        return {L == 1 && inv, L == 1 && free && childless};
    case 5:
        return {L == 1 && inv && in.vorlen, L == 1 && free && childless};
    case 6:
        return {L == 1, L == 1 && free};
    case 7:
        return {L == 1 && !inv, free && childless};
    case 8:
        return {L == 1 && !inv, L == 1 && free};
    case 9:
        return {L == 1 && inv, L == 1 && free};
    case 10:
        return {L == 1 && in.kind == pkRZStudy, free && childless};
    case 11:
        return {L == 1, free};
    // The forward log item depends on the log file alone and not on busy, so the log can be read
    // while a module runs; item 17 also needs an idle node.
    case kTagNazliLog:
        return {L == 2, L == 2 && in.nazliLog};
    case 13:
        return {L == 2, solution};
    case 14:
        return {L == 2, solution};
    case 15:
        return {L == 2 && inv, solution};
    case kTagFennoLog:
        return {L == 3 && inv, L == 3 && in.fennoLog};
    case 17:
        return {L == 3 && inv, L == 3 && in.fennoLog && free};
    default:
        return {false, false}; // 18 and the rows without an item
    }
}

const THovanUtility* FindHovanUtility(int tag)
{
    for (const THovanUtility& u : kUtilities)
        if (u.tag == tag)
            return &u;
    return nullptr;
}

// Builds one action per entry of kHovanTreeMenuTags in array order, which fixes the menu order;
// treeItems_ keeps them by tag for TreeItem and PrepareTreeMenu.
THovanManagerCommands::THovanManagerCommands(THovanMainWin& window) : w_(window)
{
    const auto modules = HovanModules();
    for (const int tag : kHovanTreeMenuTags) {
        QString caption;
        int picture = -1;
        if (tag == kTagNazliLog) {
            caption = kNazliLogCaption;
            picture = 2 * kNazliLogRow;
        } else if (tag == kTagFennoLog) {
            caption = kFennoLogCaption;
            picture = 2 * kFennoLogRow;
        } else {
            // Module items take their row's caption with the tag as the row index, so every
            // non-log tag must be inside the module table.
            caption = QString::fromUtf8(modules[static_cast<std::size_t>(tag)].menuItem.data(),
                                        static_cast<int>(modules[tag].menuItem.size()));
            picture = 2 * tag;
        }
        QAction* action = w_.p_pmTree->addAction(caption);
        action->setData(tag);
        MI_SetImageIndex(action, picture);
        connect(action, &QAction::triggered, this, [this, tag] { TreeItemClicked(tag); });
        treeItems_[tag] = action;
    }
    QTreeWidget* tree = w_.p_tvProc;
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { TreeMenuAt(at); });

    // Every non-separator tools action starts the utility named by its data; a tag with no utility
    // starts nothing but still refreshes the commands.
    for (QAction* action : w_.p_mnuTools->actions())
        if (!action->isSeparator())
            connect(action, &QAction::triggered, this, [this, action] {
                StartUtility(action->data().toInt());
                w_.UpdateCommands();
            });
    // The readme action is found by its caption; when no action has it, nothing is connected.
    if (QAction* readme = w_.Command("&Readme file..."))
        connect(readme, &QAction::triggered, this, [this] { OpenReadme(); });
}

QAction* THovanManagerCommands::TreeItem(int tag) const
{
    const auto it = treeItems_.find(tag);
    return it == treeItems_.end() ? nullptr : it->second;
}

// currentLevel is -1 and modelEditorOnCurrent false when no node is selected.
THovanCommandInput THovanManagerCommands::CommandInput() const
{
    const THovanProcTree& tree = w_.procTree();
    THovanCommandInput in;
    in.projectOpen = w_.ProjectOpen();
    in.haveWorkFolder = !w_.WorkFolder().empty();
    in.currentLevel = THovanProcTree::Level(tree.CurrentNode());
    in.modelEditorOnCurrent =
        tree.CurrentNode() && w_.modules().RunsOn(tree.CurrentKey(), kModelEditorId);
    return in;
}

THovanTreeMenuInput THovanManagerCommands::TreeMenuInput() const
{
    THovanMainWin& w = w_;
    const THovanProcTree& tree = w.procTree();
    QTreeWidgetItem* node = tree.CurrentNode();
    THovanTreeMenuInput in;
    in.level = THovanProcTree::Level(node);
    in.kind = w.p_project.Kind;
    in.vorlen = w.p_project.AreDataFromVorlen();
    // Without a node only level, kind and vorlen are filled, and level -1 hides every item.
    if (!node)
        return in;
    in.busy = w.modules().RunsOn(tree.CurrentKey());
    in.children = node->childCount() > 0;
    const std::string folder = tree.NodeFolder(node);
    in.nazliLog = FileIn(folder, SharedNames::kNazliLogFile);
    in.fennoLog = FileIn(folder, SharedNames::kFennoLogFile);
    // Node settings are read only at level 2, the one level whose items depend on them.
    if (in.level == 2) {
        const qvset::IniFile settings = qvset::NodeSettings(folder);
        in.solvedWaves = !settings.ReadString("NAZLI", "FENNOWaves", "").empty();
        in.settingsRefusal = settings.ReadRefusal("open this menu again");
    }
    return in;
}

void THovanManagerCommands::PrepareTreeMenu()
{
    const THovanTreeMenuInput in = TreeMenuInput();
    // A node whose folder is missing offers nothing to start.
    const bool usable = w_.procTree().Usable(w_.procTree().CurrentNode());
    for (const auto& [tag, action] : treeItems_) {
        const THovanMenuItemState s = HovanTreeMenuItem(tag, in);
        action->setVisible(s.shown);
        action->setEnabled(s.enabled && usable);
    }
    // A refusal is told only when it differs from the last one told; an empty refusal clears
    // toldSettings_, so the same refusal after a readable node is told again.
    if (in.settingsRefusal != toldSettings_ && !in.settingsRefusal.empty())
        MesBoxC(0, w_.Handle(), in.settingsRefusal, "");
    toldSettings_ = in.settingsRefusal;
    // The menu pictures follow the project's kind: the modelling list for pkModelling, the other
    // list otherwise.
    MI_SetPopMenuImages(w_.p_pmTree,
                        w_.p_project.Kind == pkModelling ? w_.p_dm.p_imlMenuM : w_.p_dm.p_imlMenuI);
}

void THovanManagerCommands::TreeMenuAt(const QPoint& at)
{
    QTreeWidget* tree = w_.p_tvProc;
    QTreeWidgetItem* item = tree->itemAt(at);
    if (!item)
        return;
    // The node under the pointer must become current first, because TreeMenuInput reads the
    // current node.
    tree->setCurrentItem(item);
    PrepareTreeMenu();
    w_.p_pmTree->popup(tree->viewport()->mapToGlobal(at));
}

void THovanManagerCommands::TreeItemClicked(int tag)
{
    // Tags below 20 go to LaunchModule as a module-table index; any other tag goes to OpenLog,
    // which accepts only the two log tags.
    if (tag < 20)
        w_.LaunchModule(static_cast<std::size_t>(tag));
    else
        OpenLog(tag);
    w_.UpdateCommands();
}

bool THovanManagerCommands::OpenLog(int tag)
{
    const THovanProcTree& tree = w_.procTree();
    QTreeWidgetItem* node = tree.CurrentNode();
    if (!node || (tag != kTagNazliLog && tag != kTagFennoLog))
        return false;
    const std::string log =
        qvos::JoinPath(tree.NodeFolder(node), tag == kTagNazliLog ? SharedNames::kNazliLogFile
                                                                  : SharedNames::kFennoLogFile);
    // The same message when the desktop's opener fails after the command has returned.
    auto failed = [owner = w_.Handle()] { MesBoxC(0, owner, HovanString(kStrLogFailed), ""); };
    // A false return means the opener did not start, so the message is shown now rather than by
    // the callback.
    if (F_OpenAsciiDoc(log, failed))
        return true;
    failed();
    return false;
}

bool THovanManagerCommands::StartUtility(int tag)
{
    const THovanUtility* utility = FindHovanUtility(tag);
    if (!utility)
        return false;
    std::vector<qvos::CommandArg> args;
    // Without an open project or a usable level-0 current node, nothing starts and no message is
    // shown.
    if (tag == kStaticsTag) {
        // The statics calculator works on a model node only.
        const THovanProcTree& tree = w_.procTree();
        if (!w_.ProjectOpen() || THovanProcTree::Level(tree.CurrentNode()) != 0 ||
            !tree.Usable(tree.CurrentNode()))
            return false;
        // The node's folder is the only argument; every other utility gets LaunchToken instead.
        args.emplace_back(tree.NodeFolder(tree.CurrentNode()), true);
    } else {
        args.emplace_back(std::string(LaunchToken));
    }
    // Utilities run on their own: the manager neither waits for nor tracks them.
    if (TProcessHandle process = CP_CreateProc(qvos::BuildCommandLine(utility->program, args)))
        return true;
    // Example: for tag 1 the message reads "Error launching the SELK  utility."
    MesBoxC(0, w_.Handle(), HovanString(kStrUtilityFailed, utility->acronym), "");
    return false;
}

void THovanManagerCommands::OpenReadme()
{
    const std::string readme = S2_GetReadmeFile();
    // With no readme path the command does nothing and tells nothing.
    if (readme.empty())
        return;
    // The user learns which file and what is missing, as the help commands tell it.
    auto failed = [owner = w_.Handle(), readme] {
        MesBoxC(0, owner,
                HovanString(kStrReadmeFailed) +
                    qvos::NoOpenerText("The readme " + readme, "word processor",
                                       "xdg-mime default NAME.desktop text/rtf"),
                "");
    };
    // The lambda holds its own copy of the path, since it may run after this method returns.
    if (!F_OpenRegistDoc(readme, failed))
        failed();
}

void THovanManagerCommands::UpdateCommands()
{
    const THovanCommandStates s = HovanCommandStates(CommandInput());
    auto enable = [this](const char* caption, bool on) {
        if (QAction* action = w_.Command(caption))
            action->setEnabled(on);
    };
    // The four data tools and the readme stay enabled in every state; only the statics tool
    // follows the rules.
    for (const char* tool : {"S-R-T  Data  &Adapter", "S-R-T  Data  &Viewer", "TXS File &Composer",
                             "Primary Model &Builder"})
        enable(tool, true);
    enable("Statics Calculator", s.staticsTool);
    enable("&Readme file...", true);
}

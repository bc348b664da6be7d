/*
 * Runs the project commands of the manager's main window: it picks and remembers working folders,
 * lists the project folders of the current one, and opens, closes, creates, renames, copies and
 * deletes projects. The constructor wires the window's actions, the working-folder combo box and
 * the project list's context menu to these methods, and calls the window's UpdateCommands after
 * each one. The methods share workFolder_, projects_ (the entries listed for that folder, in the
 * same order as the list's items) and the window's p_project, whose Kind is set to pkNone when a
 * project is closed. Commands that replace or create a project call CloseProject first and stop
 * when it refuses.
 */
#include "projectmanager/manager/project_commands.h"

#include "foundation/base/files.h"
#include "foundation/base/programs.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/controls/controls.h"
#include "outside/folderbox/folderbox.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_commands.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/module_runner.h"
#include "projectmanager/manager/node_holds.h"
#include "projectmanager/manager/project_dialogs.h"
#include "projectmanager/manager/tree_commands.h"
#include "projectmanager/managerdialogs/project_dialog.h"
#include "projectmanager/managerdialogs/wave_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace
{

namespace fs = std::filesystem;

// String ids of this part of the manager.
constexpr int kStrFolderNotFound = 12;
constexpr int kStrProjectFile = 13;
constexpr int kStrCannotCreateFolder = 17;
constexpr int kStrCreateTreeTable = 19;
constexpr int kStrCopyModel = 20;
constexpr int kStrWaveList = 24;
constexpr int kStrConfirmDelete = 25;
constexpr int kStrCannotRemove = 26;
constexpr int kStrAttachedFile = 27;
constexpr int kStrModelComment = 30; // + the project's primary-model method (0 to 3)
constexpr int kStrMenuBlocked = 45;
constexpr int kStrModuleRuns = 53;
constexpr int kStrVorlenWaves = 68;
constexpr int kStrForeignEntries = 70;
constexpr int kStrRootFolder = 71;

// An empty document for a new project when the installation has no template.
constexpr char kEmptyRtf[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\par}\r\n";

// Joins with std::filesystem's separator, so on Windows "D:\\work" and "ProjA" give
// "D:\\work\\ProjA".
std::string Child(const std::string& folder, const std::string& name)
{
    return (fs::path(folder) / name).string();
}

// Modelling projects use the imgProjModel family and all others use imgProjInversion. The open
// icon is found by adding the distance from imgProjModel to imgProjModelOpen, so both families
// must keep their open icon at that same offset.
int Picture(const THovanProjectEntry& entry, bool open)
{
    const int base = entry.kind == pkModelling ? imgProjModel : imgProjInversion;
    return open ? base + (imgProjModelOpen - imgProjModel) : base;
}

// An empty path counts as no folder. The error_code overload makes a missing or unreadable path
// return false instead of throwing.
bool IsDir(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

// dialogs_ keeps these two function pointers, and Properties, NewProject and WaveList check each
// for null before calling it.
THovanProjectDialogs HovanDefaultProjectDialogs()
{
    return {&DisplayProjectProprties, &DisplayWaveManager};
}

THovanProjectCommands::THovanProjectCommands(THovanMainWin& window)
    : w_(window), dialogs_(HovanDefaultProjectDialogs())
{
    QWidget* strip = w_.findChild<QWidget*>("p_panTop");
    LV_AlwaysSelect(w_.p_lvProj, strip);
    LV_AlwaysSelect(w_.p_lvActive, strip);

    // Finds the action by its menu caption. If no action has that caption, nothing is connected
    // and nothing is reported, so each caption here must match the window's menu text exactly.
    auto wire = [this](const char* caption, auto handler) {
        if (QAction* action = w_.Command(caption))
            connect(action, &QAction::triggered, this, [this, handler] {
                handler();
                w_.UpdateCommands();
            });
    };
    wire("&New Working Folder...", [this] { NewWorkFolder(); });
    wire("New &I-Project...", [this] { NewProject(pkRZStudy); });
    wire("New &M-Project...", [this] { NewProject(pkModelling); });
    wire("&Add Project from...", [this] { AddProject(); });
    wire("&Properties...", [this] { Properties(); });
    wire("&WaveList...", [this] { WaveList(); });
    wire("&Attached File...", [this] { AttachedFile(); });
    wire("&Close", [this] { CloseProject(); });

    connect(w_.p_cbWork, &QComboBox::activated, this, [this](int index) {
        ChooseWorkFolder(w_.p_cbWork->itemText(index).toStdString());
        w_.UpdateCommands();
    });

    // The popup actions get data tags 0 to 3 in this order.
    const std::pair<const char*, void (THovanProjectCommands::*)()> items[] = {
        {"&Open...", &THovanProjectCommands::OpenSelected},
        {"&Rename...", &THovanProjectCommands::RenameSelected},
        {"&Copy to...", &THovanProjectCommands::CopySelected},
        {"&Delete...", &THovanProjectCommands::DeleteSelected},
    };
    int tag = 0;
    for (const auto& [caption, handler] : items) {
        QAction* action = w_.p_pmPrj->addAction(caption);
        action->setData(tag++);
        // The init-capture copies the member pointer because lambdas cannot capture a structured
        // binding before C++20.
        connect(action, &QAction::triggered, this, [this, handler = handler] {
            (this->*handler)();
            w_.UpdateCommands();
        });
    }
    QTreeWidget* list = w_.p_lvProj;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The item under the cursor becomes current before the check, so ProjectMenuAllowed judges the
    // project that was clicked and not the one selected before.
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        if (QTreeWidgetItem* item = list->itemAt(at))
            list->setCurrentItem(item);
        if (ProjectMenuAllowed())
            w_.p_pmPrj->popup(list->viewport()->mapToGlobal(at));
    });
}

// The reason, when given, goes on its own line under the string looked up by id.
void THovanProjectCommands::Error(int stringId, const std::string& reason) const
{
    std::string text = HovanString(stringId);
    if (!reason.empty())
        text += "\n" + reason;
    ErrorText(text);
}

void THovanProjectCommands::ErrorText(const std::string& text) const
{
    MesBoxC(0, w_.Handle(), text, "");
}

// ---- Working folders ----

void THovanProjectCommands::StartUp()
{
    // Reads the last working folder and open project name from the common ini file, as
    // SaveWorkFolders writes them.
    const qvset::IniFile ini(S2_GetCmnInifFile());
    const std::string work = ini.ReadString("HOVAN", "Work", "");
    const std::string name = ini.ReadString("HOVAN", "Name", "");
    QComboBox* box = w_.p_cbWork;
    box->clear();
    std::vector<std::string> folders;
    if (HovanLoadWorkFolders(S2_GetWorkDirListFile(), folders)) {
        int selected = -1;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            box->addItem(QString::fromStdString(folders[i]));
            // The first saved folder that matches the remembered one is chosen; if none matches,
            // the first folder is used.
            if (selected < 0 && HovanSameFolder(folders[i], work))
                selected = static_cast<int>(i);
        }
        selected = std::max(selected, 0);
        box->setCurrentIndex(selected);
        workFolder_ = folders[static_cast<std::size_t>(selected)];
        FillProjectList(name);
        if (box->currentIndex() >= 0)
            OpenProject(name);
    }
    // Takes the folder from the combo box in every case. If the folder list fails to load, the box
    // is empty, workFolder_ becomes empty, and UpdateCommands then disables the commands that need
    // a working folder.
    workFolder_ = box->currentText().toStdString();
}

void THovanProjectCommands::SaveWorkFolders() const
{
    QComboBox* box = w_.p_cbWork;
    if (box->count() > 0) {
        std::vector<std::string> folders;
        for (int i = 0; i < box->count(); ++i)
            folders.push_back(box->itemText(i).toStdString());
        std::string error;
        // A failed list save throws, and the ini keys are then left unwritten.
        if (!HovanSaveWorkFolders(S2_GetWorkDirListFile(), folders, &error))
            throw std::runtime_error(error);
    }
    // The name is written empty when no project is open, so StartUp then opens nothing.
    qvset::IniFile ini(S2_GetCmnInifFile());
    ini.BeginUpdate();
    ini.WriteString("HOVAN", "Work", workFolder_);
    ini.WriteString("HOVAN", "Name", ProjectName());
    ini.EndUpdate();
}

void THovanProjectCommands::ChooseWorkFolder(const std::string& folder)
{
    // Choosing the current folder again does not rescan it. Any other folder is listed with its
    // first project selected.
    if (folder == workFolder_)
        return;
    workFolder_ = folder;
    FillProjectList("");
}

void THovanProjectCommands::NewWorkFolder()
{
    // The working folder cannot change while a project is open.
    if (w_.ProjectOpen())
        return;
    std::string folder = FB_GetDirectory95E(w_.Handle(), "c:\\", "");
    if (folder.empty())
        return;
    if (HovanIsRootFolder(folder)) {
        Error(kStrRootFolder);
        return;
    }
    // Strips trailing separators so that "D:\\work\\" matches a stored "D:\\work".
    folder = std::string(qvos::StripTrailingSeparators(folder));
    if (!IsDir(folder)) {
        ErrorText("Folder not found:\n" + folder);
        return;
    }
    QComboBox* box = w_.p_cbWork;
    int at = -1;
    // Looks for an existing entry with HovanSameFolder; a new folder is inserted at the top of the
    // list.
    for (int i = 0; i < box->count() && at < 0; ++i)
        if (HovanSameFolder(box->itemText(i).toStdString(), folder))
            at = i;
    if (at < 0) {
        box->insertItem(0, QString::fromStdString(folder));
        at = 0;
    }
    box->setCurrentIndex(at);
    // Unlike ChooseWorkFolder, this path always rescans, even when the chosen folder is already
    // the current one.
    projects_.Clear();
    ShowProjects();
    workFolder_ = box->itemText(at).toStdString();
    FillProjectList("");
    if (projects_.Count() == 0)
        if (QWidget* strip = w_.findChild<QWidget*>("p_panTop"))
            strip->setFocus();
}

// ---- The project list ----

void THovanProjectCommands::FillProjectList(const std::string& select)
{
    projects_.Clear();
    bool foreign = false;
    // A missing working folder leaves the list empty, with nothing selected.
    if (IsDir(workFolder_)) {
        qvui::WaitCursor wait;
        HovanSettleAsides(workFolder_);
        // Fill's result decides whether the foreign-entries message is shown. The message comes
        // only after the list is on screen.
        foreign = projects_.Fill(workFolder_);
    }
    ShowProjects();
    if (projects_.Count() > 0) {
        // A name that is empty or not listed selects the first project.
        const int at = projects_.IndexOf(select);
        SelectProject(at < 0 ? 0 : at);
        w_.p_lvProj->setFocus();
    }
    if (foreign)
        Error(kStrForeignEntries);
}

// Adds one item per entry in entry order, so an item's index equals its entry index.
// SelectedProject, RedrawProjects and DeleteSelected all depend on that.
void THovanProjectCommands::ShowProjects()
{
    QTreeWidget* list = w_.p_lvProj;
    list->clear();
    for (const THovanProjectEntry& entry : projects_.Entries())
        new QTreeWidgetItem(list, {QString::fromStdString(entry.name)});
    RedrawProjects();
}

void THovanProjectCommands::RedrawProjects()
{
    QTreeWidget* list = w_.p_lvProj;
    const std::string open = ProjectName();
    // The loop is bounded by both counts, so the list and the entries can never be read past their
    // end.
    for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(projects_.Count()); ++i) {
        const THovanProjectEntry& entry = projects_[static_cast<std::size_t>(i)];
        // With no project open the name is empty, and no entry gets the open icon.
        const bool isOpen = !open.empty() && entry.name == open;
        list->topLevelItem(i)->setIcon(0, w_.p_dm.p_imlMain.Icon(Picture(entry, isOpen)));
    }
}

int THovanProjectCommands::SelectedProject() const
{
    QTreeWidget* list = w_.p_lvProj;
    QTreeWidgetItem* item = list->currentItem();
    // Returns -1 when there is no current item or when that item is not selected.
    return item && item->isSelected() ? list->indexOfTopLevelItem(item) : -1;
}

void THovanProjectCommands::SelectProject(int index)
{
    QTreeWidget* list = w_.p_lvProj;
    if (QTreeWidgetItem* item = list->topLevelItem(index)) {
        list->setCurrentItem(item);
        item->setSelected(true);
        list->scrollToItem(item);
    }
}

// Shows the menu only for a selected project. The open project is refused with a message instead.
bool THovanProjectCommands::ProjectMenuAllowed()
{
    const int at = SelectedProject();
    if (projects_.Count() == 0 || at < 0)
        return false;
    if (w_.ProjectOpen() && projects_[static_cast<std::size_t>(at)].name == ProjectName()) {
        MesBoxC(1, w_.Handle(), HovanString(kStrMenuBlocked), "");
        return false;
    }
    return true;
}

// ---- Projects ----

std::string THovanProjectCommands::ProjectName() const
{
    // Empty whenever no project is open, so comparing it with a listed name never matches.
    return w_.ProjectOpen() ? w_.p_project.GetQV2ProjName() : std::string();
}

bool THovanProjectCommands::OpenProject(const std::string& requested)
{
    if (requested.empty())
        return false;
    // The list holds the folder's own spelling of the name.
    const int listed = projects_.IndexOf(requested);
    const std::string name =
        listed >= 0 ? projects_[static_cast<std::size_t>(listed)].name : requested;
    qvui::WaitCursor wait;
    const std::string folder = Child(workFolder_, name);
    if (!IsDir(folder)) {
        // Nothing was touched yet: a project that is open stays open, tree and table with it.
        Error(kStrFolderNotFound);
        return false;
    }
    // CloseProject refuses only while modules run. In that case the current project stays open.
    if (!CloseProject())
        return false;
    int failure = 0;
    std::string message;
    TCQV2Project& project = w_.p_project;
    // The project file, the wave list and the tree load in that order. A failure of -1 means
    // message already holds the text; a positive value is a string id.
    if (std::string refusal; !project.Load(folder, &refusal)) {
        failure = -1;
        message = ProjectReadText(HovanString(kStrProjectFile), refusal);
    } else if (!w_.p_waves.Load(folder))
        failure = kStrWaveList;
    else if (!w_.treeCommands().OpenProjectTree(message))
        failure = -1;
    if (failure != 0) {
        // A partly loaded project is marked as not open, so the window treats it as closed.
        w_.p_project.Kind = pkNone;
        RedrawProjects();
        ErrorText(failure > 0 ? HovanString(failure) : message);
        w_.UpdateCommands();
        return false;
    }
    w_.UpdateCaption();
    w_.runner().RefreshActiveList();
    RedrawProjects();
    w_.UpdateCommands();
    return true;
}

bool THovanProjectCommands::CloseProject()
{
    if (!w_.ProjectOpen())
        return true;
    // Refusing here is the only way this method returns false.
    if (w_.modules().AnyRunning()) {
        MesBoxC(1, w_.Handle(), HovanString(kStrModuleRuns), "");
        return false;
    }
    // The tree is closed before saving. A save failure is reported, but the project still closes
    // and the method returns true.
    w_.treeCommands().CloseProjectTree();
    std::string reason;
    if (!w_.p_project.Save(&reason))
        ErrorText(std::string(SharedNames::kSaveDataError) + "\n" + reason);
    w_.p_project.Kind = pkNone;
    RedrawProjects();
    w_.UpdateCaption();
    w_.UpdateCommands();
    return true;
}

bool THovanProjectCommands::CreateSteps(const TCQV2Project& project, const std::string& modelFolder,
                                        int& failure, std::string& reason)
{
    // Builds the project in order: model folder, project file, tree file, tree table with its root
    // node, document, wave list, model files, backup table. Steps that fill only reason leave
    // failure at 0, and CreateProject reports that case as a save error.
    const std::string& dir = project.ProjectDir;
    std::error_code ec;
    fs::create_directories(modelFolder, ec);
    if (!IsDir(modelFolder)) {
        failure = kStrCannotCreateFolder;
        reason = ec.message();
        return false;
    }
    if (!project.Save(&reason))
        return false;
    // The tree file gets a single line, kModelCaption followed by "1", which names the same model
    // folder as CreateProject.
    if (!qvos::WriteTextLines(project.GetTreeFileName(),
                              {std::string(SharedNames::kModelCaption) + "1"}, true, &reason))
        return false;

    if (!w_.p_dm.CreateTree(dir, &reason)) {
        failure = kStrCreateTreeTable;
        return false;
    }
    try {
        // Clamps the method to 0..3 so the string id stays between 30 and 33. For example, Model 5
        // becomes 0 and selects id 30.
        const int method = project.Model >= 0 && project.Model <= 3 ? project.Model : 0;
        w_.p_dm.AddNodeRec({1, 0, 0, 0},
                           HovanString(kStrModelComment + method) + project.Source + ". ");
    } catch (const qvdb::TableError& e) {
        // The tree table is closed on this path too, before the error is returned.
        w_.p_dm.CloseTree();
        failure = kStrCreateTreeTable;
        reason = e.what();
        return false;
    }
    w_.p_dm.CloseTree();

    const std::string attached = S2_GetAttachedFile();
    // An installed attached file is copied into the project folder. Without one, the empty RTF
    // document is written in its place.
    if (fs::is_regular_file(attached, ec)) {
        if (!F_CopyFile(attached, dir)) {
            reason = "Cannot copy " + attached;
            return false;
        }
    } else if (!qvos::WriteFileAtomic(project.GetDocFileName(), kEmptyRtf, &reason)) {
        return false;
    }

    TCQV2Waves waves;
    // Vorlen waves load only for Vorlen data that is not an FA problem. A failed load only warns
    // and falls back to Init, so creation goes on.
    if (project.AreDataFromVorlen() && !project.IsFAProblem() &&
        !waves.LoadVorlenWaves(qvos::JoinPath(project.VorlenIMap, "\\waves.atr"))) {
        MesBoxC(1, w_.Handle(), HovanString(kStrVorlenWaves), "");
        waves.Init();
    }
    if (!waves.Save(dir, &reason))
        return false;

    // The primary model the properties dialog left in the temporary folder.
    const std::string temp = S2_GetProjTempDir();
    // The copy counts as successful only if the model table actually arrived in the model folder.
    if (!F_CopyDirFiles(qvos::JoinPath(temp, SharedNames::kModelMask), modelFolder, true) ||
        !fs::is_regular_file(qvos::JoinPath(modelFolder, SharedNames::kModelTable), ec)) {
        failure = kStrCopyModel;
        return false;
    }
    if (!S2_CreateDBTable(modelFolder, SharedNames::kModelBackupTable, &reason))
        return false;
    // The temporary model files are cleared only after every step has succeeded.
    F_ClearDirectory(qvos::JoinPath(temp, SharedNames::kModelMask), true, true);
    return true;
}

bool THovanProjectCommands::CreateProject(const TCQV2Project& filled)
{
    // The new project's "ptree.db" is made through the data module's table, which the open
    // project holds: that project is closed first, as the user would close it.
    if (!CloseProject())
        return false;
    // Works on a copy so the dialog's project is left unchanged. Stripping trailing separators
    // lets HovanFolderName return the last folder name.
    TCQV2Project project = filled;
    project.ProjectDir = std::string(qvos::StripTrailingSeparators(filled.ProjectDir));
    const std::string& dir = project.ProjectDir;
    const std::string name = HovanFolderName(dir);
    const std::string container = fs::path(dir).parent_path().string();
    // A relative or nameless folder is refused before anything is created on disk.
    if (name.empty() || !fs::path(dir).is_absolute()) {
        Error(kStrCannotCreateFolder, "The project has no folder.");
        return false;
    }
    // A folder of the same name in any letter case is another project's, never ours to fill.
    if (HovanNameTaken(container, name)) {
        Error(kStrCannotCreateFolder, "\"" + name + "\" already exists in \"" + container + "\".");
        return false;
    }
    // The model folder is kModelCaption plus "1" inside the project folder, for example
    // "<dir>\\<caption>1".
    const std::string modelFolder = Child(dir, std::string(SharedNames::kModelCaption) + "1");
    int failure = 0;
    std::string reason;
    bool made = false;
    {
        qvui::WaitCursor wait;
        made = CreateSteps(project, modelFolder, failure, reason);
    }
    // On any failure the whole project folder is deleted. That folder can only be new, because
    // HovanNameTaken ruled out an existing one.
    if (!made) {
        if (failure != 0)
            Error(failure, reason);
        else
            ErrorText(std::string(SharedNames::kSaveDataError) +
                      (reason.empty() ? "" : "\n" + reason));
        F_DeleteDirectory(dir, true);
        if (IsDir(dir))
            MesBoxC(1, w_.Handle(),
                    "The unfinished project folder could not be removed:\n" + dir +
                        "\nPlease remove it before creating a project of that name.",
                    "");
        return false;
    }
    // The list changes only when the project was made in the current working folder. Insert
    // returns the new entry's index, which is then selected.
    if (HovanSameFolder(container, workFolder_)) {
        const int at = projects_.Insert(THovanProjectList::MakeEntry(dir));
        ShowProjects();
        SelectProject(at);
        w_.p_lvProj->setFocus();
    }
    return true;
}

void THovanProjectCommands::NewProject(TCProjKind kind)
{
    if (workFolder_.empty() || !CloseProject())
        return;
    TCQV2Project project;
    project.Kind = kind;
    // The dialog is given true and the working folder for a new project. Cancelling it creates
    // nothing.
    if (!dialogs_.properties || !dialogs_.properties(&w_, project, true, workFolder_))
        return;
    // Repaints so the dialog's area is redrawn before the long creation starts.
    w_.repaint();
    CreateProject(project);
}

void THovanProjectCommands::Properties()
{
    if (!w_.ProjectOpen() || !dialogs_.properties)
        return;
    // The dialog gets false as its third argument while modules run. The project is saved only
    // when the dialog returns true.
    if (!dialogs_.properties(&w_, w_.p_project, !w_.modules().AnyRunning(), std::string()))
        return;
    w_.repaint();
    std::string reason;
    if (!w_.p_project.Save(&reason))
        ErrorText(std::string(SharedNames::kSaveDataError) + "\n" + reason);
}

void THovanProjectCommands::WaveList()
{
    if (!w_.ProjectOpen() || !dialogs_.waveManager)
        return;
    TCQV2Project& project = w_.p_project;
    // The fourth argument is false only for FA tomography projects.
    if (!dialogs_.waveManager(&w_, w_.p_waves, project.Impex, project.Kind != pkFATomography,
                              false))
        return;
    std::string reason;
    if (!w_.p_waves.Save(project.ProjectDir, &reason))
        ErrorText(std::string(SharedNames::kSaveDataError) + "\n" + reason);
}

void THovanProjectCommands::AttachedFile()
{
    // Does nothing when no project is open and reports only a failure to open the document.
    if (w_.ProjectOpen() && !F_OpenRegistDoc(w_.p_project.GetDocFileName()))
        Error(kStrAttachedFile);
}

void THovanProjectCommands::OpenSelected()
{
    const int at = SelectedProject();
    if (at < 0)
        return;
    // The name is copied before CloseProject, and OpenProject looks it up again by name.
    const std::string name = projects_[static_cast<std::size_t>(at)].name;
    if (!CloseProject())
        return;
    OpenProject(name);
}

void THovanProjectCommands::RenameSelected()
{
    ClosedProjectDialog(&HovanRenameProjectDlg);
}

void THovanProjectCommands::CopySelected()
{
    ClosedProjectDialog(&HovanCopyProjectDlg);
}

std::string THovanProjectCommands::SelectedClosedProject() const
{
    const int at = SelectedProject();
    if (at < 0)
        return {};
    const std::string& name = projects_[static_cast<std::size_t>(at)].name;
    // The open project's menu is blocked.
    return w_.ProjectOpen() && name == ProjectName() ? std::string() : name;
}

void THovanProjectCommands::ClosedProjectDialog(bool (*dialog)(QWidget*, std::uint32_t,
                                                               std::string&))
{
    const std::string name = SelectedClosedProject();
    if (name.empty())
        return;
    // The dialog starts with the project's full path. Whatever it leaves in text becomes the name
    // to select; if no listed name matches, the first project is selected.
    std::string text = Child(workFolder_, name);
    if (dialog(&w_, w_.Handle(), text))
        FillProjectList(text);
}

void THovanProjectCommands::DeleteSelected()
{
    const std::string name = SelectedClosedProject();
    if (name.empty())
        return;
    // The index is kept so that a neighbouring project can be selected after the removal.
    const int at = SelectedProject();
    // A result of 0 from the confirmation box cancels the delete.
    if (MesBoxC(2, w_.Handle(), HovanString(kStrConfirmDelete, name), "") == 0)
        return;
    const std::string folder = Child(workFolder_, name);
    std::string failure;
    bool busy = false;
    {
        qvui::WaitCursor wait;
        // All or nothing, as a node's delete: every node held, the folder moved aside whole,
        // and only then removed.
        THovanNodeHolds holds;
        std::string aside;
        // Holds are taken on the project's node folders first. When busy is set, the holder's
        // message is shown unchanged and nothing is removed.
        if (holds.Take(HovanNodeFolders(folder, -1), THovanNodeHolds::Use::kChange, &failure,
                       &busy)) {
            // Only a folder with no obstacle is moved aside; the moved copy is then removed. Any
            // failure text leaves the listed entry in place.
            failure = HovanRemovalObstacle(folder);
            if (failure.empty() && HovanMoveAside(folder, &aside, &failure))
                HovanRemoveAside(aside);
        }
    }
    if (busy) {
        ErrorText(failure);
        return;
    }
    if (!failure.empty()) {
        Error(kStrCannotRemove, failure);
        return;
    }
    // The entry is removed without rescanning the folder.
    projects_.Remove(static_cast<std::size_t>(at));
    ShowProjects();
    if (projects_.Count() > 0)
        SelectProject(std::min(at, static_cast<int>(projects_.Count()) - 1));
}

void THovanProjectCommands::AddProject()
{
    // Adding needs a working folder and no open project. The dialog starts at the working folder,
    // and its result is the name to select after the rescan.
    if (workFolder_.empty() || w_.ProjectOpen())
        return;
    std::string text = workFolder_;
    if (HovanAddProjectDlg(&w_, w_.Handle(), text))
        FillProjectList(text);
}

void THovanProjectCommands::UpdateCommands()
{
    THovanCommandInput in;
    in.projectOpen = w_.ProjectOpen();
    in.haveWorkFolder = !workFolder_.empty();
    // HovanCommandStates derives every state from these two inputs. The four project commands and
    // the project menu all share projectMenu.
    const THovanCommandStates s = HovanCommandStates(in);
    auto enable = [this](const char* caption, bool on) {
        if (QAction* action = w_.Command(caption))
            action->setEnabled(on);
    };
    w_.p_cbWork->setEnabled(s.workFolders);
    enable("&New Working Folder...", s.workFolders);
    enable("New &I-Project...", s.newProject);
    enable("New &M-Project...", s.newProject);
    enable("&Add Project from...", s.addProject);
    w_.p_mnuProject->setEnabled(s.projectMenu);
    for (const char* caption : {"&Properties...", "&WaveList...", "&Attached File...", "&Close"})
        enable(caption, s.projectMenu);
}

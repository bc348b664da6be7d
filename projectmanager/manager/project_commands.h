// The manager window's working folders and projects: the working-folder list kept between
// starts, the project list of the current working folder, and opening, closing, creating,
// renaming, copying, adding and deleting projects, with the "Project" menu's commands.
// Creating (from a filled project object), opening and closing are functions that tests call
// without dialogs; the dialogs of the dialog library are reached through THovanProjectDialogs.
#pragma once

#include "model/project/project.h"
#include "model/project/waves.h"
#include "projectmanager/manager/project_list.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class THovanMainWin;

// The dialog library's project-properties and wave-list dialogs, as the manager calls them.
struct THovanProjectDialogs {
    // (owner, project, editable, working folder: not empty for a new project) -> accepted
    std::function<bool(QWidget*, TCQV2Project&, bool, const std::string&)> properties;
    // (owner, wave list, import-export folder, adding allowed, deleting allowed) -> accepted
    std::function<bool(QWidget*, TCQV2Waves&, const std::string&, bool, bool)> waveManager;
};
// The dialogs of the dialog library: DisplayProjectProprties and DisplayWaveManager.
THovanProjectDialogs HovanDefaultProjectDialogs();

class THovanProjectCommands : public QObject
{
    Q_OBJECT
  public:
    explicit THovanProjectCommands(THovanMainWin& window);

    void SetDialogs(THovanProjectDialogs dialogs) { dialogs_ = std::move(dialogs); }

    // ---- Working folders ----

    // The deferred start: the working-folder list, the last working folder and its projects,
    // and the last project opened.
    void StartUp();
    // On close: the list, and the keys "Work" and "Name". Raises std::runtime_error.
    void SaveWorkFolders() const;
    const std::string& WorkFolder() const { return workFolder_; }
    // Another working folder chosen in the drop-down.
    void ChooseWorkFolder(const std::string& folder);
    void NewWorkFolder();

    // ---- The project list ----

    const THovanProjectList& Projects() const { return projects_; }
    // Lists the working folder's projects and selects the one of that name (else the first).
    void FillProjectList(const std::string& select);
    // The selected entry's index, -1 for none.
    int SelectedProject() const;
    void SelectProject(int index);
    // The list's context menu may open: not on an empty list or without a selection; on the
    // open project the user is told that it is blocked.
    bool ProjectMenuAllowed();

    // ---- Projects ----

    // The open project's name; empty when none is open.
    std::string ProjectName() const;
    bool OpenProject(const std::string& name);
    // False when a running module keeps the project open (the user is told).
    bool CloseProject();
    // Makes the project that the properties dialog filled: its folder with the first model
    // node, project file, tree file, "ptree.db", attached document, wave list and primary
    // model. All or nothing: on a failure the user is told and the folder is removed again.
    // The open project is closed first; false when a running module keeps it open.
    bool CreateProject(const TCQV2Project& project);

    // The commands.
    void NewProject(TCProjKind kind);
    void Properties();
    void WaveList();
    void AttachedFile();
    void OpenSelected();
    void RenameSelected();
    void CopySelected();
    void DeleteSelected();
    void AddProject();

    void UpdateCommands();

  private:
    // The selected project's name when it is not the open one; empty otherwise.
    std::string SelectedClosedProject() const;
    // Runs the rename or copy dialog on the selected closed project; the list follows it.
    void ClosedProjectDialog(bool (*dialog)(QWidget*, std::uint32_t, std::string&));
    void ShowProjects();
    void RedrawProjects();
    void Error(int stringId, const std::string& reason = {}) const;
    void ErrorText(const std::string& text) const;
    bool CreateSteps(const TCQV2Project& project, const std::string& modelFolder, int& failure,
                     std::string& reason);

    THovanMainWin& w_;
    THovanProjectDialogs dialogs_;
    THovanProjectList projects_;
    std::string workFolder_;
};

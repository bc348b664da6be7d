// The manager window's commands around the processing tree and the suite: which commands are
// enabled (rules without windows, so that tests call them directly), the tree's context menu
// with the module items and the two solver logs, the utilities of the tools menu and the
// readme of the help menu.
#pragma once

#include "model/project/project.h"

#include <QObject>

#include <map>
#include <string>

class QAction;
class QPoint;
class THovanMainWin;

// ---- Enabling rules ----

struct THovanCommandInput {
    bool projectOpen = false;
    bool haveWorkFolder = false; // the current working folder is not empty
    int currentLevel = -1;       // the tree handler's current node; -1 for none
    bool modelEditorOnCurrent = false;
};

struct THovanCommandStates {
    bool workFolders = false; // the drop-down and "&New Working Folder..."
    bool newProject = false;  // "New &I-Project..." and "New &M-Project..."
    bool addProject = false;  // "&Add Project from..."
    bool projectMenu = false; // the menu "Project" and its tool buttons
    bool staticsTool = false; // "Statics Calculator"
};

THovanCommandStates HovanCommandStates(const THovanCommandInput& in);

// What the tree's context menu depends on, for the selected node.
struct THovanTreeMenuInput {
    int level = -1;
    TCProjKind kind = pkNone;
    bool vorlen = false;         // the project's observations come from Vorlen
    bool busy = false;           // a module runs on the node
    bool children = false;       // the node has children
    bool nazliLog = false;       // the node folder holds "\log.nazli"
    bool fennoLog = false;       // ... "\log.fenno"
    bool solvedWaves = false;    // "FENNOWaves" of section "NAZLI" in "\local2.set" is not empty
    std::string settingsRefusal; // why "\local2.set" was not read: no plain file in its place
};

struct THovanMenuItemState {
    bool shown = false;
    bool enabled = false;
};

// Tags of the tree's context menu: the module-table index, or one of the two logs.
constexpr int kTagNazliLog = 101;
constexpr int kTagFennoLog = 102;
// The item tags in menu order.
constexpr int kHovanTreeMenuTags[] = {0,  1,  2,   4,  5,  6,  7,  8,   9,
                                      10, 11, 101, 13, 18, 14, 15, 102, 17};

THovanMenuItemState HovanTreeMenuItem(int tag, const THovanTreeMenuInput& in);

// The utilities of the tools menu by tag (1 to 5): acronym and program.
struct THovanUtility {
    int tag;
    const char* acronym;
    const char* program;
};
const THovanUtility* FindHovanUtility(int tag);

// ---- The window's side ----

class THovanManagerCommands : public QObject
{
    Q_OBJECT
  public:
    explicit THovanManagerCommands(THovanMainWin& window);

    // The item of the tree's context menu with that tag; null for none.
    QAction* TreeItem(int tag) const;
    // Shows, hides and enables the context menu's items for the selected node. Settings of the
    // node that cannot be read (no plain file) grey its solution's items: the user is told why
    // once, not again while the same refusal stands.
    void PrepareTreeMenu();
    // The context menu over the node at a point of the tree's viewport: the node is selected
    // first. Nothing over empty space.
    void TreeMenuAt(const QPoint& at);

    // Opens a solver log of the selected node (tag 101 or 102); false when it could not.
    bool OpenLog(int tag);
    // Starts a utility of the tools menu; false when nothing was started.
    bool StartUtility(int tag);
    void OpenReadme();

    void UpdateCommands();
    THovanCommandInput CommandInput() const;
    THovanTreeMenuInput TreeMenuInput() const;

  private:
    void TreeItemClicked(int tag);

    THovanMainWin& w_;
    std::map<int, QAction*> treeItems_;
    std::string toldSettings_; // the settings refusal last told
};

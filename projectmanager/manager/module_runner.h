// The manager window's side of the modules: the launch from the tree's context menu (the
// pre-launch checker, the solvers' new child nodes, the extra arguments), the status records
// of channel 10, the running-module list with its commands, and the end of a launched process
// that never reported or ended without its close record.
#pragma once

#include "projectmanager/manager/module_table.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QAction;
class THovanMainWin;
namespace qvui
{
class ChildWatch;
struct ChildEnd;
} // namespace qvui

// What launching and tracking need of the processing tree; the tree handler provides it.
class THovanTreeLink
{
  public:
    virtual ~THovanTreeLink() = default;
    // The selected node when it can be worked on (its folder was found); none otherwise.
    virtual std::optional<THovanNodeKey> CurrentNode() const = 0;
    virtual std::string NodeFolder(const THovanNodeKey& node) const = 0;
    // Nodes in the whole tree.
    virtual int NodeCount() const = 0;
    virtual bool HasChildren(const THovanNodeKey& node) const = 0;
    // A new last child of the node with its folder, files and "ptree.db" record (empty
    // comment), scrolled into view. All or nothing: on failure no part of it stays, and the
    // reason goes to *reason. *notice, made or not, names the nodes it read whose dead
    // program's change was given back (empty when none).
    virtual std::optional<THovanNodeKey>
    CreateChildNode(const THovanNodeKey& parent, std::string* reason, std::string* notice) = 0;
    // The folders a new child of the node takes its files from (THovanProcTree::ChildSources).
    virtual std::vector<std::string> ChildSources(const THovanNodeKey& parent) const
    {
        return {NodeFolder(parent)};
    }
    // Removes the node with its subtree, its folder and the records of both (no question);
    // false with the message for the user.
    virtual bool DeleteNode(const THovanNodeKey& node, std::string* reason) = 0;
    virtual void SetNodeRunning(const THovanNodeKey& node, bool running) = 0;
    // Replaces the node's comment in "ptree.db" and shows it when the node is current; false
    // with the reason when it cannot be stored.
    virtual bool SetNodeComment(const THovanNodeKey& node, const std::string& comment,
                                std::string* reason) = 0;
};

class THovanProcTree;
class THovanTreeCommands;
// The processing tree of the main window as launching sees it.
std::unique_ptr<THovanTreeLink> MakeProcTreeLink(THovanProcTree& tree,
                                                 THovanTreeCommands& commands);

class THovanModuleRunner : public QObject
{
    Q_OBJECT
  public:
    // Joins the window: its running-module list, that list's context menu and the module
    // table. Lives as long as the window.
    explicit THovanModuleRunner(THovanMainWin& window);
    ~THovanModuleRunner() override;

    void SetTreeLink(THovanTreeLink* tree) { tree_ = tree; }
    void AdoptTreeLink(std::unique_ptr<THovanTreeLink> tree)
    {
        ownedTree_ = std::move(tree);
        tree_ = ownedTree_.get();
    }
    // Called after every change of the running list (the window updates its commands).
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The module of table index `index` on the current node; false when nothing was started
    // (the user has been told why, unless the checker refused and told it itself).
    bool LaunchModule(std::size_t index);
    // Gives back what killed programs' changes left in the nodes the module reads (the node;
    // for a solver also the nodes its new node is made from) before the checker or the module
    // opens them, which would give it back without a word, and tells the user once. False,
    // after a box with the reason, when a change cannot be given back.
    bool GiveBackBeforeLaunch(std::uint16_t id, const THovanNodeKey& node);
    // Runs hovt on the node folder for the ids it checks and waits for it: true when the
    // launch may go on.
    bool CheckBeforeLaunch(const std::string& folder, std::uint16_t id);
    // The current node holds an inverse-problem solution.
    bool HasInverseSolution() const;
    // A record of channel 10.
    void OnModuleMessage(const qvos::Message& message);

    // Commands of the running-module list's context menu, by caption.
    QAction* RunCommand(const QString& caption) const;
    void CheckActive();
    void ShutDownAll();
    // Rebuilds the running-module list and shows its panel while modules run.
    void RefreshActiveList();

  private:
    void ModuleEnded(const THovanRunRec& record);
    void LaunchEnded(const qvui::ChildEnd& end);
    void WriteImportNote(const THovanRunRec& record);
    void RemoveSolverNode(const THovanNodeKey& node);
    void ShowNodeState(const THovanNodeKey& node);
    void SendToSelected(std::uint16_t code);
    void UpdateRunCommands();
    void Changed();
    void Tell(const std::string& text) const;

    THovanMainWin& window_;
    std::unique_ptr<THovanTreeLink> ownedTree_;
    THovanTreeLink* tree_ = nullptr;
    std::function<void()> onChange_;
    std::unique_ptr<qvui::ChildWatch> watch_;
    // Every launched process until it ends: its serial, the node made for it (solvers) and
    // whether its 141 came.
    struct Launched {
        std::int16_t serial = -1;
        std::optional<THovanNodeKey> newNode;
        bool reported = false;
    };
    std::map<pid_t, Launched> launched_;
    std::map<QString, QAction*> runCommands_;
};

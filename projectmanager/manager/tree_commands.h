// THovanTreeCommands: the main window's side of the processing tree: the node strip under the
// tree (the node label and the comment memo), the "&Tree" commands and their enabled states,
// the messages of the node operations, and opening and closing a project's tree.
#pragma once

#include "projectmanager/manager/module_table.h"

#include <QObject>

#include <cstdint>
#include <string>

class QTreeWidgetItem;
class THovanMainWin;
class THovanProcTree;
enum class THovanCopyKind : std::int8_t;
struct THovanCopyResult;

class THovanTreeCommands : public QObject
{
    Q_OBJECT
  public:
    THovanTreeCommands(THovanMainWin& window, THovanProcTree& tree);

    // The open project's tree: the tree file must exist (else string 16) and "ptree.db" must
    // open (else string 14 and the reason): false with the message. Then the tree is loaded:
    // its first node is selected, or its message shown and the tree left empty.
    bool OpenProjectTree(std::string& message);
    // Stores an edited comment, saves the tree file, empties the tree and the node strip and
    // closes "ptree.db".
    void CloseProjectTree();

    // Enables the "&Tree" commands by the selected node, the project and the running modules.
    void UpdateCommands();

    // Stores the memo's text as the current node's comment when it was edited.
    void StoreEditedComment();
    bool CommentEdited() const { return edited_; }
    // Replaces a node's comment (an importer's note) and shows it when that node is current.
    // False with the reason when the table refuses it.
    bool ReplaceNodeComment(const THovanNodeKey& key, const std::string& comment,
                            std::string* reason = nullptr);

    // The commands.
    void CreateONode();
    void DeleteSelectedNode();
    void CopySelectedNode();
    void CopyHorizon();
    void Paste();
    void RestoreTree();
    void ExpandNode();
    void ExpandTree();
    void Collapse();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnCurrentChanged(QTreeWidgetItem* item);
    void FinishCopy(QTreeWidgetItem* target);
    void ShowCopyEnd(THovanCopyKind kind, const THovanCopyResult& result);
    void Select(QTreeWidgetItem* item);
    bool Busy() const;
    bool UsableSelection() const;
    void Error(int stringId, const std::string& reason = {}) const;
    void Inform(const std::string& text) const;
    // The nodes an operation gave back a dead program's change of (HovanRecoveredNotice).
    void InformRecovered(const std::string& notice) const;
    bool Confirm(int stringId) const;

    THovanMainWin& w_;
    THovanProcTree& tree_;
    bool edited_ = false;
};

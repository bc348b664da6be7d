// THovanProcTree: the processing tree of the open project, shown in the main window's tree
// view. Nodes are the view's items, captioned "Model 1", "Observations 2", ...; each is a
// folder of the project, and each has a record with its comment in "ptree.db" of the data
// module. The handler reads and writes the tree file, maps nodes to keys and folders, keeps
// the current node, and carries out the operations that change the tree: new nodes, deleting
// a subtree, copy and paste, and rebuilding the tree from the project's folders. It shows no
// message: failures come back as the manager's string ids and reasons.
#pragma once

#include "projectmanager/manager/module_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TCQV2Project;
class THovanDM;

// The copy a "&Copy Selected Node" or "Copy &Horizon" leaves for the paste.
enum class THovanCopyKind : std::int8_t { None = -1, Model = 0, Observations = 1, Horizon = 2 };

// The end of a copy: the new node (for a horizon copy the node pasted on), or null; a refusal
// as its string id; the reason of a failure.
struct THovanCopyResult {
    QTreeWidgetItem* node = nullptr;
    int refusal = 0;
    bool busy = false;        // a program holds a node the copy touches: the reason says which
    bool fromInverse = false; // the source was an inverse-problem node: the node is refined
    std::string comment;      // the new node's record comment (model and observations copies)
    std::string reason;
    std::string notice; // the nodes the copy gave back a dead program's change of, for the user
};

class THovanProcTree
{
  public:
    THovanProcTree(const TCQV2Project& project, THovanDM& dm, QTreeWidget* view);
    THovanProcTree(const THovanProcTree&) = delete;
    THovanProcTree& operator=(const THovanProcTree&) = delete;

    QTreeWidget* View() const { return view_; }

    // ---- The tree file ----

    // Reads the open project's tree file into the view and checks every node: its caption
    // and its folder. False with the message to show (the tree is then empty). What a killed
    // manager left aside is settled first (HovanSettleProject), and the records of the nodes
    // it left half made are removed.
    bool Load(std::string& message);
    // Writes the tree file; false with the reason.
    bool Save(std::string* error = nullptr) const;
    // Takes into the view the nodes the tree file names and the view lacks, whose folders are
    // there: those another manager of the project made meanwhile, which a save of this view
    // would drop. Called before the tree file is written from the view.
    void AdoptListed();
    // Empties the view; forgets the current node, the unusable nodes and a pending copy.
    void Clear();
    // The node pictures of the open project's kind.
    void SetImages();

    // ---- Nodes ----

    static int Level(const QTreeWidgetItem* node); // -1 for no node
    // The number of the node's caption; -1 when it is not a valid number, 0 for no node.
    static int Number(const QTreeWidgetItem* node);
    // The key of no node is (1, 0, 0, 0).
    static THovanNodeKey Key(const QTreeWidgetItem* node);
    std::string NodeFolder(const QTreeWidgetItem* node) const;
    static std::string ShortReference(const QTreeWidgetItem* node);
    void SetPicture(QTreeWidgetItem* node, bool running) const;
    QTreeWidgetItem* FindNode(const THovanNodeKey& key) const;
    QTreeWidgetItem* FirstNode() const;
    std::vector<QTreeWidgetItem*> Nodes() const; // in tree order
    int NodeCount() const;

    // ---- The current node: the selected one, taken over when the selection changes ----

    QTreeWidgetItem* CurrentNode() const { return current_; }
    const THovanNodeKey& CurrentKey() const { return currentKey_; }
    void TakeCurrent(QTreeWidgetItem* node);
    // A node whose folder was missing when it was selected stays unusable until the tree is
    // cleared.
    bool Usable(const QTreeWidgetItem* node) const;
    void MarkUnusable(QTreeWidgetItem* node);

    // ---- New and deleted nodes ----

    // A new child with its files and its record (empty comment): the parent's node settings
    // and, by level, empty observation tables or the model tables of the model or
    // forward-problem node. The nodes it is made from (ChildSources) are held for reading
    // first, what a dead program's change left in them given back; while a program changes
    // one of them nothing is made and null is returned with the in-use text (*busy). Made as
    // every new node is (NewNode): null with the reason on the inverse-problem level, after a
    // last child numbered -1 or 32767, when its folder exists already (a new node never takes
    // over another's data) or a step fails. *notice, made or not, names the nodes given back
    // (empty when none), for the user.
    QTreeWidgetItem* CreateChildNode(QTreeWidgetItem* parent, std::string* reason = nullptr,
                                     bool* busy = nullptr, std::string* notice = nullptr);
    // The folders a new child of the parent takes its files from: the parent's (its
    // settings, and the model of an inverse-problem node) and, for a forward-problem node, the
    // model node's. None for a parent that takes no children.
    std::vector<std::string> ChildSources(const QTreeWidgetItem* parent) const;

    // Results of DeleteNode.
    static constexpr int kDeleted = 0;
    static constexpr int kFolderRemains = 49; // the string id the user is shown
    static constexpr int kDeleteFailed = -1;  // the tree file or the records: see the reason
    // Deletes the node with its subtree, their folders and records, all or nothing: first
    // every node folder of the subtree is held (a program holding one refuses the delete with
    // kDeleteFailed and the in-use text), then the folder is moved aside and the tree file
    // written without the node before anything is removed; when a step fails the folder is
    // put back and kFolderRemains returned with the reason. The first node of the tree is
    // never deleted (kDeleteFailed).
    int DeleteNode(QTreeWidgetItem* node, std::string* reason = nullptr);

    // ---- Copy and paste ----

    THovanCopyKind PendingCopy() const { return copyKind_; }
    const THovanNodeKey& CopySource() const { return copySource_; }
    // True when the folder holds a horizon table ("hrzn" + anything).
    static bool HasHorizonTable(const std::string& folder);
    // Notes the node as the source of the next copy: a horizon copy, an observations copy,
    // or a model copy (model and inverse-problem nodes), which is carried out at once.
    void RecordCopy(QTreeWidgetItem* source, bool horizon);
    // A copy is pending, its source is not the target, and the target is a model node.
    bool CanPaste(const QTreeWidgetItem* target) const;
    // Carries out the pending copy onto the target (ignored for a model copy) and clears it.
    // The source (and the root model node whose settings a refined model takes) is held for
    // reading (and the model node a horizon goes to for writing), and
    // what a dead program's change left in it given back first; while a program changes it
    // (or reads the horizon's model node) the copy is refused (busy) and nothing is made;
    // programs reading the source go on. A new node is made whole or not at all (NewNode), with
    // its record; a copy of an inverse-problem node gets the refined velocity (the outside
    // program hovv) while it is made, and when that fails nothing is made and the refusal is
    // string 67. A horizon is written over the model node's as one change, all or nothing.
    THovanCopyResult CarryOutCopy(QTreeWidgetItem* target);

    // ---- Rebuilding ----

    // Replaces the tree by the node folders of the project (a model folder counts when it
    // holds "model.db"), saves the tree file and gives every node without a record one with
    // the comment. The number of nodes; 0 when no model folder was found (the tree is then
    // empty). Raises qvdb::TableError when the records cannot be written and
    // std::runtime_error when the tree file cannot. Every node folder is held meanwhile and
    // the folders earlier deletes left aside are removed first; while a program holds a node
    // nothing changes and std::runtime_error is raised with the in-use text.
    int Rebuild(const std::string& comment);

  private:
    QTreeWidgetItem* AppendNode(QTreeWidgetItem* parent, int level, int number);
    // A node after the parent's last child (a root node for no parent), with its folder; the
    // tree file saved.
    QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, std::string* reason);
    void RemoveTreeNode(QTreeWidgetItem* node);
    // Fills the folder of a node being made with its files; false with the reason.
    using NodeFiles = std::function<bool(const std::string& folder, std::string* reason)>;
    // A node after the parent's last child (a root node for no parent), whole or not at all:
    // its folder is made aside under a hidden name and filled (`files`), its record written
    // with the comment (replacing records left under its key), the tree file saved with it,
    // and only then the folder moved in with one rename. Null with the reason when a step
    // fails: the tree, the records and the folders are then as they were. A manager killed on
    // the way leaves the hidden folder, which the next open removes with the record (the tree
    // file does not name the node) or moves in (it does).
    QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, const NodeFiles& files,
                             const std::string& comment, std::string* reason);
    // Writes the tree file without the node and its subtree (none: the whole tree), and without
    // the nodes another manager of the project deleted meanwhile.
    bool SaveWithout(const QTreeWidgetItem* left, std::string* error) const;
    // The record of a node being made, replacing records left under its key.
    bool AddNewNodeRecord(const THovanNodeKey& key, const std::string& comment,
                          std::string* reason);
    // Removes the records of a node the tree does not name, and of its subtree.
    void DropRecords(const THovanNodeKey& key);
    // The files of a new child of the parent (see CreateChildNode) into the folder.
    bool MakeChildFiles(const QTreeWidgetItem* parent, const std::string& folder,
                        std::string* reason) const;
    // The folder of the node's root model node.
    std::string RootFolder(const QTreeWidgetItem* node) const;
    void ForgetWithin(const QTreeWidgetItem* node);
    void ForgetCopyWithin(const THovanNodeKey& key);
    bool CopySettings(const std::string& fromFolder, const std::string& toFolder,
                      std::string* reason) const;
    // The files of a model node copied from the model or inverse-problem node into the folder.
    bool CopyModelFiles(const QTreeWidgetItem* source, const std::string& to,
                        std::string* reason) const;
    bool CopyObservationFiles(const std::string& from, const std::string& to,
                              std::string* reason) const;
    // The source's horizon tables written over the model node's as one change (all or none).
    static bool PasteHorizon(const std::string& from, const std::string& to, std::string* reason);
    static void SortChildren(QTreeWidgetItem* parent, QTreeWidget* view);

    const TCQV2Project& project_;
    THovanDM& dm_;
    QTreeWidget* view_;
    QTreeWidgetItem* current_ = nullptr;
    THovanNodeKey currentKey_{1, 0, 0, 0};
    THovanCopyKind copyKind_ = THovanCopyKind::None;
    THovanNodeKey copySource_{};
};

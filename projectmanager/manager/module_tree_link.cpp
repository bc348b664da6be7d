// The processing tree as launching and tracking see it: nodes by their keys.
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/module_runner.h"
#include "projectmanager/manager/proc_tree.h"
#include "projectmanager/manager/tree_commands.h"

#include <QTreeWidget>

namespace
{

// Serves THovanTreeLink calls from a THovanProcTree by turning each key into a tree item with
// FindNode. A key without an item answers as empty, false or a no-op; DeleteNode is the exception.
// Tree and commands are held by reference, so both must outlive the link.
class TProcTreeLink : public THovanTreeLink
{
  public:
    TProcTreeLink(THovanProcTree& tree, THovanTreeCommands& commands)
        : tree_(tree), commands_(commands)
    {
    }

    // Null when nothing is current or the current item is not usable.
    std::optional<THovanNodeKey> CurrentNode() const override
    {
        const QTreeWidgetItem* node = tree_.CurrentNode();
        if (!node || !tree_.Usable(node))
            return std::nullopt;
        return THovanProcTree::Key(node);
    }
    std::string NodeFolder(const THovanNodeKey& node) const override
    {
        const QTreeWidgetItem* item = tree_.FindNode(node);
        return item ? tree_.NodeFolder(item) : std::string();
    }
    int NodeCount() const override { return tree_.NodeCount(); }
    bool HasChildren(const THovanNodeKey& node) const override
    {
        const QTreeWidgetItem* item = tree_.FindNode(node);
        return item && item->childCount() > 0;
    }
    // A child is made only under an existing parent. The new item is scrolled into view before its
    // key is returned.
    std::optional<THovanNodeKey> CreateChildNode(const THovanNodeKey& parent, std::string* reason,
                                                 std::string* notice) override
    {
        QTreeWidgetItem* item = tree_.FindNode(parent);
        QTreeWidgetItem* child =
            item ? tree_.CreateChildNode(item, reason, nullptr, notice) : nullptr;
        if (!child)
            return std::nullopt;
        tree_.View()->scrollToItem(child);
        return THovanProcTree::Key(child);
    }
    std::vector<std::string> ChildSources(const THovanNodeKey& parent) const override
    {
        const QTreeWidgetItem* item = tree_.FindNode(parent);
        return item ? tree_.ChildSources(item) : std::vector<std::string>{};
    }
    // A missing node counts as deleted. kFolderRemains is a failure: the reason gets HovanString's
    // text for it first, joined to any earlier reason by a newline. Only kDeleted returns true.
    bool DeleteNode(const THovanNodeKey& node, std::string* reason) override
    {
        QTreeWidgetItem* item = tree_.FindNode(node);
        if (!item) // already gone: nothing is left of it
            return true;
        const int result = tree_.DeleteNode(item, reason);
        if (result == THovanProcTree::kFolderRemains && reason)
            *reason = HovanString(result) + (reason->empty() ? "" : "\n" + *reason);
        return result == THovanProcTree::kDeleted;
    }
    // Changes only the node's picture; an unknown key is ignored.
    void SetNodeRunning(const THovanNodeKey& node, bool running) override
    {
        if (QTreeWidgetItem* item = tree_.FindNode(node))
            tree_.SetPicture(item, running);
    }
    // Goes through the commands, not the tree, unlike the other calls.
    bool SetNodeComment(const THovanNodeKey& node, const std::string& comment,
                        std::string* reason) override
    {
        return commands_.ReplaceNodeComment(node, comment, reason);
    }

  private:
    THovanProcTree& tree_;
    THovanTreeCommands& commands_;
};

} // namespace

// The caller owns the link; tree and commands are only referenced.
std::unique_ptr<THovanTreeLink> MakeProcTreeLink(THovanProcTree& tree, THovanTreeCommands& commands)
{
    return std::make_unique<TProcTreeLink>(tree, commands);
}

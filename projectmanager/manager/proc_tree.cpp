// The processing tree in the view: the tree file, node keys, folders and pictures, the
// current node.
#include "projectmanager/manager/proc_tree.h"

#include "model/project/project.h"
#include "platform/os/text_file.h"
#include "projectmanager/manager/hovan_dm.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/node_holds.h"
#include "projectmanager/manager/tree_names.h"

#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace
{

// Set on an item whose folder was missing when it was selected.
constexpr int kUnusableRole = Qt::UserRole + 1;

// Drawing of the view is suspended while it lives.
class SuspendDrawing
{
  public:
    explicit SuspendDrawing(QTreeWidget* view) : view_(view), was_(view->updatesEnabled())
    {
        view_->setUpdatesEnabled(false);
    }
    ~SuspendDrawing() { view_->setUpdatesEnabled(was_); }
    SuspendDrawing(const SuspendDrawing&) = delete;
    SuspendDrawing& operator=(const SuspendDrawing&) = delete;

  private:
    QTreeWidget* view_;
    bool was_;
};

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

THovanProcTree::THovanProcTree(const TCQV2Project& project, THovanDM& dm, QTreeWidget* view)
    : project_(project), dm_(dm), view_(view)
{
}

bool THovanProcTree::Load(std::string& message)
{
    Clear();
    // What a delete or a new node that a killed manager left half done is settled first: put
    // back when the tree file still names the node, removed otherwise.
    const std::vector<THovanNodeKey> gone = HovanSettleProject(project_.ProjectDir);
    // A pipe or a device in the tree file's place is not read: told as a file that cannot be
    // read, with why.
    std::string refusal;
    const auto lines = qvos::ReadNodeTextLines(project_.GetTreeFileName(), &refusal);
    if (!lines) {
        message = refusal.empty() ? HovanString(16) : HovanString(16) + "\n" + refusal;
        return false;
    }
    const std::vector<hovtree::TreeLine> nodes = hovtree::ReadTreeLines(*lines);
    if (nodes.empty()) {
        message = HovanString(21);
        return false;
    }
    bool ok = true;
    {
        SuspendDrawing suspend(view_);
        std::vector<QTreeWidgetItem*> parents;
        for (const hovtree::TreeLine& line : nodes) {
            parents.resize(static_cast<std::size_t>(line.level));
            auto* item =
                parents.empty() ? new QTreeWidgetItem(view_) : new QTreeWidgetItem(parents.back());
            item->setText(0, QString::fromStdString(line.caption));
            parents.push_back(item);
            if (!hovtree::IsValidCaption(line.caption, line.level)) {
                message = HovanString(22, line.caption);
                ok = false;
                break;
            }
            if (!IsFolder(NodeFolder(item))) {
                message = HovanString(51);
                ok = false;
                break;
            }
            SetPicture(item, false);
        }
    }
    if (!ok) {
        Clear();
        return false;
    }
    // A new node is recorded before the tree file names it: the record of one left half made
    // goes with its folder.
    for (const THovanNodeKey& key : gone)
        if (!FindNode(key))
            DropRecords(key);
    return true;
}

bool THovanProcTree::Save(std::string* error) const
{
    return SaveWithout(nullptr, error);
}

bool THovanProcTree::SaveWithout(const QTreeWidgetItem* left, std::string* error) const
{
    // A node the tree file no longer names and whose folder is gone was deleted by another
    // manager of the project: named again, the project would not open for a node with no folder.
    // The node this manager makes is still in its aside folder, which it holds.
    const std::vector<THovanNodeKey> listed = HovanListedNodes(project_.ProjectDir);
    auto deletedElsewhere = [&](const QTreeWidgetItem* item) {
        const std::string folder = NodeFolder(item);
        if (listed.empty() || IsFolder(folder) ||
            std::find(listed.begin(), listed.end(), Key(item)) != listed.end())
            return false;
        const std::filesystem::path path(folder);
        return !qvos::HoldsNode(
            (path.parent_path() / HovanAsideName(path.filename().string())).string());
    };
    std::vector<hovtree::TreeLine> nodes;
    for (const QTreeWidgetItem* item : Nodes()) {
        bool within = false;
        for (const QTreeWidgetItem* p = item; p && !within; p = p->parent())
            within = p == left || deletedElsewhere(p);
        if (!within)
            nodes.push_back({Level(item), item->text(0).toStdString()});
    }
    // The project's own file, kept as a node's: a pipe or device in its place would hold the
    // manager on the write.
    return qvos::WriteTextLines(project_.GetTreeFileName(), hovtree::WriteTreeLines(nodes), true,
                                error, qvos::LinkPolicy::kRefuse);
}

void THovanProcTree::AdoptListed()
{
    SuspendDrawing suspend(view_);
    for (const THovanNodeKey& key : HovanListedNodes(project_.ProjectDir)) {
        if (FindNode(key) || !IsFolder(hovtree::NodeFolder(project_.ProjectDir, key)))
            continue;
        int level = 0;
        while (level + 1 < hovtree::kLevels && key[static_cast<std::size_t>(level) + 1] > 0)
            ++level;
        THovanNodeKey parentKey = key;
        parentKey[static_cast<std::size_t>(level)] = 0;
        QTreeWidgetItem* parent = level == 0 ? nullptr : FindNode(parentKey);
        if (level > 0 && !parent)
            continue;
        const int number = key[static_cast<std::size_t>(level)];
        // Among its siblings by number, as the folders are.
        const int count = parent ? parent->childCount() : view_->topLevelItemCount();
        int at = 0;
        while (at < count && Number(parent ? parent->child(at) : view_->topLevelItem(at)) < number)
            ++at;
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromStdString(hovtree::NodeCaption(level, number)));
        if (parent)
            parent->insertChild(at, item);
        else
            view_->insertTopLevelItem(at, item);
        SetPicture(item, false);
    }
}

void THovanProcTree::Clear()
{
    current_ = nullptr;
    currentKey_ = Key(nullptr);
    copyKind_ = THovanCopyKind::None;
    view_->clear();
}

void THovanProcTree::SetImages()
{
    const TImageList& images = project_.IsInvProj() ? dm_.p_imlTreeI : dm_.p_imlTreeM;
    view_->setIconSize(QSize(images.Width(), images.Height()));
    for (QTreeWidgetItem* item : Nodes())
        SetPicture(item, item->data(0, Qt::UserRole).toBool());
}

int THovanProcTree::Level(const QTreeWidgetItem* node)
{
    int level = -1;
    for (; node; node = node->parent())
        ++level;
    return level;
}

int THovanProcTree::Number(const QTreeWidgetItem* node)
{
    return node ? hovtree::CaptionNumber(node->text(0).toStdString()) : 0;
}

THovanNodeKey THovanProcTree::Key(const QTreeWidgetItem* node)
{
    if (!node)
        return {1, 0, 0, 0};
    THovanNodeKey key{};
    for (; node; node = node->parent()) {
        const int level = Level(node);
        if (level < hovtree::kLevels)
            key[level] = static_cast<std::int16_t>(Number(node));
    }
    return key;
}

std::string THovanProcTree::NodeFolder(const QTreeWidgetItem* node) const
{
    return hovtree::NodeFolder(project_.ProjectDir, Key(node));
}

std::string THovanProcTree::ShortReference(const QTreeWidgetItem* node)
{
    return hovtree::ShortReference(Key(node));
}

void THovanProcTree::SetPicture(QTreeWidgetItem* node, bool running) const
{
    if (!node)
        return;
    const TImageList& images = project_.IsInvProj() ? dm_.p_imlTreeI : dm_.p_imlTreeM;
    node->setData(0, Qt::UserRole, running);
    node->setIcon(0, images.Icon(Level(node) * 2 + (running ? 1 : 0)));
}

QTreeWidgetItem* THovanProcTree::FindNode(const THovanNodeKey& key) const
{
    for (QTreeWidgetItem* item : Nodes())
        if (Key(item) == key)
            return item;
    return nullptr;
}

QTreeWidgetItem* THovanProcTree::FirstNode() const
{
    return view_->topLevelItemCount() > 0 ? view_->topLevelItem(0) : nullptr;
}

std::vector<QTreeWidgetItem*> THovanProcTree::Nodes() const
{
    std::vector<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(view_); *it; ++it)
        out.push_back(*it);
    return out;
}

int THovanProcTree::NodeCount() const
{
    return static_cast<int>(Nodes().size());
}

void THovanProcTree::TakeCurrent(QTreeWidgetItem* node)
{
    current_ = node;
    currentKey_ = Key(node);
}

bool THovanProcTree::Usable(const QTreeWidgetItem* node) const
{
    return node && !node->data(0, kUnusableRole).toBool();
}

void THovanProcTree::MarkUnusable(QTreeWidgetItem* node)
{
    if (node)
        node->setData(0, kUnusableRole, true);
}

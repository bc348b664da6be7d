// The operations that change the processing tree: new child and model nodes with their
// files, deleting a subtree, copy and paste, rebuilding the tree from the project's folders.
#include "projectmanager/manager/proc_tree.h"

#include "foundation/base/files.h"
#include "foundation/base/programs.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/table_journal.h"
#include "projectmanager/manager/hovan_dm.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/node_holds.h"
#include "projectmanager/manager/tree_names.h"

#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;
namespace sn = SharedNames;

constexpr int kStrNotRefined = 67;

bool Fail(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
    return false;
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Whether the path is still the folder that was made (its identity when made).
bool SameFolder(const std::string& path, const struct stat& made)
{
    struct stat now {
    };
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
           now.st_ino == made.st_ino;
}

// Runs the refinement program on a model node being made and waits for it; true on exit code 0.
bool ReplaceWithRefined(const std::string& modelFolder)
{
    TProcessHandle p =
        CP_CreateProc(qvos::BuildCommandLine("hovv.exe", {qvos::CommandArg(modelFolder, true)}));
    if (!p || !p->Wait())
        return false;
    return p->ExitCode() == 0;
}

} // namespace

QTreeWidgetItem* THovanProcTree::AppendNode(QTreeWidgetItem* parent, int level, int number)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view_);
    item->setText(0, QString::fromStdString(hovtree::NodeCaption(level, number)));
    SetPicture(item, false);
    return item;
}

QTreeWidgetItem* THovanProcTree::NewNode(QTreeWidgetItem* parent, const NodeFiles& files,
                                         const std::string& comment, std::string* reason)
{
    const int level = Level(parent) + 1;
    if (level >= hovtree::kLevels) {
        Fail(reason, "An inverse-problem node has no children.");
        return nullptr;
    }
    // Numbered after the nodes another manager made meanwhile too.
    AdoptListed();
    const int count = parent ? parent->childCount() : view_->topLevelItemCount();
    const QTreeWidgetItem* lastNode = count == 0 ? nullptr
                                      : parent   ? parent->child(count - 1)
                                                 : view_->topLevelItem(count - 1);
    // Numbers follow the last node, not the largest one.
    const int last = lastNode ? Number(lastNode) : 0;
    if (last < 0 || last >= hovtree::kMaxNumber) {
        Fail(reason, "The last node's number leaves no number for a new one.");
        return nullptr;
    }
    const int number = last + 1;
    THovanNodeKey key = parent ? Key(parent) : THovanNodeKey{};
    key[static_cast<std::size_t>(level)] = static_cast<std::int16_t>(number);
    const std::string parentFolder = parent ? NodeFolder(parent) : project_.ProjectDir;
    const std::string name = hovtree::NodeFolderName(level, number);
    const std::string folder = qvos::JoinPath(parentFolder, name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec))) {
        Fail(reason, "The folder " + folder + " exists already.");
        return nullptr;
    }
    // The node is made aside under a hidden name and shown only whole: the tree file names it
    // first, then one rename moves it in; a manager killed before that leaves only the hidden
    // folder, which the next open removes, or puts in when the tree file names the node.
    HovanSettleAsides(parentFolder);
    const std::string aside = qvos::JoinPath(parentFolder, HovanAsideName(name));
    if (!fs::create_directory(aside, ec)) {
        // Told under the node's own name: the hidden one means nothing to the user.
        Fail(reason, !ec && HovanAsideBeingMade(aside)
                         ? HovanAsideBusyText(folder)
                         : "Cannot create the folder " + folder + ": " +
                               (ec ? ec.message() : std::string("it exists already")));
        return nullptr;
    }
    // Held while it is made, as a program holds the node it changes (the programs started in it
    // share the hold): another manager settles it only once this one has ended.
    std::string refusal;
    bool taken = false;
    const qvos::NodeHold making = qvos::HoldNode(aside, 0, &refusal, &taken);
    struct stat made {
    };
    if (!making.Held() || ::lstat(aside.c_str(), &made) != 0) {
        // Taken by another manager's settling, which removes it.
        if (!taken)
            HovanRemoveAside(aside);
        Fail(reason, "Cannot create the folder " + folder + ": " +
                         (taken ? "another program removes it" : refusal));
        return nullptr;
    }
    // A folder that is no longer the one made here was removed by another program: told as
    // such, never as a step that failed in it.
    auto vanished = [&]() -> std::string {
        if (SameFolder(aside, made))
            return {};
        return "The folder of the new node " + folder +
               " was removed by another program while the node was made: the node is not made.";
    };
    qvdb::KillPointForTesting("node-aside");
    const bool filled = files(aside, reason);
    if (filled)
        qvdb::KillPointForTesting("node-filled");
    if (!filled || !AddNewNodeRecord(key, comment, reason)) {
        if (std::string gone = vanished(); !gone.empty()) {
            Fail(reason, std::move(gone));
            return nullptr;
        }
        HovanRemoveAside(aside);
        // A copy that failed names the folder it wrote to: told as the node the user asked for.
        if (reason)
            for (std::size_t at = reason->find(aside); at != std::string::npos;
                 at = reason->find(aside, at + folder.size()))
                reason->replace(at, aside.size(), folder);
        return nullptr;
    }
    qvdb::KillPointForTesting("node-recorded");
    QTreeWidgetItem* item = nullptr;
    {
        const bool was = view_->updatesEnabled();
        view_->setUpdatesEnabled(false);
        item = AppendNode(parent, level, number);
        view_->setUpdatesEnabled(was);
    }
    // Whatever fails from here leaves the tree, the records and the folder as they were.
    auto undo = [&](std::string why) {
        Fail(reason, std::move(why));
        RemoveTreeNode(item);
        DropRecords(key);
        // Only the folder made here: what stands in its place since is another program's.
        if (vanished().empty())
            HovanRemoveAside(aside);
        return nullptr;
    };
    std::string error;
    AdoptListed();
    if (!Save(&error))
        return undo("Cannot write the tree file: " + error);
    qvdb::KillPointForTesting("node-listed");
    if (!HovanPutBack(aside, folder)) {
        // Told under the node's own name, as a folder that could not be made.
        std::string why = "Cannot create the folder " + folder + ": " + std::strerror(errno);
        if (std::string gone = vanished(); !gone.empty())
            why = std::move(gone);
        // The tree file names the node: written without it, or the next open moves it in.
        if (!SaveWithout(item, &error)) {
            Fail(reason, why);
            MarkUnusable(item);
            return nullptr;
        }
        return undo(why);
    }
    return item;
}

bool THovanProcTree::CopySettings(const std::string& fromFolder, const std::string& toFolder,
                                  std::string* reason) const
{
    // A node without settings of its own passes none on.
    const std::string settings = qvos::JoinPath(fromFolder, sn::kLocalSettingsFile);
    if (!IsFile(settings))
        return true;
    if (!F_CopyFile(settings, toFolder))
        return Fail(reason, "Cannot copy " + settings + " to " + toFolder + ".");
    return true;
}

bool THovanProcTree::MakeChildFiles(const QTreeWidgetItem* parent, const std::string& folder,
                                    std::string* reason) const
{
    if (!parent)
        return true; // a model node needs no files here
    if (!CopySettings(NodeFolder(parent), folder, reason))
        return false;
    std::string error;
    switch (Level(parent) + 1) {
    case 1:
        if (!S2_CreateObsrv(folder, &error))
            return Fail(reason, "Cannot create the observation tables: " + error);
        return true;
    case 2: // the model of the model node
        if (!S2_CopyModel(NodeFolder(parent->parent()), folder, false, &error))
            return Fail(reason, "Cannot copy the model tables: " + error);
        return true;
    case 3: // the model of the forward-problem node
        if (!S2_CopyModel(NodeFolder(parent), folder, false, &error))
            return Fail(reason, "Cannot copy the model tables: " + error);
        return true;
    default:
        return true;
    }
}

std::vector<std::string> THovanProcTree::ChildSources(const QTreeWidgetItem* parent) const
{
    const int level = Level(parent) + 1;
    if (!parent || level >= hovtree::kLevels)
        return {};
    std::vector<std::string> sources{NodeFolder(parent)};
    // A forward-problem node takes the model of its model node.
    if (level == 2)
        sources.push_back(NodeFolder(parent->parent()));
    return sources;
}

QTreeWidgetItem* THovanProcTree::CreateChildNode(QTreeWidgetItem* parent, std::string* reason,
                                                 bool* busy, std::string* notice)
{
    // The nodes the child is made from, as their last finished change left them, and no
    // program changing them meanwhile; a refusal makes nothing.
    THovanNodeHolds holds;
    const bool held = holds.Take(ChildSources(parent), THovanNodeHolds::Use::kCopy, reason, busy);
    if (notice)
        *notice = HovanRecoveredNotice(holds.Recovered());
    if (!held)
        return nullptr;
    if (!parent) {
        Fail(reason, "A new child needs its parent node.");
        return nullptr;
    }
    return NewNode(
        parent,
        [&](const std::string& folder, std::string* why) {
            return MakeChildFiles(parent, folder, why);
        },
        "", reason);
}

bool THovanProcTree::AddNewNodeRecord(const THovanNodeKey& key, const std::string& comment,
                                      std::string* reason)
{
    // The node's folder is being made, so records under its key are left from a node that is
    // gone (a rebuilt tree keeps them); they would block the new record for ever.
    try {
        dm_.DeleteNodeRecs(key);
        dm_.AddNodeRec(key, comment);
    } catch (const qvdb::TableError& e) {
        DropRecords(key);
        return Fail(reason, std::string("Cannot add the node's record: ") + e.what());
    }
    return true;
}

void THovanProcTree::DropRecords(const THovanNodeKey& key)
{
    // Records of a node the tree does not name are never shown, and the next node of the key
    // replaces them: one that cannot be removed now does no harm.
    try {
        dm_.DeleteNodeRecs(key);
    } catch (const qvdb::TableError&) {
    }
}

void THovanProcTree::ForgetWithin(const QTreeWidgetItem* node)
{
    for (const QTreeWidgetItem* p = current_; p; p = p->parent()) {
        if (p == node) {
            TakeCurrent(nullptr);
            break;
        }
    }
}

void THovanProcTree::RemoveTreeNode(QTreeWidgetItem* node)
{
    ForgetWithin(node);
    delete node;
}

void THovanProcTree::ForgetCopyWithin(const THovanNodeKey& key)
{
    // A copy noted from a deleted subtree would take whatever node gets its number next.
    if (copyKind_ != THovanCopyKind::None && hovtree::KeyWithin(copySource_, key))
        copyKind_ = THovanCopyKind::None;
}

int THovanProcTree::DeleteNode(QTreeWidgetItem* node, std::string* reason)
{
    if (!node || node == FirstNode()) {
        Fail(reason, "The first node of the tree is never deleted.");
        return kDeleteFailed;
    }
    const THovanNodeKey key = Key(node);
    const std::string folder = NodeFolder(node);
    // Every node of the subtree, so that no program is left working in a folder that goes.
    THovanNodeHolds holds;
    bool busy = false;
    std::string why;
    if (!holds.Take(HovanNodeFolders(folder, Level(node)), THovanNodeHolds::Use::kChange, &why,
                    &busy)) {
        Fail(reason, why);
        return busy ? kDeleteFailed : kFolderRemains;
    }
    HovanSettleAsides(fs::path(folder).parent_path().string());
    // The folder goes aside as one step; nothing is removed before the tree is written without
    // the node, so a failure on the way puts it back whole.
    std::string aside;
    if (IsFolder(folder)) {
        if (std::string obstacle = HovanRemovalObstacle(folder); !obstacle.empty()) {
            Fail(reason, std::move(obstacle));
            return kFolderRemains;
        }
        if (!HovanMoveAside(folder, &aside, reason))
            return kFolderRemains;
    }
    std::string error;
    AdoptListed();
    if (!SaveWithout(node, &error)) {
        // Put back at the next open when it cannot be put back now.
        if (!aside.empty())
            HovanPutBack(aside, folder);
        Fail(reason, "Cannot write the tree file: " + error);
        return kFolderRemains;
    }
    RemoveTreeNode(node);
    ForgetCopyWithin(key);
    int result = kDeleted;
    try {
        dm_.DeleteNodeRecs(key);
    } catch (const qvdb::TableError& e) {
        Fail(reason, std::string("Cannot delete the node's records: ") + e.what());
        result = kDeleteFailed;
    }
    // What cannot be removed now is hidden and goes at the next operation here or open.
    if (!aside.empty())
        HovanRemoveAside(aside);
    return result;
}

bool THovanProcTree::HasHorizonTable(const std::string& folder)
{
    const std::string table = sn::kHorizonTable;
    return F_FileExists(qvos::JoinPath(folder, table.substr(0, table.rfind('.')) + "*"));
}

void THovanProcTree::RecordCopy(QTreeWidgetItem* source, bool horizon)
{
    if (!source)
        return;
    copySource_ = Key(source);
    if (horizon)
        copyKind_ = THovanCopyKind::Horizon;
    else
        copyKind_ = Level(source) == 1 ? THovanCopyKind::Observations : THovanCopyKind::Model;
}

bool THovanProcTree::CanPaste(const QTreeWidgetItem* target) const
{
    return copyKind_ != THovanCopyKind::None && target && Level(target) == 0 &&
           Key(target) != copySource_;
}

std::string THovanProcTree::RootFolder(const QTreeWidgetItem* node) const
{
    return hovtree::NodeFolder(project_.ProjectDir, {Key(node)[0], 0, 0, 0});
}

bool THovanProcTree::CopyModelFiles(const QTreeWidgetItem* source, const std::string& to,
                                    std::string* reason) const
{
    const std::string from = NodeFolder(source);
    std::string error;
    if (!S2_CopyModel(from, to, true, &error))
        return Fail(reason, "Cannot copy the model tables: " + error);
    if (Level(source) != 3)
        return CopySettings(from, to, reason);
    // The refined model keeps the drawing settings of its root model, with the colour
    // spectrum the inversion result was viewed with.
    if (!CopySettings(RootFolder(source), to, reason))
        return false;
    const std::string spectrum = qvset::NodeSettings(from).ReadString("GRID", "VSpect", "");
    if (spectrum.empty())
        return true;
    try {
        qvset::NodeSettings(to).WriteString("GRID", "VSpect", spectrum);
    } catch (const qvset::IniError& e) {
        return Fail(reason, std::string("Cannot write the node settings: ") + e.what());
    }
    return true;
}

bool THovanProcTree::CopyObservationFiles(const std::string& from, const std::string& to,
                                          std::string* reason) const
{
    std::string error;
    if (!S2_CopyObsrv(from, to, &error))
        return Fail(reason, "Cannot copy the observation tables: " + error);
    return CopySettings(from, to, reason);
}

bool THovanProcTree::PasteHorizon(const std::string& from, const std::string& to,
                                  std::string* reason)
{
    // Every horizon table of the source written over the model node's as one change: a
    // failure on the way leaves the node's own horizon whole.
    BCStringList names;
    const std::string table = sn::kHorizonTable;
    F_GetFileList(qvos::JoinPath(from, table.substr(0, table.rfind('.')) + "*.*"), &names, false,
                  false);
    std::vector<std::string> files;
    std::copy_if(names.begin(), names.end(), std::back_inserter(files),
                 [](const std::string& name) { return !qvos::IsRollbackJournal(name); });
    qvdb::NodeChange change(to);
    if (!change.Begin(files))
        return Fail(reason, change.Error());
    if (std::string error; !S2_CopyDBTable(from, table, to, true, &error)) {
        change.Rollback();
        return Fail(reason, error);
    }
    if (!change.Commit())
        return Fail(reason, change.Error());
    return true;
}

THovanCopyResult THovanProcTree::CarryOutCopy(QTreeWidgetItem* target)
{
    THovanCopyResult result;
    const THovanCopyKind kind = copyKind_;
    const THovanNodeKey sourceKey = copySource_;
    copyKind_ = THovanCopyKind::None;
    QTreeWidgetItem* source = FindNode(sourceKey);
    if (kind == THovanCopyKind::None || !source) {
        result.reason = "There is no node to copy.";
        return result;
    }
    // Copied from; a horizon is written into its model node.
    std::vector<std::pair<std::string, THovanNodeHolds::Use>> touched{
        {NodeFolder(source), THovanNodeHolds::Use::kCopy}};
    // A refined model takes the settings of the inversion's root model node too.
    if (kind == THovanCopyKind::Model && Level(source) == 3)
        touched.emplace_back(RootFolder(source), THovanNodeHolds::Use::kCopy);
    if (kind == THovanCopyKind::Observations && Level(target) != 0) {
        result.reason = "Observations are pasted on a model node.";
        return result;
    }
    if (kind == THovanCopyKind::Horizon) {
        if (Level(target) != 0) {
            result.reason = "A horizon is pasted on a model node.";
            return result;
        }
        if (Key(target)[0] == sourceKey[0]) {
            result.refusal = 69;
            return result;
        }
        touched.emplace_back(NodeFolder(target), THovanNodeHolds::Use::kWrite);
    }
    // The source as its last finished change left it, and no program writing meanwhile.
    THovanNodeHolds holds;
    const bool held = holds.Take(touched, &result.reason, &result.busy);
    result.notice = HovanRecoveredNotice(holds.Recovered());
    if (!held)
        return result;
    const std::string from = NodeFolder(source);
    const std::string comment = HovanString(34) + hovtree::ShortReference(sourceKey) + ". ";
    switch (kind) {
    case THovanCopyKind::Model: {
        // A copy of an inversion is refined while it is made aside: listed with the
        // inversion's start velocity it would look whole and be wrong.
        const bool fromInverse = Level(source) == 3;
        bool unrefined = false;
        result.node = NewNode(
            nullptr,
            [&](const std::string& folder, std::string* why) {
                struct stat made {
                };
                if (::lstat(folder.c_str(), &made) != 0 || !CopyModelFiles(source, folder, why))
                    return false;
                if (!fromInverse)
                    return true;
                qvdb::KillPointForTesting("node-copied");
                if (ReplaceWithRefined(folder))
                    return true;
                // A folder removed (or replaced) under it is told as such, not as a velocity
                // that could not be refined.
                unrefined = SameFolder(folder, made);
                return false;
            },
            comment, &result.reason);
        if (unrefined)
            result.refusal = kStrNotRefined;
        result.fromInverse = fromInverse;
        break;
    }
    case THovanCopyKind::Observations:
        result.node = NewNode(
            target,
            [&](const std::string& folder, std::string* why) {
                return CopyObservationFiles(from, folder, why);
            },
            comment, &result.reason);
        break;
    case THovanCopyKind::Horizon:
        if (std::string error; !PasteHorizon(from, NodeFolder(target), &error))
            result.reason = "Cannot copy the horizon tables: " + error;
        else
            result.node = target;
        break;
    case THovanCopyKind::None:
        break;
    }
    if (result.node && kind != THovanCopyKind::Horizon)
        result.comment = comment;
    return result;
}

void THovanProcTree::SortChildren(QTreeWidgetItem* parent, QTreeWidget* view)
{
    QList<QTreeWidgetItem*> items = parent ? parent->takeChildren() : QList<QTreeWidgetItem*>();
    if (!parent)
        while (view->topLevelItemCount() > 0)
            items.push_back(view->takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(),
                     [](QTreeWidgetItem* a, QTreeWidgetItem* b) { return Number(a) < Number(b); });
    if (parent)
        parent->addChildren(items);
    else
        view->addTopLevelItems(items);
}

int THovanProcTree::Rebuild(const std::string& comment)
{
    // A program working in a node meanwhile would see its node leave the tree or come back.
    THovanNodeHolds holds;
    std::string why;
    if (!holds.Take(HovanNodeFolders(project_.ProjectDir, -1), THovanNodeHolds::Use::kChange, &why))
        throw std::runtime_error(why);
    // A folder an earlier delete moved aside is never taken for a node.
    HovanSettleProject(project_.ProjectDir);
    Clear();
    {
        const bool was = view_->updatesEnabled();
        view_->setUpdatesEnabled(false);
        // Only the folders the manager names ("Model 3", never "model 3" or "Model 03"), so
        // that the next load finds each node's folder under its caption.
        BCStringList names;
        F_GetDirList(
            qvos::JoinPath(project_.ProjectDir, std::string(hovtree::FolderPrefix(0)) + "*"),
            &names);
        for (const std::string& name : names) {
            const int number = hovtree::FolderNumber(name, 0);
            if (number > 0 &&
                DBFileExists(qvos::JoinPath(project_.ProjectDir, name), sn::kModelTable))
                AppendNode(nullptr, 0, number);
        }
        SortChildren(nullptr, view_);
        for (int level = 1; level < hovtree::kLevels; ++level) {
            int added = 0;
            for (QTreeWidgetItem* parent : Nodes()) {
                if (Level(parent) != level - 1)
                    continue;
                F_GetDirList(qvos::JoinPath(NodeFolder(parent),
                                            std::string(hovtree::FolderPrefix(level)) + "*"),
                             &names);
                for (const std::string& name : names) {
                    if (const int number = hovtree::FolderNumber(name, level); number > 0) {
                        AppendNode(parent, level, number);
                        ++added;
                    }
                }
                SortChildren(parent, view_);
            }
            if (added == 0)
                break;
        }
        view_->setUpdatesEnabled(was);
    }
    const std::vector<QTreeWidgetItem*> nodes = Nodes();
    if (nodes.empty())
        return 0;
    std::string error;
    if (!Save(&error))
        throw std::runtime_error("Cannot write the tree file: " + error);
    for (const QTreeWidgetItem* node : nodes)
        dm_.EnsureNodeRec(Key(node), comment);
    return static_cast<int>(nodes.size());
}

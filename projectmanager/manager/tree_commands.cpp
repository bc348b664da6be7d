/*
 * Connects the main window's tree commands and its node-comment memo to the processing tree. Each
 * command handler checks again the conditions UpdateCommands uses to enable it, stores any pending
 * comment edit, runs the tree operation under a wait cursor and reports through message boxes;
 * after each triggered command the window updates its commands. Comment editing is tracked by
 * edited_: the event filter sets it on key presses, and the text is stored on focus loss, on a
 * change of current node and before commands. OpenProjectTree and CloseProjectTree bracket one
 * project's tree session.
 */
#include "projectmanager/manager/tree_commands.h"

#include "foundation/settings/shared_names.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/proc_tree.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <filesystem>
#include <stdexcept>

namespace
{

constexpr int kCommentLength = 255;
constexpr int kModelEditorId = 223;

// The label's colours of an inversion and of a modelling project.
const QColor kInversionLabel(0x00, 0x40, 0x9D);
const QColor kModellingLabel(0x68, 0x4A, 0x16);

// The memo holds one line of at most kCommentLength characters.
QString OneLine(QString text)
{
    text.replace('\n', ' ');
    text.replace('\r', ' ');
    text.replace(QChar::ParagraphSeparator, ' ');
    text.replace(QChar::LineSeparator, ' ');
    return text.left(kCommentLength);
}

} // namespace

THovanTreeCommands::THovanTreeCommands(THovanMainWin& window, THovanProcTree& tree)
    : w_(window), tree_(tree)
{
    QTreeWidget* view = tree_.View();
    connect(view, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentChanged(current); });
    w_.p_memCmnt->installEventFilter(this);
    // Any text that still breaks the one-line rule is rewritten. The signal blocker keeps the
    // rewrite from calling this handler again.
    connect(w_.p_memCmnt, &QPlainTextEdit::textChanged, this, [this] {
        QPlainTextEdit* memo = w_.p_memCmnt;
        const QString text = memo->toPlainText();
        const QString fixed = OneLine(text);
        if (fixed != text) {
            QSignalBlocker block(memo);
            memo->setPlainText(fixed);
            memo->moveCursor(QTextCursor::End);
        }
    });

    // The captions must match the window's action texts exactly, including the trailing blank of
    // "Colla&pse ". A caption that is not found leaves that command unconnected.
    const std::pair<const char*, void (THovanTreeCommands::*)()> commands[] = {
        {"Create &O-Node", &THovanTreeCommands::CreateONode},
        {"&Delete Selected Node", &THovanTreeCommands::DeleteSelectedNode},
        {"&Copy Selected Node", &THovanTreeCommands::CopySelectedNode},
        {"Copy &Horizon", &THovanTreeCommands::CopyHorizon},
        {"&Paste", &THovanTreeCommands::Paste},
        {"&Expand Node", &THovanTreeCommands::ExpandNode},
        {"Expand &Tree", &THovanTreeCommands::ExpandTree},
        {"Colla&pse ", &THovanTreeCommands::Collapse},
        {"&Restore Tree...", &THovanTreeCommands::RestoreTree},
    };
    for (const auto& [caption, handler] : commands) {
        if (QAction* action = w_.Command(caption))
            connect(action, &QAction::triggered, this, [this, handler = handler] {
                (this->*handler)();
                w_.UpdateCommands();
            });
    }
}

bool THovanTreeCommands::OpenProjectTree(std::string& message)
{
    const TCQV2Project& project = w_.p_project;
    std::error_code ec;
    // Only a regular file is accepted; string 16 is shown, followed by the refusal when there is
    // one.
    if (!std::filesystem::is_regular_file(project.GetTreeFileName(), ec)) {
        // A pipe or a device in the tree file's place (or at the end of its link) is said as such.
        const std::string refusal = qvos::NodeFileRefusal(project.GetTreeFileName());
        message = refusal.empty() ? HovanString(16) : HovanString(16) + "\n" + refusal;
        return false;
    }
    std::string reason;
    // A failed open gives string 14 and the reason; the caller shows the message.
    if (!w_.p_dm.OpenTree(project.ProjectDir, &reason)) {
        message = HovanString(14) + "\n" + reason;
        return false;
    }
    tree_.SetImages();
    QPalette palette = w_.p_labNode->palette();
    palette.setColor(QPalette::WindowText, project.IsInvProj() ? kInversionLabel : kModellingLabel);
    w_.p_labNode->setPalette(palette);
    std::string loadMessage;
    // A failed tree load does not fail the open: its message is shown and true is still returned.
    if (tree_.Load(loadMessage)) {
        Select(tree_.FirstNode());
        tree_.View()->setFocus();
    } else {
        MesBoxC(0, w_.Handle(), loadMessage, "");
    }
    w_.UpdateCommands();
    return true;
}

void THovanTreeCommands::CloseProjectTree()
{
    // Runs while the nodes still exist, so a pending comment reaches its node.
    StoreEditedComment();
    if (tree_.NodeCount() > 0) {
        std::string error;
        tree_.AdoptListed();
        // Saved only when the tree has nodes; a failed save is reported and the close goes on.
        if (!tree_.Save(&error))
            MesBoxC(0, w_.Handle(), "Cannot write the Processing Tree file.\n" + error, "");
    }
    tree_.Clear();
    w_.p_labNode->clear();
    w_.p_dm.CloseTree();
    w_.p_memCmnt->clear();
    edited_ = false;
}

bool THovanTreeCommands::Busy() const
{
    // True only when a node is current and a module runs on its key.
    return tree_.CurrentNode() && w_.modules().RunsOn(tree_.CurrentKey());
}

bool THovanTreeCommands::UsableSelection() const
{
    return tree_.Usable(tree_.CurrentNode());
}

void THovanTreeCommands::UpdateCommands()
{
    QTreeWidgetItem* node = tree_.CurrentNode();
    const int level = THovanProcTree::Level(node);
    const bool usable = UsableSelection();
    const bool busy = Busy();
    const THovanModuleTable& modules = w_.modules();
    auto enable = [this](const char* caption, bool on) {
        if (QAction* action = w_.Command(caption))
            action->setEnabled(on);
    };
    enable("Create &O-Node",
           usable && level == 0 && !modules.RunsOn(tree_.CurrentKey(), kModelEditorId));
    // Delete needs no usable node, only a current node other than the first and no module running
    // anywhere.
    enable("&Delete Selected Node", !modules.AnyRunning() && node && node != tree_.FirstNode());
    enable("&Copy Selected Node", usable && !busy && level != 2);
    enable("Copy &Horizon", usable && !busy && level == 1 &&
                                THovanProcTree::HasHorizonTable(tree_.NodeFolder(node)));
    enable("&Paste", usable && !busy && tree_.CanPaste(node));
    enable("&Expand Node", usable);
    enable("Expand &Tree", usable);
    enable("Colla&pse ", usable);
    enable("&Restore Tree...", w_.ProjectOpen() && !modules.AnyRunning());
}

void THovanTreeCommands::OnCurrentChanged(QTreeWidgetItem* item)
{
    // The comment typed for the node that was current goes to that node.
    StoreEditedComment();
    // StoreEditedComment runs before TakeCurrent, so CurrentKey still names the node the comment
    // was typed for.
    tree_.TakeCurrent(item);
    QPlainTextEdit* memo = w_.p_memCmnt;
    memo->clear();
    if (!item) {
        w_.p_labNode->clear();
        w_.UpdateCommands();
        return;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(tree_.NodeFolder(item), ec)) {
        w_.p_labNode->setText(
            QString::fromStdString("Node " + THovanProcTree::ShortReference(item)));
        try {
            // A comment that cannot be read leaves the memo empty after the message.
            memo->setPlainText(QString::fromStdString(w_.p_dm.GetNodeComment(tree_.CurrentKey())));
        } catch (const qvdb::TableError& e) {
            MesBoxC(0, w_.Handle(), std::string("Cannot read the node comment.\n") + e.what(), "");
        }
    } else {
        w_.p_labNode->setText(
            QString::fromStdString("Node " + THovanProcTree::ShortReference(item)));
        // A node whose folder is gone is marked unusable; the label still names it, and the memo
        // stays empty.
        tree_.MarkUnusable(item);
        Error(50);
    }
    w_.UpdateCommands();
}

void THovanTreeCommands::StoreEditedComment()
{
    if (!edited_)
        return;
    // Cleared before the store, so a failing store is reported once and not retried on each focus
    // loss or node change.
    edited_ = false;
    if (!tree_.CurrentNode())
        return;
    const std::string text = OneLine(w_.p_memCmnt->toPlainText()).toStdString();
    try {
        w_.p_dm.SetNodeComment(tree_.CurrentKey(), text);
    } catch (const qvdb::TableError& e) {
        MesBoxC(0, w_.Handle(), std::string("Cannot store the node comment.\n") + e.what(), "");
    }
}

bool THovanTreeCommands::ReplaceNodeComment(const THovanNodeKey& key, const std::string& comment,
                                            std::string* reason)
{
    try {
        w_.p_dm.SetNodeComment(key, comment);
    } catch (const qvdb::TableError& e) {
        if (reason)
            *reason = e.what();
        return false;
    }
    // When the replaced node is current, the memo is reloaded from the store and edited_ dropped,
    // so unsaved typing for that node is discarded; the blocker keeps the one-line handler quiet.
    if (tree_.CurrentNode() && tree_.CurrentKey() == key) {
        edited_ = false;
        QSignalBlocker block(w_.p_memCmnt);
        w_.p_memCmnt->setPlainText(QString::fromStdString(w_.p_dm.GetNodeComment(key)));
    }
    return true;
}

bool THovanTreeCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == w_.p_memCmnt) {
        // Escape brings back the last comment read and is consumed. Return and Enter are
        // swallowed. Every other key press, arrows included, marks the comment as edited.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                w_.p_memCmnt->setPlainText(QString::fromStdString(w_.p_dm.LastCommentRead()));
                w_.p_memCmnt->moveCursor(QTextCursor::End);
                edited_ = false;
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                return true; // one line only
            edited_ = true;
        } else if (event->type() == QEvent::FocusOut) {
            StoreEditedComment();
        }
    }
    // All events, apart from the keys consumed above, go on to the memo.
    return QObject::eventFilter(watched, event);
}

// Null is ignored. Setting the current item raises currentItemChanged, which runs
// OnCurrentChanged.
void THovanTreeCommands::Select(QTreeWidgetItem* item)
{
    if (!item)
        return;
    tree_.View()->setCurrentItem(item);
    tree_.View()->scrollToItem(item);
}

void THovanTreeCommands::Error(int stringId, const std::string& reason) const
{
    std::string text = HovanString(stringId);
    if (!reason.empty())
        text += "\n" + reason;
    MesBoxC(0, w_.Handle(), text, "");
}

void THovanTreeCommands::Inform(const std::string& text) const
{
    MesBoxC(1, w_.Handle(), text, "");
}

void THovanTreeCommands::InformRecovered(const std::string& notice) const
{
    // Told once, after the operation's own word: the change is undone for good, and no later
    // program can tell of it.
    if (!notice.empty())
        Inform(notice);
}

bool THovanTreeCommands::Confirm(int stringId) const
{
    // Any nonzero answer from box kind 2 counts as confirmed.
    return MesBoxC(2, w_.Handle(), HovanString(stringId), "") != 0;
}

void THovanTreeCommands::CreateONode()
{
    StoreEditedComment();
    QTreeWidgetItem* node = tree_.CurrentNode();
    if (!UsableSelection() || THovanProcTree::Level(node) != 0 ||
        w_.modules().RunsOn(tree_.CurrentKey(), kModelEditorId))
        return;
    std::string reason;
    std::string notice;
    bool busy = false;
    QTreeWidgetItem* child = nullptr;
    {
        qvui::WaitCursor wait;
        child = tree_.CreateChildNode(node, &reason, &busy, &notice);
    }
    // Busy means nothing was tried and the in-use text is shown alone; any other failure goes
    // under string 44. The notice of recovered nodes follows in either case.
    if (child)
        Select(child);
    else if (busy) // nothing was tried: the in-use text says all
        MesBoxC(0, w_.Handle(), reason, "");
    else
        Error(44, reason);
    InformRecovered(notice);
}

void THovanTreeCommands::DeleteSelectedNode()
{
    StoreEditedComment();
    QTreeWidgetItem* node = tree_.CurrentNode();
    if (w_.modules().AnyRunning() || !node || node == tree_.FirstNode())
        return;
    if (!Confirm(48))
        return;
    std::string reason;
    int result = THovanProcTree::kDeleted;
    {
        qvui::WaitCursor wait;
        result = tree_.DeleteNode(node, &reason);
    }
    // kFolderRemains shows string 49 with the reason; any other result apart from kDeleted shows
    // the reason alone.
    if (result == THovanProcTree::kFolderRemains)
        Error(49, reason);
    else if (result != THovanProcTree::kDeleted)
        MesBoxC(0, w_.Handle(), reason, "");
}

void THovanTreeCommands::CopySelectedNode()
{
    QTreeWidgetItem* node = tree_.CurrentNode();
    // Tested before the comment is stored, so a refused command leaves the edit pending.
    if (!UsableSelection() || Busy() || THovanProcTree::Level(node) == 2)
        return;
    StoreEditedComment();
    tree_.RecordCopy(node, false);
    // A model copy needs no paste: it makes a new model node at once.
    if (tree_.PendingCopy() == THovanCopyKind::Model)
        FinishCopy(nullptr);
}

void THovanTreeCommands::CopyHorizon()
{
    QTreeWidgetItem* node = tree_.CurrentNode();
    if (!UsableSelection() || Busy() || THovanProcTree::Level(node) != 1 ||
        !THovanProcTree::HasHorizonTable(tree_.NodeFolder(node)))
        return;
    // Only records the horizon; the copy is made later by Paste.
    tree_.RecordCopy(node, true);
}

void THovanTreeCommands::Paste()
{
    QTreeWidgetItem* node = tree_.CurrentNode();
    if (!UsableSelection() || Busy() || !tree_.CanPaste(node))
        return;
    StoreEditedComment();
    FinishCopy(node);
}

void THovanTreeCommands::FinishCopy(QTreeWidgetItem* target)
{
    const THovanCopyKind kind = tree_.PendingCopy();
    THovanCopyResult result;
    {
        qvui::WaitCursor wait;
        result = tree_.CarryOutCopy(target);
    }
    ShowCopyEnd(kind, result);
    InformRecovered(result.notice);
}

void THovanTreeCommands::ShowCopyEnd(THovanCopyKind kind, const THovanCopyResult& result)
{
    // Checked in this order: a refusal id, then a busy node, then no node made. A horizon copy
    // selects nothing, and other copies select the new node.
    if (result.refusal != 0) {
        Error(result.refusal);
        return;
    }
    if (result.busy) {
        MesBoxC(0, w_.Handle(), result.reason, "");
        return;
    }
    if (!result.node) {
        Error(52, result.reason);
        return;
    }
    if (kind == THovanCopyKind::Horizon)
        return;
    Select(result.node);
    // The velocity was replaced before the node was listed.
    if (result.fromInverse)
        Inform(HovanString(61));
}

void THovanTreeCommands::RestoreTree()
{
    if (!w_.ProjectOpen() || w_.modules().AnyRunning())
        return;
    StoreEditedComment();
    if (!Confirm(63))
        return;
    w_.ShowStatus(55);
    // The rebuilt nodes' comment is string 54 followed by today's date in the system's short
    // format.
    const std::string comment =
        HovanString(54) +
        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    int count = 0;
    std::string failure;
    {
        qvui::WaitCursor wait;
        try {
            count = tree_.Rebuild(comment);
        } catch (const qvdb::TableError& e) {
            // Both a table error and a runtime error become the failure text; count stays 0 after
            // either.
            failure = std::string("Cannot add the nodes' records.\n") + e.what();
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
    }
    w_.ShowStatus(0);
    if (!failure.empty())
        MesBoxC(0, w_.Handle(), failure, "");
    // No failure and no nodes gives string 56; a positive count gives string 64 with the count. A
    // failure shows only its own message.
    if (count == 0 && failure.empty())
        Inform(HovanString(56));
    else if (count > 0)
        Inform(HovanString(64, std::to_string(count)));
    Select(tree_.FirstNode());
}

void THovanTreeCommands::ExpandNode()
{
    // Expands only the current node's subtree, all levels below it.
    if (QTreeWidgetItem* node = tree_.CurrentNode(); node && UsableSelection())
        tree_.View()->expandRecursively(tree_.View()->indexFromItem(node));
}

void THovanTreeCommands::ExpandTree()
{
    if (UsableSelection())
        tree_.View()->expandAll();
}

void THovanTreeCommands::Collapse()
{
    if (UsableSelection())
        tree_.View()->collapseAll();
}

/*
 * Builds three project-folder dialogs on one QDialog class: the base lays out a read-only folder
 * row with a browse button and a name row with an apply button, and the two subclasses override
 * SetFolder, Browse, Accept and UpdateButton. SetFolder fills container_ (and for the subclasses
 * source_), Browse picks the source or the container, and Accept joins container and name into
 * target_, refuses a name already present there, then copies or renames. Only a finished copy or
 * rename sets done_, which Run reads after the modal loop before the free functions hand back the
 * project name. Copy and rename both take holds on the project's node folders first.
 */
#include "projectmanager/manager/project_dialogs.h"

#include "foundation/base/files.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/shared_names.h"
#include "outside/folderbox/folderbox.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/path_text.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/manager/manager_strings.h"
#include "projectmanager/manager/node_holds.h"
#include "projectmanager/manager/project_list.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

// The name edit takes at most 20 characters.
constexpr int kNameLength = 20;
// The source edit keeps this width, so ShowFolder shortens long paths to it.
constexpr int kSourceWidth = 348;

// String ids of the dialogs.
constexpr int kStrCannotCreateFolder = 17;
constexpr int kStrCannotCopy = 28;
constexpr int kStrCopied = 29;
constexpr int kStrProjectFiles = 35;
constexpr int kStrExistsInContainer = 39;
constexpr int kStrSelectContainer = 40;
constexpr int kStrProjectAsContainer = 46;
constexpr int kStrExistsInWorkFolder = 75;
constexpr int kStrCannotRename = 76;

// Trailing separators are stripped first because the parent of "/w/Line7/" would otherwise be
// "/w/Line7" itself; stripped, "/w/Line7/" gives "/w".
std::string ParentFolder(const std::string& folder)
{
    return fs::path(std::string(qvos::StripTrailingSeparators(folder))).parent_path().string();
}

// A project name is one folder name without blanks and full stops.
bool Refused(QChar c)
{
    return c == ' ' || c == '.';
}

} // namespace

// Context menus are refused on the dialog and, through the loop below, on each child widget made
// here.
TProjCopyDlg::TProjCopyDlg(QWidget* owner, std::uint32_t boxOwner)
    : QDialog(owner), boxOwner_(boxOwner)
{
    setWindowTitle("Adding Project to Current Working Folder");
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto* grid = new QGridLayout(this);
    p_labSrc = new QLabel("Project Folder Container (Directory)", this);
    p_edSrc = new QLineEdit(this);
    p_edSrc->setObjectName("p_edSrc");
    p_edSrc->setReadOnly(true);
    p_edSrc->setFocusPolicy(Qt::NoFocus); // it only shows the folder
    p_edSrc->setFixedWidth(kSourceWidth);
    p_bnSrc = new QToolButton(this);
    p_bnSrc->setObjectName("p_bnSrc");
    p_bnSrc->setToolTip("Browse");
    p_bnSrc->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    p_labName = new QLabel("Change Project Name for", this);
    p_edName = new TSEdit(this);
    p_edName->setObjectName("p_edName");
    p_edName->EditKind = ekFileName;
    p_edName->setMaxLength(kNameLength);
    p_bnCopy = new QToolButton(this);
    p_bnCopy->setObjectName("p_bnCopy");
    p_bnCopy->setToolTip("Add project");
    p_bnCopy->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    // Stays disabled until UpdateButton sees both a shown folder and a non-empty name.
    p_bnCopy->setEnabled(false);
    grid->addWidget(p_labSrc, 0, 0, 1, 2);
    grid->addWidget(p_edSrc, 1, 0);
    grid->addWidget(p_bnSrc, 1, 1);
    grid->addWidget(p_labName, 2, 0, 1, 2);
    grid->addWidget(p_edName, 3, 0);
    grid->addWidget(p_bnCopy, 3, 1);
    for (QWidget* w : findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::PreventContextMenu);

    p_edName->OnKeyPress = [](char& key) {
        if (Refused(QChar(key))) {
            qvos::Beep();
            key = 0;
        }
    };
    // A pasted name loses its blanks and full stops too.
    connect(p_edName, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString kept;
        for (QChar c : text)
            if (!Refused(c))
                kept += c;
        // setText does not emit textEdited, so this filter never runs on its own result; it does
        // emit textChanged, which updates the button again.
        if (kept != text) {
            qvos::Beep();
            p_edName->setText(kept);
        }
        UpdateButton();
    });
    // Also reacts to text set by code, which textEdited does not report.
    connect(p_edName, &QLineEdit::textChanged, this, [this] { UpdateButton(); });
    connect(p_bnSrc, &QToolButton::clicked, this, [this] { Browse(); });
    connect(p_bnCopy, &QToolButton::clicked, this, [this] { Accept(); });
}

void TProjCopyDlg::SetFolder(const std::string& folder)
{
    // Only the receiving working folder is known here; source_ stays empty until Browse picks a
    // project file.
    container_ = folder;
}

std::string TProjCopyDlg::ProjectName() const
{
    return p_edName->Text();
}

void TProjCopyDlg::ShowFolder(const std::string& folder)
{
    // shownFolder_, not container_, is what UpdateButton tests, so the button waits for a folder
    // actually shown.
    shownFolder_ = folder;
    qvui::ShowPath(p_edSrc, folder);
    UpdateButton();
}

void TProjCopyDlg::UpdateButton()
{
    p_bnCopy->setEnabled(!shownFolder_.empty() && !p_edName->text().isEmpty());
}

void TProjCopyDlg::Error(int stringId, const std::string& reason) const
{
    // The message is the text of the string id, with the reason, if any, on a line of its own.
    std::string text = HovanString(stringId);
    if (!reason.empty())
        text += "\n" + reason;
    MesBoxC(0, boxOwner_, text, "");
}

// The user picks a project file. Its folder becomes the source, that folder's parent is shown, and
// the folder's name fills the name edit. For "/data/Line7/<project file>" the source is
// "/data/Line7", "/data" is shown and the name is "Line7".
void TProjCopyDlg::Browse()
{
    const std::string filter =
        HovanString(kStrProjectFiles) + std::string(SharedNames::kProjectFileMask);
    // The first browse starts in the working folder; later ones start beside the previous source.
    const std::string start = source_.empty() ? container_ : ParentFolder(source_);
    const std::optional<std::string> file =
        qvos::AskPath("open", "Select Project File", start, filter);
    if (!file || file->empty())
        return;
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec))
        return; // the dialog asks for an existing file
    source_ = ParentFolder(*file);
    ShowFolder(ParentFolder(source_));
    p_edName->SetText(HovanFolderName(source_));
    UpdateButton();
}

bool TProjCopyDlg::CopyProject()
{
    std::string notice;
    const bool copied = CopyHeldProject(&notice);
    // Told after the copy's own word, whatever it is, and with the nodes free again: the
    // change is undone for good.
    if (!notice.empty())
        MesBoxC(1, boxOwner_, notice, "");
    return copied;
}

bool TProjCopyDlg::CopyHeldProject(std::string* notice)
{
    // Reset so that a failed later attempt does not leave an earlier success standing.
    done_ = false;
    // A project copied into a folder of its own would copy itself without end.
    if (HovanFolderWithin(target_, source_)) {
        Error(kStrCannotCopy, "The project cannot be copied into its own folder.");
        return false;
    }
    // The wait cursor stays until the function returns, on every path below.
    qvui::WaitCursor wait;
    // Each node as its last finished change left it, and no program writing while it is copied.
    THovanNodeHolds holds;
    std::string why;
    bool busy = false;
    // A busy node's text is shown as it stands; any other refusal is put under the cannot-copy
    // heading.
    const bool held =
        holds.Take(HovanNodeFolders(source_, -1), THovanNodeHolds::Use::kCopy, &why, &busy);
    *notice = HovanRecoveredNotice(holds.Recovered());
    if (!held) {
        if (busy)
            MesBoxC(0, boxOwner_, why, "");
        else
            Error(kStrCannotCopy, why);
        return false;
    }
    HovanSettleProject(source_);
    // The nodes' tables are whole now, or their holds were refused; the project's own tables
    // are checked here. A half-written table is never copied, nor any journal.
    if (std::string half = HovanHalfWrittenTableText(source_); !half.empty()) {
        Error(kStrCannotCopy, half);
        return false;
    }
    std::error_code ec;
    // create_directory returns false without an error when the folder already exists; the message
    // then has no reason line.
    if (!fs::create_directory(target_, ec)) {
        Error(kStrCannotCreateFolder, ec ? ec.message() : std::string());
        return false;
    }
    // The whole project: its top files and every node folder below them.
    if (!F_CopyDirFiles(source_, target_, false)) {
        // The half-made copy is deleted before the error is shown.
        F_DeleteDirectory(target_, true);
        Error(kStrCannotCopy);
        return false;
    }
    HovanDropSourceOnlyFiles(target_);
    MesBoxC(1, boxOwner_, HovanString(kStrCopied), "");
    done_ = true;
    return true;
}

// Returns silently on missing data, since Accept may be called without the button's checks.
void TProjCopyDlg::Accept()
{
    const std::string name = ProjectName();
    if (source_.empty() || container_.empty() || name.empty())
        return;
    target_ = (fs::path(container_) / name).string();
    // The check ignores case, so "line7" is refused when the container holds "Line7".
    if (HovanNameTaken(container_, name)) {
        Error(kStrExistsInContainer);
        return;
    }
    // Draws the dialog now, before the copy holds up the event loop.
    repaint();
    if (CopyProject())
        accept();
}

TProjCopyDlgTo::TProjCopyDlgTo(QWidget* owner, std::uint32_t boxOwner)
    : TProjCopyDlg(owner, boxOwner)
{
    setWindowTitle("Copying Project to Network Location");
    p_bnCopy->setToolTip("Copy project");
}

// The source is the given project and the container starts as its parent. home_ records that the
// copy still targets that parent.
void TProjCopyDlgTo::SetFolder(const std::string& projectFolder)
{
    source_ = std::string(qvos::StripTrailingSeparators(projectFolder));
    homeContainer_ = ParentFolder(source_);
    container_ = homeContainer_;
    home_ = true;
    p_edName->SetText(HovanFolderName(source_));
    ShowFolder(container_);
    // ShowFolder has just enabled the button; it is switched off again so that the initial
    // container and name, which name the project itself, cannot be accepted as they stand.
    p_bnCopy->setEnabled(false); // until a container is chosen or the name edited
}

// A cancelled folder box gives an empty string and changes nothing.
void TProjCopyDlgTo::Browse()
{
    const std::string folder =
        FB_GetDirectory95E(boxOwner_, container_, HovanString(kStrSelectContainer));
    if (folder.empty())
        return;
    if (HovanHoldsProjectFile(folder)) {
        Error(kStrProjectAsContainer);
        return;
    }
    container_ = std::string(qvos::StripTrailingSeparators(folder));
    // Compared as canonical paths, so reaching the home container again through another spelling
    // still counts as home.
    home_ = HovanSameFolder(container_, homeContainer_);
    ShowFolder(container_);
}

// Renaming keeps the container as the project's parent: the folder row is hidden, and the button
// shows "OK" instead of an icon.
TProjRenameDlg::TProjRenameDlg(QWidget* owner, std::uint32_t boxOwner)
    : TProjCopyDlgTo(owner, boxOwner)
{
    setWindowTitle("Renaming Project");
    setWindowFlag(Qt::Tool);
    p_labSrc->hide();
    p_edSrc->hide();
    p_bnSrc->hide();
    p_bnCopy->setToolButtonStyle(Qt::ToolButtonTextOnly);
    p_bnCopy->setText("OK");
    p_bnCopy->setToolTip(QString());
}

void TProjRenameDlg::SetFolder(const std::string& projectFolder)
{
    // Set before the base SetFolder, whose ShowFolder calls the overriding UpdateButton, which
    // reads formerName_.
    formerName_ = qvos::ToLowerAscii(HovanFolderName(projectFolder));
    TProjCopyDlgTo::SetFolder(projectFolder);
    // The base SetFolder ends by disabling the button; this puts it back in line with the rename
    // rule.
    UpdateButton();
}

void TProjRenameDlg::UpdateButton()
{
    const std::string name = ProjectName();
    // Only a name that differs in more than ASCII case enables the button: "Line7" to "LINE7"
    // stays disabled.
    p_bnCopy->setEnabled(!name.empty() && qvos::ToLowerAscii(name) != formerName_);
}

void TProjRenameDlg::Accept()
{
    const std::string name = ProjectName();
    if (name.empty() || qvos::ToLowerAscii(name) == formerName_)
        return;
    repaint();
    target_ = (fs::path(container_) / name).string();
    if (HovanNameTaken(container_, name)) {
        Error(kStrExistsInWorkFolder);
        return;
    }
    // A program working in one of its nodes would lose its folder.
    THovanNodeHolds holds;
    std::string why;
    bool busy = false;
    if (!holds.Take(HovanNodeFolders(source_, -1), THovanNodeHolds::Use::kChange, &why, &busy)) {
        if (busy)
            MesBoxC(0, boxOwner_, why, "");
        else
            Error(kStrCannotRename, why);
        return;
    }
    if (!F_RenameDirectory(source_, target_)) {
        Error(kStrCannotRename);
        return;
    }
    done_ = true;
    accept();
}

namespace
{

// The result is done_, not exec's return value, so closing the dialog without a finished copy or
// rename gives false.
template <class D> bool Run(D& dlg, const std::string& folder)
{
    dlg.SetFolder(folder);
    dlg.exec();
    return dlg.Done();
}

} // namespace

// The folder passed in is the working folder that receives the project; on success it is replaced
// by the added project's name.
bool HovanAddProjectDlg(QWidget* owner, std::uint32_t boxOwner, std::string& folder)
{
    TProjCopyDlg dlg(owner, boxOwner);
    if (!Run(dlg, folder))
        return false;
    folder = dlg.ProjectName();
    return true;
}

bool HovanCopyProjectDlg(QWidget* owner, std::uint32_t boxOwner, std::string& projectFolder)
{
    TProjCopyDlgTo dlg(owner, boxOwner);
    if (!Run(dlg, projectFolder) || !dlg.CopiedHome())
        return false;
    projectFolder = dlg.ProjectName();
    return true;
}

bool HovanRenameProjectDlg(QWidget* owner, std::uint32_t boxOwner, std::string& projectFolder)
{
    TProjRenameDlg dlg(owner, boxOwner);
    if (!Run(dlg, projectFolder))
        return false;
    projectFolder = dlg.ProjectName();
    return true;
}

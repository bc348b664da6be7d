// The three small dialogs that move whole project folders: adding a project from another place
// to the current working folder (TProjCopyDlg), copying a closed project to another place
// (TProjCopyDlgTo) and renaming a project folder inside its working folder (TProjRenameDlg).
// Each is made for one use; the functions below show it and read its result.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QToolButton;
class TSEdit;

class TProjCopyDlg : public QDialog
{
    Q_OBJECT
  public:
    // `boxOwner` is the window the dialog's message boxes stand over.
    explicit TProjCopyDlg(QWidget* owner, std::uint32_t boxOwner = 0);

    // The folder the dialog works against: here the working folder that receives the project.
    virtual void SetFolder(const std::string& folder);

    bool Done() const { return done_; }
    std::string ProjectName() const;
    const std::string& Container() const { return container_; }
    const std::string& Source() const { return source_; }
    const std::string& Target() const { return target_; }

    QLabel* p_labSrc = nullptr;
    QLabel* p_labName = nullptr;
    QLineEdit* p_edSrc = nullptr;
    TSEdit* p_edName = nullptr;
    QToolButton* p_bnSrc = nullptr;
    QToolButton* p_bnCopy = nullptr;

    // The buttons' work, also for callers that drive the dialog without clicks.
    virtual void Browse();
    virtual void Accept();

  protected:
    // Shows a folder in the edit, shortened to the edit's width.
    void ShowFolder(const std::string& folder);
    // Makes the target folder and copies the source's files and node folders into it. On a
    // failure the message is shown, the half-made copy removed and false returned.
    // A node a dead program left mid-change is given back first and named to the user after.
    bool CopyProject();
    // The same without the user told of those nodes: *notice names them.
    bool CopyHeldProject(std::string* notice);
    virtual void UpdateButton();
    void Error(int stringId, const std::string& reason = {}) const;

    std::uint32_t boxOwner_;
    std::string container_;
    std::string source_;
    std::string target_;
    std::string shownFolder_;
    bool done_ = false;
};

class TProjCopyDlgTo : public TProjCopyDlg
{
    Q_OBJECT
  public:
    explicit TProjCopyDlgTo(QWidget* owner, std::uint32_t boxOwner = 0);

    // The project folder: its parent becomes the container, its name the name.
    void SetFolder(const std::string& projectFolder) override;
    void Browse() override;
    // The copy went into the project's own working folder.
    bool CopiedHome() const { return done_ && home_; }

  protected:
    std::string homeContainer_;
    bool home_ = true;
};

class TProjRenameDlg : public TProjCopyDlgTo
{
    Q_OBJECT
  public:
    explicit TProjRenameDlg(QWidget* owner, std::uint32_t boxOwner = 0);

    void SetFolder(const std::string& projectFolder) override;
    void Accept() override;

  protected:
    void UpdateButton() override;

    std::string formerName_; // lower-cased
};

// Adds a project to the working folder; on true the text becomes the added project's name.
bool HovanAddProjectDlg(QWidget* owner, std::uint32_t boxOwner, std::string& folder);
// Copies the project; true only when the copy was made in the project's own working folder,
// and the text then becomes the copy's name.
bool HovanCopyProjectDlg(QWidget* owner, std::uint32_t boxOwner, std::string& projectFolder);
// Renames the project folder; on true the text becomes the new name.
bool HovanRenameProjectDlg(QWidget* owner, std::uint32_t boxOwner, std::string& projectFolder);

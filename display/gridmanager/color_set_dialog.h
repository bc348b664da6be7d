// The colour-set chooser "User Color Sets": loads the sets of the private colour-set file (the
// project's import/export folder + "\spectrum.cs") or of another colour-set file, shows the
// colours of a set, saves the current spectrum colours as a set, deletes sets, and gives back
// the colours of the set the user picks. Only the private file is ever written.
#pragma once

#include "display/gridmanager/color_sets.h"
#include "display/gridmanager/pelvo_export.h"

#include <QDialog>

#include <array>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class TColorSwatch;

// Runs the chooser centred on owner. colors: the current spectrum colours ("c1,c2,...") in,
// the picked set's colours out; true when the user picked a set (colors unchanged otherwise).
PELVO_API bool CS_SelectColorSet(QWidget* owner, const std::string& folder, std::string& colors);

class PELVO_API TColorSetDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kSwatches = 12;

    explicit TColorSetDlg(QWidget* parent = nullptr);
    ~TColorSetDlg() override;

    QLabel* p_labFile;
    QListWidget* p_lvCS;
    QMenu* p_pmMain;
    QAction* p_pmiMain_Priv;
    QAction* p_pmiMain_Net;
    QAction* p_pmiMain_Sel;
    QAction* p_pmiMain_Del;
    QAction* p_pmiMain_Save;
    QLabel* p_labCS;
    std::array<TColorSwatch*, kSwatches> p_sh{};
    QLabel* p_labName;
    QLineEdit* p_edName;

    // The import/export folder (the private file lives there) and the current colours.
    void Init(const std::string& folder, const std::string& colors);
    const std::string& Colors() const { return colors_; }
    const std::string& PrivatePath() const { return privatePath_; }
    const TCColorSetList& Sets() const { return sets_; }
    bool PrivateLoaded() const { return private_; }
    bool Modified() const { return modified_; }
    int Selected() const;
    void Select(int i);

    // The menu's commands.
    void LoadPrivate();
    void LoadOther();
    void UseSelected();
    void SaveCurrent();
    void DeleteSelected();
    // Enables the menu items and the name edit for the state.
    void UpdateControls();

    void done(int r) override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void LoadFile(const std::string& path);
    // Writes the private file back when it was loaded and changed; false, with the reason
    // shown, when it cannot be written.
    bool WriteBack();
    void ShowSet(int i);
    void ClearSwatches();
    void FillList();

    std::string privatePath_;
    std::string privateKey_; // lower case: how a loaded file is known as the private one
    std::string loadedPath_;
    std::string openFolder_;
    std::string colors_;
    TCColorSetList sets_;
    bool private_ = false;
    bool modified_ = false;
};

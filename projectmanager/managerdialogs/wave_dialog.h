// TWaveDlg ("Wave Manager"): the project's wave list on the drawing-attributes dialog, one row
// per wave, with secondary waves added, given their own colours, and exported to or imported
// from a user wave list file (".uwl"). DisplayWaveManager runs it for the project manager,
// which saves the wave list when it returns true.
#pragma once

#include "model/project/waves.h"
#include "outside/controls/image_list.h"
#include "projectmanager/managerdialogs/draw_attr_dialog.h"
#include "projectmanager/managerdialogs/hovaux_export.h"

#include <string>

class QAction;
class QMenu;

class HOVAUX_API TWaveDlg : public TDrawAttrDlg
{
    Q_OBJECT
  public:
    static constexpr TColor kSwatchBorder = 17;
    static constexpr int kSwatchWidth = 13;
    static constexpr int kSwatchHeight = 11;

    // A file dialog of the form: its title, filter and the folder it opens in.
    struct TFileDialog {
        std::string Title;
        std::string Filter;
        std::string InitialDir;
    };

    explicit TWaveDlg(QWidget* parent = nullptr);

    QLabel* p_labType;
    QLabel* p_labHrzn;
    QLabel* p_imgArrow;
    TImageList p_imlClrs;
    QMenu* p_pmWave;
    QAction* p_pmiWave_Add;
    QAction* p_pmiWave_Del;
    QAction* p_pmiWave_Exp;
    QAction* p_pmiWave_Imp;
    TFileDialog p_dlgOpen;
    TFileDialog p_dlgSave;

    void SetFlags(bool adding, bool deleting, const std::string& folder);
    bool AddingAllowed() const { return adding_; }
    bool ColorPending() const { return colorPending_; }

    // The waves into the list, with one swatch per wave.
    void SetAttrVect(const TCurveAttrVect& list) override;

    // The popup menu's items set up as it would show them.
    void UpdateWaveMenu();
    // Opens the list's popup menu at a point of the list's rows (only when adding is allowed).
    void PopupWaveMenu(const QPoint& at);
    // The popup menu's commands.
    void AddWave();
    void ExportWaves();
    void ImportWaves();
    // Asks for a colour for the current wave and takes it when no wave uses it and it is
    // neither the selection nor the default colour.
    void ChooseWaveColor();

    void p_lvObjectSelectItem(int item, bool selected) override;
    void p_shpNodeMouseUp(TBrushShape* sender, Qt::MouseButton button, int x, int y) override;
    void p_lvObjectData(int row, std::string& caption, int& imageIndex) const override;

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void RebuildSwatches();
    void SetColorPending(bool on);

    bool adding_ = false;
    bool deleting_ = false;
    bool colorPending_ = false;
    std::string folder_;
};

// The "Wave Manager" centred on the owner: true, with the edited list in waves, when the user
// pressed OK; otherwise false and waves untouched.
HOVAUX_API bool DisplayWaveManager(QWidget* owner, TCQV2Waves& waves, const std::string& folder,
                                   bool adding, bool deleting);

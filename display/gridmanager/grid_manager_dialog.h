// "Grid Properties": the grid display settings, the velocity colour spectrum and the model's
// horizon list on four pages. The dialog works on copies of all of them; TCGridManager::Display
// copies the settings, the spectrum and the horizon list back only when the user pressed OK.
#pragma once

#include "display/gridmanager/pelvo_export.h"
#include "display/spectrum/spectrum.h"
#include "model/project/waves.h"
#include "model/quasigrid/horizons.h"

#include <QDialog>
#include <QImage>

#include <array>
#include <string>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TCGridManager;
class TColorSwatch;
class TMSpinEdit;
class TSEdit;

class PELVO_API TGridMngDlg : public QDialog
{
    Q_OBJECT
  public:
    enum Page { pgCover = 0, pgGrid = 1, pgVel = 2, pgHorz = 3 };
    static constexpr int kHorizonIdWidth = 62;

    explicit TGridMngDlg(QWidget* parent = nullptr);
    ~TGridMngDlg() override;

    QTabWidget* p_pcGM;
    QWidget* p_pgCover;
    QWidget* p_pgGrid;
    QWidget* p_pgVel;
    QWidget* p_pgHorz;
    QPushButton* p_bnOk;
    QPushButton* p_bnHelp;
    // "Grid"
    QCheckBox* p_chLines;
    QCheckBox* p_chCells;
    QCheckBox* p_chHorz;
    TColorSwatch* p_shpLine;
    TColorSwatch* p_shpCell;
    TMSpinEdit* p_sedSpace;
    QLabel* p_labAbsX;
    QLabel* p_labRelX;
    QLabel* p_labAbsZ;
    QLabel* p_labRelZ;
    // "Spectrum"
    QLabel* p_imgSpect;
    QMenu* p_pmVSp;
    QAction* p_pmiVSp_Bounds;
    QAction* p_pmiVSp_Edit;
    QAction* p_pmiVSp_Undo;
    QAction* p_pmiVSp_Sets;
    QAction* p_pmiVSp_Line;
    QAction* p_pmiVSp_Cont;
    QAction* p_pmiVSp_Default;
    QFrame* p_panVel;
    TSEdit* p_edVmin;
    TSEdit* p_edVmax;
    QToolButton* p_bnVelOk;
    QToolButton* p_bnVelEsc;
    // "Horizons"
    QTreeWidget* p_lvHorz;
    QWidget* p_panRight;
    TMSpinEdit* p_sedHLine;
    QComboBox* p_cbWID;
    QLabel* p_labHID;
    TMSpinEdit* p_sedWidth;
    TColorSwatch* p_shpHorz;
    QLabel* p_imgWave;
    QToolButton* p_bnAdd;
    QToolButton* p_bnDel;
    QToolButton* p_bnEdit;
    QToolButton* p_bnDone;
    QFrame* p_shpEdit;
    QFrame* p_panStatus;
    QLabel* p_labWA;
    QLabel* p_labState;

    // Copies everything in: the manager's settings, the spectrum text, the page that opens,
    // the number of grid h-lines, the wave list, the horizon list (either may be null) and the
    // folder of the user's colour-set files.
    void Init(const TCGridManager& manager, const std::string& spectrum, int page, int hlines,
              const TCQV2Waves* waves, const HorVect* horizons, const std::string& folder);
    // After OK: the settings into the manager, the spectrum's full text into spectrum, the
    // horizon list into horizons (when the horizon page was offered). True when "Size (%)"
    // changed.
    bool ReadBack(TCGridManager& manager, std::string& spectrum, HorVect* horizons) const;

    const TCSpectrum& WorkSpectrum() const { return spect_; }
    const HorVect& HorizonList() const { return hors_; }
    const TCQV2Waves& WaveList() const { return waves_; }
    bool HorizonPageShown() const { return horzShown_; }
    bool Adding() const { return adding_; }
    bool Editing() const { return editing_; }
    bool RangeEditing() const { return rangeEditing_; }
    bool UndoAvailable() const { return undoValid_; }
    int SelectedHorizon() const;
    void SelectHorizon(int i);

    // The spectrum page's commands.
    void EditBounds();
    void ApplyBounds();
    void CancelBounds();
    void EditSpectrum();
    void UserColorSets();
    void UndoSpectrum();
    void SetDrawKind(int kind);
    void DefaultSpectrum();
    // The horizon page's commands.
    void AddHorizon();
    void AcceptHorizon();
    void EditHorizon();
    void RemoveHorizon();
    void ShowHelp();
    // Enables and shows the controls for the state.
    void UpdateControls();
    // The popup's items set up as the menu would show them.
    void UpdateSpectrumMenu();

    void done(int r) override;

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void BuildCoverPage();
    void BuildGridPage();
    void BuildSpectrumPage();
    void BuildHorizonPage();
    void PageChanged(int index);
    void DrawSpectrum();
    void KeepUndo();
    void FillHorizonList();
    void HorizonSelected();
    void WaveChosen();
    int PageIndex(int page) const;

    TCSpectrum spect_;
    TCSpectrum undo_;
    bool undoValid_ = false;
    HorVect hors_;
    TCQV2Waves waves_;
    bool horEditing_ = false;
    int requestedHLine_ = 0;
    bool adding_ = false;
    bool editing_ = false;
    bool rangeEditing_ = false;
    bool horzShown_ = false;
    bool shownOnce_ = false;
    int lastPage_ = 0;
    int hlines_ = 0;
    float iniVMin_ = 0;
    float iniVMax_ = 1;
    std::string folder_;
    QImage spectImage_;
};

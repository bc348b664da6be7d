// TRudgeMainWin: the main window of the inversion result viewer. It shows the refined model of
// an inversion node, compares it with the initial velocities (statistics, a three-colour
// compare map with its legend, the deviation under the cursor) and marks one category of
// cells: crossed by rays, free of rays, fixed during the inversion, or free.
#pragma once

#include "viewers/framework/grid_base_win.h"
#include "viewers/inversionviewer/compare_settings.h"
#include "viewers/inversionviewer/inversion_compare.h"

#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QWidget;
class TColorShape;
class TCompareDlg;
class TRudgeDM;

class TRudgeMainWin : public TGridBaseWin
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 325;

    TRudgeMainWin(TRudgeDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TRudgeMainWin() override;

    // ---- Published components added ----
    QAction* p_bnCmpDlg = nullptr;
    QAction* p_bnCmpEsc = nullptr;
    QAction* p_bnCmpRc = nullptr;
    QAction* p_bnCmpNoRc = nullptr;
    QAction* p_bnCmpFixed = nullptr;
    QAction* p_bnCmpFree = nullptr;
    QAction* p_bnCmpUnsel = nullptr;
    QAction* p_bnHelpTopic2 = nullptr;

    QWidget* p_panLeg = nullptr;
    TColorShape* p_shLE = nullptr;
    TColorShape* p_shLT = nullptr;
    TColorShape* p_shGT = nullptr;
    QLabel* p_labLE = nullptr;
    QLabel* p_labLT = nullptr;
    QLabel* p_lanGT = nullptr;
    QLabel* p_labEps = nullptr;
    QLabel* p_panLE = nullptr;

    QMenu* p_mmCmp = nullptr;
    QAction* p_mmiCmp_Dlg = nullptr;
    QAction* p_mmiCmp_Esc = nullptr;
    QAction* p_mmiCmp_Rc = nullptr;
    QAction* p_mmiCmp_NoRc = nullptr;
    QAction* p_mmiCmp_Fixed = nullptr;
    QAction* p_mmiCmp_Free = nullptr;
    QAction* p_mmiCmp_Unsel = nullptr;
    QAction* p_pmiGrid_Map = nullptr;
    QAction* p_pmiGrid_Esc = nullptr;
    QAction* p_pmiGrid_Desel = nullptr;

    // The compare dialog, made with the window and kept hidden between uses.
    TCompareDlg* CompareDlg() { return compareDlg_; }

    // ---- State after the base's ----
    rudge::TComparePrm Compare;
    // dV, rV and the coverage, one value per model node.
    rudge::TDeviations Deviations;
    // The list the compare map shows: dV or rV; none until a map is defined.
    const std::vector<float>* MapVect = nullptr;
    std::string MapPrefix;

    // ---- Overrides ----
    TMavDM* GetDM() override;
    void SetAppInfo() override;
    void AfterDataLoad() override;
    bool IsCellMarked(const BCDrawCell& cell) override;
    bool GetCellColor(const BCDrawCell& cell, TColor& color) override;
    void BeforeClose() override;
    int LoadData() override;
    std::string LoadStr(int id) const override;
    void UpdateMenus(bool withImages) override;
    void PrepareGridPopup() override;
    void ShowCursorInfo() override;
    void GetPointHint(std::string& hint) override;

    // ---- Operations ----
    void DefineCompareMap();
    void CancelCompareMap();
    void SelectCategory(int tag);
    void CancelSelection();
    void ShowLegend(bool show);

    // The project's V format, in which dV is written.
    std::string VFormat() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // A close while the compare dialog is open (the manager's shut-down) cancels the dialog.
    void closeEvent(QCloseEvent* e) override;

  private:
    void BuildCompareComponents();
    void BuildLegend();
    void ConnectCompareCommands();
    // The deviation list entry of a model node, when there is one.
    static const float* EntryOf(const std::vector<float>* list, int node);

    TRudgeDM& rudgeDM_;
    TCompareDlg* compareDlg_ = nullptr;
    // Why the initial velocity or the coverage could not be read.
    std::string loadReason_;
};

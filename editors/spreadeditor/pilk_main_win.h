// TPilkMainWin: the spread editor's main window: the spread viewer's window with editing added:
// one source or receiver at a clicked cell, an in-line array over the rubber band, the points
// inside a rubber band selected, listed or deleted, deletion in the list, and deletion of all
// sources, all receivers or the whole spread.
#pragma once

#include "viewers/spreadviewer/dunai_main_win.h"

#include <functional>

class QLabel;
class TPilkDM;

class TPilkMainWin : public TDunaiMainWin
{
    Q_OBJECT
  public:
    TPilkMainWin(TPilkDM& dm, TCModuleSession& session, QWidget* parent = nullptr);

    // The window's own help topic (the spread editor's, not the spread viewer's).
    static constexpr int kSpreadEditorHelp = 260;

    // ---- Components added to the spread viewer's form ----
    QLabel* p_imgSR = nullptr;
    QAction* p_mmiSRC_DelSR = nullptr;
    QAction* p_mmiSRC_DelSprd = nullptr;
    QAction* p_pmiRBgd_SR = nullptr;
    QAction* p_pmiRBgd_Line = nullptr;
    QAction* p_pmiSel_List = nullptr;
    QAction* p_pmiSel_Add1 = nullptr;
    QAction* p_pmiSel_DelSR = nullptr;

    // ---- Overrides ----
    TMavDM* GetDM() override;
    void SetAppInfo() override;
    int LoadData() override;
    void UpdateMenus(bool withImages) override;
    void PrepareRBPopup() override;
    void PrepareSelPopup() override;
    bool CanSelectSubgrid() override;
    std::int64_t WMCopyData(const qvos::Message& message) override;
    void UpdateSRListCaptions() override;
    void HandleSRMessage(const qvos::Message& message) override;
    std::string LoadStr(int id) const override;

    // The selection window in model units; empty when no points are selected.
    const BCFRect& SelWindow() const { return selWindow_; }
    bool MarkerShown() const { return Marker.IsShown(); }
    QPoint MarkerPos() const;

    // ---- Command handlers ----
    void p_pmiRBgd_SRClick();
    void p_pmiSel_KillClick();
    void p_imgMainDblClick();
    void p_pmiSel_DelSRClick();
    void p_pmiSel_Add1Click();
    void p_pmiRBgd_LineClick();
    // selected: only the points inside the selection window.
    void p_mmiSRC_ListClick(bool selected);
    // all: the whole spread, else the table of the mode.
    void p_mmiSRC_DelSRClick(bool all);
    void p_mmiSRC_SDbClick();

  protected:
    TCPtrImage Marker;

  private:
    void BuildPilkComponents();
    // The mode's points are drawn.
    bool ModeShown() const;
    // Runs a change of the spread; a database failure is shown and leaves the tables as they
    // were.
    bool Change(const std::function<void()>& change);
    void SetSelWindow(const BCFRect& r);

    TPilkDM& pdm_;
    BCFRect selWindow_;
    // The list dialog runs: its filter records act.
    bool listOpen_ = false;
};

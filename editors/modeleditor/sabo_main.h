// TSaboMainWin: the model editor's main window, the viewer base window with editing: the undo
// copy, the file commands (backup, horizon definitions, velocity columns), the selection
// popup with its row, column, horizon and velocity operations, and moving part of the model
// by dragging a handle. Every change is made on the window's model in memory; the model
// table and the horizon list are written when the window closes.
#pragma once

#include "editors/modeleditor/grid_operations.h"
#include "editors/modeleditor/implant.h"
#include "model/project/curve_attr.h"
#include "viewers/framework/grid_base_win.h"

#include <functional>
#include <memory>
#include <utility>

class QLabel;
class QToolBar;
class TCurvePlotter1;
class TSaboDM;

class TSaboMainWin : public TGridBaseWin
{
    Q_OBJECT
  public:
    TSaboMainWin(TSaboDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TSaboMainWin() override;

    // The window's own help topic (the model editor's, not the model viewer's).
    static constexpr int kModelEditorHelp = 240;

    // View flags of the editor.
    static constexpr int vsBackupSaved = 8;
    static constexpr int vsProfileShown = 9;

    // ---- Published components added to the base's ----
    QLabel* p_imgDrag = nullptr;
    QMenu* p_mmFile = nullptr;
    QMenu* p_mmView = nullptr;
    QMenu* p_mmSet = nullptr;
    QAction* p_mmiFile_BSave = nullptr;
    QAction* p_mmiFile_BLoad = nullptr;
    QAction* p_mmiFile_HImp = nullptr;
    QAction* p_mmiSet_Attr = nullptr;
    QAction* p_bnGridUndo = nullptr;
    QAction* p_bnCancel = nullptr;
    QAction* p_bnEndDrag = nullptr;
    QAction* p_pmRBgd_DelCrv = nullptr;
    QAction* p_pmiVP_Save = nullptr;
    QAction* p_pmiVP_Imp = nullptr;
    QAction* p_pmiSel_Ins = nullptr;
    QAction* p_pmiSel_Del = nullptr;
    QAction* p_pmiSel_RInc = nullptr;
    QAction* p_pmiSel_RDec = nullptr;
    QAction* p_pmiSel_CInc = nullptr;
    QAction* p_pmiSel_CDec = nullptr;
    QAction* p_pmiSel_EdCol = nullptr;
    QAction* p_pmiSel_Hrzn = nullptr;
    QAction* p_pmiSel_HMove = nullptr;
    QAction* p_pmiSel_SMove = nullptr;
    QMenu* p_pmiSel_Dfrm = nullptr;
    QAction* p_pmiSel_DBF = nullptr;
    QAction* p_pmiSel_DTF = nullptr;
    QAction* p_pmiSel_Top = nullptr;
    QAction* p_pmiSel_BLine = nullptr;
    QAction* p_pmiSel_Vel = nullptr;
    // The implant's menu and panel.
    QMenu* p_mmMesh = nullptr;
    QAction* p_mmiMesh_Edit = nullptr;
    QAction* p_mmiMesh_Del = nullptr;
    QAction* p_mmiMesh_Itpl = nullptr;
    QAction* p_mmiMesh_Make = nullptr;
    QAction* p_mmiMesh_Expt = nullptr;
    QToolBar* p_panMesh = nullptr;
    QLabel* p_panMeshTxt = nullptr;
    QAction* p_bnMeshEdit = nullptr;
    QAction* p_bnMeshItpl = nullptr;
    QAction* p_bnMeshMake = nullptr;
    QAction* p_bnMeshTip = nullptr;

    // ---- State after the base window's ----
    BCEQuasiGrid UndoModel;
    sabo::TEditState Edit;
    BCFPoint DragAnchor;
    int DragHLine = -1;
    TCurveAttrVect CurveAttrs;
    BCHor HorToAdd;
    sabo::TRemeshCurve RemeshCurve;
    // The curve at every vertical after a redefinition; empty before.
    std::vector<float> NewCurve;
    int CurveMethod = 0;
    int CurveParam = 0;
    // The third command-line argument: non-zero allows touching the model top.
    int TopFlag = 0;
    // The local time as hours and minutes; tests set their own clock.
    std::function<std::pair<int, int>()> Clock;

    bool Dragging() const { return Edit.Dragging(); }
    bool ImplantPending() const { return Edit.ImplantPending(); }

    // ---- Overrides ----
    TMavDM* GetDM() override;
    void SetAppInfo() override;
    void AfterStartUp() override;
    void Render(int parts, int flag) override;
    void BeforeClose() override;
    int LoadSettings(qvset::IniFile& ini) override;
    void SaveSettings(qvset::IniFile& ini) override;
    void UpdateMenus(bool withImages) override;
    void PrepareRBPopup() override;
    void PrepareSelPopup() override;
    std::string LoadStr(int id) const override;

    // ---- Commands ----
    void p_mmiFile_BSaveClick();
    void p_mmiFile_BLoadClick();
    void p_mmiFile_HImpClick();
    void p_bnGridUndoClick();
    void p_bnCancelClick();
    void p_pmiVP_SaveClick();
    void p_pmiVP_ImpClick();
    // The selection popup.
    void p_pmiSel_InsClick();
    void p_pmiSel_RIncClick(int tag);
    void p_pmiSel_HrznClick();
    // Drags: tags 320 .. 323.
    void p_pmiSel_HMoveClick(int tag);
    // The pointer over the main image while dragging: true when a drop there is accepted.
    bool p_imgMainDragOver(int x, int y);
    // A drop on the main image: applied only when the drag test accepts it.
    bool p_imgMainDragDrop(int x, int y);
    // A drop at the elevation z (model units) of the point under the handle.
    bool DropAt(float z);
    void p_bnEndDragClick();
    // The implant.
    void p_pmiSel_TopClick(bool top);
    void p_pmiGrid_RowClick();
    void p_mmiMesh_EditClick();
    void p_mmiMesh_DelClick();
    void p_mmiMesh_ItplClick();
    void p_mmiMesh_MakeClick();
    void p_mmiMesh_ExptClick();
    void p_pmRBgd_DelCrvClick();
    void p_mmiSet_AttrClick();
    // A double click on the main image in edit mode, with the keys held.
    void ImplantDblClick(bool shift, bool ctrl);
    // The key handler of the form; true when the key was used.
    bool FormKeyDown(int key, Qt::KeyboardModifiers mods);
    // Message 34000: the model-top data-source dialog.
    void RunTopSource();
    void EndImplant();
    // Takes the undo copy of the model before an operation.
    void TakeUndo();
    // The model of the undo copy, shown without a selection.
    void RestoreUndo();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void BuildEditorComponents();
    void ConnectEditorCommands();
    // Shows an operation's report and, when it changed the model, redraws and offers undo.
    void ReportOperation(const sabo::TOpReport& report);
    void ResizeProfileBuffer(double factor);
    // The profile column stays a column of the model after it lost columns.
    void KeepProfileColumn();
    void EndDrag();
    void PlaceDragHandle();
    void MessageBox(int kind, const std::string& text);
    void BuildImplantComponents();
    void BeginImplantUI();
    void UpdateImplantMenu();
    bool CheckCurve();
    void DrawImplantCurve();

    TSaboDM& sdm_;
    // Where the handle was grabbed, relative to its centre, while the mouse holds it.
    bool handleHeld_ = false;
    std::unique_ptr<TCurvePlotter1> curvePlotter_;
};

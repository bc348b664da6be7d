// TMurnMainWin: the horizon builder's main window: the spread viewer's window with the feasible
// points of the node's secondary wave and the horizon curve (the envelope) built from them, the
// horizon commands, and the child programs it starts on its node: the feasible-point-set
// builder of the wave's kind, the boundary velocity evaluator and the reflector depth evaluator.
#pragma once

#include "editors/horizonbuilder/horizon_curve.h"
#include "viewers/spreadviewer/dunai_main_win.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;
class TMurnDM;

namespace qvui
{
class ChildWatch;
}

// The command line of a child started on the node: program, node folder, the window's decimal
// handle, the wave and the extra numbers.
std::vector<std::string> MurnChildCommand(const char* program, const std::string& nodeFolder,
                                          std::uint64_t window, int wave,
                                          const std::vector<int>& extra = {});
// A head wave (refracted) has a kind of 2 or 3 in its last digit.
inline bool IsHeadWave(int wave)
{
    return wave % 10 > 1;
}

class TMurnMainWin : public TDunaiMainWin
{
    Q_OBJECT
  public:
    // The window's form help context (the horizon builder's section of the guide).
    static constexpr int kHorizonBuilderHelp = 335;
    // ViewState: an undo of the last envelope change is available.
    static constexpr int vsEnvelopeUndo = 8;
    // Attribute items of the feasible points and of the envelope.
    static constexpr int kAttrFps = 2;
    static constexpr int kAttrEnvelope = 3;
    static constexpr int kMaxRefineLevel = 10;

    TMurnMainWin(TMurnDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TMurnMainWin() override;

    // ---- Components added to the spread viewer's form ----
    QLabel* p_panWave = nullptr;
    QAction* p_mmiFile_Save = nullptr;
    QAction* p_mmiFile_Load = nullptr;
    QAction* p_mmiFile_BLN = nullptr;
    QMenu* p_mmHrz = nullptr;
    QAction* p_mmiHrz_FPS = nullptr;
    QAction* p_mmiHrz_AllFps = nullptr;
    QAction* p_mmiHrz_Build = nullptr;
    QAction* p_mmiHrz_Refine = nullptr;
    QAction* p_mmiHrz_Undo = nullptr;
    QAction* p_mmiHrz_Vbnd = nullptr;
    QAction* p_mmiHrz_VbShow = nullptr;
    QAction* p_mmiHrz_DelHor = nullptr;
    QMenu* p_mmServ = nullptr;
    QAction* p_mmiServ_DelEik = nullptr;
    QAction* p_mmiServ_DelFps = nullptr;
    QAction* p_mmiServ_Quib = nullptr;
    QAction* p_mmiHelp_Horz = nullptr;
    QAction* p_pmRBgd_Hpnt = nullptr;
    QAction* p_pmRBgd_Left = nullptr;
    QAction* p_pmSRFlags_FPS = nullptr;
    QAction* p_pmSRFlags_Env = nullptr;
    QAction* p_pmiSel_Excl = nullptr;
    QAction* p_bnHrzFPS = nullptr;
    QAction* p_bnHrzBuild = nullptr;
    QToolButton* p_bnHrzRefine = nullptr;
    QMenu* p_pmRefine = nullptr;
    QAction* p_bnHrzUndo = nullptr;
    QAction* p_bnHrzVbnd = nullptr;
    QAction* p_bnHrzVbShow = nullptr;

    // ---- State ----
    TCQV2Curve Envelope;
    std::unique_ptr<TCQV2Curve> UndoCurve;
    std::vector<int> Selection;
    TCurvePlotter1 HorizonPlotter;
    std::int16_t ModifiedCount = 0;
    std::int16_t RefineLevel = 0;
    std::int16_t SavedRefineLevel = 0;
    std::int16_t WaveId = 0;
    qvos::WindowHandle FpsBuilderWnd = 0;
    qvos::WindowHandle BndVelEvalWnd = 0;
    qvos::WindowHandle DepthEvalWnd = 0;
    std::int16_t BndVelSmoothing = 1;

    TMurnDM& MurnDM() { return mdm_; }
    bool HeadWave() const { return IsHeadWave(WaveId); }
    // The child process followed for each kind; 0 when none.
    pid_t FpsBuilderPid() const { return fpsPid_; }
    pid_t BndVelEvalPid() const { return bndVelPid_; }
    pid_t DepthEvalPid() const { return depthPid_; }

    // ---- Overrides ----
    TMavDM* GetDM() override;
    void SetAppInfo() override;
    void AfterDataLoad() override;
    void SetupPlotters() override;
    void Render(int parts, int flag) override;
    void BeforeClose() override;
    int LoadSettings(qvset::IniFile& ini) override;
    void SaveSettings(qvset::IniFile& ini) override;
    int LoadData() override;
    BCFRect ZoomIn(int kind) override;
    void ZoomOut(bool oneStep) override;
    void UpdateMenus(bool withImages) override;
    void PrepareRBPopup() override;
    void PrepareSelPopup() override;
    void ResetPlotBounds() override;
    void DrawExportOverlay(TCanvas* canvas, const BCFRect& domain, const TRect& plot) override;
    bool CanSelectSubgrid() override;
    void RespondToCommand(const TCInterProcMes& record) override;
    std::string LoadStr(int id) const override;

    // ---- Drawing ----
    bool NextFpsPoint(TCurvePlotter1* plotter, TCBaseAttr1& attr, BCFPoint& point);
    bool NextEnvelopeCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr);
    // The feasible points, the envelope and the selection highlight on the main image.
    void DrawHorizon();
    // The selected points in the selection colour (highlight) or their own; show: to screen.
    void DrawSelection(bool highlight, bool show);
    // The rubber band's envelope points into the selection; leftmost: the first alone.
    void SelectHorizonPoints(bool leftmost);

    // ---- Horizon commands ----
    void p_mmiHrz_BuildClick();
    void p_mmiHrz_RefineClick();
    void p_pmRefinePopup();
    void p_mmiHrz_UndoClick();
    void p_pmiSel_ExclClick();
    void p_mmiFile_SaveClick();
    void p_mmiFile_LoadClick();
    void p_mmiHrz_DelHorClick();
    // 'E' the travel-time continuation, 'F' the feasible points.
    void p_mmiServ_DelTableClick(char table);
    void p_mmiHrz_AllFpsClick();
    void p_mmiFile_BLNClick();
    void p_mmiHrz_VbShowClick();
    void p_imgMainDblClick();
    void p_pmiSel_KillClick();
    void p_pmSRFlagsPopup();
    void p_pmSRFlags_FPSClick(int tag);
    void p_mmiSRC_ListClick();
    void p_mmiSet_DrawClick();

    // ---- Child programs ----
    void p_mmiHrz_FPSClick();
    void p_mmiHrz_VbndClick();
    void p_mmiServ_QuibClick();

    // The question on closing with unsaved changes: true when the window may close.
    bool FormCloseQuery();

  protected:
    std::int64_t Dispatch(const qvos::Message& message) override;
    void closeEvent(QCloseEvent* e) override;

    // Channel 2, 3, 4 and 5 records.
    void HandleBndVelPoint(const qvos::Message& message);
    void HandleFpsBuilder(const qvos::Message& message);
    void HandleBndVelEval(const qvos::Message& message);
    void HandleDepthEval(const qvos::Message& message);

  private:
    enum class Child { Fps, BndVel, Depth };

    void BuildMurnComponents();
    void ConnectMurnCommands();
    void SyncHorizonPlotter();
    void EnsureHorizonBuffer(std::size_t points);
    // Starts a child and follows it; false when it did not start.
    bool StartChild(Child kind, const std::vector<std::string>& command);
    // A builder or evaluator's end: its 142 with the value, or its exit without one.
    void FpsBuilderEnded(std::uint32_t value);
    void BndVelEvalEnded(std::uint32_t value);
    // The envelope changed: the boundary velocities no longer belong to it.
    void EnvelopeChanged();
    int Ask(int kind, int id);

    TMurnDM& mdm_;
    std::unique_ptr<qvui::ChildWatch> children_;
    pid_t fpsPid_ = 0;
    pid_t bndVelPid_ = 0;
    pid_t depthPid_ = 0;
};

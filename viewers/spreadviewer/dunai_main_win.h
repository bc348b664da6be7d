// TDunaiMainWin: the spread viewer's main window: the viewer base window with the sources and
// receivers of the observation node drawn over the model, their list, their drawing attributes
// and the ray catalogue tool of the node. The horizon builder's and the spread editor's windows
// derive from it.
#pragma once

#include "display/plot/curve_plotter.h"
#include "model/project/curve_attr.h"
#include "outside/pointerhints/ptrhints.h"
#include "viewers/framework/grid_base_win.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

class QMenu;
class QToolButton;
class TCInterProcMes;
class TDunaiDM;

namespace qvui
{
class ChildWatch;
}

class TDunaiMainWin : public TGridBaseWin
{
    Q_OBJECT
  public:
    // The window's own help topic (the spread viewer's section of the guide).
    static constexpr int kSpreadViewerHelp = 210;
    // Tags of the mode commands.
    static constexpr int kTagSources = 17;
    static constexpr int kTagReceivers = 18;

    TDunaiMainWin(TDunaiDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TDunaiMainWin() override;

    // ---- Components added to the base's form ----
    QAction* p_bnHelpTopic1 = nullptr;
    QToolButton* p_bnSetDraw = nullptr;
    QAction* p_bnSRCs = nullptr;
    QAction* p_bnSRCr = nullptr;
    QAction* p_bnSRCList = nullptr;
    QMenu* p_mmSRC = nullptr;
    QAction* p_mmiSRC_S = nullptr;
    QAction* p_mmiSRC_R = nullptr;
    QAction* p_mmiSRC_List = nullptr;
    QAction* p_mmiSRC_SDb = nullptr;
    QAction* p_mmiSRC_ODb = nullptr;
    QAction* p_mmiSet_Draw = nullptr;
    QMenu* p_pmSRFlags = nullptr;
    QAction* p_pmSRFlags_S = nullptr;
    QAction* p_pmSRFlags_R = nullptr;

    // ---- Virtual operations added to the base's, in slot order ----
    virtual void UpdateSRListCaptions();
    // The list dialog's selection record (channel 1).
    virtual void HandleSRMessage(const qvos::Message& message);
    // The project manager's command (channel 20): answered for this window and, while it runs,
    // for the ray catalogue tool it started.
    virtual void RespondToCommand(const TCInterProcMes& record);

    // ---- Overrides of the base's virtual operations ----
    TMavDM* GetDM() override;
    void SetAppInfo() override;
    void AfterDataLoad() override;
    void SetupPlotters() override;
    void Render(int parts, int flag) override;
    bool ScrollView(QScrollBar* bar, int oldPos, int newPos) override;
    int LoadSettings(qvset::IniFile& ini) override;
    void SaveSettings(qvset::IniFile& ini) override;
    int LoadData() override;
    BCFRect ZoomIn(int kind) override;
    void ZoomOut(bool oneStep) override;
    void UpdateMenus(bool withImages) override;
    void ResetPlotBounds() override;
    void DrawExportOverlay(TCanvas* canvas, const BCFRect& domain, const TRect& plot) override;
    std::string LoadStr(int id) const override;

    // ---- Operations ----
    // Draws the sources ('S'), the receivers ('R') or both ('B') that are visible.
    void DrawSpread(char kind);
    // The spread plotter's point source.
    bool NextSpreadPoint(TCurvePlotter1* plotter, TCBaseAttr1& attr, BCFPoint& point);
    // Starts the node's ray catalogue tool; false when none was started: after the box when it
    // cannot be started, silently while the tool this window started still runs.
    bool StartRayCatalogTool(int flag);
    // The ray catalogue tool this window started and the window it reported (0: none).
    pid_t ChildToolPid() const { return toolPid_; }
    qvos::WindowHandle ChildToolWindow() const { return ChildToolWnd; }

    // ---- Command handlers ----
    // Tag 17 sources, 18 receivers.
    void p_mmiSRC_ModeClick(int tag);
    void p_mmiSRC_ListClick();
    void p_mmiSet_DrawClick();
    // Ticks from the visible flags when the popup opens; a click toggles item Tag.
    void p_pmSRFlagsPopup();
    void p_pmSRFlags_Click(int tag);
    void p_mmiSRC_DbClick();

  protected:
    std::int64_t Dispatch(const qvos::Message& message) override;
    // The ray catalogue tool's records (channel 3).
    void HandleChildToolMessage(const qvos::Message& message);

    TCurvePlotter1 SpreadPlotter;
    // Item 0 the sources, item 1 the receivers.
    TCurveAttrVect SRAttr;
    TCPtrHint PtrHint;
    // The kind of the point set being drawn: 'S' or 'R'.
    char DrawKind = 'S';
    // Points of the current mode inside it take the selection colour; empty here, derived
    // windows set it.
    BCFRect HighlightRect;
    qvos::WindowHandle ChildToolWnd = 0;

    // A plotter over the main image maps as the grid plotter does: its pad, full extent and
    // view (derived windows draw their own layers with it).
    void SyncToGrid(TCurvePlotter1& plotter);

  private:
    void BuildDunaiComponents();
    void ConnectDunaiCommands();
    // The tool has ended or said it closed: the window is given back.
    void ChildToolEnded();
    // Point source, base parameters and clip test of a spread plotter.
    void PrepareSpreadPlotter(TCurvePlotter1& plotter);
    // The spread plotter maps as the grid plotter does: its pad, full extent and view.
    void SyncSpreadPlotter();

    TDunaiDM& ddm_;
    std::unique_ptr<qvui::ChildWatch> tools_;
    pid_t toolPid_ = 0;
    bool toolRunning_ = false;
    // The colours of the set being drawn, taken at its first point.
    std::int32_t baseColor_ = 0;
    std::int32_t baseBorder_ = -1;
};

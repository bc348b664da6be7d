// TKelvoMainWin: the main window of the forward-problem result viewer. It is the viewer base
// window with the travel-time (TX) panel above the model view, the node's control values and
// drawing attributes, the commands of ray sampling, statistics, coverage and fixed cells, and
// the pointer messages of its own dialogs. At close the fixed-velocity marks go back into the
// node's model table.
#pragma once

#include "display/plot/curve_plotter.h"
#include "model/project/curve_attr.h"
#include "outside/pointerhints/ptrhints.h"
#include "resultviewers/forwardviewer/node_settings.h"
#include "resultviewers/forwardviewer/ray_coverage.h"
#include "viewers/framework/grid_base_win.h"

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QToolButton;
class TKelvoDM;
class TRaySmplDlg;

// The splitter under the TX panel: dragging it asks for a new panel height.
class TTXSplitter : public QWidget
{
    Q_OBJECT
  public:
    explicit TTXSplitter(QWidget* parent);

  signals:
    // The panel height the drag asks for: the panel's height moved by the drag.
    void Moving(int dy);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    int anchorY_ = 0;
};

// View flags of this window, above the base's.
enum TKelvoViewFlag : int {
    vsNodeInit = 8,   // a node control value is missing: initialise the node
    vsRaySet = 9,     // a ray set is loaded
    vsFixShown = 10,  // fixed cells are shown
    vsCoverHint = 11, // the hint shows the coverage under the cursor
    vsTXExport = 12,  // the picture being exported is the TX panel
};

// Render parts of this window beside the base's.
enum : int { rpTXPanel = 64, rpTXResize = 128, rpTXLabels = 256 };

class TKelvoMainWin : public TGridBaseWin
{
    Q_OBJECT
  public:
    static constexpr int kTXShown = 240;
    static constexpr int kTXClosed = 3;
    static constexpr int kTXOpen = 120;
    static constexpr int kTXMinRest = 170;
    static constexpr int kHelpStudy = 280;

    TKelvoMainWin(TKelvoDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TKelvoMainWin() override;

    // ---- Components added to the base's form ----
    QWidget* p_panTX = nullptr;
    QWidget* p_panTXLeft = nullptr;
    QWidget* p_panTXLTop = nullptr;
    QLabel* p_labTTop = nullptr;
    QLabel* p_labTBot = nullptr;
    QLabel* p_labT = nullptr;
    TMemImage* p_imgT = nullptr;
    QScrollBar* p_obarTV = nullptr;
    QWidget* p_panTXRight = nullptr;
    QLabel* p_labSmpRay = nullptr;
    QWidget* p_panTXBlack = nullptr;
    QWidget* p_panTXLPad = nullptr;
    TMemImage* p_imgTX = nullptr;
    TTXSplitter* p_splitTX = nullptr;
    QLabel* p_imgFix = nullptr;

    QAction* p_mmiFile_ExpTx = nullptr;
    QAction* p_mmiView_ZmOutTx1 = nullptr;
    QAction* p_mmiView_ZmOutTx = nullptr;
    QAction* p_mmiView_TPan = nullptr;
    QMenu* p_mmSmp = nullptr;
    QAction* p_mmiSmp_Smp = nullptr;
    QAction* p_mmiSmp_Stat = nullptr;
    QAction* p_mmiSmp_Src = nullptr;
    QAction* p_mmiSmp_Rcv = nullptr;
    QMenu* p_mmRay = nullptr;
    QAction* p_mmiRay_RC = nullptr;
    QAction* p_mmiRay_Cell = nullptr;
    QAction* p_mmiRay_Unsel = nullptr;
    QAction* p_mmiRay_Hint = nullptr;
    QAction* p_mmiSep7 = nullptr;
    QAction* p_mmiRay_Error = nullptr;
    QMenu* p_mmFix = nullptr;
    QAction* p_mmiFix_List = nullptr;
    QAction* p_mmiFix_Show = nullptr;
    QAction* p_mmiFix_All = nullptr;
    QAction* p_mmiSet_DA = nullptr;
    QAction* p_mmiSet_Cord = nullptr;
    QAction* p_mmiSet_Wave = nullptr;
    QAction* p_mmiHelp_Study = nullptr;

    QAction* p_bnViewZmOutTx1 = nullptr;
    QAction* p_bnViewZmOutTx = nullptr;
    QAction* p_bnViewTPan = nullptr;
    QToolButton* p_bnRaySample = nullptr;
    QAction* p_bnSmpStat = nullptr;
    QAction* p_bnRayError = nullptr;
    QAction* p_bnRayRC = nullptr;
    QToolButton* p_bnRayCell = nullptr;
    QAction* p_bnRayUnsel = nullptr;
    QAction* p_bnRayHint = nullptr;
    QAction* p_bnSep8 = nullptr;
    QAction* p_bnFixShow = nullptr;
    QAction* p_bnFixList = nullptr;

    QMenu* p_pmRay = nullptr;
    QAction* p_pmiRay_Ray = nullptr;
    QAction* p_pmiRay_Src = nullptr;
    QAction* p_pmiRay_Rcv = nullptr;
    QAction* p_pmiRay_TXc = nullptr;
    QAction* p_pmiSep1 = nullptr;
    QAction* p_pmiRay_TXo = nullptr;
    QAction* p_pmiRay_All = nullptr;
    QAction* p_pmiRay_Over = nullptr;
    QMenu* p_pmRBtx = nullptr;
    QAction* p_pmiRBtx_Zoom = nullptr;
    QAction* p_pmiRBtx_ZoomH = nullptr;
    QAction* p_pmiRBtx_ZoomV = nullptr;
    QAction* p_pmRBtx_Error = nullptr;
    QAction* p_pmiRBtx_RB = nullptr;
    QMenu* p_pmRC = nullptr;
    QAction* p_pmiRC_Pos = nullptr;
    QAction* p_pmiRC_Zero = nullptr;
    QAction* p_pmiSel_Fix = nullptr;
    QAction* p_pmiSel_Free = nullptr;
    QAction* p_pmRBgd_Fix = nullptr;
    QAction* p_pmRBgd_Free = nullptr;

    // ---- State added to the base's ----
    bool CellsEmpty = false;
    TKelvoNodeValues Node;
    TWaveColors WaveColors;
    TKelvoMargins Margins;
    TCurvePlotter1 TXPlotter;
    TCurvePlotter1 RayPlotter;
    TCurveAttrVect Attr;
    char SpreadMode = 'S';
    char TXMode = 'C';
    BCFPoint TXCursor;
    TCPtrHint PtrHint;
    TCPtrImage PtrImage;
    // The coverage display chosen, and the main image's hint switch kept while the hint shows
    // the coverage under the cursor.
    TCRayCovMode RcMode;
    bool SavedHints = true;
    // The sampling plan dialog, made with the window and kept for its life.
    TRaySmplDlg* SmplDlg = nullptr;

    // What the last pass of rays fed into the ray plotter.
    struct TRayPass {
        int rays = 0;
        int longest = 0; // points of the longest ray fed
        bool whole = true;
    };
    TRayPass LastRayPass;
    // Zoom histories: whether the model view and the TX panel zoomed at each band zoom.
    std::vector<bool> ZoomHistM;
    std::vector<bool> ZoomHistT;
    // The TX rubber band: on the screen and in (X, T).
    TRect TXBandScr;
    BCFRect TXBand;
    // The modes of the last TX passes in drawing order, and the curves each drew.
    std::string LastTXModes;
    int LastTXCurves = 0;
    // Markers the last drawing placed: sources and receivers.
    int LastSources = 0;
    int LastReceivers = 0;

    // ---- Overrides of the base's virtual operations ----
    TMavDM* GetDM() override;
    void SetAppInfo() override;
    void AfterDataLoad() override;
    void InitDrawing() override;
    void SetupPlotters() override;
    void Redraw(int parts, int flag) override;
    void Render(int parts, int flag) override;
    void BeforeClose() override;
    int LoadSettings(qvset::IniFile& ini) override;
    void LoadCommonSettings(qvset::IniFile& ini) override;
    void SaveSettings(qvset::IniFile& ini) override;
    void SaveCommonSettings(qvset::IniFile& ini) override;
    int LoadData() override;
    std::string LoadStr(int id) const override;
    void UpdateMenus(bool withImages) override;
    void ResetPlotBounds() override;
    std::int64_t WMCopyData(const qvos::Message& message) override;
    bool IsCellMarked(const BCDrawCell& cell) override;
    void GetPointHint(std::string& hint) override;
    void ShowCursorInfo() override;
    void PrepareGridPopup() override;
    void PrepareRBPopup() override;
    void PrepareSelPopup() override;
    bool ScrollView(QScrollBar* bar, int oldPos, int newPos) override;
    void AdjustHint(THintInfo& info) override;
    void FillExportTask(TCImageExpPrn& task) override;
    bool RenderExportPicture(TCImageExpPrn& task, std::string& reason) override;
    void AfterExport() override;
    void DrawExportOverlay(TCanvas* canvas, const BCFRect& domain, const TRect& plot) override;

    // ---- Operations of this window ----
    void InitNode();
    // 0, or the id of the text that ends the start-up.
    int CheckWaves();
    void InitTXPanel();
    // The height of the panel that holds the top time and "T" (half the TX pad).
    void FitTXTimeLabels();
    void DrawTXPanel(int parts);
    std::string GetSampleLabel();
    bool IsTXPanelShown() const;
    // The TX panel height the splitter may take: false when the model view would keep 170
    // pixels or fewer; an accepted height below 120 snaps closed (3) or open (120).
    bool TXHeightAllowed(int h) const;
    // What a drag of the splitter to h does; the height taken.
    int MoveTXSplitter(int h);
    // After an accepted sample: the ray set is drawn and the commands follow; a coverage
    // display of the previous ray set ends.
    void SampleAccepted();
    // After the dialog closed without a sample: a ray set that a failed run closed is dropped.
    void SampleDialogLeft();
    // Ends the coverage display mode and the coverage hint, as "Hide &RC Distribution" does.
    void HideCoverage();
    // The text of one of this window's or the base's string ids.
    static std::string Str(int id);

    // ---- Command handlers ----
    void p_mmiView_TPanClick();
    void p_mmiSmp_SmpClick();
    void p_mmiSmp_StatClick();
    // The sources ('S') or receivers ('R') of the current ray set.
    void p_mmiSmp_SrcClick(char kind);
    // Ray coverage: the recount, the coverage dialog, the quick modes of p_pmRC (Tag 1 non-zero,
    // 2 zero), hiding the display and the coverage hint.
    void p_mmiRay_RCClick();
    void p_mmiRay_CellClick();
    void p_pmRCPopup();
    void p_pmiRC_Click(int tag);
    void p_mmiRay_UnselClick();
    void p_mmiRay_HintClick();
    // A coverage display mode is on.
    bool CoverageShown() const { return RcMode.Mode != TCRayCovMode::mNone; }
    // The ray popup: ticks on opening; a click by the item's tag (0-4 a show flag, 5 every
    // flag, 6 computed over observed).
    void p_pmRayPopup();
    void p_pmiRay_Click(int tag);
    // Fixed cells: the list, their display, releasing all, fixing or releasing the selected
    // cells or the cells inside the rubber band.
    void p_mmiRay_ErrorClick();
    void p_mmiFix_ListClick();
    void p_mmiFix_ShowClick();
    void p_mmiFix_AllClick();
    void p_pmiSel_FixClick(bool fix);
    void p_pmRBgd_FixClick(bool fix);
    // Ends the fixed-cell display when no fixed cell is left, and redraws the model.
    void RefreshFixDisplay();
    // A double click on the model selects a cell, except while fixed cells are shown.
    void p_imgMainDblClickKelvo();

    // The ray plotter's curve source: the next ray of the current set in its wave's
    // attributes, kept while consecutive rays share their wave.
    bool NextRayCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr);
    // The ray plotter's point source: the next sampled source or receiver (SpreadMode).
    bool NextSpreadMarker(TCurvePlotter1* plotter, TCBaseAttr1& attr, BCFPoint& p);
    // ---- TX panel ----
    // The top of the time axis: the node's largest time rounded by the T format.
    float GetRoundedTMax() const;
    // The TX plotter's curve source: the next TX curve of the current set in mode TXMode.
    bool NextTXCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr);
    bool IsTXModeShown() const;
    // The two passes of the panel, the kind drawn second on top; their order is recorded.
    void DrawTXCurves(TCurvePlotter1& plotter);
    // Zooms by a band's item (Tags 60-62 of the model's band, 50-52 of the TX band); the
    // render parts, 0 when no view zoomed.
    int ZoomToBand(int tag);
    // One step back or back to normal size of the model view (model) or the TX panel, and of
    // the other view where it zoomed at the same step; the render parts.
    int ZoomOutView(bool model, bool oneStep);
    void ZoomCommand(int tag);
    void ZoomOutCommand(bool model, bool oneStep);
    void UpdateTXScrollBar(bool keep);
    void p_obarTVScroll(int newPos);
    void p_imgTXMouseMove(QObject* sender, int x, int y);
    void p_imgTXMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void p_pmRBtxPopup();
    void p_pmRBtx_ErrorClick();
    void p_mmiSet_CordClick();
    // Exports: the TX picture, and the rays as text once the coverage is counted.
    void p_mmiFile_ExpTxClick();
    void p_mmiFile_AsciiExpKelvoClick();
    bool StartRayExport();
    bool RenderTXPicture(TCImageExpPrn& task, std::string& reason);
    void p_mmiSet_DAClick();
    void p_mmiSet_WaveClick();
    void p_mmiHelp_StudyClick();

  private:
    void BuildKelvoMenus();
    // The commands that need a ray set, as they stand before the first sample.
    void NoRaySetCommands();
    void BuildTXPanel();
    void ConnectKelvoCommands();
    // The ray plotter takes the model view's clips and the main image's size.
    void SyncRayPlotter();
    void DrawRays();
    void DrawSources();
    void DrawReceivers();
    int DrawSpreadMarkers(char kind);
    void ShowPointerHint(const double* data);
    void ShowPointerImage(const std::int32_t* data);

    TKelvoDM& kdm_;
    // The fixed cells as the model table holds them: a close that changed none writes nothing,
    // so it is not refused while an inversion reads the node.
    std::vector<TPoint> storedFixes_;
    std::vector<TPoint> points_;
    // The wave whose attributes the ray source handed out last; -1 at the start of a pass.
    int rayWave_ = -1;
    int txWave_ = -1;
    int txBarLast_ = 0;
};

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

    // ---- Operations of this window ----
    void InitNode();
    // 0, or the id of the text that ends the start-up.
    int CheckWaves();
    void InitTXPanel();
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
    void ShowPointerHint(const double* data);
    void ShowPointerImage(const std::int32_t* data);

    TKelvoDM& kdm_;
    std::vector<TPoint> points_;
};

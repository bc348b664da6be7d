// TGridBaseWin: the main window of every program that shows the quasi-grid velocity model. It
// starts on a node, reports to the project manager, loads the project, wave list, model and
// horizons, keeps the view settings of the node, answers the manager's commands and closes with
// its status record. Derived windows override the virtual operations below.
#pragma once

#include "display/gridmanager/grid_manager.h"
#include "display/gridplot/grid_plotter.h"
#include "display/plot/curve_plotter.h"
#include "foundation/components/shift_state.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "model/quasigrid/equasigrid.h"
#include "outside/geometry/geometry.h"
#include "platform/os/transport.h"
#include "platform/ui/vcl_types.h"
#include "viewers/framework/app_info.h"
#include "viewers/framework/view_rules.h"

#include <QMainWindow>

#include <array>
#include <bitset>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QScrollBar;
class QSplitter;
class QToolBar;
class QToolButton;
class TCanvas;
class TCImageExpPrn;
class TCModuleSession;
class TMavDM;
class TMemImage;

namespace qvos
{
class SharedBlock;
}
namespace qvset
{
class IniFile;
}
namespace qvui
{
class ChildWatch;
}

// What a hint event carries: the control, where the pointer is, where the hint will stand and
// its text, which AdjustHint may change.
struct THintInfo {
    QWidget* HintControl = nullptr;
    TPoint CursorPos;
    TPoint HintPos;
    std::string HintStr;
    int HintMaxWidth = 0;
    // The hint's background as 0x00BBGGRR; -1 keeps the usual colour.
    std::int32_t HintColor = -1;
};

// Indices of the view flags the base uses; derived windows use 8 and above.
enum TViewFlag : int {
    vsLoaded = 0,    // start-up load succeeded
    vsUndo = 1,      // an undo of the last model change is available
    vsNoRedraw = 3,  // drawing suspended
    vsExporting = 4, // picture export running: the window is disabled
};

// Every part of a Redraw (TRenderParts).
constexpr int kAllParts = rpAll;

class TGridBaseWin : public QMainWindow
{
    Q_OBJECT
  public:
    // The window's size until a derived window's constructor sets its own; it never shrinks
    // below it.
    static constexpr int kDefaultWidth = 840;
    static constexpr int kDefaultHeight = 512;

    // Builds the components. The session has begun; nothing is posted before Initialize.
    TGridBaseWin(TMavDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TGridBaseWin() override;

    // The rest of the construction, which calls the virtual operations and so runs once the
    // derived window exists: identity, size, caption, the data module's pointers, 141 to the
    // manager and the deferred start message to itself.
    void Initialize();

    // ---- Published components ----
    QToolBar* p_tbarMain = nullptr;
    QAction* p_bnFileBSave = nullptr;
    QAction* p_bnFileBLoad = nullptr;
    QAction* p_bnViewXZV = nullptr;
    QAction* p_bnViewUnzoom1 = nullptr;
    QAction* p_bnViewUnzoom = nullptr;
    QToolButton* p_bnSetGM = nullptr;
    QAction* p_bnHelpTopic = nullptr;

    QWidget* p_panDraw = nullptr;
    QWidget* p_panUMarg = nullptr;
    QWidget* p_panLMarg = nullptr;
    QWidget* p_panLTop = nullptr;
    QLabel* p_labZTop = nullptr;
    QLabel* p_labZBot = nullptr;
    QLabel* p_labZ = nullptr;
    TMemImage* p_imgZ = nullptr;
    QScrollBar* p_obarV = nullptr;
    QFrame* p_panBlack = nullptr;
    QWidget* p_panPad = nullptr;
    TMemImage* p_imgMain = nullptr;
    QWidget* p_panRMarg = nullptr;
    QWidget* p_panSpPad = nullptr;
    TMemImage* p_imgSp = nullptr;
    QSplitter* p_splitSp = nullptr;
    QWidget* p_panVProf = nullptr;
    TMemImage* p_imgVP = nullptr;
    QWidget* p_panBMarg = nullptr;
    QScrollBar* p_obarH = nullptr;
    QWidget* p_panBRight = nullptr;
    QLabel* p_labXLeft = nullptr;
    QLabel* p_labXRight = nullptr;
    QLabel* p_labX = nullptr;
    TMemImage* p_imgX = nullptr;
    QLabel* p_labSel = nullptr;
    QLabel* p_labBRight = nullptr;
    QLabel* p_imgClock = nullptr;
    std::array<QLabel*, 8> p_sbarMain{};

    QAction* p_mmiFile_ImgExp = nullptr;
    QAction* p_mmiFile_AsciiExp = nullptr;
    QAction* p_mmiFile_Exit = nullptr;
    QAction* p_mmiView_Unzoom1 = nullptr;
    QAction* p_mmiView_Unzoom = nullptr;
    QAction* p_mmiView_XZV = nullptr;
    QAction* p_mmiView_Spect = nullptr;
    QAction* p_mmiView_VProf = nullptr;
    QAction* p_mmiView_HideR = nullptr;
    QAction* p_mmiSet_Grid = nullptr;
    QAction* p_mmiSet_Scroll = nullptr;
    QAction* p_mmiHelp_Contents = nullptr;
    QAction* p_mmiHelp_Topic = nullptr;
    QAction* p_mmiHelp_About = nullptr;
    QMenu* p_pmFlags = nullptr;
    QMenu* p_pmRBgd = nullptr;
    QMenu* p_pmGrid = nullptr;
    QMenu* p_pmSel = nullptr;
    QMenu* p_pmSP = nullptr;
    QMenu* p_pmVP = nullptr;
    // Items of the popups.
    QAction* p_pmiFlags_Lines = nullptr;
    QAction* p_pmiFlags_Cells = nullptr;
    QAction* p_pmiFlags_Horzn = nullptr;
    QAction* p_pmiFlags_Spect = nullptr;
    QAction* p_pmiRB_Zoom = nullptr;
    QAction* p_pmiRB_ZoomH = nullptr;
    QAction* p_pmiRB_ZoomV = nullptr;
    QAction* p_pmiRB_SelSub = nullptr;
    QAction* p_pmiRB_SelHor = nullptr;
    QAction* p_pmiRB_SelVer = nullptr;
    QAction* p_pmiRB_Props = nullptr;
    QAction* p_pmiGrid_Zoom = nullptr;
    QAction* p_pmiGrid_SelCell = nullptr;
    QAction* p_pmiGrid_SelRow = nullptr;
    QAction* p_pmiGrid_SelCol = nullptr;
    QAction* p_pmiGrid_SelLayer = nullptr;
    QAction* p_pmiGrid_SelAll = nullptr;
    QAction* p_pmiSel_Unselect = nullptr;
    QAction* p_pmiSel_Zoom = nullptr;
    QAction* p_pmiSP_Assign = nullptr;
    QAction* p_pmiSP_Line = nullptr;
    QAction* p_pmiSP_Cont = nullptr;
    QAction* p_pmiSP_Edit = nullptr;
    QAction* p_pmiVP_Col = nullptr;
    QAction* p_pmiVP_Model = nullptr;

    // The model viewer's help context; every window derived from the base sets its own form
    // help context, which Help's topic item, its tool button and F1 open.
    static constexpr int kHelpContext = 200;
    int FormHelpContext = kHelpContext;

    // ---- State (in the order the window holds it) ----
    qvos::WindowHandle HovanWnd = 0;
    TCAppInfo AppInfo;
    std::bitset<32> ViewState;
    TCQV2Project Project;
    BCEQuasiGrid Model;
    TCQV2Waves Waves;
    std::unique_ptr<qvos::SharedBlock> PictureBlock;
    BCFPoint CursorXZ;
    float CursorSpV = 0.0f;
    BCFPoint CursorVZ;
    BCCellInfo CursorCell;
    BCCellInfo AnchorCell;
    BCFRect RBRect;
    TPoint ScrollIncs{50, 50};
    int ProfileColumn = 1;
    BCFRect ExportClip;
    // Whether the main image shows its pointer hint.
    bool MainImageHints = true;

    // The grid plotter on the main image, the curve plotter on the velocity profile and the
    // grid display settings.
    TCGridPlotter1& GridPlotter() { return gridPlotter_; }
    TCurvePlotter1& CurvePlotter() { return curvePlotter_; }
    TCGridManager& GridManager() { return gridManager_; }

    qvos::WindowHandle Handle() const;
    TCModuleSession& Session() { return session_; }

    // ---- Virtual operations, in slot order ----
    virtual void UpdateCaption();
    virtual TMavDM* GetDM();
    virtual void SetAppInfo();
    virtual void AfterDataLoad();
    virtual void AfterStartUp();
    virtual void InitDrawing();
    virtual void SetupPlotters();
    virtual void Redraw(int parts, int flag);
    virtual void Render(int parts, int flag);
    virtual bool IsCellMarked(const BCDrawCell& cell);
    virtual bool GetCellColor(const BCDrawCell& cell, TColor& color);
    virtual bool ScrollView(QScrollBar* bar, int oldPos, int newPos);
    virtual void UpdateScrollEnable();
    virtual void ReservedHook();
    // At close, after the settings are saved, also when that failed: a reason to tell the user
    // is thrown as a std::exception.
    virtual void BeforeClose();
    virtual int LoadSettings(qvset::IniFile& ini);
    virtual void LoadCommonSettings(qvset::IniFile& ini);
    virtual void SaveSettings(qvset::IniFile& ini);
    virtual void SaveCommonSettings(qvset::IniFile& ini);
    virtual int LoadData();
    virtual BCFRect ZoomIn(int kind);
    virtual void ZoomOut(bool oneStep);
    virtual void UpdateMenus(bool withImages);
    virtual void PrepareRBPopup();
    virtual void PrepareGridPopup();
    virtual void PrepareSelPopup();
    virtual void ResetPlotBounds();
    virtual void DrawExportOverlay(TCanvas* canvas, const BCFRect& domain, const TRect& plot);
    virtual bool CanSelectSubgrid();
    virtual void ShowCursorInfo();
    virtual void GetPointHint(std::string& hint);
    virtual void AdjustHint(THintInfo& info);
    virtual void FillExportTask(TCImageExpPrn& task);
    // Writes the picture file of the task; false (the reason in `reason`, no picture file)
    // when the task cannot be drawn or the file cannot be written.
    virtual bool RenderExportPicture(TCImageExpPrn& task, std::string& reason);
    virtual void AfterExport();
    virtual std::int64_t WMCopyData(const qvos::Message& message);

    // ---- Operations derived windows use ----
    void StartUp();
    int LoadViewSettings();
    // Throws (qvset::IniError, std::runtime_error) when a file cannot be written.
    void SaveViewSettings();
    // The one box of a save that failed, every reason in it; nothing when there is none.
    void TellSaveFailure(const std::vector<std::string>& reasons);
    int LoadModel();
    void UpdateControls();
    bool UpdateWaveList();
    // 0 when the graphic exporter was started, else the id of the text to show.
    int ExportPicture();
    bool ExportModelAscii();
    // Starts a plain-text exporter with the arguments (program first) and watches it: its
    // closing record on channel 8, or its end, enables the window. False when it cannot start.
    bool StartTextExporter(const std::vector<std::string>& args);
    // The picture file handed to the graphic exporter.
    std::string GetExportBmpName() const;
    // The name of the picture task's shared block: the acronym and the program id + 1000.
    std::string ExportBlockName() const;
    // The graphic exporter this window started, while it runs; 0 when none.
    pid_t ExporterPid() const { return exporterPid_; }
    // The task's picture file: the domain and sizes checked, the picture laid out, draw given
    // the canvas and the plot rectangle, the bitmap written. False (the reason in `reason`, no
    // picture file) when the task cannot be drawn or the file cannot be written.
    bool WritePictureFile(const TCImageExpPrn& task, std::string& reason,
                          const std::function<void(TCanvas&, const TRect&)>& draw);
    // The plot rectangle and the size of the task's picture, measured on the canvas.
    void LayoutExportPicture(const TCImageExpPrn& task, TCanvas& canvas, TRect& plot,
                             TPoint& total);
    // The panel's text := prefix + value, or empty for an empty value; an empty prefix is the
    // panel's own ("X: ", "Z: ", "V: ", "Row: ", "Col: " for panels 1 to 5).
    void ShowStatusPanel(int panel, const std::string& value, const std::string& prefix = {});
    void ClearStatusPanels();
    void ShowBusyStatus(const std::string& text);
    // keep: the bars keep their enabled state.
    void UpdateScrollBars(bool keep);
    // show: the selected block's rows and columns, else an empty label.
    void ShowSelectionLabel(bool show = false);
    void ApplyScrollIncs();
    // The text of a string id: the framework's texts; a derived program adds its own ids.
    virtual std::string LoadStr(int id) const;
    // An error box owned by the window with the text of a string id (and a reason under it).
    void ShowError(int id, const std::string& reason = {});
    // Why the failing step of the start-up failed (LoadModel, a derived LoadData): shown
    // under the text of its id.
    void SetLoadReason(const std::string& reason) { loadReason_ = reason; }

    // ---- Command handlers ----
    void p_mmiFile_ImgExpClick();
    void p_mmiFile_AsciiExpClick();
    void p_mmiView_UnzoomClick(int tag);
    void p_mmiView_Click(int tag);
    // page 0 from the menu and the tool button, 2 from the spectrum image and its popup.
    void p_mmiSet_GridClick(int page = 0);
    void p_mmiSet_ScrollClick();
    void p_mmiHelp_Click(int tag);
    // The application's help event: kind 11 (HELP_FINDER) opens the contents.
    void p_ApEventHelp(unsigned command, int data);
    void FormDeactivate();
    void p_panPadResize(QWidget* sender);

    // ---- Message handlers ----
    void ExportFinished(const qvos::Message& message);
    void ExporterClosed(const qvos::Message& message);

    // The four texts the grid properties dialog shows for the model's smallest distances.
    std::array<std::string, 4> GridDistanceTexts() const;

    // ---- Drawing ----
    // The grid plotter's cell source: the next visible cell with its colours.
    bool RenderCell(TCGridPlotter1* plotter, bool flag, TColor& lineColor, TColor& fillColor);
    // The grid plotter's horizon source: draws the next horizon.
    bool RenderHorizon(TCGridPlotter1* plotter);
    // The curve plotter's source: the one curve of the profile column's velocities.
    bool RenderVelocityProfile(TCurvePlotter1* plotter, TCBaseAttr1& attr);
    // The cell meets the export clip while a picture is rendered, else the current clip.
    bool IsCellVisible(const BCDrawCell& cell) const;
    // The colours the cell source gives the cell.
    viewerfw::TCellPaint CellPaint(const BCDrawCell& cell);

    // ---- Mouse, popups, scrolling and hints ----
    // The pointer over sender (the main, spectrum or profile image, or a margin).
    void p_imgMainMouseMove(QObject* sender, TShiftState shift, int x, int y);
    void p_imgMainMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void p_imgMainMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void p_imgMainDblClick();
    // Enables and ticks the items of a popup as they stand now; called when it opens.
    void UpdatePopupItems(QMenu* popup);
    void p_pmiFlags_Click(int tag);
    // Tag 60, 61, 62: magnify both ways, horizontally, vertically.
    void p_pmiRB_ZoomClick(int tag);
    // Tag 0, 1, 2: select the block, the rows or the columns under the rubber band.
    void p_pmiRB_SelClick(int tag);
    void p_pmiGrid_SelClick(QAction* item);
    void p_pmiSel_UnselectClick();
    void p_pmiSP_AssignClick();
    void p_pmiSP_KindClick(int kind);
    // The vertical velocity gradient of the profile column, or of every column.
    void p_pmiVP_ColClick(bool wholeModel);
    // The rubber band of image (the main image when none): its colours and width.
    void EditRubberBand(TMemImage* image = nullptr);
    // A scroll bar's event (TScrollCode) with the position it moves to.
    void HandleScroll(QScrollBar* bar, int code, int newPos);
    // The hint of the control under the pointer: false when none is to be shown. HintPos
    // comes in as the usual place and may move.
    bool FillHint(THintInfo& info);
    std::string GetProfileHint() const;
    // Bad plot extents are told here: a drawing that cannot be scaled is left undrawn.
    void ShowPlotError(const std::string& what, const std::exception& e);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    // Derived windows take their own channels and pass the rest on to the base.
    virtual std::int64_t Dispatch(const qvos::Message& message);
    // The answers to a test (QV_TEST_CONTROL); derived windows may add their own.
    virtual void RegisterTestControl();

  private:
    void BuildComponents();
    void BuildMenus();
    void BuildDrawingArea();
    void BuildStatusBar();
    void ConnectCommands();
    // The "child finished" routine of the model exporter: its record or its end.
    void AsciiExportEnded();
    // The graphic exporter's closing record or its end: the window is given back once.
    void EndPictureExport();

    // The velocity profile's initial clip from the spectrum's range, top to the domain's
    // bottom; false (told) when it has no size, and the profile stays undrawn until it has.
    bool SetProfileClip(float top);
    void BuildPopups();
    void ConnectInteraction();
    void RenderParts(int parts, int flag);

    TMavDM& dm_;
    TCModuleSession& session_;
    TCGridPlotter1 gridPlotter_;
    TCurvePlotter1 curvePlotter_;
    TCGridManager gridManager_;
    // The cell walk of the cell source, reset at each pass of the grid plotter.
    BCDrawCell cellWalk_;
    SubGridKind cellKind_ = sgkWhole;
    viewerfw::TScrollMemory scroll_;
    bool profileDrawable_ = false;
    std::unique_ptr<qvui::ChildWatch> children_;
    // The graphic exporter this window started, while it runs; its render requests alone
    // are taken.
    pid_t exporterPid_ = 0;
    // Why a step of the start-up failed, shown under its message.
    std::string loadReason_;
    // The node's settings were refused at the start: told once the window has started without
    // them (a start that fails tells its own reason instead).
    bool settingsRefused_ = false;
    bool started_ = false;
    bool closed_ = false;
};

// A Tag of a component (menu item, button, image): what its shared handler switches on.
void SetTag(QObject* component, int tag);
int Tag(const QObject* component);

// TWenroMainWin: the SRT data viewer's window: the TX-curves of one SRT file in a zoomable,
// scrollable plot with the source verticals, the source grid and the rays of a selected curve,
// the filters, hidden curves, apparent velocity, wave manager, recent files and the copy into
// the SRT storage.
#pragma once

#include "display/plot/curve_plotter.h"
#include "foundation/base/string_list.h"
#include "outside/geometry/geometry.h"
#include "outside/pointerhints/ptrhints.h"
#include "platform/ui/canvas.h"
#include "viewers/framework/view_rules.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QSplitter;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;
class TMemImage;
class TVADlg;
class TWaitDlg;

namespace wenro
{
class TWenroDM;
}

class TWenroMainWin : public QMainWindow
{
    Q_OBJECT
  public:
    static constexpr char kCaption[] = "SRT File Viewer for In-Line Observations";
    static constexpr char kAlreadyOpen[] = "File already opened.";
    static constexpr char kTooStrong[] = "Too strong magnification.";
    static constexpr int kHelpContext = 355;
    static constexpr int kStatusPanels = 9;

    explicit TWenroMainWin(wenro::TWenroDM& dm, QWidget* parent = nullptr);
    ~TWenroMainWin() override;

    // The formats dialog before a load (tests replace it); true for OK.
    std::function<bool()> AskFormats;
    // The pause before a failed load's message.
    int LoadErrorPauseMs = 2000;

    // File commands.
    void OpenFile();
    void LoadSrtFile(const std::string& path);
    void SaveForLaterProcessing();
    bool Loaded() const { return (flags_ & kLoaded) != 0; }
    bool Loading() const { return (flags_ & kLoading) != 0; }
    const BCStringList& RecentFiles() const { return recent_; }
    std::string RecentListFile() const;

    // Rubber-band commands on a data rectangle.
    void ZoomTo(const BCFRect& r);
    void SelectCurveIn(const BCFRect& r);
    void ApparentVelocityIn(const BCFRect& r);
    // Other view commands.
    void ZoomOutOne();
    void ZoomOutAll();
    void Unselect();
    void HideSelected();
    void ShowAllCurves();
    void DefineFilter();
    void ListHidden();
    void ManageWaves();
    int SelectedCurve() const { return selLine_; }
    // A scroll bar's event: the action of QAbstractSlider (kThumbReleased when the thumb is let
    // go) and the bar's new position.
    static constexpr int kThumbReleased = -1;
    void ScrollEvent(QScrollBar* bar, int action, int newPos);

    // The whole picture again; flags: 1 new pad size, 2 new axis labels.
    void Redraw(int flags);
    // The enabling and visibility of the commands for the current state.
    void UpdateControls();
    QString StatusText(int panel) const;
    // Number of curves drawn by the last redraw (tests).
    int CurvesDrawn() const { return curvesDrawn_; }
    int VerticalsDrawn() const { return verticalsDrawn_; }

    TMemImage* p_imgMain = nullptr;
    QTableWidget* p_dbgSrc = nullptr;
    QTreeWidget* p_lvTX = nullptr;
    QLabel* p_labCNum = nullptr;
    QLabel* p_labRcvID = nullptr;
    QLabel* p_imgSrc = nullptr; // marks the current source below the plot
    QLabel *p_labTop = nullptr, *p_labBot = nullptr, *p_labLeft = nullptr, *p_labRight = nullptr;
    QScrollBar* p_obarH = nullptr;
    QScrollBar* p_obarV = nullptr;
    QWidget* p_panLeft = nullptr;
    QSplitter* p_splitSrc = nullptr; // source grid above, TX panel below
    QToolBar* p_tbarMain = nullptr;
    QToolButton* p_bnOpen = nullptr;
    QMenu* p_pmRB = nullptr;
    QMenu* p_pmImg = nullptr;
    QMenu* p_pmReop = nullptr;
    QAction *p_mmiFile_Open, *p_mmiFile_Reop, *p_mmiFile_Save, *p_mmiFile_Exit;
    QAction *p_mmiView_ZmOut1, *p_mmiView_ZmOut, *p_mmiView_Unsel, *p_mmiView_Filt, *p_mmiView_Hidn,
        *p_mmiView_ShowXT, *p_mmiView_Table, *p_mmiView_Axes;
    QAction *p_mmiCfg_Fmt, *p_mmiCfg_Wave, *p_mmiCfg_Scroll;
    QAction *p_mmiHelp_Topic, *p_mmHelp_About;
    QAction *p_pmRB_Zoom, *p_pmRB_SelTX, *p_pmRB_Va, *p_pmRB_Prop;
    QAction *p_pmiImg_ZmOut, *p_pmiImg_Unsel, *p_pmiImg_Hide, *p_pmiImg_Show;
    QAction *p_bnShowAll, *p_bnViewHidn, *p_bnSep7, *p_bnFilt;
    TVADlg* VADlg = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    enum : std::uint32_t { kLoaded = 1, kLoading = 2, kVerticals = 4 };
    void BuildForm();
    void BuildMenus();
    void SetStatus(int panel, const QString& text);
    void ClearSelectionPanels();
    void FillSourceGrid();
    void FillTxList();
    void RebuildRecentMenu();
    void SetupPlot();
    void UpdateScrollBars();
    void BandReleased(int x, int y);
    void DrawVerticals();
    void ShowLoadError(int code, int line);
    void MoveSourceMarker();

    wenro::TWenroDM& dm_;
    TCurvePlotter1 plotter_;
    std::uint32_t flags_ = kVerticals;
    int selLine_ = 0;
    int selSid_ = 0;
    int selWave_ = 0;
    BCFRect band_;
    TPoint scrollIncs_{50, 50};
    BCStringList recent_;
    bool showXT_ = false;
    viewerfw::TScrollMemory scroll_; // index 0 horizontal, 1 vertical
    std::string openFolder_;         // where the file dialog opens next
    int curvesDrawn_ = 0;
    int verticalsDrawn_ = 0;
    QLabel* status_[kStatusPanels] = {};
    std::unique_ptr<TWaitDlg> wait_;
    TCPtrImage srcMarker_;
};

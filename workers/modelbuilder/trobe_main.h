// The primary model builder's main window: the diving-wave TX curves in a list, the commands
// of its context menu (one handler keyed by the item's tag), the build with its progress and
// outcome, and the velocity-column viewer.
#pragma once

#include "foundation/base/shared_memory.h"
#include "platform/os/transport.h"
#include "workers/modelbuilder/inverter_thread.h"
#include "workers/modelbuilder/trobe_dm.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class TTXCurveModel;
class TVCviewDlg;

namespace qvui
{
class WindowPort;
}

// Messages of the window.
inline constexpr std::uint32_t kMsgCurveInverted = 0x807B;
inline constexpr std::uint32_t kMsgBuildEnded = 0x807C;
inline constexpr std::uint32_t kMsgStartLoad = 0x807D;

class TTrobeMainWin : public QMainWindow, private TrobeProgress, private TrobeBuildReport
{
    Q_OBJECT
  public:
    // The data module is the program's; the window keeps the curve list it fills.
    explicit TTrobeMainWin(TTrobeDM& dm, QWidget* parent = nullptr);
    ~TTrobeMainWin() override;

    qvos::WindowHandle Handle() const;
    // False when another live instance holds the single-instance block.
    bool Published() const { return published_; }

    // The start-up load (message 0x807D); false when the window closed after its message.
    bool StartupLoad();
    // The context menu's command of the tag; Enabled tells whether the menu offers it now.
    void Command(int tag);
    bool Enabled(int tag) const;
    void ToggleCurrent(); // the list's double click
    void Build();         // the "Build" button
    void Stop();          // the "Stop" button

    TCTXCurveList& Curves() { return curves_; }
    TCInvInfo& BuildParams() { return info_; }
    int IncludedCount() const { return included_; }
    int State() const { return state_; }
    bool Running() const { return running_; }
    bool Loaded() const { return loaded_; }
    TVCviewDlg* Viewer() const { return viewer_; }
    ThdInverter* Thread() const { return thread_.get(); }

    QTableView* p_lvTX = nullptr;
    QLabel* p_labTotal = nullptr;
    QLabel* p_labIProc = nullptr;
    QLabel* p_labIncl = nullptr;
    QLabel* p_panSRT = nullptr;
    QProgressBar* p_pbarMain = nullptr;
    QPushButton* p_bnBuild = nullptr;
    QPushButton* p_bnStop = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QPushButton* p_bnAbout = nullptr;
    QMenu* p_pmMain = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void BuildForm();
    std::int64_t Dispatch(const qvos::Message& m);
    void EndOfBuild(int result, int columns);
    void ShowIncluded();
    void RepaintList();
    void PopupMenu(const QPoint& at);
    void EditValues();
    void Error(const std::string& text);
    void ShowViewer();
    void CloseViewer();

    // TrobeProgress: the list build, on this thread.
    void LineProgress(int lineNumber) override;
    // TrobeBuildReport: the build thread; both post.
    void CurveDone(int index, int handled) override;
    void BuildEnded(int result, int columns) override;

    TTrobeDM& dm_;
    TCTXCurveList curves_;
    TCInvInfo info_;

  public:
    int WaitPauseMs = 2000; // the wait box stays this long after the list is built

  private:
    TTXCurveModel* model_ = nullptr;
    qvui::WindowPort* port_ = nullptr;
    TSharedBlockHandle block_; // the single-instance block, held while the window lives
    bool published_ = false;
    bool loaded_ = false;
    bool startTried_ = false;
    int included_ = 0;
    int state_ = 0;
    bool running_ = false;
    std::unique_ptr<ThdInverter> thread_;
    TVCviewDlg* viewer_ = nullptr;
};

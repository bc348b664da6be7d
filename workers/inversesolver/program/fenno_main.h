// The inverse-problem solver's main window: the node, the method with its parameters and
// constraints, the run with its progress and log, and the close with its record to the
// project manager.
#pragma once

#include <QMainWindow>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/node_lock.h"
#include "platform/os/transport.h"
#include "platform/os/worker_control.h"
#include "workers/inversesolver/control_record.h"
#include "workers/inversesolver/program/fenno_control.h"
#include "workers/inversesolver/solver_binding.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TCInterProcMes;
class TCModuleSession;
class TCSpinEdit;
class TSEdit;

namespace qvos
{
class SharedBlock;
}

namespace fenno
{
class TFennoDM;
}

class TFennoMainWin : public QMainWindow
{
    Q_OBJECT
  public:
    // The session has begun; the window attaches itself as the module's main window, which
    // posts 141 and its start message.
    TFennoMainWin(fenno::TFennoDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TFennoMainWin() override;

    QTabWidget* p_pgcMain = nullptr;
    QWidget* p_pgCover = nullptr;
    QWidget* p_pgMethod = nullptr;
    QWidget* p_pgPrms = nullptr;
    QWidget* p_pgConstr = nullptr;
    QWidget* p_pgExec = nullptr;
    QLabel* p_labNode = nullptr;
    QLabel* p_labLoad = nullptr;
    QLabel* p_labAbout = nullptr;
    QComboBox* p_cbMethod = nullptr;
    QCheckBox* p_cbnBack = nullptr;
    QLabel* p_panComment = nullptr;
    QLabel* p_labComment = nullptr;
    QWidget* p_panPrmR = nullptr;
    QWidget* p_panFluct = nullptr;
    QWidget* p_panComp = nullptr;
    QComboBox* p_cbAlpha = nullptr;
    QComboBox* p_cbBeta = nullptr;
    QCheckBox* p_cbnThres = nullptr;
    TSEdit* p_edThres = nullptr;
    QComboBox* p_cbEps = nullptr;
    TCSpinEdit* p_sedIter = nullptr;
    QWidget* p_panCon = nullptr;
    QCheckBox* p_cbnConstr = nullptr;
    QRadioButton* p_rbnAbs = nullptr;
    QRadioButton* p_rbnRel = nullptr;
    TSEdit* p_edV1 = nullptr;
    TSEdit* p_edV2 = nullptr;
    TSEdit* p_edP1 = nullptr;
    TSEdit* p_edP2 = nullptr;
    QLabel* p_labLE1 = nullptr;
    QLabel* p_labLE2 = nullptr;
    QLabel* p_labVRange = nullptr;
    QCheckBox* p_cbnFix = nullptr;
    QLabel* p_labFix = nullptr;
    QPushButton* p_bnStart = nullptr;
    QPushButton* p_bnPause = nullptr;
    QPushButton* p_bnStop = nullptr;
    QLabel* p_labProg = nullptr;
    QProgressBar* p_ProgBar = nullptr;
    QLabel* p_labIter = nullptr;
    QPlainTextEdit* p_memLog = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QPushButton* p_bnDef = nullptr;
    QPushButton* p_bnEsc = nullptr;

    TFennoRunFlags RunFlags() const { return flags_; }
    const fenno::TCFennoSettings& Settings() const { return settings_; }
    const std::vector<std::string>& LogLines() const { return log_; }
    qvos::WindowHandle Handle() const;

    void LoadOnStart();
    void ShowSettings();
    void TakeSettings();
    bool CheckControls();
    void UpdateControls();
    void AddLog(int id, const std::string& text = {});
    void WriteLogHeader();
    // False with the reason when the node's settings cannot be written (a link in their
    // place, a full disk): never throws, as it runs from the run's end and the close.
    bool WriteInversionFlag(std::string* why);

    void p_bnStartClick();
    void p_bnPauseClick();
    void p_bnStopClick();
    void p_bnDefClick();
    void p_bnEscClick();
    void p_bnHelpClick();
    void p_labAboutClick();
    // The application's help event: the topic of a context, 0 none.
    void p_ApEventHelp(unsigned context);
    void p_cbMethodChange();
    void p_cbnBackClick();
    void p_cbnThresClick();
    void p_cbAlphaDblClick(QWidget* sender);
    void p_sedIterDblClick();
    bool p_cbAlphaKeyPress(QComboBox* sender, char key);
    void p_pgcMainChange(int page);

    void OnProgress(int percent);
    void OnRunEnd(std::int32_t result);
    // True when the command was taken here (147 during a run).
    bool OnManagerCommand(const TCInterProcMes& record);

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    enum class Progress { Idle, Preparing, Solving, Updating };

    void BuildPages();
    std::int64_t Dispatch(const qvos::Message& m);
    // The answers to a test (QV_TEST_CONTROL), registered with the module session.
    void RegisterTestControl();
    void ShowControls();
    void ShowProgressState(Progress state);
    void AdvanceBar(int steps);
    bool CreateProgressBlock();
    bool SetStopFlag();
    void StartThread();
    int UnpackSolution();
    void SaveLog();
    void FailCheck(QWidget* page, QWidget* control, int stringId);
    void Error(const std::string& text);
    // The text with the data module's reason of its last failure on a line of its own.
    std::string WithReason(const std::string& text) const;
    std::string VarStr(float v) const;
    void Set(TFennoRunFlag f, bool on);
    bool Has(TFennoRunFlag f) const { return (flags_ & f) != 0; }

    fenno::TFennoDM& dm_;
    TCModuleSession& session_;
    TFennoRunFlags flags_ = 0;
    fenno::TCFennoSettings settings_;
    // The forward-problem node read for the runs, held for reading from the first read of its
    // ray tables on: every run inverts the rays it held then.
    qvos::NodeHold inputs_;
    std::unique_ptr<qvos::SharedBlock> block_;
    std::thread thread_;
    // Pause of the run's thread; the stop goes through the progress block's flag, which the
    // library reads, and ends this only with the window.
    qvos::WorkerControl run_;
    fenno::TSolverEntry solver_ = nullptr;
    int iteration_ = 0;
    int lastPercent_ = 101;
    std::chrono::steady_clock::time_point startTime_;
    int methodShown_ = -1;
    int lastPage_ = 0;
    std::vector<std::string> log_;
    // A node file in the way (a link) has been told by a run's end: the close's write, refused
    // for the same, says it no more.
    bool refusalTold_ = false;
};

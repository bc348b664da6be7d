// The main window of the forward-problem solver: the cover, the job list of waves, the ray
// resolution and recording, and the run control that drives one solver thread per checked job.
#pragma once

#include "engines/forward/dp_grid.h"
#include "foundation/dbtables/node_change.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "model/quasigrid/horizons.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/transport.h"
#include "workers/forwardsolver/job_list.h"
#include "workers/forwardsolver/job_log.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCInterProcMes;
class TCModuleSession;
class TConvCoefDlg;
class TDPThread;
class TNazliDM;

class TNazliMainWin : public QMainWindow
{
    Q_OBJECT
  public:
    // The states of the window; several may hold at once.
    enum TState : unsigned {
        stLoaded = 1,  // start-up succeeded
        stStarted = 2, // a job thread was created since the program started
        stRunning = 3, // a run is under way
        stPaused = 4,
        stShutDown = 5, // the project manager asked the window to close
    };

    TNazliMainWin(TCModuleSession& session, TNazliDM& dm);
    ~TNazliMainWin() override;

    QTabWidget* p_pgcMain = nullptr;
    QWidget* p_pgCover = nullptr;
    QLabel* p_labNode = nullptr;
    QLabel* p_labLoad = nullptr;
    QPushButton* p_bnAbout = nullptr;
    QWidget* p_pgJob = nullptr;
    QWidget* p_panJob = nullptr;
    QTreeWidget* p_lvJob = nullptr;
    QPushButton* p_labCC = nullptr;
    std::vector<QIcon> p_imlWaves;
    QWidget* p_pgPrms = nullptr;
    QWidget* p_panRes = nullptr;
    QSlider* p_tbarXRR = nullptr;
    QSlider* p_tbarZRR = nullptr;
    QLabel* p_labXResC = nullptr;
    QLabel* p_labXResP = nullptr;
    QLabel* p_labZResC = nullptr;
    QLabel* p_labZResP = nullptr;
    QWidget* p_panRecord = nullptr;
    QCheckBox* p_cbnRecord = nullptr;
    QWidget* p_pgExec = nullptr;
    QPushButton* p_bnStart = nullptr;
    QPushButton* p_bnPause = nullptr;
    QPushButton* p_bnStop = nullptr;
    QLabel* p_labWave = nullptr;
    QLabel* p_labSrc = nullptr;
    QLabel* p_labRays = nullptr;
    QLabel* p_labWFE = nullptr;
    QProgressBar* p_ProgBar = nullptr;
    QPlainTextEdit* p_memLog = nullptr;
    QPushButton* p_bnEsc = nullptr;
    QPushButton* p_bnHelp = nullptr;

    bool InState(TState s) const { return (state_ >> s) & 1u; }
    // The ray resolution of an axis ('X' or 'Z') by the position of its track bar.
    float RayResolution(char axis) const;
    const TCJobList& Jobs() const { return jobs_; }

    // Runs the conversion-coefficient dialog; replaceable so that a test can answer it.
    std::function<bool(TConvCoefDlg&)> RunCCDialog;

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    std::int64_t Dispatch(const qvos::Message& m);
    bool OnCommand(const TCInterProcMes& record);

    void StartUp();
    int LoadProjectAndModel();
    // Holds the observation node for reading (ReadNode); 0, or the string id with the whole
    // message in startFailure_ when another program changes it.
    int HoldInputs();
    int SetupModelArrays();
    void SetupResolution();
    void FillJobPage();
    void StartRun();
    void NextJob();
    void OnSource(int ordinal, int sourceId);
    void OnStatus(int status, int value);
    void OnThreadEnd(int seconds, int result);
    void EndRun(bool success);
    // A run's results (the four result tables, the coverage column of the model copy, the
    // solved-waves key and the log) are one change of the node: a run that fails, is stopped
    // or killed leaves the results of the run before it whole.
    bool BeginResults();
    void RollBackResults();
    // Writes the solved waves into the node's settings; the reason when they cannot be
    // written (a link in their place, a full disk), empty otherwise.
    std::string SaveSolvedWaves();
    void WriteCoverage();
    void UpdateControls();
    void ErrorBox(const std::string& text);
    // The text, and on a line of its own the reason of the failure when there is one.
    static std::string WithReason(const std::string& text, const std::string& reason);

    void bnPauseClick();
    void bnStopClick();
    void bnHelpClick();
    void bnAboutClick();
    void labCCClick();
    void lvJobItemChanged(QTreeWidgetItem* item);
    void tbarChange(QSlider* bar, char axis);

    void Enter(TState s) { state_ |= 1u << s; }
    void Leave(TState s) { state_ &= ~(1u << s); }

    // The answers to a test (QV_TEST_CONTROL), registered with the module session.
    void RegisterTestControl();

    TCModuleSession& session_;
    TNazliDM& dm_;
    qvos::WindowHandle manager_ = 0;
    std::uint16_t serial_ = 0;
    unsigned state_ = 0;

    TCQV2Project project_;
    TCQV2Waves waves_;
    BCQuasiGrid grid_;
    HorVect horizons_;
    TCJobList jobs_;
    TCJobLog log_;
    TCIniGrid ini_;
    TCCVect cc_;

    std::unique_ptr<TDPThread> thread_;
    // The observation node read for the runs, held for reading from the first read of its
    // catalogue on: the job list and every run trace the couples it held then.
    qvos::NodeHold inputs_;
    std::unique_ptr<qvdb::NodeChange> results_; // the run's change while a run is under way
    bool ownTables_ = false;                    // the result tables hold a run of this program
    int sources_ = 0;
    int raysToTrace_ = 0;
    int current_ = -1;
    int jobSeconds_ = 0;

    int n_ = 0;
    std::vector<float> arrays_; // node x, velocity, elevation, ray coverage: N floats each

    int totalSeconds_ = 0;
    std::string solvedWaves_;
    std::string loadError_; // why the model could not be loaded at start-up
    // The whole start-up message where the string table has no text for the cause (a model
    // table held by another program, a cell velocity the solver cannot take).
    std::string startFailure_;

    int pauseAtSource_ = 0; // test control: pause when this source of a job is reported
};

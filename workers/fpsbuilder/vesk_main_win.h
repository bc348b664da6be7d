// The main window of both feasible-point-set builders: parameters, the boundary-curve links,
// Start and Stop, the status line and the progress bar over the three stage threads, and the
// child's side of the horizon builder's handshake. The refractor builder's window derives.
#pragma once

#include "foundation/dbtables/node_change.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/transport.h"
#include "workers/fpsbuilder/fps_stages.h"
#include "workers/fpsbuilder/hfps_params.h"
#include "workers/fpsbuilder/stage_driver.h"
#include "workers/fpsbuilder/upper_curve.h"

#include <QWidget>

#include <memory>

class QCloseEvent;
class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;
class TCChildSession;
class TCInterProcMes;
class TDM0;
class TSEdit;

// Private window messages: start-up and the stage driver.
constexpr std::uint32_t kVeskStartUp = 0x8082;
constexpr std::uint32_t kVeskStage = 0x8083;

class TVeskMainWin : public QWidget
{
  public:
    TVeskMainWin(TCChildSession& session, TDM0& dm);
    ~TVeskMainWin() override;

    // Sets the module id and joins the handshake (141 to the parent, the start-up message
    // to itself); called once the window is complete.
    void Open();

    QWidget* p_panTop = nullptr;
    QWidget* p_panData = nullptr;
    QPushButton* p_labView = nullptr;
    QPushButton* p_labEdit = nullptr;
    TSEdit* p_edAcc = nullptr;
    QSpinBox* p_sedRed = nullptr;
    QLabel* p_labMes = nullptr;
    QProgressBar* p_pbarMain = nullptr;
    QPushButton* p_bnStart = nullptr;
    QPushButton* p_bnStop = nullptr;
    QPushButton* p_bnHelp = nullptr;

    void p_bnStartClick();
    void p_bnStopClick();
    bool Running() const { return running_; }

  protected:
    // Hooks in slot order.
    virtual void SetModuleId() { moduleId_ = 215; }
    virtual TDM0& DataModule() { return dm_; }
    void ShowOutcome(int result);
    virtual void ShowParams();
    virtual std::unique_ptr<TCStageThread> CreateStageThread(int stage);
    virtual void UpdateControls();
    virtual bool EditBoundaryCurve(bool edit);
    // Whether a parameter edit holds a number (empty or "." does not).
    static bool HoldsNumber(const TSEdit* edit);

    // A parameter typed as a user would (the test control): 0 degree, 1 accuracy (ms).
    virtual bool TypeParam(int field, const std::string& text);
    virtual std::string Dump() const;

    void closeEvent(QCloseEvent* e) override;
    void ParamsChanged();

    QFormLayout* form_ = nullptr;
    TCChildSession& session_;
    TDM0& dm_;
    std::uint16_t moduleId_ = 215;
    unsigned helpContext_ = 34002;
    TCUpperCurve curve_;
    TCQV2Project project_;
    BCQuasiGrid model_;
    TCHfpsParams params_;
    // The model node above, read by every stage: held for reading from the first read of the
    // model on, so that no program changes it between the stages of a build.
    qvos::NodeHold modelHold_;
    std::unique_ptr<TCStageThread> thread_;
    bool running_ = false;
    int result_ = 0;
    bool closeRequested_ = false;
    bool stopRequested_ = false;
    bool saveOnClose_ = false;
    // A node file in the way (a link) has been told by a build: the close's save, refused for
    // the same, says it no more.
    bool refusalTold_ = false;
    bool checked_ = false; // the stale flags come from the tables on disk

  private:
    std::int64_t Dispatch(const qvos::Message& m);
    bool OnCommand(const TCInterProcMes& r);
    void Init();
    void FailStartUp(int code);
    void FailStartUp(const std::string& text);
    void OnStageMessage(int stage, int result);
    void OnThreadRecord(const TCInterProcMes& r);
    void CurveLink(bool edit);
    void PostToSelf(std::uint32_t message, std::uint64_t w, std::uint64_t l);
    void RegisterTestControl();

    // A build's tables are one change of the node: a build that fails, is stopped or killed
    // leaves the tables of the build before it, and their stale flags, as they were.
    bool BeginBuild();
    void RollBackBuild();

    std::unique_ptr<TCStageDriver> driver_;
    std::unique_ptr<qvdb::NodeChange> build_;
    std::uint8_t staleBefore_[2] = {0, 0}; // the fields' and the points' stale flags at the Start
};

// The boundary velocity evaluator's window: it runs the evaluation once at start, shows the
// outcome and reports it to the horizon builder when the user closes it.
#pragma once

#include "projectmanager/ipc/child_session.h"
#include "workers/boundaryvelocity/boundary_velocity.h"

#include <QWidget>

class QLabel;
class QPushButton;

class TTuskelMainWin : public QWidget
{
    Q_OBJECT
  public:
    // The wave, Nz and Nx as the horizon builder passed them.
    TTuskelMainWin(TCChildSession& session, int wave, int nz, int nx);

    QLabel* p_labMes = nullptr;
    QPushButton* p_bnClose = nullptr; // enabled once the outcome shows
    bool Running() const { return running_; }
    const qvtuskel::TuskelRun& LastRun() const { return run_; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    std::int64_t Dispatch(const qvos::Message& m);
    void Run();
    void RegisterTestControl();

    TCChildSession& session_;
    int wave_;
    int nz_;
    int nx_;
    bool running_ = true;
    qvtuskel::TuskelRun run_;
};

// The message that starts the work.
inline constexpr std::uint32_t kTuskelStartMessage = 0x8082;

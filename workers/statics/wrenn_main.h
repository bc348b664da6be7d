// The statics calculator's window: the model node chosen at start, the station list, the
// output files and the datum range. The work itself is qvstatics' (statics.h); the window asks,
// runs it on the main thread with the pump going, and shows what happened.
#pragma once

#include "foundation/base/shared_memory.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/transport.h"
#include "workers/statics/statics.h"

#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TSEdit;

namespace qvui
{
class WindowPort;
}

class TWrennMainWin : public QMainWindow
{
    Q_OBJECT
  public:
    explicit TWrennMainWin(const std::string& modelFolder, QWidget* parent = nullptr);
    ~TWrennMainWin() override;

    QLabel* p_panTop = nullptr;
    QLineEdit* p_edModel = nullptr;
    QLineEdit* p_edIn = nullptr;
    QPushButton* p_bnIn = nullptr;
    QGroupBox* p_panOut = nullptr;
    TSEdit* p_edPref = nullptr;
    QComboBox* p_cbExt = nullptr;
    QComboBox* p_cbCode = nullptr;
    QLineEdit* p_edOut = nullptr;
    QPushButton* p_bnOut = nullptr;
    QGroupBox* p_panDatum = nullptr;
    TSEdit* p_edZ1 = nullptr;
    TSEdit* p_edZ2 = nullptr;
    TSEdit* p_edH = nullptr;
    QLineEdit* p_edScale = nullptr;
    QLabel* p_labMes = nullptr;
    QLabel* p_labStn = nullptr;
    QProgressBar* p_pbarMain = nullptr;
    QPushButton* p_bnStart = nullptr;
    QPushButton* p_bnStop = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QPushButton* p_bnAbout = nullptr;

    qvos::WindowHandle Handle() const;
    // False when another live window holds the calculator's handle block.
    bool Published() const { return published_ != nullptr; }
    bool Busy() const { return busy_; }
    bool Loaded() const { return loaded_; }
    int ZScale() const { return zScale_; }
    int StationCount() const { return stationCount_; }
    const std::string& OutputDefault() const { return outputDefault_; }
    // Runs after each datum's file is written (tests press Stop from here).
    std::function<void(int datumValue)> OnDatumDone;

    void LoadStartData();
    void ChooseStationList();
    void ChooseOutputFolder();
    void Run();
    void UpdateControls();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void Build();
    void Error(const std::string& text);
    void SetPathText(QLineEdit* edit, const std::string& path);
    void Pump();
    std::int64_t Dispatch(const qvos::Message& m);
    qvstatics::OutputFiles Output() const;

    std::string modelFolder_;
    qvui::WindowPort* port_ = nullptr;
    TSharedBlockHandle published_;
    int zScale_ = 0;
    int stationCount_ = 0;
    BCQuasiGrid model_;
    bool stop_ = false;
    bool busy_ = false;
    bool loaded_ = false;
    std::string outputDefault_;
    std::vector<qvstatics::Station> stations_;
    std::string listFolder_;
    bool closePending_ = false;
};

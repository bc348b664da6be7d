// TCadroMainWin: the forward-problem player. The viewer base window with a tool panel for the
// track choice, the time and the player buttons; the recorded arrivals of one wave and one
// source light the model's nodes in the order of their times, track after track, until the
// user stops it. The state machine (TCadroPlayer) is Qt-free; this window gives it its timers,
// waits and tone and shows what it asks for.
#pragma once

#include "display/gridplot/eik_plotter.h"
#include "viewers/framework/grid_base_win.h"
#include "viewers/player/cadro_player.h"

#include <memory>

class QComboBox;
class QSlider;
class QTimer;
class TCadroDM;

// View flags of this window, above the base's.
enum TCadroViewFlag : int {
    vsPlaying = 8,
    vsPaused = 10,
};

// The player's texts, by id.
enum TCadroStringId : int {
    sidWaveList = 51,
    sidSourceList = 52,
    sidTrack = 53,
    sidVideoOpen = 54,
    sidLaunch = 55,
    sidKeepVideo = 56,
};

class TCadroMainWin : public TGridBaseWin, public TCadroView
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 315;
    static constexpr int kStartRate = 5;

    TCadroMainWin(TCadroDM& dm, TCModuleSession& session, QWidget* parent = nullptr);
    ~TCadroMainWin() override;

    // ---- Components added to the base's form ----
    QWidget* p_panTool = nullptr;
    QComboBox* p_cbWave = nullptr;
    QComboBox* p_cbSrc = nullptr;
    QWidget* p_panTime = nullptr;
    QLabel* p_labTime = nullptr;
    QToolButton* p_bnPlay = nullptr;
    QToolButton* p_bnPause = nullptr;
    QToolButton* p_bnRwnd = nullptr;
    QToolButton* p_bnStop = nullptr;
    QSlider* mp_trkRate = nullptr;
    QTimer* p_tmClock = nullptr;
    QTimer* p_tmDelay = nullptr;
    QAction* p_mmiSet_Play = nullptr;
    QAction* p_mmiSet_Expt = nullptr;
    QMenu* p_mmWin = nullptr;
    QAction* p_mmiWin_Max = nullptr;
    QAction* p_mmiWin_Norm = nullptr;
    QAction* p_mmiWin_Min = nullptr;
    QAction* p_mmiWin_Exit = nullptr;
    QAction* p_pmiGrid_Play = nullptr;
    QAction* p_pmiGrid_Pause = nullptr;
    QAction* p_pmiGrid_Stop = nullptr;
    QAction* p_pmiGrid_PSet = nullptr;

    // ---- State added to the base's ----
    TEikPlotter& EikPlotter() { return eik_; }
    TEikPlotPrm PlayerPrm;
    TCadroArrivals Arrivals;
    TCadroPlayer& Player() { return *player_; }

    bool CanInteract() const { return player_->CanInteract(); }
    bool IsFirstTrack() const;

    // ---- Overrides of the base ----
    TMavDM* GetDM() override;
    void SetAppInfo() override;
    void AfterDataLoad() override;
    void InitDrawing() override;
    void Redraw(int parts, int flag) override;
    bool ScrollView(QScrollBar* bar, int oldPos, int newPos) override;
    void BeforeClose() override;
    void LoadCommonSettings(qvset::IniFile& ini) override;
    int LoadData() override;
    BCFRect ZoomIn(int kind) override;
    void ZoomOut(bool oneStep) override;
    void UpdateMenus(bool withImages) override;
    void PrepareGridPopup() override;
    void ResetPlotBounds() override;
    void GetPointHint(std::string& hint) override;
    std::string LoadStr(int id) const override;

    // ---- Operations ----
    bool SelectTrackFromCombos(bool rewind);
    void ReloadSources();
    void ClearArrivals() { Arrivals.Clear(); }
    bool StartEikonalExporter();
    // The player commands by Tag: 10 play, 11 pause, 12 rewind, 13 stop.
    void PlayerCommand(int tag);
    void p_mmiSet_PlayClick();
    void p_mmiSet_ExptClick();
    void p_mmiWin_Click(int tag);

    // Tests step the player themselves: the timers keep their state but never run, the
    // flash does not wait and the delay before a track waits for FireTrackDelay.
    void SetManualTiming(bool on);
    void FireTrackDelay();

    // ---- TCadroView ----
    bool NextArrival(TCadroArrival& arrival) override;
    void ShowFlash(const TCadroArrival& arrival) override;
    void ShowSettled(const TCadroArrival& arrival) override;
    void ShowTime(float time) override;
    void ClearTime() override;
    void AdvanceTrack() override;
    bool SelectTrackFromChoice(bool rewind) override;
    void ResetNodes() override;
    void PostNextTrack() override;
    void StateChanged() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Also Play, Pause and Stop (taStart, taPause, taAbort) and the number of arrivals drawn
    // on the current track (tqProgress).
    void RegisterTestControl() override;

  private:
    class QtTimer;
    class Waiter;
    class Tone;

    void BuildPlayerComponents();
    void ConnectPlayer();

    TCadroDM& cadroDm_;
    TEikPlotter eik_;
    std::unique_ptr<QtTimer> clock_;
    std::unique_ptr<QtTimer> delay_;
    std::unique_ptr<Waiter> waiter_;
    std::unique_ptr<Tone> tone_;
    std::unique_ptr<TCadroPlayer> player_;
    bool eikReady_ = false;
};

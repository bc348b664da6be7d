// The forward-problem player's state machine, without a window: a track plays row by row on
// the clock; at its end the player beeps and holds between tracks until the delay timer ends
// it; then the next track is chosen and, after the settings' delay, played. Clock, delay
// timer, waits, tone and the view are small objects given to it, so tests step it without
// real time.
#pragma once

#include "viewers/player/cadro_video.h"

#include <cstdint>
#include <string>
#include <vector>

// A repeating timer the player switches on and off (the clock, the delay timer).
class TCadroTimer
{
  public:
    virtual ~TCadroTimer() = default;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
};

// Every wait of the player: the short flash of a node, which blocks, and the delay before the
// next track, a single shot that ends in TCadroPlayer::DelayElapsed and can be cancelled.
class TCadroWaiter
{
  public:
    virtual ~TCadroWaiter() = default;
    virtual void Wait(int ms) = 0;
    virtual void StartSingleShot(int ms) = 0;
    virtual void CancelSingleShot() = 0;
};

class TCadroTone
{
  public:
    virtual ~TCadroTone() = default;
    virtual void Sound(int hertz, int ms) = 0;
};

// What the player shows and where its tracks come from: the window, or a test's stand-in.
class TCadroView
{
  public:
    virtual ~TCadroView() = default;
    // The selected track's next arrival; false at its end.
    virtual bool NextArrival(TCadroArrival& arrival) = 0;
    // The node flashes; then it settles in its base colour.
    virtual void ShowFlash(const TCadroArrival& arrival) = 0;
    virtual void ShowSettled(const TCadroArrival& arrival) = 0;
    virtual void ShowTime(float time) = 0;
    virtual void ClearTime() = 0;
    // The track choice moves to the next source, after the last source to the first source
    // of the next wave, after the last wave to the first.
    virtual void AdvanceTrack() = 0;
    // Selects the track the choice stands on (with rewind, the first of all); false when it
    // cannot be selected (the view has told the user).
    virtual bool SelectTrackFromChoice(bool rewind) = 0;
    // The plotter forgets the arrivals it drew.
    virtual void ResetNodes() = 0;
    // The delay timer ended a track: the next track comes through a message to the window.
    virtual void PostNextTrack() = 0;
    // Buttons, menus and combo boxes follow the player's state.
    virtual void StateChanged() = 0;
};

// The times a cell has been reached at, by leg; a time of 0 (at the source) is an arrival too.
struct TCadroCellTimes {
    float incident = 0.0f;
    float secondary = 0.0f;
    bool hasIncident = false;
    bool hasSecondary = false;
};

// The arrival store: one entry per model node, indexed by node number.
class TCadroArrivals
{
  public:
    void Resize(int nodes);
    void Clear();
    void Record(const TCadroArrival& a);
    // The entry of a node; an empty one for a node outside the store.
    TCadroCellTimes At(int node) const;
    int Size() const { return static_cast<int>(cells_.size()); }

  private:
    std::vector<TCadroCellTimes> cells_;
};

// The hint of a cell: "Ti  = <t>" and, on its own line, "Ts = <t>"; empty for no arrival.
// format writes a time as the project writes times.
template <class Format> std::string CadroCellHint(const TCadroCellTimes& c, Format format)
{
    std::string text;
    if (c.hasIncident)
        text = "Ti  = " + format(c.incident);
    if (c.hasSecondary) {
        if (!text.empty())
            text += "\n";
        text += "Ts = " + format(c.secondary);
    }
    return text;
}

// The player's states; between tracks the delay timer runs or the next track waits its delay.
enum class TCadroState { Stopped, Playing, Paused, BetweenTracks, BetweenTracksPaused };

class TCadroPlayer
{
  public:
    static constexpr int kToneHertz = 450;
    static constexpr int kToneMs = 250;
    static constexpr int kFlashMs = 20;
    static constexpr int kStartInterval = 500;
    static constexpr int kDefaultDelayTimer = 1000;
    static constexpr int kRatePositions = 10;

    TCadroPlayer(TCadroView& view, TCadroTimer& clock, TCadroTimer& delay, TCadroWaiter& waiter,
                 TCadroTone& tone, TCadroArrivals& arrivals);

    // ---- Commands ----
    void Play();
    // Pressed: the clock stops (a pending track waits); released: play goes on.
    void Pause();
    void Rewind();
    // Stops play, cancels a pending track, clears the store and the nodes and puts the
    // track back at its first row.
    void Stop();
    // The rate track bar: 0 fastest ... 10 slowest.
    void SetRate(int position);
    static int RateInterval(int position) { return 380 - 36 * position; }
    // The delay slept before the next track (the settings' "Delay").
    void SetDelay(int ms) { delayMs_ = ms; }
    int Delay() const { return delayMs_; }

    // ---- Events ----
    void ClockTick();
    void DelayTick();
    // The message the delay timer posted: the next track is chosen and waits the delay.
    void NextTrack();
    // The single shot of NextTrack ended.
    void DelayElapsed();

    // ---- State ----
    TCadroState State() const;
    bool Playing() const { return playing_; }
    bool Paused() const { return paused_; }
    // Between two tracks: the delay timer runs, or the next track waits its delay.
    bool BetweenTracks() const;
    bool TrackPending() const { return pending_; }
    // Stopped or paused.
    bool CanInteract() const { return !(playing_ && !paused_); }

  private:
    void StartPendingTrack();

    TCadroView& view_;
    TCadroTimer& clock_;
    TCadroTimer& delay_;
    TCadroWaiter& waiter_;
    TCadroTone& tone_;
    TCadroArrivals& arrivals_;
    bool playing_ = false;
    bool paused_ = false;
    bool pending_ = false; // NextTrack chose a track that waits its delay
    bool held_ = false;    // its delay ended while paused
    int delayMs_ = 2000;
};

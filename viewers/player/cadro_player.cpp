/*
 * Keeps the times each model node was reached at and runs the player's state machine over injected
 * timers, waiter, tone and view. ClockTick pulls one arrival per tick from the view, flashes it,
 * settles it and records it in the store. At a track's end it beeps and starts the delay timer.
 * DelayTick then asks the view to post a message, and NextTrack answers it by advancing the choice
 * and starting a single shot. DelayElapsed, or a Pause release after it, starts the pending track.
 * Stop is the only call that clears the store.
 */
#include "viewers/player/cadro_player.h"

#include <algorithm>

// ---- Arrival store ----

void TCadroArrivals::Resize(int nodes)
{
    // A negative node count gives an empty store; any earlier entries are dropped.
    cells_.assign(static_cast<std::size_t>(std::max(nodes, 0)), TCadroCellTimes{});
}

void TCadroArrivals::Clear()
{
    // Keeps the size and empties each entry, so nodes stay addressable after a Stop.
    std::fill(cells_.begin(), cells_.end(), TCadroCellTimes{});
}

void TCadroArrivals::Record(const TCadroArrival& a)
{
    // Nodes outside the store are dropped without notice.
    if (a.node < 0 || a.node >= Size())
        return;
    TCadroCellTimes& c = cells_[static_cast<std::size_t>(a.node)];
    // A later arrival on the same leg overwrites the earlier time, so the store holds the last
    // time drawn per leg.
    if (a.secondary) {
        c.secondary = a.time;
        c.hasSecondary = true;
    } else {
        c.incident = a.time;
        c.hasIncident = true;
    }
}

TCadroCellTimes TCadroArrivals::At(int node) const
{
    if (node < 0 || node >= Size())
        return {};
    return cells_[static_cast<std::size_t>(node)];
}

// ---- Player ----

TCadroPlayer::TCadroPlayer(TCadroView& view, TCadroTimer& clock, TCadroTimer& delay,
                           TCadroWaiter& waiter, TCadroTone& tone, TCadroArrivals& arrivals)
    : view_(view), clock_(clock), delay_(delay), waiter_(waiter), tone_(tone), arrivals_(arrivals)
{
}

TCadroState TCadroPlayer::State() const
{
    // Paused is ignored when stopped, and between tracks is checked before plain play.
    if (!playing_)
        return TCadroState::Stopped;
    if (BetweenTracks())
        return paused_ ? TCadroState::BetweenTracksPaused : TCadroState::BetweenTracks;
    return paused_ ? TCadroState::Paused : TCadroState::Playing;
}

bool TCadroPlayer::BetweenTracks() const
{
    // True once a track has ended (delay timer on) until the next one starts (pending cleared).
    return playing_ && (delay_.Enabled() || pending_);
}

void TCadroPlayer::Play()
{
    // Play does not release a pause; only Pause toggles it.
    if (playing_)
        return;
    playing_ = true;
    paused_ = false;
    clock_.SetEnabled(true);
    view_.StateChanged();
}

void TCadroPlayer::Pause()
{
    if (!playing_)
        return;
    paused_ = !paused_;
    if (pending_) {
        // The chosen track waits; released after its delay ended, it starts now.
        if (!paused_ && held_)
            StartPendingTrack();
    } else {
        // With a track pending the clock is already off, so only an unpending player switches it
        // here.
        clock_.SetEnabled(!paused_);
    }
    view_.StateChanged();
}

void TCadroPlayer::Rewind()
{
    // Rewind works only when stopped.
    if (playing_)
        return;
    view_.SelectTrackFromChoice(true);
    view_.StateChanged();
}

void TCadroPlayer::Stop()
{
    // Timers and the single shot go off before the flags change, so no late event restarts play.
    clock_.SetEnabled(false);
    delay_.SetEnabled(false);
    waiter_.CancelSingleShot();
    pending_ = false;
    held_ = false;
    playing_ = false;
    paused_ = false;
    arrivals_.Clear();
    view_.ResetNodes();
    view_.SelectTrackFromChoice(false);
    view_.StateChanged();
}

void TCadroPlayer::SetRate(int position)
{
    // Out-of-range positions are clamped first: 12 gives 10, which is 380 - 360 = 20 ms; -3 gives
    // 0, which is 380 ms.
    clock_.SetInterval(RateInterval(std::clamp(position, 0, kRatePositions)));
}

void TCadroPlayer::ClockTick()
{
    TCadroArrival a;
    // End of track: the delay timer takes over from the clock, and the tone marks the change.
    if (!view_.NextArrival(a)) {
        delay_.SetEnabled(true);
        clock_.SetEnabled(false);
        tone_.Sound(kToneHertz, kToneMs);
        view_.StateChanged();
        return;
    }
    view_.ShowFlash(a);
    // The flash blocks for kFlashMs before the node settles.
    waiter_.Wait(kFlashMs);
    view_.ShowSettled(a);
    view_.ShowTime(a.time);
    arrivals_.Record(a);
}

void TCadroPlayer::DelayTick()
{
    // A paused player lets the delay timer tick but posts nothing.
    if (!paused_ && playing_ && !pending_)
        view_.PostNextTrack();
}

void TCadroPlayer::NextTrack()
{
    // A message left over from before a Stop or a track change starts nothing.
    if (!playing_ || pending_ || !delay_.Enabled())
        return;
    delay_.SetEnabled(false);
    clock_.SetEnabled(false);
    view_.ClearTime();
    view_.AdvanceTrack();
    // Set before StateChanged so the view already sees BetweenTracks; the single shot starts last.
    pending_ = true;
    held_ = false;
    view_.StateChanged();
    waiter_.StartSingleShot(delayMs_);
}

void TCadroPlayer::DelayElapsed()
{
    // A shot that lands after Stop or after the track started does nothing.
    if (!pending_)
        return;
    if (paused_) {
        held_ = true;
        return;
    }
    StartPendingTrack();
}

void TCadroPlayer::StartPendingTrack()
{
    pending_ = false;
    held_ = false;
    // If the choice cannot be selected, play ends here instead of going on.
    if (!view_.SelectTrackFromChoice(false)) {
        playing_ = false;
        paused_ = false;
        view_.StateChanged();
        return;
    }
    playing_ = true;
    // Only the plotter's drawn arrivals are reset; the store keeps earlier tracks' times until
    // Stop.
    view_.ResetNodes();
    clock_.SetEnabled(true);
    view_.StateChanged();
}

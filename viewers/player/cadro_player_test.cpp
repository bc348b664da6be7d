// The player's state machine stepped by hand: stand-in timers, waits, tone and view record
// what it asks for, so play, pause, the wait between tracks and stop are checked without time.
#include "viewers/player/cadro_player.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

struct FakeTimer : TCadroTimer {
    bool on = false;
    int interval = 0;
    void SetEnabled(bool e) override { on = e; }
    bool Enabled() const override { return on; }
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
};

struct FakeWaiter : TCadroWaiter {
    std::vector<int> waits;
    int shot = -1; // the armed single shot's length, -1 when none
    void Wait(int ms) override { waits.push_back(ms); }
    void StartSingleShot(int ms) override { shot = ms; }
    void CancelSingleShot() override { shot = -1; }
};

struct FakeTone : TCadroTone {
    std::vector<std::pair<int, int>> tones;
    void Sound(int hz, int ms) override { tones.emplace_back(hz, ms); }
};

// Tracks by (wave, source) in the order of the choice; each a list of arrivals.
struct FakeView : TCadroView {
    std::vector<std::pair<TCadroTrack, std::vector<TCadroArrival>>> tracks;
    int choice = 0;
    int row = 0;
    bool failSelect = false;
    std::vector<std::string> log;
    int posts = 0;
    int resets = 0;

    bool NextArrival(TCadroArrival& a) override
    {
        const auto& rows = tracks[static_cast<std::size_t>(choice)].second;
        if (row >= static_cast<int>(rows.size()))
            return false;
        a = rows[static_cast<std::size_t>(row++)];
        return true;
    }
    void ShowFlash(const TCadroArrival& a) override { log.push_back("flash " + Node(a)); }
    void ShowSettled(const TCadroArrival& a) override { log.push_back("settle " + Node(a)); }
    void ShowTime(float) override {}
    void ClearTime() override { log.push_back("clear time"); }
    void AdvanceTrack() override
    {
        choice = (choice + 1) % static_cast<int>(tracks.size());
        log.push_back("advance");
    }
    bool SelectTrackFromChoice(bool rewind) override
    {
        if (rewind)
            choice = 0;
        row = 0;
        log.push_back("select");
        return !failSelect;
    }
    void ResetNodes() override { ++resets; }
    void PostNextTrack() override { ++posts; }
    void StateChanged() override {}
    static std::string Node(const TCadroArrival& a)
    {
        return std::to_string(a.node) + (a.secondary ? "s" : "i");
    }
};

class CadroPlayer : public testing::Test
{
  protected:
    CadroPlayer() : player(view, clock, delay, waiter, tone, store)
    {
        view.tracks = {{{0, 1}, {{0.0f, 0, false}, {0.02f, 0, true}, {0.03f, 5, false}}},
                       {{0, 2}, {{0.0f, 3, false}}}};
        store.Resize(15);
        player.SetDelay(700);
    }
    // Plays the current track to its end (the end tick included).
    void ToEnd()
    {
        for (int i = 0; i < 10 && clock.on; ++i)
            player.ClockTick();
    }
    // The delay timer ends the track and its post arrives.
    void DelayTimer()
    {
        const int before = view.posts;
        player.DelayTick();
        if (view.posts > before)
            player.NextTrack();
    }

    FakeView view;
    FakeTimer clock, delay;
    FakeWaiter waiter;
    FakeTone tone;
    TCadroArrivals store;
    TCadroPlayer player;
};

} // namespace

TEST(CadroPlayerRate, IntervalFollowsTheTrackBar)
{
    const std::map<int, int> expected = {{0, 380}, {5, 200}, {10, 20}};
    for (const auto& [position, ms] : expected)
        EXPECT_EQ(TCadroPlayer::RateInterval(position), ms) << position;
}

TEST_F(CadroPlayer, ATrackFlashesEachNodeThenBeepsAndWaitsBetweenTracks)
{
    player.SetRate(5);
    EXPECT_EQ(clock.interval, 200);
    player.Play();
    EXPECT_TRUE(player.Playing());
    EXPECT_TRUE(clock.on);
    EXPECT_FALSE(player.CanInteract());
    ToEnd();
    EXPECT_EQ(view.log, (std::vector<std::string>{"flash 0i", "settle 0i", "flash 0s", "settle 0s",
                                                  "flash 5i", "settle 5i"}));
    EXPECT_EQ(waiter.waits, (std::vector<int>{20, 20, 20}));
    // The end: the delay timer runs, the clock stops, one tone of 450 Hz for 250 ms.
    EXPECT_FALSE(clock.on);
    EXPECT_TRUE(delay.on);
    EXPECT_EQ(tone.tones, (std::vector<std::pair<int, int>>{{450, 250}}));
    EXPECT_TRUE(player.BetweenTracks());
    EXPECT_TRUE(player.Playing());

    // Both legs of node 0 are kept apart; an incident arrival at 0 s is an arrival.
    const TCadroCellTimes c0 = store.At(0);
    EXPECT_TRUE(c0.hasIncident && c0.hasSecondary);
    EXPECT_FLOAT_EQ(c0.secondary, 0.02f);
    const auto fmt = [](float t) { return std::to_string(int(t * 1000 + 0.5f)) + "ms"; };
    EXPECT_EQ(CadroCellHint(c0, fmt), "Ti  = 0ms\nTs = 20ms");
    EXPECT_EQ(CadroCellHint(store.At(5), fmt), "Ti  = 30ms");
    EXPECT_EQ(CadroCellHint(store.At(7), fmt), "");
    EXPECT_EQ(CadroCellHint(store.At(99), fmt), "");

    // The delay timer's post: the next track is chosen and waits the settings' delay.
    view.log.clear();
    DelayTimer();
    EXPECT_EQ(view.log, (std::vector<std::string>{"clear time", "advance"}));
    EXPECT_FALSE(delay.on);
    EXPECT_FALSE(clock.on);
    EXPECT_EQ(waiter.shot, 700);
    EXPECT_TRUE(player.BetweenTracks());
    EXPECT_TRUE(player.Playing());
    player.DelayElapsed();
    EXPECT_EQ(view.choice, 1);
    EXPECT_EQ(view.log.back(), "select");
    EXPECT_TRUE(clock.on);
    EXPECT_FALSE(player.BetweenTracks());
    // A new track keeps the times of the cells it has not reached yet.
    EXPECT_TRUE(store.At(5).hasIncident);

    // After the last track comes the first.
    ToEnd();
    DelayTimer();
    player.DelayElapsed();
    EXPECT_EQ(view.choice, 0);
    EXPECT_TRUE(clock.on);
}

TEST_F(CadroPlayer, OneTrackReplaysFromItsFirstRow)
{
    view.tracks.resize(1);
    player.Play();
    for (int round = 0; round < 2; ++round) {
        view.log.clear();
        ToEnd();
        EXPECT_EQ(view.log.size(), 6u) << round;
        DelayTimer();
        player.DelayElapsed();
        EXPECT_EQ(view.choice, 0);
        EXPECT_EQ(view.row, 0);
    }
}

TEST_F(CadroPlayer, PauseHoldsPlayAndTheNextTrack)
{
    EXPECT_EQ(player.State(), TCadroState::Stopped);
    player.Play();
    EXPECT_EQ(player.State(), TCadroState::Playing);
    player.ClockTick();
    player.Pause();
    EXPECT_EQ(player.State(), TCadroState::Paused);
    EXPECT_TRUE(player.Paused());
    EXPECT_FALSE(clock.on);
    EXPECT_TRUE(player.CanInteract());
    player.Pause();
    EXPECT_TRUE(clock.on);

    // Paused between tracks: the delay timer posts nothing.
    ToEnd();
    EXPECT_EQ(player.State(), TCadroState::BetweenTracks);
    player.Pause();
    EXPECT_EQ(player.State(), TCadroState::BetweenTracksPaused);
    const int posts = view.posts;
    player.DelayTick();
    EXPECT_EQ(view.posts, posts);
    player.Pause();
    player.DelayTick();
    EXPECT_EQ(view.posts, posts + 1);
    player.NextTrack();

    // Paused while the next track waits its delay: it waits until Pause is released.
    player.Pause();
    player.DelayElapsed();
    EXPECT_EQ(player.State(), TCadroState::BetweenTracksPaused);
    EXPECT_FALSE(clock.on);
    EXPECT_TRUE(player.TrackPending());
    player.Pause();
    EXPECT_FALSE(player.TrackPending());
    EXPECT_TRUE(clock.on);
    EXPECT_EQ(view.choice, 1);
}

TEST_F(CadroPlayer, StopCancelsThePendingTrackAndClearsTheStore)
{
    player.Play();
    ToEnd();
    DelayTimer();
    ASSERT_TRUE(player.TrackPending());
    const int resets = view.resets;
    player.Stop();
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(player.Paused());
    EXPECT_FALSE(clock.on);
    EXPECT_FALSE(delay.on);
    EXPECT_EQ(waiter.shot, -1);
    EXPECT_EQ(view.resets, resets + 1);
    EXPECT_FALSE(store.At(0).hasIncident);
    // A late end of the cancelled delay starts nothing, and a stale post neither.
    player.DelayElapsed();
    player.NextTrack();
    EXPECT_FALSE(clock.on);
    EXPECT_FALSE(player.Playing());

    // Stop while paused (the grid popup) leaves the player stopped and not paused.
    player.Play();
    player.ClockTick();
    player.Pause();
    player.Stop();
    EXPECT_EQ(player.State(), TCadroState::Stopped);
    EXPECT_FALSE(player.Paused());

    // Play runs the track the choice stands on from its first row.
    view.log.clear();
    player.Play();
    player.ClockTick();
    EXPECT_EQ(view.log.front(), "flash 3i");
}

TEST_F(CadroPlayer, ATrackThatCannotBeSelectedLeavesThePlayerStopped)
{
    player.Play();
    ToEnd();
    DelayTimer();
    view.failSelect = true;
    player.DelayElapsed();
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(clock.on);
    EXPECT_FALSE(delay.on);
    EXPECT_TRUE(player.CanInteract());
}

/*
 * Checks TCStageDriver against a TCHfpsParams that the test shares with it. The start stage
 * follows the two stale flags, and each stage's end record updates the flags and picks Next or
 * Finish. The status and outcome texts depend on module id 215 or 216 and on the result code.
 */
#include "workers/fpsbuilder/stage_driver.h"

#include <gtest/gtest.h>

namespace
{

TEST(StageDriver, FirstStageFollowsTheFlags)
{
    TCHfpsParams p;
    TCStageDriver d(p, 215);
    // A default TCHfpsParams starts at stage 1, so its fieldsStale is nonzero.
    EXPECT_EQ(d.FirstStage(), 1);
    p.fieldsStale = 0;
    EXPECT_EQ(d.FirstStage(), 2);
    p.pointsStale = 0;
    EXPECT_EQ(d.FirstStage(), 3);
}

TEST(StageDriver, EndRecordsSetTheFlagsAndChooseTheNextStep)
{
    TCHfpsParams p;
    p.fieldsStale = 1;
    p.pointsStale = 0;
    TCStageDriver d(p, 215);
    TCStageAction a = d.OnRecord(100, 137, 0);
    EXPECT_EQ(a.kind, TCStageAction::Next);
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(p.fieldsStale, 0);

    // A failing stage 1 (result 20) marks both flags stale even though pointsStale was 0.
    a = d.OnRecord(100, 137, 20);
    EXPECT_EQ(a.kind, TCStageAction::Finish);
    EXPECT_EQ(p.fieldsStale, 1);
    EXPECT_EQ(p.pointsStale, 1);

    a = d.OnRecord(200, 145, 0);
    EXPECT_EQ(a.kind, TCStageAction::Next);
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(p.pointsStale, 0);
    a = d.OnRecord(200, 145, 21);
    EXPECT_EQ(a.kind, TCStageAction::Finish);
    EXPECT_EQ(p.pointsStale, 1);

    a = d.OnRecord(300, 148, 0);
    EXPECT_EQ(a.kind, TCStageAction::Finish);
    EXPECT_EQ(a.value, 0);
    // Code 137 counts only from sender 100.
    EXPECT_EQ(d.OnRecord(300, 137, 0).kind, TCStageAction::Ignore);
    // Progress records pass their number through as the value.
    EXPECT_EQ(d.OnRecord(100, 136, 42).value, 42);
}

TEST(StageDriver, StatusAndOutcomeTexts)
{
    TCHfpsParams p;
    TCStageDriver vesk(p, 215), lusk(p, 216);
    EXPECT_EQ(vesk.OnRecord(200, 143, 0).text,
              "Building set of solutions to reflector equation (HFPS) ...");
    EXPECT_EQ(lusk.OnRecord(200, 143, 0).text,
              "Building set of solutions to refractor equation (HFPS) ...");
    EXPECT_EQ(vesk.OutcomeText(0), "Feasible Point Set for the reflector successfully built.");
    EXPECT_EQ(lusk.OutcomeText(0), "Feasible Point Set for the refractor successfully built.");
    // 12 and 99 fall back to the unknown text, and 204, above 100, reads as a database error. 18
    // keeps the space before its full stop.
    const std::pair<int, const char*> rows[] = {
        {11, "Execution interrupted by the user [11]."},
        {31, "Execution interrupted by the user [31]."},
        {12, "Execution failed due to unknown error [12]."},
        {18, "Error of downward continuation [18] ."},
        {23, "Error initializing FPS Builder."},
        {28, "Error computing FPS [28]."},
        {33, "FPS is empty due to bad parameters [33]."},
        {99, "Execution failed due to unknown error [99]."},
        {204, "Error opening a database [204]."},
    };
    for (const auto& [code, text] : rows)
        EXPECT_EQ(vesk.OutcomeText(code), text);
}

} // namespace

// Farn0 started as the project manager starts it: the argument check, the start record and
// the close record when the manager shuts it down, the node untouched.
#include "impex/common/testing/importer_test_support.h"
#include "impex/common/testing/srt_test_data.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

namespace
{

TEST(Farn0Program, WrongArgumentCountShowsTheParameterError)
{
    importtest::MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    importtest::ExpectParameterError(QV_FARN0, p.obsNode);
}

TEST(Farn0Program, StartsAndReportsOneWhenShutDown)
{
    importtest::MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    p.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
    p.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
    const auto before = srttest::Snapshot(p.obsNode);
    importtest::ExpectStartAndShutDown(QV_FARN0, p.obsNode);
    EXPECT_EQ(srttest::Snapshot(p.obsNode), before);
}

// A node whose catalogue another user's import left half written, its journal one this user may
// not write: refused at the start with what to do, the catalogue and its journal as they were.
TEST(Farn0Program, AJournalAnotherUserLeftIsRefusedWithWhatToDo)
{
    importtest::ExpectRefusedOnAnotherUsersJournal(QV_FARN0);
}

TEST(Farn0Program, AJournalSQLiteDoesNotPlayBackNeverKeepsItFromStarting)
{
    importtest::ExpectStartedBesideAZeroedJournal(QV_FARN0);
}

} // namespace

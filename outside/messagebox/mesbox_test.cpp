/*
 * Checks MesBoxC's return codes and the message log lines it writes, with QUORVEL_MESSAGE_ANSWER
 * choosing the answer given to question kinds.
 */
#include "outside/messagebox/mesbox.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MessageBox, DefaultCaptionsAndAnswers)
{
    qvtest::ClearMessageLog();
    EXPECT_EQ(MesBoxC(0, 0, "Cannot open.", ""), 1);
    EXPECT_EQ(MesBoxC(1, 0, "Done.", "NAZLI"), 1);
    setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    EXPECT_EQ(MesBoxC(2, 0, "Delete?", ""), 0);
    EXPECT_EQ(MesBoxC(5, 0, "Save?", "Q"), 7);
    setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    EXPECT_NE(MesBoxC(4, 0, "Go on?", ""), 0);
    EXPECT_EQ(MesBoxC(5, 0, "Save?", "Q"), 6);
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    // An empty text or an unknown kind gives 0 and logs nothing, which is why eight calls leave
    // six log lines.
    EXPECT_EQ(MesBoxC(0, 0, "", ""), 0); // nothing to say: no box
    EXPECT_EQ(MesBoxC(9, 0, "x", ""), 0);
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 6u); // and no beep: only MesBoxW beeps
    EXPECT_EQ(lines[0], "error\tError\tCannot open.");
    EXPECT_EQ(lines[1], "information\tNAZLI\tDone.");
    EXPECT_EQ(lines[2], "warning\tConfirmation\tDelete?");
}

#include "platform/os/messages.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Messages, LoggedWithDefaultAnswer)
{
    qvtest::ClearMessageLog();
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    qvos::MessageRequest r;
    r.kind = qvos::MsgKind::Confirmation;
    r.caption = "Confirm";
    r.text = "Delete?\nReally";
    r.buttons = qvos::MsgButtons::YesNo;
    EXPECT_EQ(qvos::ShowMessage(r), qvos::MsgAnswer::Yes);
    setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    EXPECT_EQ(qvos::ShowMessage(r), qvos::MsgAnswer::No);
    // An answer the box does not offer falls back to the default.
    setenv("QUORVEL_MESSAGE_ANSWER", "cancel", 1);
    EXPECT_EQ(qvos::ShowMessage(r), qvos::MsgAnswer::Yes);
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    qvos::Beep();
    auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "confirmation\tConfirm\tDelete?\\nReally");
    EXPECT_EQ(lines[3], "beep\t\t");
}

TEST(Messages, DialogAnswerFromEnvironment)
{
    setenv("QUORVEL_DIALOG_ANSWER", "/tmp/chosen.txt", 1);
    EXPECT_EQ(qvos::AskPath("open", "Open", "/tmp", "*.txt").value_or(""), "/tmp/chosen.txt");
    setenv("QUORVEL_DIALOG_ANSWER", "", 1);
    EXPECT_FALSE(qvos::AskPath("open", "Open", "/tmp", "*.txt").has_value());
    unsetenv("QUORVEL_DIALOG_ANSWER");
}

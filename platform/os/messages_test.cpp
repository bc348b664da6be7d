/*
 * Checks the message module under the message log and with hooks installed. The tests assume
 * QUORVEL_MESSAGE_LOG is already set by the test support, which also clears and reads back the
 * log. They cover logged answers and their fallback, dialog answers taken from the environment,
 * and whether a measured kind box matches the box that is shown.
 */
#include "platform/os/messages.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(Messages, LoggedWithDefaultAnswer)
{
    qvtest::ClearMessageLog();
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    qvos::MessageRequest r;
    r.kind = qvos::MsgKind::Confirmation;
    r.caption = "Confirm";
    r.text = "Delete?\nReally";
    r.buttons = qvos::MsgButtons::YesNo;
    // With no answer variable set, the YesNo box gives its first button.
    EXPECT_EQ(qvos::ShowMessage(r), qvos::MsgAnswer::Yes);
    setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    EXPECT_EQ(qvos::ShowMessage(r), qvos::MsgAnswer::No);
    // An answer the box does not offer falls back to the default.
    setenv("QUORVEL_MESSAGE_ANSWER", "cancel", 1);
    EXPECT_EQ(qvos::ShowMessage(r), qvos::MsgAnswer::Yes);
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    qvos::Beep();
    auto lines = qvtest::MessageLogLines();
    // Three logged boxes plus the beep.
    ASSERT_EQ(lines.size(), 4u);
    // The embedded line break appears escaped in the log.
    EXPECT_EQ(lines[0], "confirmation\tConfirm\tDelete?\\nReally");
    EXPECT_EQ(lines[3], "beep\t\t");
}

TEST(Messages, DialogAnswerFromEnvironment)
{
    setenv("QUORVEL_DIALOG_ANSWER", "/tmp/chosen.txt", 1);
    EXPECT_EQ(qvos::AskPath("open", "Open", "/tmp", "*.txt").value_or(""), "/tmp/chosen.txt");
    setenv("QUORVEL_DIALOG_ANSWER", "", 1);
    // An empty answer counts as cancel.
    EXPECT_FALSE(qvos::AskPath("open", "Open", "/tmp", "*.txt").has_value());
    unsetenv("QUORVEL_DIALOG_ANSWER");
}

TEST(Messages, KindBoxIsMeasuredAsItIsShown)
{
    // The size hook gets the very request the box hook gets for the same kind and text.
    std::vector<qvos::MessageRequest> shown, measured;
    qvos::SetMessageBoxHook([&](const qvos::MessageRequest& r) {
        shown.push_back(r);
        return qvos::MsgAnswer::Ok;
    });
    qvos::SetMessageSizeHook([&](const qvos::MessageRequest& r) {
        measured.push_back(r);
        return qvos::MessageSize{static_cast<int>(r.text.size()), 7};
    });
    // Saved so the log can be switched back on after each box is shown through the hook.
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    const std::string texts[] = {"Cannot open.", "Точка занята."};
    for (int kind = 0; kind <= 5; ++kind) {
        for (const std::string& text : texts) {
            // Turning the log off makes ShowKindBox reach the box hook instead of the log.
            unsetenv("QUORVEL_MESSAGE_LOG");
            qvos::ShowKindBox(kind, 0, text, "");
            setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1); // measuring does not mind the log
            const qvos::MessageSize size = qvos::MeasureKindBox(kind, text);
            EXPECT_EQ(size.width, static_cast<int>(text.size()));
            EXPECT_EQ(size.height, 7);
        }
    }
    // Six kinds times two texts gives twelve boxes and twelve measurements.
    ASSERT_EQ(shown.size(), 12u);
    ASSERT_EQ(measured.size(), 12u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(measured[i].kind, shown[i].kind);
        EXPECT_EQ(measured[i].buttons, shown[i].buttons);
        EXPECT_EQ(measured[i].caption, shown[i].caption);
        EXPECT_EQ(measured[i].text, shown[i].text);
    }
    EXPECT_EQ(measured[0].caption, "Error");
    // Entry 1 is kind 0 with the Cyrillic text, which selects the Russian caption.
    EXPECT_EQ(measured[1].caption, "Ошибка");
    // No box for an unknown kind or an empty text, and none measured.
    EXPECT_EQ(qvos::MeasureKindBox(6, "x").width, 0);
    EXPECT_EQ(qvos::MeasureKindBox(0, "").height, 0);
    EXPECT_EQ(measured.size(), 12u);
    // Without the window side nothing can be measured.
    qvos::SetMessageSizeHook({});
    qvos::SetMessageBoxHook({});
    // An empty size hook makes MeasureMessage return the zero size.
    EXPECT_EQ(qvos::MeasureKindBox(0, "Cannot open.").width, 0);
    EXPECT_EQ(qvos::MeasureKindBox(0, "Cannot open.").height, 0);
}

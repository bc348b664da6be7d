/*
 * Runs the folder box against answers set through an environment variable. Each case checks the
 * returned folder and the single logged request line, whose fields after the kind are the title
 * and the start folder actually used.
 */
#include "outside/folderbox/folderbox.h"

#include "platform/os/folders.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(FolderBox, AnswerAndStartFolderUnderTheLog)
{
    const std::string home = qvos::HomeDir();
    ASSERT_FALSE(home.empty());
    const struct {
        const char* start;
        const char* text;
        const char* answer; // nullptr: no answer set
        const char* result;
        std::string logged;
    } cases[] = {
        {"c:\\", "", "/data/work", "/data/work", "dialog-folder\t\t" + home},
        {"C:\\", "", "/data/work", "/data/work", "dialog-folder\t\t" + home},
        {"c:", "", "/data/work", "/data/work", "dialog-folder\t\t" + home},
        {"C:", "", "/data/work", "/data/work", "dialog-folder\t\t" + home},
        {"", "", "/data/work", "/data/work", "dialog-folder\t\t" + home},
        {"/srv/out", "Output", "/srv/out/a b", "/srv/out/a b", "dialog-folder\tOutput\t/srv/out"},
        {"c:\\data", "", "/x", "/x", "dialog-folder\t\tc:\\data"}, // not the root: kept
        {"/srv/out", "", "", "", "dialog-folder\t\t/srv/out"},     // cancelled
        {"/srv/out", "", nullptr, "", "dialog-folder\t\t/srv/out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        qvtest::ClearMessageLog();
        // A null answer unsets the variable, so the last case shows that no answer at all also
        // returns empty text, like a cancel.
        if (c.answer)
            setenv("QUORVEL_DIALOG_ANSWER", c.answer, 1);
        else
            unsetenv("QUORVEL_DIALOG_ANSWER");
        // FB_GetDirectory95E ignores the owner value, so any number serves here.
        EXPECT_EQ(FB_GetDirectory95E(0x1234501, c.start, c.text), c.result);
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.logged);
    }
    // Unset afterwards so that later tests in the same process do not pick up the last answer.
    unsetenv("QUORVEL_DIALOG_ANSWER");
}

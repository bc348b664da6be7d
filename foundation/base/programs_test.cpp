/*
 * Tests the program helpers: a child process and what it inherits, the placement arithmetic and
 * its path through installed hooks, message box kinds and answers as the test support logs them,
 * and documents routed to a recording desktop opener.
 */
#include "foundation/base/programs.h"

#include "tests/support/test_support.h"

#include "platform/os/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace
{

// Drops trailing line ends so that the file read back compares with the expected text.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

} // namespace

TEST(Programs, CreateProcess)
{
    // A program that cannot be found and an empty command line both give null.
    EXPECT_EQ(CP_CreateProc("qv-no-such-program-here"), nullptr);
    EXPECT_EQ(CP_CreateProc(""), nullptr);

    const std::string dir = qvtest::MakeTempDir("cwd");
    const std::string before = qvos::CurrentDir();
    ASSERT_TRUE(qvos::SetCurrentDir(dir));
    // The child should see this variable and should have the temporary folder as its current one.
    setenv("QV_BASE_PROBE", "seen", 1);
    // A descriptor the parent leaves open must not reach the child.
    const int fd = open("/dev/null", O_RDONLY);
    // Descriptor 9 stays open in the parent for as long as the child runs.
    ASSERT_GE(dup2(fd, 9), 0);
    // The shell's last list fails when descriptor 9 is absent, so the exit code of 1 expected
    // below means the descriptor was not inherited.
    auto p = CP_CreateProc("/bin/sh -c \"pwd > out.txt; echo $QV_BASE_PROBE >> out.txt; "
                           "test -e /proc/self/fd/9 && echo open >> out.txt\"");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Wait(std::chrono::milliseconds(10000)));
    close(9);
    close(fd);
    EXPECT_EQ(p->ExitCode(), 1); // the descriptor test failed
    // Only the folder and the variable were written; there is no "open" line.
    EXPECT_EQ(Trimmed(qvtest::ReadFile(dir + "/out.txt")), dir + "\nseen");
    qvos::SetCurrentDir(before);
}

TEST(Programs, PlacementArithmetic)
{
    const qvbase::ScreenRect ref{100, 50, 600, 400};
    struct Case {
        qvbase::ScreenRect window;
        int dx, dy;
        int x, y;
    };
    const int C = qvbase::kCentreOffset;
    // With reference (100, 50, 600, 400) on a 1024 by 768 screen, centring 200 by 100 gives 100 +
    // 200 and 50 + 150. dx 900 gives 1000, pulled back to 1024 - 300 = 724. dy 700 gives 750,
    // pulled back to 768 - 200 = 568.
    const Case cases[] = {
        {{0, 0, 200, 100}, C, C, 300, 200},   // centred on both axes
        {{0, 0, 200, 100}, 10, C, 110, 200},  // each axis on its own
        {{0, 0, 700, 500}, C, C, 50, 0},      // larger than the reference
        {{0, 0, 300, 100}, 900, 0, 724, 50},  // pulled back inside the right edge
        {{0, 0, 300, 200}, 0, 700, 100, 568}, // and the bottom edge
        {{0, 0, 300, 100}, -400, -100, 0, 0}, // never left of or above the screen
        {{0, 0, 2000, 100}, 10, 0, 0, 50},    // wider than the screen: at its left
    };
    for (const Case& c : cases) {
        const auto [x, y] = qvbase::CreatedFormPosition(ref, c.window, c.dx, c.dy, 1024, 768);
        EXPECT_EQ(x, c.x) << c.dx << "," << c.dy;
        EXPECT_EQ(y, c.y) << c.dx << "," << c.dy;
    }
}

TEST(Programs, PlacementThroughTheWindowLayer)
{
    int owner = 0, dialog = 0;
    std::map<void*, qvbase::ScreenRect> windows{{&owner, {100, 50, 600, 400}},
                                                {&dialog, {0, 0, 200, 100}}};
    // No hooks are installed at this point, so the call returns false without touching either
    // window.
    EXPECT_FALSE(W_PosCreatedForm(&owner, &dialog, 0, 0)); // no window layer

    qvbase::WindowPlacementHooks hooks;
    hooks.rect = [&](void* w) -> std::optional<qvbase::ScreenRect> {
        auto it = windows.find(w);
        return it == windows.end() ? std::nullopt : std::optional(it->second);
    };
    hooks.primaryScreen = [] { return qvbase::ScreenRect{0, 0, 1024, 768}; };
    // The move hook sets only the corner, and the width check below confirms the size is kept.
    hooks.move = [&](void* w, int x, int y) {
        windows[w].left = x;
        windows[w].top = y;
        return true;
    };
    qvbase::SetWindowPlacementHooks(hooks);
    EXPECT_TRUE(W_PosCreatedForm(&owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset));
    EXPECT_EQ(windows[&dialog].left, 300);
    EXPECT_EQ(windows[&dialog].top, 200);
    EXPECT_EQ(windows[&dialog].width, 200);
    int unknown = 0;
    // A window the rect hook does not know gives nullopt, and so false.
    EXPECT_FALSE(W_PosCreatedForm(&owner, &unknown, 0, 0));
    // Clears the hooks for later tests.
    qvbase::SetWindowPlacementHooks({});
}

TEST(Programs, MessageBoxes)
{
    const std::string cyrillic = "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB"; // Файл
    qvtest::ClearMessageLog();
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    // Text that starts with a byte of 128 or above takes the Russian default caption.
    EXPECT_EQ(MesBoxW(0, 0, cyrillic, ""), 1);
    EXPECT_EQ(MesBoxW(0, 0, "File", ""), 1);
    EXPECT_EQ(MesBoxW(1, 0, "Done", "Own caption"), 1);
    auto lines = qvtest::MessageLogLines();
    // Each call logs a beep line followed by its box line, so three calls give six lines.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "beep\t\t");
    EXPECT_EQ(lines[1], "error\t\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\t" + cyrillic);
    EXPECT_EQ(lines[3], "error\tError\tFile");
    EXPECT_EQ(lines[5], "information\tOwn caption\tDone");

    struct Case {
        unsigned kind;
        const char* answer;
        int result;
    };
    // The scripted answer maps by kind as the header states: 1 or 0 for kinds 2 to 4, and 6, 7 or
    // 2 for kind 5.
    const Case cases[] = {{2, "yes", 1},    {2, "no", 0}, {3, "yes", 1},
                          {3, "no", 0},     {4, "ok", 1}, {4, "cancel", 0},
                          {5, "cancel", 2}, {5, "no", 7}, {5, "yes", 6}};
    for (const Case& c : cases) {
        setenv("QUORVEL_MESSAGE_ANSWER", c.answer, 1);
        EXPECT_EQ(MesBoxW(c.kind, 0, "Sure?", ""), c.result) << c.kind << " " << c.answer;
    }
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    qvtest::ClearMessageLog();
    MesBoxW(2, 0, "Sure?", "");
    // By default, kind 2 shows a warning box titled "Confirmation".
    EXPECT_EQ(qvtest::MessageLogLines().at(1), "warning\tConfirmation\tSure?");

    qvtest::ClearMessageLog();
    // Kind 7 is unknown and empty text shows nothing, yet both calls still beep.
    EXPECT_EQ(MesBoxW(7, 0, "text", ""), 0);
    EXPECT_EQ(MesBoxW(0, 0, "", ""), 0);
    EXPECT_EQ(qvtest::MessageLogLines(), (std::vector<std::string>{"beep\t\t", "beep\t\t"}));
}

TEST(Programs, DocumentsGoThroughTheDesktopOpener)
{
    const std::string dir = qvtest::MakeTempDir();
    qvtest::WriteFile(dir + "/log.txt", "x");
    std::vector<std::string> opened;
    bool answer = true;
    // Records each path it is given and answers with the current value of answer.
    qvos::SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return answer;
    });
    EXPECT_TRUE(F_OpenAsciiDoc(dir + "/log.txt"));
    EXPECT_TRUE(F_OpenRegistDoc(dir + "/log.txt"));
    EXPECT_TRUE(F_OpenBmpDoc(dir + "/log.txt"));
    EXPECT_TRUE(F_OpenRtfDoc(dir + "/log.txt"));
    // A missing file and an empty path are refused before the opener, so only five of the seven
    // calls reach it.
    EXPECT_FALSE(F_OpenAsciiDoc(dir + "/missing.txt"));
    EXPECT_FALSE(F_OpenBmpDoc(""));
    answer = false;
    // The opener's false passes through as the result.
    EXPECT_FALSE(F_OpenRtfDoc(dir + "/log.txt"));
    EXPECT_EQ(opened.size(), 5u);
    qvos::SetDocumentOpener(nullptr);
}

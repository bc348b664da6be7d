#include "outside/help/haddix.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

TEST(Haddix, OpensTheFileOrThePageOfTheTopic)
{
    const std::string dir = qvtest::MakeTempDir("help");
    std::vector<std::string> opened;
    // The lambda holds opened by reference, so the opener must be reset before this test returns
    // and the vector is destroyed.
    haddix::SetOpener([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    qvtest::WriteFile(dir + "/suite.html", "one page");
    // A single HTML file opens as itself, whatever the context topic (here 3).
    EXPECT_EQ(Haddix(0, dir + "/suite.html", kHaddixContext, 3), 0);
    fs::create_directories(dir + "/book");
    qvtest::WriteFile(dir + "/book/index.html", "contents");
    qvtest::WriteFile(dir + "/book/3.html", "three");
    // A folder opens at index.html for the contents and at 3.html for context 3, as the expected
    // list below shows.
    EXPECT_EQ(Haddix(0, dir + "/book", kHaddixContents, 3), 0);
    EXPECT_EQ(Haddix(0, dir + "/book", kHaddixContext, 3), 0);
    EXPECT_EQ(opened, (std::vector<std::string>{dir + "/suite.html", dir + "/book/index.html",
                                                dir + "/book/3.html"}));
    // Nothing to open, or an unknown command: nothing is opened.
    EXPECT_EQ(Haddix(0, dir + "/missing.chm", kHaddixContents, 0), -1);
    // Command 99 is neither kHaddixContents (1) nor kHaddixContext (15), so no target is built and
    // opened keeps its three entries.
    EXPECT_EQ(Haddix(0, dir + "/suite.html", 99, 0), -1);
    EXPECT_EQ(opened.size(), 3u);
    // Even with the page present, an opener that returns false makes Haddix return -1.
    haddix::SetOpener([](const std::string&) { return false; });
    EXPECT_EQ(Haddix(0, dir + "/suite.html", kHaddixContents, 0), -1);
    haddix::SetOpener(nullptr);
}

TEST(Haddix, AViewerThatFailsIsReportedWithItsReason)
{
    const std::string dir = qvtest::MakeTempDir("help");
    qvtest::WriteFile(dir + "/suite.html", "one page");
    qvtest::ClearMessageLog();
    haddix::SetOpener([](const std::string&) -> bool {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot start the viewer");
    });
    EXPECT_EQ(Haddix(0, dir + "/suite.html", kHaddixContents, 0), -1);
    haddix::SetOpener(nullptr);
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 checks for a prefix; the exception's text must follow it, as the next
    // check shows.
    EXPECT_EQ(lines[0].rfind("error\tHelp\tCannot open the help page " + dir + "/suite.html: ", 0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find("cannot start the viewer"), std::string::npos) << lines[0];
}

// No program to show HTML pages (a fresh machine: xdg-open finds no browser and exits 3): the
// user is told which page and what is missing instead of nothing happening.
TEST(Haddix, WithoutAWebBrowserTheUserLearnsWhatIsMissing)
{
    const std::string dir = qvtest::MakeTempDir("help");
    fs::create_directories(dir + "/book");
    qvtest::WriteFile(dir + "/book/index.html", "contents");
    qvtest::WriteFile(dir + "/book/170.html", "topic");
    // The script writes to stderr and exits 3, so the default opener reaches this script and
    // fails.
    qvtest::WriteFile(dir + "/xdg-open", "#!/bin/sh\necho \"no method available\" >&2\nexit 3\n");
    // owner_all includes the execute bit, which the shell needs to run the script.
    fs::permissions(dir + "/xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // getenv returns null when PATH is unset; the empty string keeps the restore below well
    // defined.
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
    qvtest::ClearMessageLog();
    EXPECT_EQ(Haddix(0, dir + "/book", kHaddixContents, 0), -1);
    EXPECT_EQ(Haddix(0, dir + "/book", kHaddixContext, 170), -1);
    ::setenv("PATH", savedPath.c_str(), 1);
    const auto lines = qvtest::MessageLogLines();
    const std::string told = " cannot be shown: no web browser is set up to open it. Install a "
                             "web browser, or choose the default one with \"xdg-settings set "
                             "default-web-browser NAME.desktop\".";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "error\tHelp\tThe help page " + dir + "/book/index.html" + told,
                         "error\tHelp\tThe help page " + dir + "/book/170.html" + told}));

    // A test's opener that fails is told alike.
    qvtest::ClearMessageLog();
    // An opener that returns false must yield the same NoViewerText line that the failing xdg-open
    // yields.
    haddix::SetOpener([](const std::string&) { return false; });
    EXPECT_EQ(Haddix(0, dir + "/book", kHaddixContents, 0), -1);
    haddix::SetOpener(nullptr);
    EXPECT_EQ(
        qvtest::MessageLogLines(),
        std::vector<std::string>{"error\tHelp\t" + haddix::NoViewerText(dir + "/book/index.html")});
}

} // namespace

#include "outside/help/haddix.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{

TEST(Haddix, OpensTheFileOrThePageOfTheTopic)
{
    const std::string dir = qvtest::MakeTempDir("help");
    std::vector<std::string> opened;
    haddix::SetOpener([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    qvtest::WriteFile(dir + "/suite.html", "one page");
    EXPECT_EQ(Haddix(0, dir + "/suite.html", kHaddixContext, 3), 0);
    fs::create_directories(dir + "/book");
    qvtest::WriteFile(dir + "/book/index.html", "contents");
    qvtest::WriteFile(dir + "/book/3.html", "three");
    EXPECT_EQ(Haddix(0, dir + "/book", kHaddixContents, 3), 0);
    EXPECT_EQ(Haddix(0, dir + "/book", kHaddixContext, 3), 0);
    EXPECT_EQ(opened, (std::vector<std::string>{dir + "/suite.html", dir + "/book/index.html",
                                                dir + "/book/3.html"}));
    // Nothing to open, or an unknown command: nothing is opened.
    EXPECT_EQ(Haddix(0, dir + "/missing.chm", kHaddixContents, 0), -1);
    EXPECT_EQ(Haddix(0, dir + "/suite.html", 99, 0), -1);
    EXPECT_EQ(opened.size(), 3u);
    haddix::SetOpener([](const std::string&) { return false; });
    EXPECT_EQ(Haddix(0, dir + "/suite.html", kHaddixContents, 0), -1);
    haddix::SetOpener(nullptr);
}

} // namespace

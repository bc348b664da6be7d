// The user guide as the build installs it for the help wrapper: the contents open the guide,
// and every help topic of the topic list opens a page that leads to a section the guide has.
#include "outside/help/haddix.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Topic {
    unsigned id = 0;
    std::string section;
};

std::vector<Topic> Topics()
{
    std::vector<Topic> out;
    std::ifstream in(QV_GUIDE_TOPICS);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Topic t;
        if (line.empty() || line[0] == '#' || !(fields >> t.id >> t.section))
            continue;
        out.push_back(t);
    }
    return out;
}

TEST(InstalledGuide, TheContentsOpenTheGuide)
{
    const std::string help = QV_HELP_FOLDER;
    std::vector<std::string> opened;
    haddix::SetOpener([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    EXPECT_EQ(Haddix(0, help, kHaddixContents, 0), 0);
    // A topic the guide has no section for opens the contents.
    EXPECT_EQ(Haddix(0, help, kHaddixContext, 99999), 0);
    haddix::SetOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{help + "/index.html", help + "/index.html"}));
    const std::string guide = qvtest::ReadFile(help + "/index.html");
    EXPECT_NE(guide.find("<title>Quorvel-RZ User Guide</title>"), std::string::npos);
    EXPECT_NE(guide.find("id=\"contents\""), std::string::npos);
}

TEST(InstalledGuide, EveryTopicLeadsToASectionOfTheGuide)
{
    const std::string help = QV_HELP_FOLDER;
    const std::string guide = qvtest::ReadFile(help + "/index.html");
    const std::vector<Topic> topics = Topics();
    ASSERT_FALSE(topics.empty());
    bool hasManager = false;
    for (const Topic& t : topics) {
        const std::string page = haddix::HelpTarget(help, kHaddixContext, t.id);
        EXPECT_EQ(page, help + "/" + std::to_string(t.id) + ".html");
        EXPECT_NE(qvtest::ReadFile(page).find("url=index.html#" + t.section + "\""),
                  std::string::npos)
            << t.id;
        const std::size_t at = guide.find("id=\"" + t.section + "\"");
        ASSERT_NE(at, std::string::npos)
            << "the guide has no section " << t.section << " for topic " << t.id;
        // Small HTML viewers do not scroll to an id on a table row: a program's row in a table
        // carries its id on the first cell.
        const std::size_t tag = guide.rfind('<', at);
        EXPECT_NE(guide.compare(tag, 3, "<tr"), 0)
            << "the section " << t.section << " is a table row's id";
        hasManager = hasManager || (t.id == 170 && t.section == "manager");
    }
    EXPECT_TRUE(hasManager);
}

} // namespace

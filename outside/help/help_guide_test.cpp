// The user guide as the build installs it for the help wrapper: the contents open the guide,
// and every help topic of the topic list opens a page that leads to a section the guide has.
#include "outside/help/haddix.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

// The guide's sections that are a source folder's program (or programs, for the folders of
// shared dialogs). A help id in a folder not listed here fails the test: its program needs a
// place in the guide first.
const std::map<std::string, std::set<std::string>> kProgramSections = {
    {"projectmanager/manager", {"manager"}},
    {"projectmanager/managerdialogs", {"manager", "waves"}},
    {"foundation/dialogs", {"display"}},
    {"display/gridmanager", {"display"}},
    {"viewers/framework", {"model-viewer"}},
    {"viewers/modelviewer", {"model-viewer"}},
    {"viewers/spreadviewer", {"spread-viewer"}},
    {"viewers/player", {"player"}},
    {"viewers/inversionviewer", {"inversion-viewer"}},
    {"viewers/graphicexporter", {"graphic-exporter"}},
    {"editors/modeleditor", {"model-editor"}},
    {"editors/spreadeditor", {"spread-editor"}},
    {"editors/horizonbuilder", {"horizon-builder", "boundary-velocity"}},
    {"resultviewers/forwardviewer", {"forward-viewer"}},
    {"resultviewers/raycatalogue", {"ray-catalogue"}},
    {"resultviewers/srtviewer", {"srt-viewer", "waves"}},
    {"impex/srtimport", {"srt-import"}},
    {"impex/spreadimport", {"sr0-import"}},
    {"impex/vorlenimport", {"vorlen-import"}},
    {"impex/srtadapter", {"srt-adapter"}},
    {"impex/txscomposer", {"txs-composer"}},
    {"impex/exporters", {"exporters"}},
    {"workers/forwardsolver", {"forward"}},
    {"workers/inversesolver", {"inversion", "inversion-settings"}},
    {"workers/fpsbuilder", {"fps-builders"}},
    {"workers/reflectordepth", {"reflector-depth"}},
    {"workers/boundaryvelocity", {"boundary-velocity"}},
    {"workers/modelbuilder", {"model-builder"}},
    {"workers/statics", {"statics"}},
};

struct UsedId {
    unsigned id = 0;
    std::string file; // relative to the source tree
};

// Every help context id the sources name: constants and members whose name speaks of help or
// a topic (one value, braced or after "=", or a list), the ids of a help namespace, and the
// literal ids passed to the help calls. 0 is no topic; the HELP_FINDER command is no id. Every
// source folder is read, so an id of a program that kProgramSections does not know is seen;
// tests and build trees (a folder holding CMakeCache.txt) are not sources.
std::vector<UsedId> HelpIdsInSources(const std::string& root)
{
    namespace fs = std::filesystem;
    static const std::regex named(
        R"(\b(\w*(?:help|topic)\w*)\s*(?:\[\s*\])?\s*(?:=\s*(\{[0-9uU,\s]*\}|[0-9]+[uU]?)|(\{\s*[0-9]+[uU]?\s*\}))\s*;)",
        std::regex::icase);
    static const std::regex helpNamespace(R"(namespace\s+\w*Help\w*\s*\{([^}]*)\})");
    static const std::regex assigned(R"(\b\w+\s*=\s*([0-9]+)[uU]?\s*;)");
    static const std::regex called(
        R"((?:p_ApEventHelp\s*\(\s*0|S2_DisplayHelpTopic\s*\([^,;]*,[^,;]*|ConnectDialogHelp\s*\([^,;]*,[^,;]*)\s*,\s*([0-9]+)[uU]?\s*\))");
    static const std::regex number("[0-9]+");
    static const std::set<std::string> notSources = {"docs", "scripts", "cmake", "tests", "bench"};
    std::vector<UsedId> out;
    auto add = [&out](const std::string& text, const std::string& file) {
        for (auto n = std::sregex_iterator(text.begin(), text.end(), number);
             n != std::sregex_iterator(); ++n)
            if (const unsigned id = static_cast<unsigned>(std::stoul(n->str())); id != 0)
                out.push_back({id, file});
    };
    auto scan = [&](const fs::path& file) {
        const std::string rel = fs::relative(file, root).string();
        const std::string text = qvtest::ReadFile(file.string());
        // The patterns are slow to run over every file: only those that speak of help or a
        // topic can name an id.
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find("help") == std::string::npos && lower.find("topic") == std::string::npos)
            return;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), named);
             m != std::sregex_iterator(); ++m) {
            if ((*m)[1].str().find("Finder") == std::string::npos)
                add((*m)[2].str() + (*m)[3].str(), rel);
        }
        for (auto m = std::sregex_iterator(text.begin(), text.end(), helpNamespace);
             m != std::sregex_iterator(); ++m) {
            const std::string block = (*m)[1].str();
            for (auto a = std::sregex_iterator(block.begin(), block.end(), assigned);
                 a != std::sregex_iterator(); ++a)
                add((*a)[1].str(), rel);
        }
        for (auto m = std::sregex_iterator(text.begin(), text.end(), called);
             m != std::sregex_iterator(); ++m)
            add((*m)[1].str(), rel);
    };
    for (const auto& top : fs::directory_iterator(root)) {
        const std::string area = top.path().filename().string();
        if (!top.is_directory() || area.starts_with(".") || area.starts_with("build") ||
            notSources.contains(area))
            continue;
        for (auto e = fs::recursive_directory_iterator(top.path());
             e != fs::recursive_directory_iterator(); ++e) {
            const std::string name = e->path().filename().string();
            if (e->is_directory()) {
                if (name == "tests" || fs::exists(e->path() / "CMakeCache.txt"))
                    e.disable_recursion_pending();
                continue;
            }
            if (e->is_regular_file() && !name.ends_with("_test.cpp") &&
                (name.ends_with(".cpp") || name.ends_with(".h")))
                scan(e->path());
        }
    }
    return out;
}

// The folder of kProgramSections a source file lies in.
std::string ProgramFolder(const std::string& file)
{
    for (const auto& [folder, sections] : kProgramSections)
        if (file.starts_with(folder + "/"))
            return folder;
    return {};
}

// The scan finds an id however its constant is written, also in a program folder that
// kProgramSections does not list yet; tests and build trees are not read.
TEST(InstalledGuide, TheHelpIdScanSeesEveryProgramAndForm)
{
    const std::string root = qvtest::MakeTempDir("sources");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"viewers/spreadviewer/braced.h", "static constexpr int kOwnHelp{4201};\n"},
        {"viewers/spreadviewer/split.cpp", "    FormHelpContext =\n        4202u;\n"},
        {"impex/newimporter/main.cpp", "constexpr unsigned kNewImporterHelp = 4203;\n"},
        {"viewers/spreadviewer/tests/fixture.cpp", "constexpr int kHelpContext = 4204;\n"},
        {"viewers/spreadviewer/window_test.cpp", "constexpr int kHelpContext = 4205;\n"},
        {"build-x/viewers/moc.cpp", "constexpr int kHelpContext = 4206;\n"},
        {"build-x/CMakeCache.txt", ""},
        {"impex/nested/build/CMakeCache.txt", ""},
        {"impex/nested/build/moc.cpp", "constexpr int kHelpContext = 4207;\n"},
    };
    for (const auto& [file, text] : files) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + file).parent_path());
        qvtest::WriteFile(root + "/" + file, text);
    }
    std::set<std::pair<unsigned, std::string>> found;
    for (const UsedId& u : HelpIdsInSources(root))
        found.insert({u.id, u.file});
    EXPECT_EQ(found,
              (std::set<std::pair<unsigned, std::string>>{{4201, "viewers/spreadviewer/braced.h"},
                                                          {4202, "viewers/spreadviewer/split.cpp"},
                                                          {4203, "impex/newimporter/main.cpp"}}));
}

// F1, a Help button or a Help menu item asks for a help context id: every id a program names
// has a topic line, and that line leads to the program's own section of the guide (not the
// contents, nor the section of the program it is built on).
TEST(InstalledGuide, EveryHelpIdOfTheProgramsLeadsToItsProgramsSection)
{
    std::map<unsigned, std::string> sectionOf;
    for (const Topic& t : Topics())
        sectionOf[t.id] = t.section;
    const std::vector<UsedId> used = HelpIdsInSources(QV_SOURCE_DIR);
    // The scan sees the ids in each of their forms.
    const std::set<std::pair<unsigned, std::string>> expected = {
        {170, "projectmanager/manager/hovan_main.h"},
        {280, "resultviewers/forwardviewer/kelvo_main_win.h"},
        {24003, "editors/modeleditor/sabo_implant.cpp"},
        {32004, "workers/inversesolver/program/fenno_main.cpp"},
        {345, "workers/fpsbuilder/refractor/lusk_main_win.cpp"},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(
            std::any_of(used.begin(), used.end(),
                        [&](const UsedId& u) { return u.id == e.first && u.file == e.second; }))
            << e.first << " in " << e.second;
    for (const UsedId& u : used) {
        const auto topic = sectionOf.find(u.id);
        if (topic == sectionOf.end()) {
            ADD_FAILURE() << "help id " << u.id << " of " << u.file
                          << " has no line in docs/guide/topics.txt";
            continue;
        }
        const std::string folder = ProgramFolder(u.file);
        if (folder.empty()) {
            ADD_FAILURE() << "help id " << u.id << " of " << u.file
                          << " belongs to no program folder the guide places (kProgramSections)";
            continue;
        }
        const std::set<std::string>& own = kProgramSections.at(folder);
        EXPECT_TRUE(own.contains(topic->second))
            << "help id " << u.id << " of " << u.file << " leads to the section " << topic->second
            << ", not to its program's";
    }
}

// The manager's Help > Readme file... opens the first Readme*.rtf of the installation: the
// build writes one with the README's opening and a link to the guide beside it.
TEST(InstalledReadme, HoldsTheReadmesOpeningAndLeadsToTheGuide)
{
    namespace fs = std::filesystem;
    const std::string rtf = qvtest::ReadFile(QV_README_RTF);
    EXPECT_EQ(fs::path(QV_README_RTF).filename(), "Readme.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    // The README's first paragraph, as its first line reads.
    std::istringstream readme(qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/README.md"));
    std::string title, blank, first;
    std::getline(readme, title);
    std::getline(readme, blank);
    std::getline(readme, first);
    ASSERT_EQ(title.rfind("# ", 0), 0u);
    EXPECT_NE(rtf.find(title.substr(2)), std::string::npos) << title;
    EXPECT_NE(rtf.find(first), std::string::npos) << first;
    const std::string link = "HYPERLINK \"Help/QuorvelRZ20e.chm/index.html\"";
    EXPECT_NE(rtf.find(link), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(fs::path(QV_README_RTF).parent_path() /
                                    "Help/QuorvelRZ20e.chm/index.html"));
    // Braces balance: a reader takes the whole file as one document.
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}') {
            EXPECT_GE(--depth, 0);
        }
    }
    EXPECT_EQ(depth, 0);
}

} // namespace

/*
 * Tests of the settings functions against a throwaway installation. The fixture makes a temporary
 * root with a bin folder, points the program folder there and swaps the help opener for a lambda
 * that records its target, so no viewer starts. Each test then reads paths, documents, the help
 * kind, the project manager's handle or sample-table copies, and checks errors through qvtest's
 * message log. Each log line holds one message box as kind, caption and text separated by tabs.
 * TearDown returns the program folder to the real one and clears the opener, so later tests see
 * neither.
 */
#include "foundation/settings/settings.h"

#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "outside/help/haddix.h"

#include "platform/os/folders.h"
#include "platform/os/shared_block.h"
#include "platform/os/transport.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// An installation root <R> with the program in <R>/bin.
class SettingsTest : public ::testing::Test
{
  protected:
    // The program folder is set before any getter runs, so every installation path in the test
    // derives from root. The message log and the recorded opening are cleared first, so a test
    // sees only its own output.
    void SetUp() override
    {
        root = qvtest::MakeTempDir("Suite");
        fs::create_directories(root + "/bin");
        semra2::SetProgramDirForTesting(root + "/bin");
        qvtest::ClearMessageLog();
        opened.reset();
        // The opener reports success and keeps only the last target, so each help test checks the
        // most recent S2_DisplayHelpTopic call.
        haddix::SetOpener([this](const std::string& target) {
            opened = target;
            return true;
        });
    }
    void TearDown() override
    {
        semra2::SetProgramDirForTesting("");
        haddix::SetOpener(nullptr);
    }
    // Makes the four folders S2_CheckDirStructure checks: Db and Help under the root, and Ctrl and
    // Misc under the application-data folder. Calling it again only recreates whatever was
    // removed.
    void MakeInstallation()
    {
        for (const char* d : {"/Db", "/Help"})
            fs::create_directories(root + d);
        fs::create_directories(S2_GetCtrlDir());
        fs::create_directories(S2_GetTempDir());
    }
    std::string root;
    // Empty means the help display opened nothing.
    std::optional<std::string> opened;
};

TEST_F(SettingsTest, InstallationFoldersFollowTheProgramFolder)
{
    // Only the program folder carries a trailing separator; every other path here has none.
    EXPECT_EQ(S2_GetAppPath(), root + "/bin/");
    EXPECT_EQ(S2_GetQuorvelDir(), root);
    EXPECT_EQ(S2_GetQuorvelFolder(), fs::path(root).filename().string());
    EXPECT_EQ(S2_GetDBSampleDir(), root + "/Db");

    // The test expects the application-data folder to be the QUORVEL_DATA variable plus the
    // suite's sub-path. The temporary and project-temporary folders are the same Misc folder.
    const std::string data = std::getenv("QUORVEL_DATA");
    const std::string app = data + "/Dalmere/Quorvel-RZ";
    EXPECT_EQ(S2_GetQuorvelAppDataDir(), app);
    EXPECT_EQ(S2_GetCtrlDir(), app + "/Ctrl");
    EXPECT_EQ(S2_GetTempDir(), app + "/Misc");
    EXPECT_EQ(S2_GetProjTempDir(), app + "/Misc");
    EXPECT_EQ(S2_GetUSRTTempDir(), app + "/USRT");
    EXPECT_EQ(S2_GetBDEPrivateDir(), app + "/BdePrivate");
    EXPECT_EQ(S2_GetCmnInifFile(), app + "/Ctrl/common2.set");
    EXPECT_EQ(S2_GetWorkDirListFile(), app + "/Ctrl/wkdr.lst");
    EXPECT_EQ(S2_GetVorlenDirListFile(), app + "/Ctrl/vorlendir.lst");
    EXPECT_EQ(S2_GetImpexDirListFile(), app + "/Ctrl/impex.lst");
    EXPECT_EQ(S2_GetAttachedFile(), app + "/Ctrl/attached.rtf");
}

TEST_F(SettingsTest, DocumentsAreTheFirstMatchOrNothing)
{
    EXPECT_EQ(S2_GetReadmeFile(), "");
    EXPECT_EQ(S2_GetHelpFile(), "");
    EXPECT_EQ(S2_GetHTMLManFile(), "");
    fs::create_directories(root + "/Help");
    fs::create_directories(root + "/Man");
    // The files are written out of order to show that creation order doesn't matter. readme1 beats
    // Readme2 although 'R' sorts before 'r' in ASCII, so names are compared without case.
    // QuorvelRZ20e beats QuorvelRZ20r, and notes.txt never matches the .chm mask.
    qvtest::WriteFile(root + "/Readme2.rtf", "2");
    qvtest::WriteFile(root + "/readme1.rtf", "1");
    qvtest::WriteFile(root + "/Help/QuorvelRZ20r.chm", "r");
    qvtest::WriteFile(root + "/Help/QuorvelRZ20e.chm", "e");
    qvtest::WriteFile(root + "/Man/manual.chm", "m");
    qvtest::WriteFile(root + "/Man/notes.txt", "n");
    EXPECT_EQ(S2_GetReadmeFile(), root + "/readme1.rtf");
    EXPECT_EQ(S2_GetHelpFile(), root + "/Help/QuorvelRZ20e.chm");
    EXPECT_EQ(S2_GetHTMLManFile(), root + "/Man/manual.chm");
}

// Help and manual documents may be kept as folders of HTML pages, which the help display
// opens; the getters find them as they find files, the first name in the search's order.
TEST_F(SettingsTest, HelpAndManualMayBeFolders)
{
    struct Entry {
        const char* name;
        bool folder;
    };
    struct Case {
        std::vector<Entry> entries;
        const char* first; // "" for none
    };
    // Folders and files compete by name alone, ignoring case. b-folder loses to A-file, while
    // a-folder beats B-file. A folder without the .chm ending, such as pages, is never found.
    const Case cases[] = {
        {{{"QuorvelRZ20e.chm", true}}, "QuorvelRZ20e.chm"},
        {{{"b.chm", true}, {"A.chm", false}}, "A.chm"},
        {{{"a.chm", true}, {"B.chm", false}}, "a.chm"},
        {{{"pages", true}, {"notes.txt", false}}, ""},
        {{{"manual.chm", false}}, "manual.chm"},
    };
    for (const char* kind : {"Help", "Man"}) {
        const std::string folder = root + "/" + kind;
        for (const Case& c : cases) {
            // Each case starts from an empty folder, so entries from the previous case can't win.
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (const Entry& e : c.entries) {
                if (e.folder) {
                    fs::create_directories(folder + "/" + e.name);
                    qvtest::WriteFile(folder + "/" + e.name + "/index.html", "contents");
                } else {
                    qvtest::WriteFile(folder + "/" + e.name, "document");
                }
            }
            // An empty first name means no match, so the getter must return an empty text.
            const std::string want = *c.first ? folder + "/" + c.first : "";
            EXPECT_EQ(std::string(kind) == "Help" ? S2_GetHelpFile() : S2_GetHTMLManFile(), want)
                << kind << ": " << c.first;
        }
    }
}

TEST_F(SettingsTest, CheckDirStructureReportsTheFirstMissingFolder)
{
    // One folder is removed per pass, in the same order the check tests them, so the name in the
    // message must match the one removed.
    struct Case {
        std::string missing;
        const char* name;
    } cases[] = {{root + "/Db", "Db"},
                 {root + "/Help", "Help"},
                 {S2_GetCtrlDir(), "Ctrl"},
                 {S2_GetTempDir(), "Temp"}};
    for (const auto& c : cases) {
        // Recreates the folder the previous pass removed, so exactly one folder is missing.
        MakeInstallation();
        fs::remove_all(c.missing);
        // Cleared after the removal, so only the check's own message box is counted. The expected
        // text writes the line break as backslash-n.
        qvtest::ClearMessageLog();
        EXPECT_FALSE(S2_CheckDirStructure()) << c.name;
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0],
                  std::string("error\tError\tQuorvel-RZ directory structure is currupted ('") +
                      c.name + "')\\n.Project Manager cannot start.");
    }
    MakeInstallation();
    qvtest::ClearMessageLog();
    EXPECT_TRUE(S2_CheckDirStructure());
    EXPECT_TRUE(qvtest::MessageLogLines().empty());

    // Only the first missing folder is named.
    fs::remove_all(root + "/Db");
    // Both Db and Help are now missing; Db is checked first, so it alone is named.
    fs::remove_all(root + "/Help");
    EXPECT_FALSE(S2_CheckDirStructure());
    ASSERT_EQ(qvtest::MessageLogLines().size(), 1u);
    EXPECT_NE(qvtest::MessageLogLines()[0].find("('Db')"), std::string::npos);
}

TEST_F(SettingsTest, CurrentFolderToCtrlAndTemp)
{
    // The current folder belongs to the whole process, so it is saved here and restored at the
    // end.
    const std::string before = qvos::CurrentDir();
    // Removing the application-data folder takes Ctrl and Misc with it, so both setters fail. Only
    // the Ctrl setter shows an error.
    fs::remove_all(S2_GetQuorvelAppDataDir());
    EXPECT_FALSE(S2_SetCurrentDirToTemp());
    EXPECT_TRUE(qvtest::MessageLogLines().empty()) << "the temporary folder is set silently";
    EXPECT_FALSE(S2_SetCurrentDirToCtrl());
    ASSERT_EQ(qvtest::MessageLogLines().size(), 1u);
    EXPECT_EQ(qvtest::MessageLogLines()[0], "error\tError\tCannot set HOVAN current directory.");
    MakeInstallation();
    EXPECT_TRUE(S2_SetCurrentDirToCtrl());
    EXPECT_EQ(fs::current_path(), fs::path(S2_GetCtrlDir()));
    EXPECT_TRUE(S2_SetCurrentDirToTemp());
    EXPECT_EQ(fs::current_path(), fs::path(S2_GetTempDir()));
    qvos::SetCurrentDir(before);
}

TEST_F(SettingsTest, HelpPicksEnglishThenRussianThenNothing)
{
    fs::create_directories(root + "/Help");
    // The helpKind flag varies across these calls, but the choice of file depends only on which
    // help files exist.
    S2_DisplayHelpTopic(0, true, 12);
    EXPECT_FALSE(opened.has_value()) << "no help file: nothing happens";

    qvtest::WriteFile(root + "/Help/QuorvelRZ20r.chm", "r");
    S2_DisplayHelpTopic(0, true, 12);
    // With only the Russian file present, it is opened.
    EXPECT_EQ(opened, root + "/Help/QuorvelRZ20r.chm");

    qvtest::WriteFile(root + "/Help/QuorvelRZ20e.chm", "e");
    S2_DisplayHelpTopic(0, false, 12);
    // Once both files exist the English one wins, and nothing is logged.
    EXPECT_EQ(opened, root + "/Help/QuorvelRZ20e.chm");
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(SettingsTest, HelpFolderOpensAtTheContentsOrTheTopicPage)
{
    const std::string help = root + "/Help/QuorvelRZ20e.chm";
    fs::create_directories(help);
    qvtest::WriteFile(help + "/index.html", "contents");
    qvtest::WriteFile(help + "/0.html", "topic 0");
    qvtest::WriteFile(help + "/77.html", "topic 77");
    // A help folder opens at index.html for the contents topic. Topic n opens n.html, and a topic
    // with no page, such as 5, falls back to index.html.
    S2_DisplayHelpTopic(0, true, 0xFFFFFFFFu);
    EXPECT_EQ(opened, help + "/index.html");
    S2_DisplayHelpTopic(0, true, 0);
    EXPECT_EQ(opened, help + "/0.html");
    S2_DisplayHelpTopic(0, true, 77);
    EXPECT_EQ(opened, help + "/77.html");
    S2_DisplayHelpTopic(0, true, 5);
    EXPECT_EQ(opened, help + "/index.html") << "a topic without a page shows the contents";
}

TEST_F(SettingsTest, HelpKindFromSettingsAndSharedBlock)
{
    fs::create_directories(S2_GetCtrlDir());
    bool flag = false;
    // With no settings file, or no HELP section, the read gives true.
    S2_ConHelpType('R', flag);
    EXPECT_TRUE(flag) << "no settings file reads as HTML help";
    qvtest::WriteFile(S2_GetCmnInifFile(), "[HOVAN]\r\nWork=x\r\n");
    flag = false;
    S2_ConHelpType('R', flag);
    EXPECT_TRUE(flag) << "no section HELP reads as HTML help";
    flag = false;
    // Writing false stores "0" under [HELP] HTML, and the next read gives false.
    S2_ConHelpType('W', flag);
    EXPECT_EQ(qvset::IniFile(S2_GetCmnInifFile()).ReadString("HELP", "HTML", "?"), "0");
    flag = true;
    S2_ConHelpType('R', flag);
    EXPECT_FALSE(flag);
    flag = true;
    // A mode other than 'R' or 'W' leaves the flag untouched.
    S2_ConHelpType('X', flag);
    EXPECT_TRUE(flag) << "another mode does nothing";
    EXPECT_TRUE(qvtest::MessageLogLines().empty());

    // A settings file that cannot be written keeps the old kind, and the user is told why.
    fs::remove(S2_GetCmnInifFile());
    // A folder with the settings file's name makes the write fail. The message must start with the
    // given prefix and name the file; rfind at position 0 tests the prefix.
    fs::create_directories(S2_GetCmnInifFile());
    flag = true;
    S2_ConHelpType('W', flag);
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("error\tError\tCannot save the help kind: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(S2_GetCmnInifFile()), std::string::npos) << lines[0];
    fs::remove(S2_GetCmnInifFile());

    EXPECT_TRUE(S2_GetConHelpType()) << "an absent block reads as true";
    const unsigned char zero = 0;
    // A one-byte zero block reads as false; destroying it makes the block absent again, which
    // reads as true.
    auto block = qvos::SharedBlock::Create(SharedNames::kHtmlHelpFlagBlock, &zero, 1, true);
    ASSERT_TRUE(block);
    EXPECT_FALSE(S2_GetConHelpType());
    block.reset();
    EXPECT_TRUE(S2_GetConHelpType());
}

TEST_F(SettingsTest, HovanHandleNeedsALiveWindow)
{
    EXPECT_EQ(S2_RetrieveHovanHandle(), 0u);
    // The block holds a 4-byte window handle; this value is taken to belong to no open window.
    const std::uint32_t dead = 0x7FFFFF01u;
    auto block = qvos::SharedBlock::Create(SharedNames::kProjMngrHandleBlock, &dead, 4, true);
    ASSERT_TRUE(block);
    EXPECT_EQ(S2_RetrieveHovanHandle(), 0u) << "a block naming a closed window gives null";
    block.reset();

    // An open endpoint supplies a handle that counts as a live window. Closing it makes the lookup
    // return 0 even though the block still exists.
    auto window = qvos::Endpoint::Open([](const qvos::Message&) { return std::int64_t(0); }, 1);
    const std::uint32_t live = window->handle();
    block = qvos::SharedBlock::Create(SharedNames::kProjMngrHandleBlock, &live, 4, true);
    ASSERT_TRUE(block);
    EXPECT_EQ(S2_RetrieveHovanHandle(), live);
    window.reset();
    EXPECT_EQ(S2_RetrieveHovanHandle(), 0u) << "the window has closed";
}

TEST_F(SettingsTest, SampleTableCopies)
{
    MakeInstallation();
    for (const char* f :
         {"model.db", "model.px", "modelbk.db", "src.db", "rcv.db", "raytime.db", "raytime.xg0"})
        qvtest::WriteFile(root + "/Db/" + f, f);
    const std::string node = qvtest::MakeTempDir("node");
    EXPECT_TRUE(S2_CreateDBTable(node, "raytime.db"));
    EXPECT_TRUE(fs::exists(node + "/raytime.db"));
    EXPECT_TRUE(fs::exists(node + "/raytime.xg0"));
    EXPECT_FALSE(S2_CreateDBTable(node, "video.db"));
    std::string error;
    EXPECT_FALSE(S2_CreateDBTable(node, "video.db", &error));
    EXPECT_EQ(error, "no table files " + root + "/Db/video.*");
    EXPECT_TRUE(S2_CreateDBTable(node + "/new", "raytime.db")) << "the target folder is made";
    EXPECT_TRUE(fs::exists(node + "/new/raytime.db"));

    const std::string model = qvtest::MakeTempDir("model");
    EXPECT_TRUE(S2_CreateModel(model, true));
    EXPECT_TRUE(fs::exists(model + "/modelbk.db"));
    fs::remove(root + "/Db/modelbk.db");
    const std::string model2 = qvtest::MakeTempDir("model");
    // When creating a model, a missing backup sample is skipped. S2_CopyModel with the backup flag
    // fails instead, and its error names the sample folder's modelbk.* files.
    EXPECT_TRUE(S2_CreateModel(model2, true)) << "a missing backup sample is ignored";
    EXPECT_FALSE(fs::exists(model2 + "/modelbk.db"));

    // Copy without and with the prefix.
    qvtest::WriteFile(model + "/model2.qhz", "horizons");
    qvtest::WriteFile(model + "/model2.bkh", "backup horizons");
    qvtest::WriteFile(model + "/other.db", "x");
    const std::string to1 = qvtest::MakeTempDir("to");
    EXPECT_TRUE(S2_CopyDBTable(model, "model.db", to1, false));
    EXPECT_TRUE(fs::exists(to1 + "/model.db"));
    EXPECT_TRUE(fs::exists(to1 + "/model.px"));
    EXPECT_FALSE(fs::exists(to1 + "/modelbk.db"));
    EXPECT_FALSE(fs::exists(to1 + "/model2.qhz"));
    const std::string to2 = qvtest::MakeTempDir("to");
    // With the prefix, every file whose name begins with "model" comes along: modelbk.db,
    // model2.qhz and model2.bkh, but not other.db.
    EXPECT_TRUE(S2_CopyDBTable(model, "model.db", to2, true));
    for (const char* f : {"model.db", "model.px", "modelbk.db", "model2.qhz", "model2.bkh"})
        EXPECT_TRUE(fs::exists(to2 + "/" + f)) << f;
    EXPECT_FALSE(fs::exists(to2 + "/other.db"));

    // Model copies: the horizon list comes along when there is one.
    const std::string to3 = qvtest::MakeTempDir("to");
    EXPECT_TRUE(S2_CopyModel(model, to3, false));
    EXPECT_EQ(qvtest::ReadFile(to3 + "/model2.qhz"), "horizons");
    EXPECT_FALSE(fs::exists(to3 + "/modelbk.db"));
    const std::string to4 = qvtest::MakeTempDir("to");
    EXPECT_TRUE(S2_CopyModel(model2, to4, false)) << "no horizon list is no failure";
    EXPECT_FALSE(S2_CopyModel(model2, to4, true)) << "the backup sample is missing";
    error.clear();
    EXPECT_FALSE(S2_CopyModel(model2, to4, true, &error));
    EXPECT_EQ(error, "no table files " + root + "/Db/modelbk.*");

    // Observation tables: in order, stopping at the first failure.
    const std::string obs = qvtest::MakeTempDir("obs");
    EXPECT_TRUE(S2_CreateObsrv(obs));
    const std::string obs2 = qvtest::MakeTempDir("obs");
    EXPECT_TRUE(S2_CopyObsrv(obs, obs2));
    for (const char* f : {"src.db", "rcv.db", "raytime.db"})
        EXPECT_TRUE(fs::exists(obs2 + "/" + f)) << f;
    // With rcv missing, the create stops at it: src.db is already copied and raytime.db never is,
    // so the order is src, rcv, raytime.
    fs::remove(root + "/Db/rcv.db");
    const std::string obs3 = qvtest::MakeTempDir("obs");
    error.clear();
    EXPECT_FALSE(S2_CreateObsrv(obs3, &error));
    EXPECT_EQ(error, "no table files " + root + "/Db/rcv.*");
    EXPECT_TRUE(fs::exists(obs3 + "/src.db"));
    EXPECT_FALSE(fs::exists(obs3 + "/raytime.db"));
}

TEST(CompResolution, IsAHundredThousandthOfTheExtent)
{
    // The extent 0..100 gives 100 * 0.00001 = 0.001 either way round; an empty extent gives 0.
    EXPECT_DOUBLE_EQ(static_cast<double>(S2_GetCompResolution(0, 100)), 0.001);
    EXPECT_DOUBLE_EQ(static_cast<double>(S2_GetCompResolution(100, 0)), 0.001);
    EXPECT_EQ(S2_GetCompResolution(3.5f, 3.5f), 0.0L);
    // The difference is taken in single precision first.
    const float a = 1e8f;
    const float b = 1.0f;
    EXPECT_EQ(S2_GetCompResolution(a, b), static_cast<long double>(double(float(a - b)) * 0.00001));
}

} // namespace

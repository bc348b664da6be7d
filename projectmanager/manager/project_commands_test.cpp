// Working folders and projects in the manager's window, offscreen: the working-folder list kept
// between starts, the project list, creating, opening, closing, deleting, adding, copying and
// renaming projects, the enabling rules, the tree's context menu with the solver logs, the
// utilities and the help commands. Messages and dialog answers go through the layer's log.
#include "foundation/base/files.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/dialogs/dialog_forms.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/node_lock.h"
#include "platform/os/process.h"
#include "platform/os/table_journal.h"
#include "platform/os/text_file.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_commands.h"
#include "projectmanager/manager/manager_startup.h"
#include "projectmanager/manager/node_holds.h"
#include "projectmanager/manager/proc_tree.h"
#include "projectmanager/manager/project_commands.h"
#include "projectmanager/manager/project_dialogs.h"
#include "projectmanager/manager/tree_commands.h"
#include "projectmanager/manager/tree_test_records.h"
#include "projectmanager/managerdialogs/project_dialog.h"
#include "projectmanager/managerdialogs/wave_dialog.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The texts of the message-log lines of a kind ("error", "information", "warning", "beep").
std::vector<std::string> Shown(const std::string& kind)
{
    // Collects, in log order, the text part of each message-log line of the given kind. A line
    // that has no second tab gives an empty text. This lets a test compare the exact boxes shown
    // without their titles.
    std::vector<std::string> out;
    for (const std::string& line : qvtest::MessageLogLines()) {
        // rfind at position 0 is a prefix test. Adding the tab means the kind must be the whole
        // first field, so "error" does not match a line whose kind merely starts with those
        // letters.
        if (line.rfind(kind + "\t", 0) != 0)
            continue;
        // The search starts just past the first tab, so the second field is skipped. Example: for
        // "error\tTitle\tCannot open", kind.size() is 5 and the search starts at 6. It finds the
        // tab at 11, and substr(12) gives "Cannot open".
        const std::size_t tab = line.find('\t', kind.size() + 1);
        out.push_back(tab == std::string::npos ? std::string() : line.substr(tab + 1));
    }
    return out;
}

std::vector<std::string> Lines(const std::string& path)
{
    // A missing or unreadable file gives an empty list instead of an error. A test that expects
    // lines then fails on the comparison rather than stopping.
    return qvos::ReadTextLines(path).value_or(std::vector<std::string>{});
}

// A project folder with its project file, tree file, node folders, "ptree.db" and wave list.
std::string MakeProject(const std::string& work, const std::string& name, TCProjKind kind,
                        const std::vector<std::string>& tree = {"Model 1"},
                        const std::vector<std::string>& folders = {"Model 1"})
{
    // The project folder is the working folder plus the name. This is the path the manager lists
    // and opens by name.
    const std::string dir = work + "/" + name;
    hovtreetest::MakeTestProject(dir, kind, tree, folders);
    // Adds one record to the project's "ptree.db" table: four integers and a text. The integers
    // are laid out like the node key {1, 0, 0, 0} that the creation test expects for a new
    // project's model node.
    qvdb::Table t(dir, "ptree.db");
    t.Open();
    t.AppendRecord({qvdb::Value(std::int64_t(1)), qvdb::Value(std::int64_t(0)),
                    qvdb::Value(std::int64_t(0)), qvdb::Value(std::int64_t(0)),
                    qvdb::Value(std::string("first"))});
    // The folder path is returned so that callers can build node paths under it, such as "Model
    // 1/Observations 1".
    return dir;
}

class ProjectWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The shared offscreen application must exist before any widget below is built.
        qvuitest::App();
        // Each test gets its own install folder. Its "bin" becomes the program folder, so the
        // utility and readme tests can drop files there without touching the build.
        install_ = qvtest::MakeTempDir("install");
        fs::create_directories(install_ + "/bin");
        // The "Db" folder links to the build's own, so the manager finds it under the install
        // folder. The QV_BUILD_DIR variable must be set in the environment.
        fs::create_directory_symlink(std::string(std::getenv("QV_BUILD_DIR")) + "/Db",
                                     install_ + "/Db");
        semra2::SetProgramDirForTesting(install_ + "/bin");
        // Removing the common settings file and the working-folder list means no folder or project
        // is remembered from another test. Tests that need one write these files before Start.
        fs::remove_all(S2_GetCmnInifFile());
        fs::remove_all(S2_GetWorkDirListFile());
        ASSERT_TRUE(HovanEnterFolders());
        // Empties the project temporary folder. The creation tests rely on it: one expects no
        // primary model to be there, and another checks that creation moved the model out.
        F_ClearDirectory(S2_GetProjTempDir(), true, true);
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        // Clears messages left from earlier tests, so each expectation sees only what this test
        // caused.
        qvtest::ClearMessageLog();
        work_ = qvtest::MakeTempDir("work");
    }
    void TearDown() override
    {
        // The window is destroyed before the data module, because it was built on *dm in Start.
        w.reset();
        dm.reset();
        // Tests install document openers that capture local vectors. Restoring the default keeps a
        // later test from calling a lambda whose captures are gone.
        qvos::SetDocumentOpener({});
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        semra2::SetProgramDirForTesting("");
    }

    void Start()
    {
        // The window is built on the data module, shown, and then given time until its deferred
        // start has run. Without the wait, the working folders and the last project would not yet
        // be loaded when the test checks them.
        dm = std::make_unique<THovanDM>();
        w = std::make_unique<THovanMainWin>(*dm);
        w->show();
        ASSERT_TRUE(qvuitest::SpinUntil([&] { return w->Started(); }));
    }
    // Starts with the working folder listed and chosen, and no project opened.
    void StartIn(const std::string& work)
    {
        // A one-entry list and a "Work" key make that folder the chosen one. No "Name" key is
        // written, so no project opens at start.
        BCStringList list;
        list.Add(work);
        ASSERT_TRUE(list.SaveToFile(S2_GetWorkDirListFile(), false));
        qvset::IniFile(S2_GetCmnInifFile()).WriteString("HOVAN", "Work", work);
        Start();
        // Startup messages are cleared, so a test sees only the ones its own steps cause.
        qvtest::ClearMessageLog();
    }
    THovanProjectCommands& projects() { return w->projects(); }
    std::vector<std::string> Listed()
    {
        std::vector<std::string> out;
        // Reads the names in column 0 of the project list's top-level items, in display order.
        for (int i = 0; i < w->p_lvProj->topLevelItemCount(); ++i)
            out.push_back(w->p_lvProj->topLevelItem(i)->text(0).toStdString());
        return out;
    }
    bool Run(const char* caption)
    {
        QAction* action = w->Command(caption);
        // Returns false for a caption with no action and for a disabled action.
        // ASSERT_TRUE(Run(...)) therefore also checks that the command is enabled.
        if (!action || !action->isEnabled())
            return false;
        // trigger runs the command's slot before returning, so the test can check its effects on
        // the next line.
        action->trigger();
        return true;
    }
    QAction* ListItem(const char* caption)
    {
        // Looks up the project list's context-menu action by its exact caption, including the
        // ampersand. It returns nullptr when no action has that caption.
        for (QAction* a : w->p_pmPrj->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    void SelectListed(const std::string& name)
    {
        // Finds the name in the command object's project list, not in the widget. A name that is
        // not listed stops the test and is printed with the failure.
        const int at = projects().Projects().IndexOf(name);
        ASSERT_GE(at, 0) << name;
        projects().SelectProject(at);
    }
    // A filled inversion project in the working folder, with its corner-velocity model left
    // in the temporary folder as the properties dialog leaves it.
    TCQV2Project FilledProject(const std::string& name, bool withModel = true)
    {
        TCQV2Project p;
        // The fields a properties dialog would fill for an inversion project: a 1000 by 500 model
        // rectangle reaching down to -500, velocity bounds of 300 to 6000, and a resolution of 1
        // by 1.
        p.Kind = pkRZStudy;
        p.Model = 0;
        p.ProjectDir = work_ + "/" + name;
        p.ModelRect = BCFRect(0.0f, 0.0f, 1000.0f, -500.0f);
        p.VelBounds = FPoint(300.0f, 6000.0f);
        p.Resolution = FPoint(1.0f, 1.0f);
        // With withModel false, nothing is put in the temporary folder, so CreateProject fails at
        // the step that copies the primary model. EXPECT_TRUE lets the project be returned even
        // when making the model fails.
        if (withModel) {
            EXPECT_TRUE(S2_CreateModel(S2_GetProjTempDir(), false));
        }
        return p;
    }

    std::string install_;
    std::string work_;
    std::unique_ptr<THovanDM> dm;
    std::unique_ptr<THovanMainWin> w;
};

// ---- Rules without windows ----

TEST(HovanRules, CommandsFollowTheProjectTheFolderAndTheNode)
{
    // A default input, with no working folder and no project, enables only the working-folder
    // commands.
    THovanCommandInput in;
    THovanCommandStates s = HovanCommandStates(in);
    EXPECT_TRUE(s.workFolders);
    EXPECT_FALSE(s.newProject || s.addProject || s.projectMenu || s.staticsTool);
    // Having a working folder enables creating and adding projects.
    in.haveWorkFolder = true;
    s = HovanCommandStates(in);
    EXPECT_TRUE(s.newProject && s.addProject);
    // An open project at the model level locks the working folder and adding. It enables the
    // project menu and the statics tool.
    in.projectOpen = true;
    in.currentLevel = 0;
    s = HovanCommandStates(in);
    EXPECT_FALSE(s.workFolders || s.addProject);
    EXPECT_TRUE(s.newProject && s.projectMenu && s.staticsTool);
    // The statics tool also needs no model editor on the current node and the current level 0.
    // Each condition is cleared again before the next one is tried.
    in.modelEditorOnCurrent = true;
    EXPECT_FALSE(HovanCommandStates(in).staticsTool);
    in.modelEditorOnCurrent = false;
    in.currentLevel = 1;
    EXPECT_FALSE(HovanCommandStates(in).staticsTool);
}

TEST(HovanRules, TreeMenuItemsByLevelKindAndNode)
{
    // Lists the tags that HovanTreeMenuItem shows for an input, in the order of
    // kHovanTreeMenuTags. That is why the lists below are not sorted, as in {101, 13, 14}.
    auto shown = [](const THovanTreeMenuInput& in) {
        std::vector<int> tags;
        for (int tag : kHovanTreeMenuTags)
            if (HovanTreeMenuItem(tag, in).shown)
                tags.push_back(tag);
        return tags;
    };
    THovanTreeMenuInput obs;
    obs.level = 1;
    obs.kind = pkModelling;
    // A modelling project's observations node: spread import, view, edit, ray-catalogue
    // editing, the forward problem; no observation import, no ray-catalogue viewer.
    EXPECT_EQ(shown(obs), (std::vector<int>{2, 6, 7, 8, 11}));
    // The same observations node in an RZ-study project shows a different set: 4, 6, 9, 10 and 11.
    obs.kind = pkRZStudy;
    EXPECT_EQ(shown(obs), (std::vector<int>{4, 6, 9, 10, 11}));
    // With vorlen set in a tomography project, tag 5 is shown in place of 10.
    obs.vorlen = true;
    obs.kind = pkFATomography;
    EXPECT_EQ(shown(obs), (std::vector<int>{4, 5, 6, 9, 11}));
    // Once the node has children, item 4 is greyed but item 6 stays enabled. A busy node greys
    // both 6 and 11.
    obs.children = true;
    EXPECT_FALSE(HovanTreeMenuItem(4, obs).enabled);
    EXPECT_TRUE(HovanTreeMenuItem(6, obs).enabled);
    obs.busy = true;
    EXPECT_FALSE(HovanTreeMenuItem(6, obs).enabled);
    EXPECT_FALSE(HovanTreeMenuItem(11, obs).enabled);

    THovanTreeMenuInput fp;
    fp.level = 2;
    fp.kind = pkModelling;
    // The forward-problem level shows 101, 13 and 14. The log item and item 13 stay greyed until
    // both nazliLog and solvedWaves are set.
    EXPECT_EQ(shown(fp), (std::vector<int>{101, 13, 14}));
    EXPECT_FALSE(HovanTreeMenuItem(101, fp).enabled);
    EXPECT_FALSE(HovanTreeMenuItem(13, fp).enabled);
    fp.nazliLog = true;
    fp.solvedWaves = true;
    EXPECT_TRUE(HovanTreeMenuItem(101, fp).enabled);
    EXPECT_TRUE(HovanTreeMenuItem(13, fp).enabled);
    EXPECT_TRUE(HovanTreeMenuItem(14, fp).enabled);
    // Being busy greys item 13 but leaves the log item 101 enabled. A tomography project adds item
    // 15 at this level.
    fp.busy = true;
    EXPECT_FALSE(HovanTreeMenuItem(13, fp).enabled);
    EXPECT_TRUE(HovanTreeMenuItem(101, fp).enabled);
    fp.kind = pkFATomography;
    EXPECT_EQ(shown(fp), (std::vector<int>{101, 13, 14, 15}));

    THovanTreeMenuInput ip;
    ip.level = 3;
    ip.kind = pkRZStudy;
    // The inversion level shows 102 and 17. Item 17 needs fennoLog and is greyed again when busy,
    // while the log item 102 stays enabled.
    EXPECT_EQ(shown(ip), (std::vector<int>{102, 17}));
    EXPECT_FALSE(HovanTreeMenuItem(17, ip).enabled);
    ip.fennoLog = true;
    EXPECT_TRUE(HovanTreeMenuItem(17, ip).enabled);
    ip.busy = true;
    EXPECT_FALSE(HovanTreeMenuItem(17, ip).enabled);
    EXPECT_TRUE(HovanTreeMenuItem(102, ip).enabled);
    THovanTreeMenuInput model;
    model.level = 0;
    model.kind = pkModelling;
    EXPECT_EQ(shown(model), (std::vector<int>{0, 1}));
    // Tag 18 is shown at none of the levels from -1 to 3.
    for (int level = -1; level <= 3; ++level) {
        THovanTreeMenuInput any;
        any.level = level;
        EXPECT_FALSE(HovanTreeMenuItem(18, any).shown);
    }
}

TEST(HovanRules, FolderAndNameRules)
{
    const std::string work = qvtest::MakeTempDir("rules");
    fs::create_directories(work + "/Line7");
    // Both "/" and "//" count as the root, while any named folder does not.
    EXPECT_TRUE(HovanIsRootFolder("/"));
    EXPECT_TRUE(HovanIsRootFolder("//"));
    EXPECT_FALSE(HovanIsRootFolder("/tmp"));
    EXPECT_FALSE(HovanIsRootFolder("/a"));
    // Name lookup ignores letter case: "LINE7" and "line7" both match the folder "Line7".
    EXPECT_TRUE(HovanNameTaken(work, "LINE7"));
    EXPECT_TRUE(HovanNameTaken(work, "line7"));
    EXPECT_FALSE(HovanNameTaken(work, "line8"));
    // Folder comparison ignores a trailing slash and ".." steps, but keeps letter case.
    EXPECT_TRUE(HovanSameFolder(work + "/Line7/", work + "/Line7"));
    EXPECT_TRUE(HovanSameFolder(work + "/Line7/../Line7", work + "/Line7"));
    EXPECT_FALSE(HovanSameFolder(work + "/line7", work + "/Line7"));
    // Containment works by whole path components, so "Line70" is not inside "Line7" even though
    // the text starts the same.
    EXPECT_TRUE(HovanFolderWithin(work + "/Line7/x", work + "/Line7"));
    EXPECT_FALSE(HovanFolderWithin(work + "/Line70", work + "/Line7"));
}

// ---- Working folders ----

TEST_F(ProjectWindow, AListOfVanishedFoldersOpensNothing)
{
    // Both listed folders and the remembered "Work" folder do not exist.
    BCStringList list;
    list.Add(work_ + "/gone1");
    list.Add(work_ + "/gone2");
    ASSERT_TRUE(list.SaveToFile(S2_GetWorkDirListFile(), false));
    qvset::IniFile(S2_GetCmnInifFile()).WriteString("HOVAN", "Work", work_ + "/gone1");
    Start();
    // Vanished entries are dropped silently: no entries, no folder, no project and no message.
    // Only the new-working-folder command stays enabled.
    EXPECT_EQ(w->p_cbWork->count(), 0);
    EXPECT_EQ(w->WorkFolder(), "");
    EXPECT_FALSE(w->ProjectOpen());
    EXPECT_EQ(w->p_lvProj->topLevelItemCount(), 0);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_FALSE(w->Command("New &I-Project...")->isEnabled());
    EXPECT_TRUE(w->Command("&New Working Folder...")->isEnabled());
}

TEST_F(ProjectWindow, TheLastFolderAndProjectReopenAndAreWrittenBack)
{
    const std::string other = qvtest::MakeTempDir("other");
    MakeProject(work_, "Alpha", pkModelling);
    MakeProject(work_, "Beta", pkRZStudy, {"Model 1", "\tObservations 1"},
                {"Model 1/Observations 1"});
    BCStringList list;
    // The list holds an existing folder, a vanished one and the working folder, in that order.
    list.Add(other);
    list.Add(work_ + "/vanished");
    list.Add(work_);
    ASSERT_TRUE(list.SaveToFile(S2_GetWorkDirListFile(), false));
    {
        qvset::IniFile ini(S2_GetCmnInifFile());
        // "Work" has a trailing slash and "Name" differs in letter case. Both must still match, to
        // the listed folder and to the project "Beta".
        ini.WriteString("HOVAN", "Work", work_ + "/");
        ini.WriteString("HOVAN", "Name", "beta");
    }
    Start();
    // The vanished entry is dropped, leaving two.
    ASSERT_EQ(w->p_cbWork->count(), 2);
    EXPECT_EQ(w->p_cbWork->currentText().toStdString(), work_);
    EXPECT_EQ(w->WorkFolder(), work_);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Alpha", "Beta"}));
    ASSERT_TRUE(w->ProjectOpen());
    EXPECT_EQ(w->ProjectName(), "Beta");
    EXPECT_EQ(w->windowTitle(), "Quorvel-RZ Project Manager  [Beta]");
    // Beta's tree file has a model line and an observations line, hence two nodes.
    EXPECT_EQ(w->procTree().NodeCount(), 2);
    EXPECT_EQ(projects().SelectedProject(), 1);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    // While a project is open the folders cannot change, and the project menu works.
    EXPECT_FALSE(w->p_cbWork->isEnabled());
    EXPECT_FALSE(w->Command("&New Working Folder...")->isEnabled());
    EXPECT_FALSE(w->Command("&Add Project from...")->isEnabled());
    EXPECT_TRUE(w->Command("&Properties...")->isEnabled());
    EXPECT_TRUE(w->Command("&Close")->isEnabled());

    // Closing the window writes the list without the vanished folder. It also writes "Work"
    // without the slash and "Name" in the project's own letter case.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(Lines(S2_GetWorkDirListFile()), (std::vector<std::string>{other, work_}));
    const qvset::IniFile ini(S2_GetCmnInifFile());
    EXPECT_EQ(ini.ReadString("HOVAN", "Work", "?"), work_);
    EXPECT_EQ(ini.ReadString("HOVAN", "Name", "?"), "Beta");
}

TEST_F(ProjectWindow, AnUnlistedLastFolderSelectsTheFirstEntry)
{
    const std::string first = qvtest::MakeTempDir("first");
    BCStringList list;
    list.Add(first);
    list.Add(work_);
    ASSERT_TRUE(list.SaveToFile(S2_GetWorkDirListFile(), false));
    // A remembered folder that is not in the list falls back to the first entry.
    qvset::IniFile(S2_GetCmnInifFile()).WriteString("HOVAN", "Work", "/elsewhere");
    Start();
    EXPECT_EQ(w->WorkFolder(), first);
    EXPECT_EQ(w->p_cbWork->currentIndex(), 0);
    // Choosing the other entry lists its projects.
    MakeProject(work_, "Gamma", pkModelling);
    // setCurrentIndex does not emit activated in Qt; that signal comes only from user interaction.
    // The test therefore emits it to reach the handler for a user's choice.
    w->p_cbWork->setCurrentIndex(1);
    emit w->p_cbWork->activated(1);
    EXPECT_EQ(w->WorkFolder(), work_);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Gamma"}));
}

TEST_F(ProjectWindow, AFolderListedTwiceSelectsItsFirstEntry)
{
    BCStringList list;
    list.Add(work_);
    // The same folder given with a trailing slash is a second entry. The remembered folder selects
    // the first one, index 0.
    list.Add(work_ + "/");
    ASSERT_TRUE(list.SaveToFile(S2_GetWorkDirListFile(), false));
    qvset::IniFile(S2_GetCmnInifFile()).WriteString("HOVAN", "Work", work_);
    Start();
    EXPECT_EQ(w->p_cbWork->currentIndex(), 0);
    EXPECT_EQ(w->WorkFolder(), work_);
}

TEST_F(ProjectWindow, NewWorkingFolderRefusesTheRootAndWarnsOfForeignEntries)
{
    Start();
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_DIALOG_ANSWER", "/", 1);
    ASSERT_TRUE(Run("&New Working Folder..."));
    EXPECT_EQ(Shown("error"), (std::vector<std::string>{
                                  "Root directory cannot serve as Quorvel-RZ Working Folder."}));
    EXPECT_EQ(w->p_cbWork->count(), 0);
    // The box opened at the home folder.
    const std::vector<std::string> log = qvtest::MessageLogLines();
    ASSERT_FALSE(log.empty());
    // The first log line records the folder box opening at the home folder. Its second field is
    // empty.
    EXPECT_EQ(log.front(), "dialog-folder\t\t" + qvos::HomeDir());

    // Besides a project folder, the working folder holds "scratch", which is no project. This
    // triggers the warning about extraneous entries, shown as an error box.
    MakeProject(work_, "Line 7", pkFATomography);
    fs::create_directories(work_ + "/scratch");
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_DIALOG_ANSWER", work_.c_str(), 1);
    ASSERT_TRUE(Run("&New Working Folder..."));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Line 7"}));
    EXPECT_EQ(w->p_cbWork->count(), 1);
    EXPECT_EQ(w->p_cbWork->currentText().toStdString(), work_);
    EXPECT_EQ(w->WorkFolder(), work_);
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{"There are extraneous folders or files in Working "
                                        "directory. It is strongly recommended to remove them. "}));
    // After the folder is added, the first project in the list is selected.
    EXPECT_EQ(projects().SelectedProject(), 0);
    // The same folder again is found, not added twice.
    ::setenv("QUORVEL_DIALOG_ANSWER", (work_ + "/").c_str(), 1);
    ASSERT_TRUE(Run("&New Working Folder..."));
    EXPECT_EQ(w->p_cbWork->count(), 1);
    EXPECT_TRUE(w->Command("New &M-Project...")->isEnabled());
}

// ---- Creating ----

TEST_F(ProjectWindow, CreatingAnInversionProjectMakesEveryPart)
{
    StartIn(work_);
    const std::string dir = work_ + "/Line 9";
    // Creation logs nothing. The checks that follow cover each part: the project file, the tree
    // file with one model line, the node record, the wave list, the attached document and both
    // model tables.
    ASSERT_TRUE(projects().CreateProject(FilledProject("Line 9")));
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_TRUE(fs::is_regular_file(dir + "/qv2pj.irz"));
    EXPECT_EQ(Lines(dir + "/proctree.tv"), (std::vector<std::string>{"Model 1"}));
    const hovtreetest::Records records = hovtreetest::ReadRecords(dir);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->first, (THovanNodeKey{1, 0, 0, 0}));
    EXPECT_EQ(records.begin()->second, "Model defined on orthogonal grid.");
    TCQV2Waves waves;
    EXPECT_TRUE(fs::is_regular_file(dir + "/qv2waves.wl2"));
    EXPECT_TRUE(waves.Load(dir));
    EXPECT_TRUE(fs::is_regular_file(dir + "/attached.rtf"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/Model 1/model.db"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/Model 1/modelbk.db"));
    // The primary model is moved out of the temporary folder, so nothing named "model.*" is left
    // there.
    EXPECT_FALSE(F_FileExists(S2_GetProjTempDir() + "/model.*"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Line 9"}));
    EXPECT_EQ(projects().SelectedProject(), 0);
    // The new project opens with its tree.
    EXPECT_TRUE(projects().OpenProject("Line 9"));
    EXPECT_EQ(w->procTree().NodeCount(), 1);

    // Creating another closes the open project first; a running module keeps it open and
    // nothing is made.
    THovanRunRec record;
    // A registered running module keeps the open project from closing. The second creation is then
    // refused before any folder is made.
    record.serial = 1;
    record.moduleId = 232;
    w->modules().AppendRunning(record);
    EXPECT_FALSE(projects().CreateProject(FilledProject("Line 10")));
    EXPECT_EQ(Shown("information"),
              (std::vector<std::string>{"An active module discovered. Current project cannot be "
                                        "closed. Operation failed."}));
    EXPECT_FALSE(fs::exists(work_ + "/Line 10"));
    EXPECT_TRUE(w->ProjectOpen());
    w->modules().RemoveRunning(1);
    // Once the module is removed, creation closes the open project and leaves the new one closed.
    // The window title loses its bracketed name.
    ASSERT_TRUE(projects().CreateProject(FilledProject("Line 10")));
    EXPECT_FALSE(w->ProjectOpen());
    EXPECT_EQ(w->windowTitle(), "Quorvel-RZ Project Manager");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Line 10", "Line 9"}));
    EXPECT_EQ(hovtreetest::ReadRecords(work_ + "/Line 10").size(), 1u);
    EXPECT_TRUE(projects().OpenProject("Line 9"));
    EXPECT_EQ(w->procTree().NodeCount(), 1);
}

TEST_F(ProjectWindow, AFailedCreationLeavesNothing)
{
    StartIn(work_);
    // No primary model was left in the temporary folder.
    EXPECT_FALSE(projects().CreateProject(FilledProject("Line 9", false)));
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{"Error copying primary model from temporary starage."}));
    // The partly made folder is removed again and nothing is listed.
    EXPECT_FALSE(fs::exists(work_ + "/Line 9"));
    EXPECT_TRUE(Listed().empty());

    // A name that an existing folder has in other letter case is refused and that folder kept.
    MakeProject(work_, "LINE 9", pkRZStudy);
    qvtest::ClearMessageLog();
    EXPECT_FALSE(projects().CreateProject(FilledProject("Line 9")));
    ASSERT_EQ(Shown("error").size(), 1u);
    EXPECT_EQ(Shown("error")[0].rfind("Cannot create project folder.", 0), 0u);
    // The existing folder's project file is still there, so the refusal removed nothing of it.
    EXPECT_TRUE(fs::is_regular_file(work_ + "/LINE 9/qv2pj.irz"));
}

TEST_F(ProjectWindow, NewProjectsComeFromThePropertiesDialog)
{
    StartIn(work_);
    // The dialog library's dialog for the kind; cancelled, it makes nothing.
    QString title;
    // The handler closes the dialog library's properties dialog as soon as it is shown modally and
    // records its title. The cancelled command makes no folder and no message.
    qvcomptest::WhenModal<TInvProjDlg>([&](TInvProjDlg* d) {
        title = d->windowTitle();
        d->reject();
    });
    ASSERT_TRUE(Run("New &I-Project..."));
    EXPECT_EQ(title, "Inversion Project Properties");
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(fs::is_empty(work_));
    // A dialog that fills the project is all the command needs.
    projects().SetDialogs(
        {[this](QWidget*, TCQV2Project& p, bool editable, const std::string& folder) {
             EXPECT_TRUE(editable);
             EXPECT_EQ(folder, work_);
             EXPECT_EQ(p.Kind, pkModelling);
             p = FilledProject("M1");
             p.Kind = pkModelling;
             return true;
         },
         nullptr});
    ASSERT_TRUE(Run("New &M-Project..."));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"M1"}));
    // A modelling project's file is "qv2pj.mod", while an RZ-study project's is "qv2pj.irz".
    EXPECT_TRUE(fs::is_regular_file(work_ + "/M1/qv2pj.mod"));

    // The open project's wave list goes to the wave manager; cancelled, nothing is written.
    ASSERT_TRUE(projects().OpenProject("M1"));
    // The file's time before the command is kept. An unchanged time afterwards shows that the
    // cancelled wave manager did not rewrite the list.
    const auto written = fs::last_write_time(work_ + "/M1/qv2waves.wl2");
    title.clear();
    qvcomptest::WhenModal<TWaveDlg>([&](TWaveDlg* d) {
        title = d->windowTitle();
        d->reject();
    });
    // The default dialogs are restored, so the real wave-manager dialog opens and the modal
    // handler can reject it.
    projects().SetDialogs(HovanDefaultProjectDialogs());
    ASSERT_TRUE(Run("&WaveList..."));
    EXPECT_EQ(title, "Wave Manager");
    EXPECT_EQ(fs::last_write_time(work_ + "/M1/qv2waves.wl2"), written);
}

// ---- Opening and closing ----

// A pipe or a link to a device in the tree file's place: the project is not opened, as with a
// tree file that cannot be read, and the box says why; the manager never waits on the pipe (a
// watch lets a waiting manager go after a while, so that it fails rather than hangs).
TEST_F(ProjectWindow, APipeOrADeviceInTheTreeFilesPlaceIsToldNeverWaitedOn)
{
    // Each kind of non-plain file gets its own project, named by whether it is a link.
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        const std::string name = c.link ? "Device" : "Pipe";
        MakeProject(work_, name, pkFATomography);
        qvtest::PutNotPlainFile(work_ + "/" + name + "/proctree.tv", c.link);
    }
    StartIn(work_);
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        const std::string name = c.link ? "Device" : "Pipe";
        const std::string tree = work_ + "/" + name + "/proctree.tv";
        qvtest::ClearMessageLog();
        {
            // The watch lives only as long as the open call. If the open blocked on the pipe, the
            // watch would release it after 10 seconds, and the test would fail instead of hanging.
            const qvtest::PipeWatch watch(tree, std::chrono::seconds(10));
            EXPECT_FALSE(projects().OpenProject(name));
        }
        // The expected text holds the two characters backslash and n between the lead sentence and
        // the reason, as the log line carries them.
        EXPECT_EQ(Shown("error"),
                  (std::vector<std::string>{"Cannot retrieve project Processing Tree.\\n" +
                                            qvos::NodeFileNotPlainText(tree, c.link)}));
        EXPECT_FALSE(w->ProjectOpen());
    }
}

// The project file and the wave list the open project's dialogs save: a pipe in the place of
// either is refused with one box that says why, never waited on (a watch lets a waiting writer
// go, so that it fails rather than hangs), and stays as it was.
TEST_F(ProjectWindow, APipeInThePlaceOfAProjectFileTheDialogsSaveIsRefusedNeverWaitedOn)
{
    // Each command is paired with the file it saves. A tomography project's file is "qv2pj.ifa".
    const struct {
        const char* command;
        const char* file;
    } cases[] = {{"&Properties...", "qv2pj.ifa"}, {"&WaveList...", "qv2waves.wl2"}};
    MakeProject(work_, "Line 7", pkFATomography);
    StartIn(work_);
    ASSERT_TRUE(projects().OpenProject("Line 7"));
    // Both stubs accept without changing anything, so each command goes straight on to its save.
    projects().SetDialogs(
        {[](QWidget*, TCQV2Project&, bool, const std::string&) { return true; },
         [](QWidget*, TCQV2Waves&, const std::string&, bool, bool) { return true; }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string file = work_ + "/Line 7/" + c.file;
        // The file's contents are kept so that it can be put back after its pipe case.
        const std::string before = qvtest::ReadFile(file);
        qvtest::PutNotPlainFile(file, false);
        qvtest::ClearMessageLog();
        {
            // The watch is set for a waiting writer. LetAWriterGo returns false when no save was
            // blocked on the pipe.
            const qvtest::PipeWatch watch(file, std::chrono::seconds(10),
                                          qvtest::PipeWatch::Waiter::kWriter);
            ASSERT_TRUE(Run(c.command));
            EXPECT_FALSE(watch.LetAWriterGo()) << "the save waited on the pipe";
        }
        EXPECT_EQ(Shown("error"),
                  (std::vector<std::string>{std::string(SharedNames::kSaveDataError) + "\\n" +
                                            qvos::NodeFileNotPlainText(file, false)}));
        // The pipe is still in place, so the refused save did not replace it. The original file is
        // then restored for the next case.
        EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
        fs::remove(file);
        qvtest::WriteFile(file, before);
    }
}

TEST_F(ProjectWindow, OpeningAndClosingFollowTheProjectsFolderTreeAndModules)
{
    MakeProject(work_, "Line 7", pkFATomography);
    MakeProject(work_, "NoTree", pkFATomography);
    // A project folder without its tree file cannot be opened.
    fs::remove(work_ + "/NoTree/proctree.tv");
    StartIn(work_);
    // The missing folder and the missing tree give two different errors, in the order the opens
    // were tried.
    EXPECT_FALSE(projects().OpenProject("Missing"));
    EXPECT_FALSE(projects().OpenProject("NoTree"));
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{"Project folder not found.",
                                        "Cannot retrieve project Processing Tree."}));
    EXPECT_FALSE(w->ProjectOpen());
    EXPECT_EQ(w->windowTitle(), "Quorvel-RZ Project Manager");

    ASSERT_TRUE(projects().OpenProject("line 7"));
    EXPECT_EQ(w->windowTitle(), "Quorvel-RZ Project Manager  [Line 7]");
    // A project folder that has gone leaves the open project as it was.
    qvtest::ClearMessageLog();
    EXPECT_FALSE(projects().OpenProject("Missing"));
    EXPECT_EQ(Shown("error"), (std::vector<std::string>{"Project folder not found."}));
    EXPECT_TRUE(w->ProjectOpen());
    EXPECT_EQ(w->ProjectName(), "Line 7");
    EXPECT_EQ(w->procTree().NodeCount(), 1);
    EXPECT_EQ(w->windowTitle(), "Quorvel-RZ Project Manager  [Line 7]");
    THovanRunRec record;
    record.serial = 1;
    record.moduleId = 232;
    record.acronym = "NAZLI";
    // The acronym fills the record, but only the registered module blocks the close.
    w->modules().AppendRunning(record);
    qvtest::ClearMessageLog();
    ASSERT_TRUE(Run("&Close"));
    EXPECT_EQ(Shown("information"),
              (std::vector<std::string>{"An active module discovered. Current project cannot be "
                                        "closed. Operation failed."}));
    EXPECT_TRUE(w->ProjectOpen());
    w->modules().RemoveRunning(1);
    ASSERT_TRUE(Run("&Close"));
    EXPECT_FALSE(w->ProjectOpen());
    EXPECT_EQ(w->windowTitle(), "Quorvel-RZ Project Manager");
    // Closing empties the tree, unlocks the working-folder box and greys the project commands.
    EXPECT_EQ(w->procTree().NodeCount(), 0);
    EXPECT_TRUE(w->p_cbWork->isEnabled());
    EXPECT_FALSE(w->Command("&Properties...")->isEnabled());
}

// ---- The project list's menu ----

TEST_F(ProjectWindow, TheOpenProjectsMenuIsBlockedAndDeleteAsksFirst)
{
    MakeProject(work_, "Alpha", pkModelling);
    MakeProject(work_, "Beta", pkModelling);
    MakeProject(work_, "Gamma", pkModelling);
    StartIn(work_);
    ASSERT_TRUE(projects().OpenProject("Alpha"));
    SelectListed("Alpha");
    qvtest::ClearMessageLog();
    // On the open project's entry, the menu is refused with an information box.
    EXPECT_FALSE(projects().ProjectMenuAllowed());
    EXPECT_EQ(Shown("information"),
              (std::vector<std::string>{"Context menu is blocked for opened project."}));

    SelectListed("Gamma");
    EXPECT_TRUE(projects().ProjectMenuAllowed());
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    ListItem("&Delete...")->trigger();
    EXPECT_TRUE(fs::exists(work_ + "/Gamma"));
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    ListItem("&Delete...")->trigger();
    const std::vector<std::string> asked = Shown("warning");
    // Both runs asked, so there are two warnings. The second shows the exact confirmation text.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Confirm deleting project  \"Gamma\".\\n All project data will be lost.");
    EXPECT_FALSE(fs::exists(work_ + "/Gamma"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Alpha", "Beta"}));
    // With the last entry "Gamma" gone, the selection moves to the new last entry, index 1.
    EXPECT_EQ(projects().SelectedProject(), 1); // the new last entry
}

// ---- Add, copy and rename ----

TEST_F(ProjectWindow, AddingRefusesAnExistingNameAndCopiesTheNodeFolders)
{
    const std::string elsewhere = qvtest::MakeTempDir("elsewhere");
    MakeProject(elsewhere, "Line 7", pkFATomography, {"Model 1", "\tObservations 1"},
                {"Model 1/Observations 1"});
    qvtest::WriteFile(elsewhere + "/Line 7/Model 1/Observations 1/src.db", "x");
    MakeProject(work_, "LINE 7", pkModelling);
    StartIn(work_);

    // The add dialog, built directly on the working folder, keeps its copy button off until a
    // source is chosen.
    TProjCopyDlg dlg(w.get());
    dlg.SetFolder(work_);
    EXPECT_FALSE(dlg.p_bnCopy->isEnabled());
    ::setenv("QUORVEL_DIALOG_ANSWER", (elsewhere + "/Line 7/qv2pj.ifa").c_str(), 1);
    dlg.Browse();
    EXPECT_EQ(dlg.ProjectName(), "Line 7");
    EXPECT_EQ(dlg.Source(), elsewhere + "/Line 7");
    EXPECT_TRUE(dlg.p_bnCopy->isEnabled());
    dlg.p_bnCopy->click();
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{"Such project already exists in "
                                        "directory-container. Operation cancelled."}));
    EXPECT_FALSE(dlg.Done());
    EXPECT_FALSE(fs::exists(work_ + "/LINE 7/Model 1/Observations 1"));

    // A free name lets the copy go through. Node folders are copied with their files, down to the
    // observations node.
    dlg.p_edName->setText("Line7b");
    qvtest::ClearMessageLog();
    dlg.p_bnCopy->click();
    EXPECT_TRUE(dlg.Done());
    EXPECT_EQ(Shown("information"),
              (std::vector<std::string>{"Operation successfully completed."}));
    EXPECT_TRUE(fs::is_regular_file(work_ + "/Line7b/Model 1/Observations 1/src.db"));
    EXPECT_TRUE(fs::is_regular_file(work_ + "/Line7b/qv2pj.ifa"));

    // A project may not be added into a folder of its own.
    TProjCopyDlg into(w.get());
    // The container is a folder inside the very project being added, which is refused with a
    // prefixed error. No nested copy is made.
    into.SetFolder(work_ + "/Line7b/Model 1");
    ::setenv("QUORVEL_DIALOG_ANSWER", (work_ + "/Line7b/qv2pj.ifa").c_str(), 1);
    into.Browse();
    qvtest::ClearMessageLog();
    into.p_bnCopy->click();
    EXPECT_FALSE(into.Done());
    ASSERT_EQ(Shown("error").size(), 1u);
    EXPECT_EQ(Shown("error")[0].rfind("Cannot complete copying.", 0), 0u);
    EXPECT_FALSE(fs::exists(work_ + "/Line7b/Model 1/Line7b"));
}

// A pipe in the source's tree file place: the copy settles the source without waiting on it (a
// watch lets a waiting manager go, so that it fails rather than hangs) and copies nothing.
TEST_F(ProjectWindow, ACopyOfAProjectWhoseTreeFileIsAPipeNeverWaitsOnIt)
{
    const std::string elsewhere = qvtest::MakeTempDir("elsewhere");
    MakeProject(elsewhere, "Line 7", pkFATomography, {"Model 1"}, {"Model 1"});
    const std::string tree = elsewhere + "/Line 7/proctree.tv";
    // The source's tree file becomes a pipe that is not a link.
    qvtest::PutNotPlainFile(tree, false);
    StartIn(work_);
    TProjCopyDlg dlg(w.get());
    dlg.SetFolder(work_);
    ::setenv("QUORVEL_DIALOG_ANSWER", (elsewhere + "/Line 7/qv2pj.ifa").c_str(), 1);
    dlg.Browse();
    ASSERT_TRUE(dlg.p_bnCopy->isEnabled());
    qvtest::ClearMessageLog();
    {
        const qvtest::PipeWatch watch(tree, std::chrono::seconds(10));
        dlg.p_bnCopy->click();
        // LetAReaderGo returns false when nothing was blocked reading the tree file. The copy
        // fails with one error and leaves no folder.
        EXPECT_FALSE(watch.LetAReaderGo()) << "the copy waited on the tree file";
    }
    EXPECT_FALSE(dlg.Done());
    EXPECT_EQ(Shown("error").size(), 1u) << testing::PrintToString(qvtest::MessageLogLines());
    EXPECT_FALSE(fs::exists(work_ + "/Line 7"));
}

TEST_F(ProjectWindow, ACopyKeepsItsNodesAndOpensWithItsTree)
{
    MakeProject(work_, "Line 7", pkFATomography, {"Model 1", "\tObservations 1"},
                {"Model 1/Observations 1"});
    StartIn(work_);
    SelectListed("Line 7");
    qvcomptest::WhenModal<TProjCopyDlgTo>([](TProjCopyDlgTo* d) {
        EXPECT_EQ(d->windowTitle(), "Copying Project to Network Location");
        EXPECT_EQ(d->ProjectName(), "Line 7");
        EXPECT_FALSE(d->p_bnCopy->isEnabled());
        d->p_edName->setText("line 7");
        d->p_bnCopy->click(); // another letter case is the same name: refused
        EXPECT_TRUE(d->isVisible());
        d->p_edName->setText("Line8");
        d->p_bnCopy->click();
    });
    ListItem("&Copy to...")->trigger();
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{"Such project already exists in "
                                        "directory-container. Operation cancelled."}));
    // The copy made in the working folder joins the list and is selected. It keeps its
    // observations node and opens with both nodes.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Line 7", "Line8"}));
    EXPECT_EQ(projects().SelectedProject(), 1);
    EXPECT_TRUE(fs::is_directory(work_ + "/Line8/Model 1/Observations 1"));
    ASSERT_TRUE(projects().OpenProject("Line8"));
    EXPECT_EQ(w->procTree().NodeCount(), 2);

    // A project folder cannot hold the copy.
    TProjCopyDlgTo to(w.get());
    // Built directly, with the source folder set. The container box below is answered with an
    // existing project folder, which is refused.
    to.SetFolder(work_ + "/Line 7");
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_DIALOG_ANSWER", (work_ + "/Line8").c_str(), 1);
    to.Browse();
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{"The folder selected seems to be an Quorvel-RZ project "
                                        "folder. It cannot be used as a container."}));
    EXPECT_FALSE(to.p_bnCopy->isEnabled());
    // Another container: the copy lands there and the list stays as it was.
    const std::string away = qvtest::MakeTempDir("away");
    ::setenv("QUORVEL_DIALOG_ANSWER", away.c_str(), 1);
    to.Browse();
    EXPECT_TRUE(to.p_bnCopy->isEnabled());
    // The chosen container is outside the working folder. CopiedHome is false and the copy lands
    // there with its nodes.
    to.Accept();
    EXPECT_TRUE(to.Done());
    EXPECT_FALSE(to.CopiedHome());
    EXPECT_TRUE(fs::is_directory(away + "/Line 7/Model 1/Observations 1"));
}

TEST_F(ProjectWindow, RenamingRefusesTakenNamesBlanksAndCaseOnlyChanges)
{
    MakeProject(work_, "Line 7", pkFATomography);
    MakeProject(work_, "Other", pkFATomography);
    StartIn(work_);

    TProjRenameDlg dlg(w.get());
    dlg.SetFolder(work_ + "/Line 7");
    EXPECT_EQ(dlg.windowTitle(), "Renaming Project");
    // The rename dialog reuses the copy button as its "OK".
    EXPECT_EQ(dlg.p_bnCopy->text(), "OK");
    EXPECT_FALSE(dlg.p_bnCopy->isEnabled());
    dlg.p_edName->setFocus();
    dlg.p_edName->selectAll();
    // Typed text goes through a filter: the blank is dropped with one beep, giving "LINE7". A full
    // stop is dropped the same way.
    QTest::keyClicks(dlg.p_edName, "LINE 7");
    EXPECT_EQ(dlg.ProjectName(), "LINE7");
    EXPECT_EQ(Shown("beep").size(), 1u);
    dlg.p_edName->clear();
    QTest::keyClicks(dlg.p_edName, "LINE.7");
    EXPECT_EQ(dlg.ProjectName(), "LINE7");
    // A change only of letter case counts as the same name, so the button stays off.
    dlg.p_edName->setText("line 7");
    EXPECT_FALSE(dlg.p_bnCopy->isEnabled()); // same name, other letter case

    // The button enables for a different name. A name that another project holds is refused at the
    // click, and the folder keeps its name.
    dlg.p_edName->setText("OTHER");
    EXPECT_TRUE(dlg.p_bnCopy->isEnabled());
    qvtest::ClearMessageLog();
    dlg.p_bnCopy->click();
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{"Such project already exists in current Working Folder."}));
    EXPECT_TRUE(fs::exists(work_ + "/Line 7"));

    // Through the list's menu: the list follows the new name.
    SelectListed("Line 7");
    // Through the list's menu, the renamed project stays selected at its new place, index 0.
    qvcomptest::WhenModal<TProjRenameDlg>([](TProjRenameDlg* d) {
        d->p_edName->setText("Line9");
        d->p_bnCopy->click();
    });
    ListItem("&Rename...")->trigger();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Line9", "Other"}));
    EXPECT_EQ(projects().SelectedProject(), 0);
    EXPECT_TRUE(fs::is_regular_file(work_ + "/Line9/qv2pj.ifa"));
}

// A project whose node a program holds (a module outlives the manager that started it) is
// neither renamed, deleted nor copied: the message names the holder and nothing changes.
TEST_F(ProjectWindow, AProjectWhoseNodeAProgramHoldsIsNotRenamedDeletedOrCopied)
{
    const std::string project = MakeProject(
        work_, "Line 7", pkFATomography, {"Model 1", "\tObservations 1", "\t\tForward Problem 1"},
        {"Model 1/Observations 1/FP 1"});
    qvtest::WriteFile(project + "/Model 1/Observations 1/FP 1/raytime.db", "rays");
    StartIn(work_);
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
    auto holder =
        std::make_unique<qvdbtest::NodeHeldElsewhere>(project + "/Model 1/Observations 1/FP 1");
    ASSERT_TRUE(holder->Held());
    const auto before = hovtreetest::Snapshot(project);
    // Each refusal must give one error naming the node, "in use by another program" and the
    // holder's process id. The project must be unchanged on disk. The log is cleared for the next
    // command.
    auto refused = [&] {
        const auto errors = Shown("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("The node ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("in use by another program"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("process " + std::to_string(holder->Pid())), std::string::npos)
            << errors[0];
        EXPECT_EQ(hovtreetest::Snapshot(project), before);
        qvtest::ClearMessageLog();
    };

    TProjRenameDlg rename(w.get());
    rename.SetFolder(project);
    rename.p_edName->setText("Line9");
    rename.p_bnCopy->click();
    EXPECT_FALSE(rename.Done());
    EXPECT_FALSE(fs::exists(work_ + "/Line9"));
    refused();

    SelectListed("Line 7");
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    ListItem("&Delete...")->trigger();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Line 7"}));
    refused();

    TProjCopyDlgTo copy(w.get());
    copy.SetFolder(project);
    copy.p_edName->setText("Line8");
    copy.Accept();
    EXPECT_FALSE(copy.Done());
    EXPECT_FALSE(fs::exists(work_ + "/Line8"));
    refused();

    // Once the program ends, each goes through.
    holder.reset();
    rename.p_bnCopy->click();
    EXPECT_TRUE(rename.Done());
    EXPECT_TRUE(fs::is_regular_file(work_ + "/Line9/Model 1/Observations 1/FP 1/raytime.db"));
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
}

// A copied project holds the tables its nodes held before a change a killed program left half
// made, never the half-made ones.
TEST_F(ProjectWindow, ACopiedProjectHoldsTheTablesOfTheLastFinishedChange)
{
    const std::string project =
        MakeProject(work_, "Line 7", pkFATomography, {"Model 1", "\tObservations 1"},
                    {"Model 1/Observations 1"});
    const std::string node = project + "/Model 1/Observations 1";
    // Both tables are filled with 1, 2 and 3. A change left half made by a killed program is then
    // set to 7 and 8, with the tables listed in the other order.
    for (const char* table : {"src.db", "rcv.db"})
        hovtreetest::FillValues(node, table, {1, 2, 3});
    hovtreetest::KilledChange(node, {"rcv.db", "src.db"}, {7, 8});
    StartIn(work_);
    TProjCopyDlgTo copy(w.get());
    copy.SetFolder(project);
    copy.p_edName->setText("Line8");
    copy.Accept();
    ASSERT_TRUE(copy.Done());
    // The source's node went back too: the user hears of it after the copy's own word.
    const std::vector<std::string> told = Shown("information");
    // The first information line is the copy's own success; the second reports the source node's
    // recovery.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], "The node " + node + ":\\n" + qvdb::kNodeRecoveredText);
    const std::string copied = work_ + "/Line8/Model 1/Observations 1";
    // The copy holds no change to give back: its tables are the old ones as they stand.
    EXPECT_FALSE(fs::exists(copied + "/" + qvdb::kNodeChangeFolder));
    EXPECT_EQ(hovtreetest::ReadValues(copied, "rcv.db"), (std::vector<int>{1, 2, 3}));
}

// A copied project never holds a half-written table nor a journal: a table a killed write left
// half written is copied as its journal puts it back, or the copy is refused with the journal's
// text (what to do) when this user may not play it back. As another user, as in a shared folder.
TEST_F(ProjectWindow, ACopiedProjectHoldsWholeTablesAndNoJournal)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    // Switching to another user needs root, so the test stops where it cannot.
    ASSERT_TRUE(nobody) << "the copy runs as another user: the test runs as root, as in CI";
    StartIn(work_);
    struct Case {
        const char* name;
        // Each case sets who owns what and where the journal lies. An empty refusal means the copy
        // must succeed.
        bool nodeIsRoots;    // the node folder and its files root's: the user may only read it
        bool journalIsRoots; // the journal root's, 0600
        bool zeroedJournal;  // a journal SQLite drops (its header zeroed), no killed write
        bool atProject;      // the journal is the project's own table's, not the node's
        std::string refusal; // empty: copied
    };
    const Case cases[] = {
        {"a journal the user plays back", false, false, false, false, ""},
        {"a journal SQLite drops", false, false, true, false, ""},
        {"a node the user may only read", true, false, false, false,
         "only a program that may write the table can undo it"},
        {"a journal only root may read", false, true, false, false,
         "raytime.db-journal cannot be played back (Permission denied)"},
        {"a journal beside the project's own table", false, false, false, true,
         "ptree.db-journal was not played back"},
        {"a journal SQLite drops beside the project's own table", false, false, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, owned by the other user with mode 0755.
        const qvtest::UserFolder work(*nobody, 0755);
        const std::string project =
            MakeProject(work.path(), "Line 7", pkFATomography, {"Model 1", "\tObservations 1"},
                        {"Model 1/Observations 1"});
        const std::string node = project + "/Model 1/Observations 1";
        hovtreetest::FillValues(node, "raytime.db", {1, 2, 3});
        const std::string journaled = c.atProject ? project + "/ptree.db" : node + "/raytime.db";
        // The journal sits beside the node's table, or beside "ptree.db" when atProject is set.
        // Zeroed cases write a journal directly; the others leave a hot journal from an update.
        if (c.zeroedJournal)
            qvtest::WriteFile(journaled + "-journal", std::string(512, '\0'));
        else if (c.atProject)
            ASSERT_TRUE(qvdbtest::LeaveHotJournal(journaled, "UPDATE \"ptree.db\" SET FCom = 'x'"));
        else
            ASSERT_TRUE(qvdbtest::LeaveHotJournal(journaled, "UPDATE \"raytime.db\" SET FA = -FA"));
        // The whole tree is handed to the other user first. The root-owned cases then take back
        // only the node or the journal.
        hovtreetest::GiveToUser(work.path(), *nobody);
        if (c.nodeIsRoots) {
            // lchown changes a link itself rather than its target. The node folder is changed
            // after its entries.
            for (const fs::directory_entry& e : fs::directory_iterator(node))
                ASSERT_EQ(::lchown(e.path().c_str(), 0, 0), 0);
            ASSERT_EQ(::chown(node.c_str(), 0, 0), 0);
        }
        if (c.journalIsRoots) {
            ASSERT_EQ(::chown((node + "/raytime.db-journal").c_str(), 0, 0), 0);
            fs::permissions(node + "/raytime.db-journal",
                            fs::perms::owner_read | fs::perms::owner_write);
        }
        const std::string log = work.path() + "/messages.log";
        const std::string copied = work.path() + "/Line8";
        // The copy runs as the other user, with its message log in that user's folder. The result
        // is an empty string on success, or "not copied: " followed by the errors.
        const std::string shown = qvtest::RunAsUser(*nobody, [&]() -> std::string {
            ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
            ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
            TProjCopyDlgTo copy(w.get());
            copy.SetFolder(project);
            copy.p_edName->setText("Line8");
            copy.Accept();
            std::string message = copy.Done() ? "" : "not copied: ";
            for (const std::string& e : Shown("error"))
                message += e;
            return message;
        });
        if (!c.refusal.empty()) {
            // A refusal starts with the fixed copy error, names the journaled table and gives the
            // case's reason. No copy folder is left.
            EXPECT_EQ(shown.rfind("not copied: Cannot complete copying.", 0), 0u) << shown;
            EXPECT_NE(shown.find(journaled), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.refusal), std::string::npos) << shown;
            EXPECT_FALSE(fs::exists(copied));
            continue;
        }
        EXPECT_EQ(shown, "");
        // A successful copy holds the values from before the killed update, 1, 2 and 3. No
        // rollback journal appears anywhere in it.
        EXPECT_EQ(hovtreetest::ReadValues(copied + "/Model 1/Observations 1", "raytime.db"),
                  (std::vector<int>{1, 2, 3}));
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(copied))
            EXPECT_FALSE(qvos::IsRollbackJournal(e.path().filename().string())) << e.path();
    }
}

// A project whose node a program reads for a run is copied meanwhile; the copy's nodes hold no
// file of a reader: none reads them.
TEST_F(ProjectWindow, AProjectWhoseNodeAProgramReadsIsCopiedWithoutItsReaderFiles)
{
    const std::string project =
        MakeProject(work_, "Line 7", pkFATomography, {"Model 1", "\tObservations 1"},
                    {"Model 1/Observations 1"});
    const std::string node = project + "/Model 1/Observations 1";
    qvtest::WriteFile(node + "/src.db", "sources");
    StartIn(work_);
    ::setenv("QUORVEL_NODE_LOCK_WAIT_MS", "0", 1);
    // The node is held for reading, not writing, so the copy may go on.
    const qvdbtest::NodeHeldElsewhere reader(node, qvdbtest::NodeHeldElsewhere::Kind::kReading);
    ASSERT_TRUE(reader.Held());
    TProjCopyDlgTo copy(w.get());
    copy.SetFolder(project);
    copy.p_edName->setText("Line8");
    copy.Accept();
    EXPECT_TRUE(copy.Done());
    EXPECT_TRUE(Shown("error").empty());
    const std::string copied = work_ + "/Line8/Model 1/Observations 1";
    EXPECT_EQ(qvtest::ReadFile(copied + "/src.db"), "sources");
    std::error_code ec;
    // The error_code keeps an iteration failure from throwing; it only ends the loop. No copied
    // entry may start with the reader prefix, while the source's reader file, named by its pid,
    // stays.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(work_ + "/Line8", ec))
        EXPECT_NE(e.path().filename().string().rfind(qvos::kNodeReaderPrefix, 0), 0u) << e.path();
    EXPECT_TRUE(fs::exists(node + "/" + qvos::kNodeReaderPrefix + std::to_string(reader.Pid())));
    ::unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
}

// What a project's delete moved aside and could not remove is removed at the next listing and
// is never taken for a foreign folder.
TEST_F(ProjectWindow, AFolderAProjectDeleteLeftAsideIsRemovedAtTheNextListing)
{
    MakeProject(work_, "Line 7", pkFATomography);
    // A folder under a delete's set-aside name, holding project-like files, must be removed at
    // listing without the extraneous-entries warning.
    const std::string aside = work_ + "/" + HovanAsideName("Old");
    fs::create_directories(aside + "/Model 1");
    qvtest::WriteFile(aside + "/qv2pj.ifa", "x");
    qvtest::WriteFile(aside + "/Model 1/model.db", "x");
    StartIn(work_);
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Line 7"}));

    // A delete leaves nothing aside.
    SelectListed("Line 7");
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    // A delete with a yes answer leaves the working folder empty, with nothing set aside.
    ListItem("&Delete...")->trigger();
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_TRUE(fs::is_empty(work_));
}

TEST_F(ProjectWindow, TypingIntoTheAddDialogsNameDropsBlanksAndFullStops)
{
    StartIn(work_);
    TProjCopyDlg dlg(w.get());
    dlg.SetFolder(work_);
    dlg.show();
    dlg.p_edName->setFocus();
    // The blank and the full stop are each dropped with a beep, giving "abc" and two beeps.
    QTest::keyClicks(dlg.p_edName, "a b.c");
    EXPECT_EQ(dlg.ProjectName(), "abc");
    EXPECT_EQ(Shown("beep").size(), 2u);
    EXPECT_FALSE(dlg.p_bnCopy->isEnabled()); // no source folder yet
}

// ---- The tree's context menu, logs, utilities and help ----

class TreeMenuWindow : public ProjectWindow
{
  protected:
    void OpenTree(TCProjKind kind)
    {
        // A four-level tree, with each tree-file line indented by one tab per level. Only the
        // deepest folder is given, since its parents are made along with it.
        MakeProject(work_, "P", kind,
                    {"Model 1", "\tObservations 1", "\t\tForward Problem 1",
                     "\t\t\tTomography Inversion 1"},
                    {"Model 1/Observations 1/FP 1/IP 1"});
        StartIn(work_);
        ASSERT_TRUE(projects().OpenProject("P"));
        qvtest::ClearMessageLog();
    }
    void Select(const THovanNodeKey& key)
    {
        QTreeWidgetItem* item = w->procTree().FindNode(key);
        ASSERT_TRUE(item);
        // The menu is prepared after the current item changes. Its items' visibility and enabling
        // come from this step, not from the selection alone.
        w->p_tvProc->setCurrentItem(item);
        w->managerCommands().PrepareTreeMenu();
    }
    QAction* Item(int tag) { return w->managerCommands().TreeItem(tag); }
    std::string fp() { return work_ + "/P/Model 1/Observations 1/FP 1"; }
};

// Settings of the forward node that are no plain file grey its solution's items: the user is
// told why once, not at every opening of the menu, and again only after they were readable.
TEST_F(TreeMenuWindow, AForwardNodesSettingsThatAreNoFileAreToldOnceWhenTheMenuGreysItsItems)
{
    OpenTree(pkFATomography);
    const std::string settings = fp() + "/local2.set";
    // A settings file with this key, together with a log, enables the solution items in the next
    // test.
    qvset::IniFile(settings).WriteString("NAZLI", "FENNOWaves", "0");
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        const std::string kept = qvtest::ReadFile(settings);
        qvtest::PutNotPlainFile(settings, c.link);
        qvtest::ClearMessageLog();
        Select({1, 1, 1, 0});
        // Selecting twice opens the menu twice, but only one error must be logged.
        Select({1, 1, 1, 0});
        EXPECT_FALSE(Item(13)->isEnabled());
        EXPECT_FALSE(Item(14)->isEnabled());
        EXPECT_EQ(Shown("error"), (std::vector<std::string>{qvset::NodeSettingsNotPlainText(
                                      settings, c.link, "open this menu again")}));
        fs::remove(settings);
        qvtest::WriteFile(settings, kept);
        // With the settings readable again, item 13 enables and no new error is added. The next
        // case therefore gets its one message afresh.
        Select({1, 1, 1, 0});
        EXPECT_TRUE(Item(13)->isEnabled());
        EXPECT_EQ(Shown("error").size(), 1u);
    }
}

TEST_F(TreeMenuWindow, TheForwardProblemLogAndSolutionFollowTheNodesFiles)
{
    OpenTree(pkFATomography);
    Select({1, 1, 1, 0});
    ASSERT_TRUE(Item(101));
    EXPECT_TRUE(Item(101)->isVisible());
    // With neither log nor settings, both log and solution items are visible but greyed, and tag
    // 18 is hidden.
    EXPECT_FALSE(Item(101)->isEnabled());
    EXPECT_TRUE(Item(13)->isVisible());
    EXPECT_FALSE(Item(13)->isEnabled());
    EXPECT_FALSE(Item(18)->isVisible());

    qvtest::WriteFile(fp() + "/log.nazli", "log\r\n");
    qvset::IniFile(fp() + "/local2.set").WriteString("NAZLI", "FENNOWaves", "0");
    Select({1, 1, 1, 0});
    EXPECT_TRUE(Item(101)->isEnabled());
    EXPECT_TRUE(Item(13)->isEnabled());
    EXPECT_TRUE(Item(14)->isEnabled());
    EXPECT_TRUE(Item(15)->isEnabled());

    std::vector<std::string> opened;
    // The opener records the path and reports success, so no message is logged. The following
    // opener reports failure, which gives the editor error.
    qvos::SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    Item(101)->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{fp() + "/log.nazli"}));
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    qvos::SetDocumentOpener([](const std::string&) { return false; });
    Item(101)->trigger();
    EXPECT_EQ(Shown("error"), (std::vector<std::string>{"Error running the text editor."}));

    // The inverse-problem node: its log and viewer wait for "\log.fenno".
    Select({1, 1, 1, 1});
    EXPECT_TRUE(Item(102)->isVisible());
    EXPECT_FALSE(Item(102)->isEnabled());
    EXPECT_FALSE(Item(17)->isEnabled());
    qvtest::WriteFile(fp() + "/IP 1/log.fenno", "log\r\n");
    Select({1, 1, 1, 1});
    EXPECT_TRUE(Item(102)->isEnabled());
    EXPECT_TRUE(Item(17)->isEnabled());
    // At the inversion level, items of the model, observation and forward levels are hidden.
    for (int tag : {0, 1, 4, 6, 11, 101, 13})
        EXPECT_FALSE(Item(tag)->isVisible()) << tag;
}

TEST_F(TreeMenuWindow, AModellingProjectsObservationsNodeOffersItsOwnItems)
{
    OpenTree(pkModelling);
    Select({1, 1, 0, 0});
    std::vector<int> shown;
    for (int tag : kHovanTreeMenuTags)
        if (Item(tag)->isVisible())
            shown.push_back(tag);
    EXPECT_EQ(shown, (std::vector<int>{2, 6, 7, 8, 11}));
    EXPECT_EQ(Item(2)->text(), "Import &Spread from SR0 File...");
    EXPECT_EQ(Item(8)->text(), "Edit &Ray Catalog...");
    // The node has a child: the import and the spread editor wait for an empty node.
    EXPECT_FALSE(Item(2)->isEnabled());
    EXPECT_TRUE(Item(6)->isEnabled());
    EXPECT_TRUE(Item(8)->isEnabled());
    // A module on the node makes it busy.
    THovanRunRec record;
    record.serial = 1;
    record.moduleId = 212;
    // The module registered on this node key makes the node busy.
    record.node = {1, 1, 0, 0};
    w->modules().AppendRunning(record);
    Select({1, 1, 0, 0});
    EXPECT_FALSE(Item(6)->isEnabled());
    EXPECT_FALSE(Item(11)->isEnabled());
    w->modules().RemoveRunning(1);
}

TEST_F(TreeMenuWindow, TheStaticsCalculatorWorksOnModelNodesOnly)
{
    OpenTree(pkFATomography);
    Select({1, 1, 0, 0});
    w->UpdateCommands();
    EXPECT_FALSE(w->Command("Statics Calculator")->isEnabled());
    // On a non-model node the utility refuses silently, logging nothing.
    EXPECT_FALSE(w->managerCommands().StartUtility(5));
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    Select({1, 0, 0, 0});
    w->UpdateCommands();
    EXPECT_TRUE(w->Command("Statics Calculator")->isEnabled());
    // No statics calculator is installed here.
    EXPECT_FALSE(w->managerCommands().StartUtility(5));
    EXPECT_EQ(Shown("error"), (std::vector<std::string>{"Error launching the WRENN  utility."}));
}

TEST_F(ProjectWindow, UtilitiesStartWithTheTokenAndAreNeverWaitedFor)
{
    const std::string log = qvtest::MakeTempDir("selk") + "/started";
    ::setenv("QV_SELK_LOG", log.c_str(), 1);
    // A stand-in that notes its pid and arguments and stays until it is ended.
    qvtest::WriteFile(install_ + "/bin/Selk",
                      "#!/bin/sh\necho \"$$ $*\" >> \"$QV_SELK_LOG\"\nexec sleep 60\n");
    fs::permissions(install_ + "/bin/Selk", fs::perms::owner_all);
    Start();
    qvtest::ClearMessageLog();
    ASSERT_TRUE(Run("S-R-T  Data  &Adapter"));
    ASSERT_TRUE(Run("S-R-T  Data  &Adapter")); // a second one while the first runs
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return Lines(log).size() == 2; }));
    for (const std::string& line : Lines(log)) {
        const pid_t pid = std::stoi(line.substr(0, line.find(' ')));
        EXPECT_EQ(line.substr(line.find(' ') + 1), "QVRZ");
        // Signal 0 only tests that the process exists, showing that the manager returned without
        // waiting. SIGTERM then ends it.
        EXPECT_EQ(::kill(pid, 0), 0); // still running: the manager did not wait
        ::kill(pid, SIGTERM);
    }
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    ::unsetenv("QV_SELK_LOG");

    // Without the script, the same command logs a launch error.
    fs::remove(install_ + "/bin/Selk");
    ASSERT_TRUE(Run("S-R-T  Data  &Adapter"));
    EXPECT_EQ(Shown("error"), (std::vector<std::string>{"Error launching the SELK  utility."}));
}

TEST_F(TreeMenuWindow, ExpandAndCollapseActByTheirTags)
{
    OpenTree(pkFATomography);
    Select({1, 1, 0, 0});
    w->UpdateCommands();
    w->p_tvProc->collapseAll();
    QTreeWidgetItem* model = w->procTree().FindNode({1, 0, 0, 0});
    QTreeWidgetItem* obs = w->procTree().FindNode({1, 1, 0, 0});
    QTreeWidgetItem* fpNode = w->procTree().FindNode({1, 1, 1, 0});
    // Each expand and collapse command carries its tag in the action's data.
    EXPECT_EQ(w->Command("&Expand Node")->data().toInt(), 11);
    EXPECT_EQ(w->Command("Expand &Tree")->data().toInt(), 12);
    EXPECT_EQ(w->Command("Colla&pse ")->data().toInt(), 13);
    ASSERT_TRUE(Run("&Expand Node"));
    // Expanding the observations node opens it and the forward node below it, but not the model
    // node above.
    EXPECT_TRUE(obs->isExpanded() && fpNode->isExpanded());
    EXPECT_FALSE(model->isExpanded());
    ASSERT_TRUE(Run("Expand &Tree"));
    EXPECT_TRUE(model->isExpanded());
    ASSERT_TRUE(Run("Colla&pse "));
    EXPECT_FALSE(model->isExpanded() || obs->isExpanded() || fpNode->isExpanded());
}

TEST_F(ProjectWindow, AboutShowsTheManagersVersionStrings)
{
    Start();
    bool seen = false;
    qvcomptest::WhenModal<TAboutDlg>([&](TAboutDlg* d) {
        seen = true;
        // The About dialog is closed through its close button once it shows modally.
        d->p_bnClose->click();
    });
    ASSERT_TRUE(Run("&About..."));
    EXPECT_TRUE(seen);
    // The third row of the rows built for the manager's id holds its module name.
    const BCStringList rows = AboutRows(QV_HOVAN2);
    ASSERT_GE(rows.GetCount(), 3);
    EXPECT_EQ(rows[2], " Module Name / Short Name^HOVAN : Quorvel-RZ Project Manager");
}

TEST_F(ProjectWindow, TheReadmeOpensThroughTheDocumentOpener)
{
    // The readme is placed in the install folder, the parent of the program's "bin".
    qvtest::WriteFile(install_ + "/Readme.rtf", "{\\rtf1}");
    Start();
    qvtest::ClearMessageLog();
    std::vector<std::string> opened;
    qvos::SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        // The opener records the path but reports failure, which leads to the error box naming the
        // file.
        return false;
    });
    ASSERT_TRUE(Run("&Readme file..."));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]).filename(), "Readme.rtf");
    // The box says which file and what is missing, as the help commands do.
    EXPECT_EQ(Shown("error"),
              (std::vector<std::string>{
                  "Cannot find or open registered file. The readme " + opened[0] +
                  " cannot be shown: no word processor is set up to open it. Install a word "
                  "processor, or choose the default one with \"xdg-mime default NAME.desktop "
                  "text/rtf\"."}));
}

// The build's installation holds a readme for the command: it opens it.
TEST_F(ProjectWindow, TheInstalledReadmeIsTheOneTheCommandOpens)
{
    Start();
    qvtest::ClearMessageLog();
    std::vector<std::string> opened;
    qvos::SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // Points the program folder at the build's bin only for the command, and restores it before
    // any assertion can return early.
    semra2::SetProgramDirForTesting(qvtest::BinDir());
    const bool ran = Run("&Readme file...");
    semra2::SetProgramDirForTesting(install_ + "/bin");
    ASSERT_TRUE(ran);
    ASSERT_EQ(opened.size(), 1u);
    // fs::equivalent compares the files themselves, so the path's spelling does not matter.
    EXPECT_TRUE(fs::equivalent(opened[0], QV_README_RTF)) << opened[0];
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

} // namespace

// The manager's window in the test's own process, offscreen: its size and caption, the
// published handle, the deferred start, the close rules.
#include "foundation/base/shared_memory.h"
#include "foundation/base/string_list.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/help/haddix.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/shared_block.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/manager/hovan_main.h"
#include "projectmanager/manager/manager_startup.h"
#include "projectmanager/manager/module_table.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace
{

namespace fs = std::filesystem;

// Spins the event loop in 20 ms slices until done holds or limitMs (10 s by default) has passed,
// then asks done once more, so a condition met during the last slice still counts as success.
bool ProcessUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Counts the message-log lines that start with prefix and end with text; rfind at position 0 is
// the starts-with test, and the size check keeps compare from reading before the line's start.
int CountLines(const std::string& prefix, const std::string& text)
{
    int n = 0;
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.rfind(prefix, 0) == 0 && line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0)
            ++n;
    return n;
}

// Each test gets the shared offscreen application, a program folder with no logo program in it, no
// common settings file, no working-folder list and an empty message log.
class HovanWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        QApplication::setApplicationDisplayName(kHovanTitle);
        // No logo program where the manager looks for it: the start goes on at once.
        semra2::SetProgramDirForTesting(qvtest::MakeTempDir("programs"));
        // Removing both files makes every window start from the defaults, not from what an earlier
        // test's close wrote.
        fs::remove_all(S2_GetCmnInifFile());
        fs::remove_all(S2_GetWorkDirListFile());
        // The test stops here when the folders cannot be entered, since every later step reads or
        // writes files in them.
        ASSERT_TRUE(HovanEnterFolders());
        // Later checks of the log then count only messages of this test.
        qvtest::ClearMessageLog();
    }
    // Puts the program folder back so tests outside this fixture find the manager's own programs.
    void TearDown() override { semra2::SetProgramDirForTesting(""); }

    // Shows the window and waits for its deferred start.
    static void Start(THovanMainWin& w)
    {
        w.show();
        // The start is posted, not run by the constructor or show, so the window only reaches it
        // through the event loop.
        ASSERT_TRUE(ProcessUntil([&] { return w.Started(); }));
    }
};

TEST_F(HovanWindow, SizeCaptionIconAndPublishedHandle)
{
    THovanDM dm;
    auto w = std::make_unique<THovanMainWin>(dm);
    ASSERT_TRUE(w->Published());
    // The handle modules read from the shared name is this window's, and it is window 1 of this
    // process, as the constructor opens its port.
    EXPECT_EQ(S2_RetrieveHovanHandle(), w->Handle());
    EXPECT_EQ(qvos::HandleIndex(w->Handle()), 1u);
    EXPECT_EQ(w->windowTitle(), "Quorvel-RZ Project Manager");
    EXPECT_EQ(w->width(), 490);
    EXPECT_EQ(w->height(), 650);
    EXPECT_EQ(w->minimumWidth(), 490);
    EXPECT_EQ(w->maximumWidth(), 490);
    EXPECT_EQ(w->minimumHeight(), 380);
    EXPECT_EQ(w->pos(), QPoint(1, 1));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_FALSE(w->p_panStatus->isVisibleTo(w.get())); // no module runs
    for (const char* menu : {"Working Folder", "Project", "&Tree", "T&ools", "Help"}) {
        bool found = false;
        for (QAction* a : w->menuBar()->actions())
            found = found || a->text() == menu;
        EXPECT_TRUE(found) << menu;
    }
    EXPECT_TRUE(w->Command("E&xit") && w->Command("E&xit")->isEnabled());

    Start(*w);
    // Closing before the deferred start has run is not tried; the close runs the same steps as at
    // the end of a session.
    EXPECT_TRUE(w->close());
    // The close gives the name up at once; the next manager may take it.
    EXPECT_EQ(S2_RetrieveHovanHandle(), 0u);
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kProjMngrHandleBlock));
    w.reset();
    // A plain open and close writes nothing to the message log: no refusal, no save error.
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(HovanWindow, AManagerThatPublishedFirstWins)
{
    // Another process's window already named: the new window stays unpublished and posts
    // itself no start.
    unsigned char bytes[4] = {1, 2, 3, 4};
    // A four-byte block under the manager's name stands for another process's published handle,
    // created before the window so the window's publishing finds the name taken.
    auto other = qvos::SharedBlock::Create(SharedNames::kProjMngrHandleBlock, bytes, 4, true);
    ASSERT_TRUE(other);
    THovanDM dm;
    THovanMainWin w(dm);
    EXPECT_FALSE(w.Published());
    // One pass of the event loop would run a posted start; Started staying false shows none was
    // posted.
    QApplication::processEvents();
    EXPECT_FALSE(w.Started());
}

TEST_F(HovanWindow, DeferredStartShowsLoadingAndPublishesTheHelpKind)
{
    // HTML 0 in the HELP section is the help kind the deferred start is expected to publish as a
    // one-byte block.
    qvset::IniFile(S2_GetCmnInifFile()).WriteInteger("HELP", "HTML", 0);
    THovanDM dm;
    THovanMainWin w(dm);
    QStringList shown;
    QObject::connect(&w, &THovanMainWin::statusShown, [&](const QString& t) { shown << t; });
    Start(w);
    // The deferred start shows the loading text and then an empty line once the automatic hints
    // are back on.
    EXPECT_EQ(shown, QStringList({"LOADING DATA ...", ""}));
    EXPECT_EQ(w.StatusText(), "");
    EXPECT_TRUE(w.HoldsHelpBlock());
    EXPECT_EQ(qvos::SharedBlockSize(SharedNames::kHtmlHelpFlagBlock), 1u);
    // Starting at 9 means the read has to overwrite the byte for the check of 0 to pass.
    unsigned char kind = 9;
    ASSERT_TRUE(qvos::ReadSharedBlock(SharedNames::kHtmlHelpFlagBlock, &kind, 1));
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(w.close());
    // The window holds the block, so the close takes it away with it.
    EXPECT_FALSE(qvos::SharedBlockSize(SharedNames::kHtmlHelpFlagBlock));
}

TEST_F(HovanWindow, AnExistingHelpKindBlockIsLeftAsItIs)
{
    const unsigned char seven = 7;
    // The test creates the block first with 7 in it, so the window finds the name held and must
    // not take it over.
    auto held = qvos::SharedBlock::Create(SharedNames::kHtmlHelpFlagBlock, &seven, 1, true);
    ASSERT_TRUE(held);
    THovanDM dm;
    THovanMainWin w(dm);
    Start(w);
    EXPECT_FALSE(w.HoldsHelpBlock());
    unsigned char kind = 0;
    ASSERT_TRUE(qvos::ReadSharedBlock(SharedNames::kHtmlHelpFlagBlock, &kind, 1));
    EXPECT_EQ(kind, 7);
    EXPECT_TRUE(w.close());
    // The block is not the window's, so it outlives the close at its one-byte size.
    EXPECT_EQ(qvos::SharedBlockSize(SharedNames::kHtmlHelpFlagBlock), 1u);
}

TEST_F(HovanWindow, ClosingWhileAModuleRunsIsRefusedFiveTimes)
{
    const std::string refusal = "There is a running Quorvel-RZ module. Project manager will stay "
                                "active until all modules are shut down.";
    THovanDM dm;
    THovanMainWin w(dm);
    Start(w);
    THovanRunRec record;
    record.serial = 1;
    record.moduleId = 232;
    record.acronym = "NAZLI";
    // A record in the module table's running list is enough for the close to count a module as
    // running; no process is started.
    w.modules().AppendRunning(record);
    // Attempts one to five are each refused with an information message, leaving the window shown
    // and its handle still published.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_FALSE(w.close()) << attempt;
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(S2_RetrieveHovanHandle(), w.Handle());
    }
    EXPECT_EQ(CountLines("information\t", refusal), 5);
    // The sixth attempt closes even though the record is still listed.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(CountLines("information\t", refusal), 5);
    // The sixth attempt adds no message: the log holds exactly the five refusals.
    EXPECT_EQ(qvtest::MessageLogLines().size(), 5u);
}

TEST_F(HovanWindow, CloseKeepsTheLastWorkingFolder)
{
    // The folder name contains a space, so the saved path must keep it whole.
    const std::string work = qvtest::MakeTempDir("surveys 2024");
    BCStringList list;
    list.Add(work);
    ASSERT_TRUE(list.SaveToFile(S2_GetWorkDirListFile(), false));
    qvset::IniFile(S2_GetCmnInifFile()).WriteString("HOVAN", "Work", work);
    THovanDM dm;
    THovanMainWin w(dm);
    Start(w);
    EXPECT_EQ(w.WorkFolder(), work);
    // With both files gone, what the close writes can only come from the window's own state.
    fs::remove(S2_GetCmnInifFile());
    fs::remove(S2_GetWorkDirListFile());
    EXPECT_TRUE(w.close());
    const qvset::IniFile ini(S2_GetCmnInifFile());
    EXPECT_EQ(ini.ReadString("HOVAN", "Work", "?"), work);
    // Name is written empty because no project is open.
    EXPECT_EQ(ini.ReadString("HOVAN", "Name", "?"), "");
    BCStringList saved;
    saved.LoadFromFile(S2_GetWorkDirListFile(), true);
    EXPECT_EQ(saved.GetCount(), 1);
    EXPECT_EQ(saved.GetCount() > 0 ? saved[0] : std::string(), work);
}

TEST_F(HovanWindow, SettingsThatCannotBeWrittenAreReportedAndTheWindowCloses)
{
    THovanDM dm;
    THovanMainWin w(dm);
    Start(w);
    // With a folder at the settings path, writing the settings fails.
    fs::create_directories(S2_GetCmnInifFile()); // "common2.set" is a folder now
    EXPECT_TRUE(w.close());
    // The failed save is reported once as an error, yet the close still goes on and gives up the
    // published handle.
    EXPECT_EQ(CountLines("error\t", SharedNames::kSaveDataError), 1);
    EXPECT_EQ(S2_RetrieveHovanHandle(), 0u);
    // The folder is removed so the next test's setup and writes find a plain file path again.
    fs::remove_all(S2_GetCmnInifFile());
}

TEST_F(HovanWindow, ASecondManagersRecordBringsTheWindowBack)
{
    THovanDM dm;
    THovanMainWin w(dm);
    Start(w);
    w.showMinimized();
    ASSERT_TRUE(ProcessUntil([&] { return w.isMinimized(); }));
    // A second manager's record, posted as a command to this window's handle, brings the window
    // back from minimized.
    TCInterProcMes(0, TCIpmSenderId::ProjectManager, mmcSecondManager, std::uint32_t(0))
        .Post(w.Handle(), ipcCommand);
    EXPECT_TRUE(ProcessUntil([&] { return !w.isMinimized(); }));
    EXPECT_TRUE(w.close());
}

TEST_F(HovanWindow, AStatusRecordEnablesTheWindow)
{
    THovanDM dm;
    THovanMainWin w(dm);
    Start(w);
    w.setEnabled(false);
    // A record of a module's failed start, posted on the manager channel, enables the window
    // again.
    TCInterProcMes(0, 0, mmcInitFailed, std::uint32_t(0)).Post(w.Handle(), ipcManager);
    EXPECT_TRUE(ProcessUntil([&] { return w.isEnabled(); }));
    EXPECT_TRUE(w.close());
}

// The build installs the user guide as the help; Help Contents opens it at its contents and
// Project Manager Help at the guide's section on the manager.
TEST_F(HovanWindow, HelpOpensTheInstalledGuide)
{
    // The layout is root/bin as the program folder with Help beside it, linked to the built help,
    // so the help file is root/Help/QuorvelRZ20e.chm.
    const std::string root = qvtest::MakeTempDir("helproot");
    fs::create_directories(root + "/bin");
    fs::create_directory_symlink(fs::path(QV_HELP_FOLDER).parent_path(), root + "/Help");
    semra2::SetProgramDirForTesting(root + "/bin");
    const std::string help = root + "/Help/QuorvelRZ20e.chm";
    EXPECT_EQ(S2_GetHelpFile(), help);
    std::vector<std::string> opened;
    // The opener only records its targets and reports success, so nothing is opened outside the
    // test.
    haddix::SetOpener([&opened](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    {
        // The window lives in its own scope so it is gone before the real opener is put back.
        THovanDM dm;
        THovanMainWin w(dm);
        Start(w);
        w.Command("&Help Contents...")->trigger();
        w.Command("&Project Manager Help...")->trigger();
        EXPECT_TRUE(w.close());
    }
    haddix::SetOpener(nullptr);
    // Help Contents opens the guide's index page; Project Manager Help opens the page of context
    // 170, the main window's.
    ASSERT_EQ(opened, (std::vector<std::string>{help + "/index.html", help + "/170.html"}));
    // The topic page points into the index at the manager's anchor, and the index has that anchor.
    EXPECT_NE(qvtest::ReadFile(opened[1]).find("index.html#manager\""), std::string::npos);
    EXPECT_NE(qvtest::ReadFile(opened[0]).find("id=\"manager\""), std::string::npos);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(HovanWindow, TheRunningListAndTheStatusBarShowWholeAtTheDefaultSize)
{
    // Each layout font is checked in turn with a fresh window, so one font's sizes cannot carry
    // over to the next.
    for (const qvuitest::LayoutFont& font : qvuitest::kLayoutFonts) {
        SCOPED_TRACE(font.name);
        const qvuitest::ScopedAppFont use(font);
        THovanDM dm;
        THovanMainWin w(dm);
        Start(w);
        // An empty status bar is still a line high.
        w.ShowStatus(0);
        QApplication::processEvents();
        EXPECT_GE(w.statusBar()->height(), QFontMetrics(w.statusBar()->font()).height());

        // Every module the manager starts, in the running list as the manager lists them.
        QTreeWidget* list = w.p_lvActive;
        // Modules with no program are never started, so they are left out; the rest are listed as
        // the manager lists them, with the icon at twice the module's table index.
        for (const THovanModule& m : HovanModules()) {
            if (m.program.empty())
                continue;
            const int index = static_cast<int>(&m - HovanModules().data());
            auto* item = new QTreeWidgetItem(
                list, {QString::fromStdString("   " + std::string(m.acronym)), "12/12/12/12"});
            item->setIcon(0, dm.p_imlMenuI.Icon(2 * index));
        }
        w.p_panStatus->setVisible(true);
        // Status text 55 fills the line while the running panel is shown.
        w.ShowStatus(55);
        QApplication::processEvents();
        const QAbstractItemView* items = list;
        const QHeaderView* header = list->header();
        // Each column must be at least as wide as its header and its widest item want, and must
        // end inside the list's viewport.
        for (int c = 0; c < header->count(); ++c) {
            SCOPED_TRACE(list->headerItem()->text(c).toStdString());
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            EXPECT_GE(header->sectionSize(c), items->sizeHintForColumn(c));
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                      list->viewport()->width());
        }
        // No text anywhere in the window may be cut at this size.
        EXPECT_EQ(qvuitest::CutTexts(&w), std::vector<std::string>{});
        qvuitest::SaveShot(&w, std::string("hovan-") + font.name);
        // The list and panel go back to their empty state before the close.
        list->clear();
        w.p_panStatus->setVisible(false);
        EXPECT_TRUE(w.close());
    }
}

} // namespace

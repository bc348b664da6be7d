// The viewer base window in this process against the fake manager, on small generated
// projects: start-up, view settings, the messages it answers, the model exporter it starts,
// the grid properties hand-over and the close with its record.
#include "display/gridmanager/color_shape.h"
#include "display/gridmanager/grid_manager_dialog.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <filesystem>

using namespace viewertest;
using qvcomptest::SendMouse;
using qvcomptest::WhenModal;
using namespace std::chrono_literals;

namespace
{

std::string Settings(const nazlitest::TestProject& p)
{
    return qvos::JoinPath(p.modelNode, SharedNames::kLocalSettingsFile);
}

// A text as the message log writes it: line breaks as "\n".
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// A derived window whose data load fails with one of its own ids, and says why.
class TOwnTextWin : public TCountingWin
{
  public:
    using TCountingWin::TCountingWin;
    static constexpr int kOwnId = 60;
    int failWith = 0;
    std::string LoadStr(int id) const override
    {
        return id == kOwnId ? "Error opening ray path database." : TCountingWin::LoadStr(id);
    }
    int LoadData() override
    {
        if (failWith != 0)
            SetLoadReason("the table is held by another program");
        return failWith;
    }
};

// A derived window that sets its own size in its constructor.
template <int W, int H> class TSizedWin : public TCountingWin
{
  public:
    TSizedWin(TMavDM& dm, TCModuleSession& session) : TCountingWin(dm, session) { resize(W, H); }
};

} // namespace

TEST(ViewerWindow, StartsOnAModelNodeAfterReportingToTheManager)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.begun);
    // 141 leaves before the start-up has run.
    const auto started = s.manager.WaitFor(mmcStarted);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->message, ChannelMessage(ipcManager));
    EXPECT_EQ(started->sender, 7);
    EXPECT_EQ(started->value, s.w->Handle());
    EXPECT_EQ(started->window, s.w->Handle());
    EXPECT_FALSE(s.w->ViewState[vsLoaded]);
    EXPECT_EQ(s.w->windowTitle().toStdString(), "MAVV : Model Viewer");

    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.w->afterStartUp, 1);
    EXPECT_EQ(s.w->windowTitle().toStdString(),
              "MAVV : Model Viewer [" + s.w->Project.GetFullNodeName() + "]");
    EXPECT_NE(s.w->Project.GetFullNodeName(), "");
    EXPECT_EQ(s.w->AppInfo.ProgId, 211);
    EXPECT_EQ(s.w->AppInfo.LaunchNo, 7);
    EXPECT_EQ(s.w->Model.GetNx(), 9);
    EXPECT_EQ(s.w->Model.GetHors(), 1);
    // The window never shrinks below 840 x 512.
    s.w->resize(300, 200);
    EXPECT_GE(s.w->width(), 840);
    EXPECT_GE(s.w->height(), 512);
    EXPECT_TRUE(s.w->isEnabled());
    EXPECT_FALSE(s.w->p_mmiView_Unzoom->isEnabled());
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST(ViewerWindow, FailedStartUpShowsWhyClosesWith140AndWritesNothing)
{
    struct Case {
        const char* what;
        std::function<void(const nazlitest::TestProject&)> spoil;
        const char* text;
    };
    const Case cases[] = {
        {"bad horizon file",
         [](const nazlitest::TestProject& p) {
             qvtest::WriteFile(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile),
                               "no horizon here\r\n");
         },
         "Horizon file has been found corrupted, horizons removed from the model."},
        {"unreadable project file",
         [](const nazlitest::TestProject& p) {
             std::string file;
             ASSERT_NE(GetQV2ProjFile(p.project, file), pkNone);
             qvtest::WriteFile(file, "[QV2PROJ]\r\nKind=banana\r\n");
         },
         "Error reading project file.\nApplication terminates."},
        {"missing model table",
         [](const nazlitest::TestProject& p) {
             std::filesystem::remove(qvos::JoinPath(p.modelNode, "model.db"));
         },
         "Error loading model.\nApplication terminates."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = SmallProject();
        c.spoil(p);
        ViewerStart s(p.modelNode);
        EXPECT_FALSE(s.Load());
        const auto closed = s.WaitClose();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
        EXPECT_EQ(closed->sender, 7);
        EXPECT_FALSE(s.w->isVisible());
        bool shown = false;
        for (const std::string& l : qvtest::MessageLogLines())
            shown = shown ||
                    (l.rfind("error\t", 0) == 0 && l.find(Escaped(c.text)) != std::string::npos);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(std::filesystem::exists(Settings(p)));
        EXPECT_EQ(s.w->afterStartUp, 0);
    }
}

TEST(ViewerWindow, AFailedLoadOfADerivedWindowShowsOneBoxWithItsOwnTextAndReason)
{
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {
        {TOwnTextWin::kOwnId,
         "Error opening ray path database.\nthe table is held by another program"},
        // An id nobody holds a text for still tells that something failed.
        {77, "Error 77.\nthe table is held by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto p = SmallProject();
        TViewerStartOf<TMavDM, TOwnTextWin> s(p.modelNode);
        s.w->failWith = c.id;
        EXPECT_FALSE(s.Load());
        const auto closed = s.WaitClose();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcEndedEmpty);
        const auto log = qvtest::MessageLogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("error\t", 0), 0u) << log[0];
        EXPECT_EQ(log[0].substr(log[0].rfind('\t') + 1), Escaped(c.text));
    }
}

TEST(ViewerWindow, ADerivedWindowKeepsTheSizeItSetsAboveTheBaseMinimum)
{
    const auto p = SmallProject();
    const QSize minimum(TGridBaseWin::kDefaultWidth, TGridBaseWin::kDefaultHeight);
    {
        ViewerStart s(p.modelNode);
        EXPECT_EQ(s.w->size(), minimum);
        EXPECT_EQ(s.w->minimumSize(), minimum);
    }
    {
        TViewerStartOf<TMavDM, TSizedWin<900, 655>> s(p.modelNode);
        EXPECT_EQ(s.w->size(), QSize(900, 655));
        EXPECT_EQ(s.w->minimumSize(), minimum);
    }
    {
        // Narrower than the base allows: the width stops at the minimum, the height stays.
        TViewerStartOf<TMavDM, TSizedWin<800, 655>> s(p.modelNode);
        EXPECT_EQ(s.w->size(), QSize(840, 655));
    }
}

TEST(ViewerWindow, CleanCloseWritesTheViewSettingsThatComeBackAtTheNextStart)
{
    const auto p = SmallProject();
    {
        ViewerStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        const auto closed = s.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
        EXPECT_EQ(closed->value, 0u);
    }
    qvset::IniFile ini(Settings(p));
    EXPECT_EQ(ini.ReadString("RB", "Drag", "-"), "0");
    EXPECT_EQ(ini.ReadString("RB", "Draw", "-"), "255");
    EXPECT_EQ(ini.ReadString("RB", "Width", "-"), "1");
    EXPECT_EQ(ini.ReadString("SCROLL", "XInc", "-"), "50");
    EXPECT_EQ(ini.ReadString("SCROLL", "ZInc", "-"), "50");
    EXPECT_TRUE(ini.SectionExists("GRID"));

    ini.WriteInteger("RB", "Drag", 65280);
    ini.WriteInteger("RB", "Width", 3);
    ini.WriteInteger("SCROLL", "XInc", 20);
    ini.WriteInteger("SCROLL", "ZInc", 75);
    ini.WriteInteger("GRID", "Lines", 0);
    ini.WriteInteger("GRID", "Space", 7);
    {
        ViewerStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        EXPECT_EQ(s.w->p_imgMain->RBMoveColor, 65280);
        EXPECT_EQ(s.w->p_imgMain->RBDrawColor, 255);
        EXPECT_EQ(s.w->p_imgMain->RBWidth, 3);
        EXPECT_EQ(s.w->ScrollIncs.x, 20);
        EXPECT_EQ(s.w->ScrollIncs.y, 75);
        EXPECT_FALSE(s.w->GridManager().Lines);
        EXPECT_EQ(s.w->GridManager().Space, 7);
        ASSERT_TRUE(s.Close());
    }
    qvset::IniFile again(Settings(p));
    EXPECT_EQ(again.ReadString("SCROLL", "XInc", "-"), "20");
    EXPECT_EQ(again.ReadString("GRID", "Space", "-"), "7");
}

TEST(ViewerWindow, CloseThatCannotSaveTellsTheUserAndStillReports)
{
    const auto p = SmallProject();
    // A folder in the settings file's place cannot be replaced, whatever the user's rights.
    std::filesystem::create_directories(Settings(p));
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    const auto closed = s.Close();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    bool shown = false;
    for (const std::string& l : qvtest::MessageLogLines())
        shown = shown || (l.rfind("error\t", 0) == 0 &&
                          l.find(SharedNames::kSaveDataError) != std::string::npos);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(std::filesystem::is_directory(Settings(p)));
}

// A window whose close-time save asks, as the manager's shutdown command and its watch do, for
// the close again, and notes whether the window was still there for its box afterwards.
class TClosedAgainWin : public TCountingWin
{
  public:
    using TCountingWin::TCountingWin;
    bool upAfterSecondClose = false;
    void BeforeClose() override
    {
        TCountingWin::BeforeClose();
        close();
        upAfterSecondClose = isVisible() && windowHandle() && windowHandle()->handle();
    }
};

// The user closes the viewer at the window's close button, and the manager's close comes while
// that close still saves and tells: the window stays for the box that says the settings were not
// kept (Qt would otherwise take the second close and end the program under the box), and the
// close ends once, the box told once, the manager told after it.
TEST(ViewerWindow, ACloseThatComesWhileTheCloseStillTellsLeavesTheBoxUp)
{
    const auto p = SmallProject();
    const std::string outside = qvtest::MakeTempDir("outside") + "/local2.set";
    if (std::filesystem::exists(Settings(p)))
        std::filesystem::rename(Settings(p), outside);
    else
        qvtest::WriteFile(outside, "[OUTSIDE]\r\nKept=1\r\n");
    std::filesystem::create_symlink(outside, Settings(p));
    const std::string before = qvtest::ReadFile(outside);
    TViewerStartOf<TMavDM, TClosedAgainWin> s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TClosedAgainWin* w = s.w.get();
    qvtest::ClearMessageLog();
    // The close the window system delivers for the close button.
    QCloseEvent button;
    QCoreApplication::sendEvent(w->windowHandle(), &button);
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_TRUE(w->upAfterSecondClose);
    EXPECT_EQ(w->beforeClose, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(qvtest::ReadFile(outside), before);
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(Escaped(qvset::NodeSettingsNotPlainText(Settings(p), true))),
              std::string::npos)
        << lines[0];
}

TEST(ViewerWindow, CloseTriesBothSavesAndTellsEveryFailure)
{
    struct Case {
        bool settingsBlocked;
        const char* windowFailure;
    };
    for (const Case c :
         {Case{true, "model table locked"}, Case{false, "model table locked"}, Case{true, ""}}) {
        const auto p = SmallProject();
        if (c.settingsBlocked)
            std::filesystem::create_directories(Settings(p));
        ViewerStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        s.w->closeFailure = c.windowFailure;
        TCountingWin* w = s.w.get();
        qvtest::ClearMessageLog();
        const auto closed = s.Close();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->code, mmcClosed);
        // The window's data is saved even when the settings could not be.
        EXPECT_EQ(w->beforeClose, 1);
        // The settings are saved even when the window's data could not be.
        if (!c.settingsBlocked) {
            EXPECT_TRUE(qvset::IniFile(Settings(p)).SectionExists("SCROLL"));
        }
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u) << "one box tells every reason";
        EXPECT_EQ(lines[0].rfind("error\t", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(SharedNames::kSaveDataError), std::string::npos);
        if (*c.windowFailure) {
            EXPECT_NE(lines[0].find(c.windowFailure), std::string::npos) << lines[0];
        }
        if (c.settingsBlocked) {
            EXPECT_NE(lines[0].find(Settings(p)), std::string::npos) << lines[0];
        }
    }
}

TEST(ViewerWindow, RecordsOfTheExportersAndCommandsOfTheManager)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TCountingWin& w = *s.w;
    const qvos::WindowHandle own = w.Handle();

    // Channel 8: any record enables the window.
    w.setEnabled(false);
    TCInterProcMes(0, 1, 5, std::uint32_t(0)).Post(own, ipcExporter);
    EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));

    // Channel 0: only the graphic exporter's finishing record ends the picture export.
    w.ViewState.set(vsExporting);
    w.UpdateControls();
    EXPECT_FALSE(w.isEnabled());
    TCInterProcMes(0, TCIpmSenderId::GraphicExporter, 61, std::uint32_t(0)).Post(own, ipcLocal);
    TCInterProcMes(0, TCIpmSenderId::TextExporter, 62, std::uint32_t(0)).Post(own, ipcLocal);
    TCInterProcMes(0, TCIpmSenderId::GraphicExporter, 62, std::uint32_t(0)).Post(own, ipcLocal);
    EXPECT_TRUE(Spin([&] { return w.afterExport > 0; }));
    EXPECT_EQ(w.afterExport, 1);
    EXPECT_FALSE(w.ViewState[vsExporting]);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.ViewState[vsLoaded]);

    // Channel 20: minimise, restore, shut down.
    s.manager.Command(own, mmcMinimize);
    EXPECT_TRUE(Spin([&] { return w.isMinimized(); }));
    s.manager.Command(own, mmcRestore);
    EXPECT_TRUE(Spin([&] { return !w.isMinimized(); }));
    s.manager.Command(own, mmcShutDown);
    const auto closed = s.WaitClose();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, mmcClosed);
    EXPECT_FALSE(w.isVisible());
}

TEST(ViewerWindow, AsciiExportStartsTheModelExporterAndWaitsForItsEnd)
{
    const auto p = SmallProject();
    // Children are looked for among the stand-ins; the sample tables stay where they are.
    struct ChildFolder {
        ChildFolder() { qvos::SetProgramDirForTesting(QV_CHILD_DIR); }
        ~ChildFolder()
        {
            qvos::SetProgramDirForTesting("");
            unsetenv("QV_CHILD_END");
            unsetenv("QV_CHILD_LOG");
        }
    } children;
    const std::string log = qvtest::MakeTempDir("children") + "/log";
    setenv("QV_CHILD_LOG", log.c_str(), 1);
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TCountingWin& w = *s.w;

    struct Case {
        const char* what;
        const char* end; // the records the stand-in posts before it exits
    };
    const Case cases[] = {
        {"closing record", "8,226,142,0"},
        {"exit without a record", ""},
    };
    int starts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("QV_CHILD_END", c.end, 1);
        w.p_mmiFile_AsciiExp->trigger();
        EXPECT_FALSE(w.isEnabled());
        EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));
        ++starts;
    }
    const std::string expected =
        "Xombe\tstart\t" + w.Project.NodeDir + "\t" + std::to_string(w.Handle());
    int seen = 0;
    for (const std::string& l : Lines(qvtest::ReadFile(log)))
        seen += l == expected;
    EXPECT_EQ(seen, starts);

    // No exporter to start: the window stays as it was, and no box tells of it.
    qvos::SetProgramDirForTesting(qvtest::MakeTempDir("nothing"));
    w.p_mmiFile_AsciiExp->trigger();
    EXPECT_TRUE(w.isEnabled());
}

TEST(ViewerWindow, GridPropertiesGetTheDistancesAndSaveWhatTheDialogChanged)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TCountingWin& w = *s.w;
    const std::array<std::string, 4> texts = {"12.500", "2.50R", "2.000", "2.00R"};
    EXPECT_EQ(w.GridDistanceTexts(), texts);

    // Cancelled: nothing is written.
    const std::string horizons = qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile);
    std::filesystem::remove(horizons);
    int page = -1;
    std::array<std::string, 4> shown;
    WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
        page = d->p_pcGM->currentIndex();
        shown = {d->p_labAbsX->text().toStdString(), d->p_labRelX->text().toStdString(),
                 d->p_labAbsZ->text().toStdString(), d->p_labRelZ->text().toStdString()};
        d->reject();
    });
    w.p_mmiSet_Grid->trigger();
    EXPECT_EQ(page, 0);
    EXPECT_EQ(shown, texts);
    EXPECT_FALSE(std::filesystem::exists(horizons));
    EXPECT_FALSE(std::filesystem::exists(Settings(p)));

    // Accepted with another space above the grid and wider velocity bounds.
    WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
        page = d->p_pcGM->currentIndex();
        d->EditBounds();
        d->p_edVmin->SetText("1000");
        d->p_edVmax->SetText("4000");
        d->ApplyBounds();
        d->p_sedSpace->SetValue(5);
        d->accept();
    });
    w.p_mmiSet_GridClick(2);
    EXPECT_EQ(page, 2);
    TCQV2Project saved;
    ASSERT_TRUE(saved.Load(p.project));
    EXPECT_EQ(saved.VelBounds, FPoint(1000.0f, 4000.0f));
    EXPECT_EQ(w.GridManager().Space, 5);
    EXPECT_TRUE(qvset::IniFile(Settings(p)).SectionExists("GRID"));
    ASSERT_TRUE(std::filesystem::exists(horizons));
    EXPECT_NE(qvtest::ReadFile(horizons).find("3"), std::string::npos);
    EXPECT_EQ(w.CurvePlotter().GetIClip(),
              BCFRect(1000.0f, w.Model.GetZMax(), 4000.0f, w.Model.GetDomainRect().bottom));
    // The new space stands above the model top: 5 % of the 20 high grid.
    EXPECT_FLOAT_EQ(w.GridPlotter().GetIClip().top, 1.0f);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());

    // A horizon list that cannot be written is told, not lost without a word.
    std::filesystem::remove(horizons);
    std::filesystem::create_directories(horizons + "/inside");
    WhenModal<TGridMngDlg>([&](TGridMngDlg* d) { d->accept(); });
    w.p_mmiSet_GridClick(0);
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("error\t", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(SharedNames::kSaveDataError), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(horizons), std::string::npos) << lines[0];
}

// The node's settings refused (a link in their place) do not cost the horizon list the dialog
// may have changed: the list is written, the file the link names keeps its bytes, and one box
// tells why the settings were not kept.
TEST(ViewerWindow, GridPropertiesWriteTheHorizonListWhenTheSettingsAreALink)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    const std::string horizons = qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile);
    std::filesystem::remove(horizons);
    const std::string outside = qvtest::MakeTempDir("outside") + "/local2.set";
    qvtest::WriteFile(outside, "[OUTSIDE]\r\nKept=1\r\n");
    std::filesystem::remove(Settings(p));
    std::filesystem::create_symlink(outside, Settings(p));
    qvtest::ClearMessageLog();

    WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
        d->p_sedSpace->SetValue(5);
        d->accept();
    });
    s.w->p_mmiSet_GridClick(0);

    EXPECT_TRUE(std::filesystem::is_regular_file(horizons));
    EXPECT_EQ(qvtest::ReadFile(outside), "[OUTSIDE]\r\nKept=1\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(Settings(p)));
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("error\t", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(Settings(p) + " is a link"), std::string::npos) << lines[0];
}

// The horizon list is the node's own file: a link in its place, to a file outside the project,
// is refused as the node's settings are, with the same words of what to do, and the box says
// what is wrong without a guess at the user's rights. The file the link names keeps its bytes;
// a list or settings file that is no link is written all the same.
TEST(ViewerWindow, GridPropertiesNeverWriteThroughALinkedHorizonList)
{
    struct Case {
        const char* what;
        bool settingsLinked;
    };
    for (const Case c : {Case{"the horizon list linked", false},
                         Case{"the horizon list and the settings linked", true}}) {
        SCOPED_TRACE(c.what);
        const auto p = SmallProject();
        ViewerStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        const std::string horizons = qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile);
        const std::string outsideDir = qvtest::MakeTempDir("outside");
        const std::string outside = outsideDir + "/model2.qhz";
        const std::string outsideBytes = "1,99,3,0,0\r\noutside the project\r\n";
        qvtest::WriteFile(outside, outsideBytes);
        std::filesystem::remove(horizons);
        std::filesystem::create_symlink(outside, horizons);
        const std::string outsideSettings = outsideDir + "/local2.set";
        if (c.settingsLinked) {
            qvtest::WriteFile(outsideSettings, "[OUTSIDE]\r\nKept=1\r\n");
            std::filesystem::remove(Settings(p));
            std::filesystem::create_symlink(outsideSettings, Settings(p));
        }
        qvtest::ClearMessageLog();

        WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
            d->p_sedSpace->SetValue(5);
            d->accept();
        });
        s.w->p_mmiSet_GridClick(0);

        EXPECT_EQ(qvtest::ReadFile(outside), outsideBytes);
        EXPECT_TRUE(std::filesystem::is_symlink(horizons));
        if (c.settingsLinked) {
            EXPECT_EQ(qvtest::ReadFile(outsideSettings), "[OUTSIDE]\r\nKept=1\r\n");
            EXPECT_TRUE(std::filesystem::is_symlink(Settings(p)));
        } else {
            EXPECT_TRUE(qvset::IniFile(Settings(p)).SectionExists("GRID"));
        }
        std::string expected = "Error saving program's data.";
        if (c.settingsLinked)
            expected += "\\n" + qvset::NodeSettingsNotPlainText(Settings(p), true);
        expected += "\\nThe node's file " + horizons +
                    " is a link: the node's files must be plain files inside the node folder. "
                    "Put a copy of the file in its place, then try again.";
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("error\t", 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].substr(lines[0].find('\t', 6) + 1), expected);
    }
}

TEST(ViewerWindow, GridPropertiesColourSwatchesTakeTheChosenColour)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    setenv("QUORVEL_DIALOG_ANSWER", "65280", 1);
    int clickedSignal = -1;
    std::optional<TColor> before;
    std::optional<TColor> after;
    WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
        // The grid dialog's swatch, not the rubber-band dialog's colour control.
        clickedSignal = d->p_shpLine->metaObject()->indexOfSignal("Clicked()");
        before = d->p_shpLine->Color();
        const QPoint mid = d->p_shpLine->rect().center();
        SendMouse(d->p_shpLine, QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton);
        SendMouse(d->p_shpLine, QEvent::MouseButtonRelease, mid, Qt::LeftButton, Qt::NoButton);
        after = d->p_shpLine->Color();
        d->reject();
    });
    s.w->p_mmiSet_GridClick(1);
    unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_NE(clickedSignal, -1);
    EXPECT_EQ(before, s.w->GridManager().LColor);
    EXPECT_EQ(after, TColor(65280));
}

TEST(ViewerWindow, ViewCommandsToggleTheMarginsAndUnzoomReturnsToTheModel)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TCountingWin& w = *s.w;
    EXPECT_TRUE(w.p_mmiView_XZV->isChecked());
    EXPECT_FALSE(w.p_bnSetGM->defaultAction()->icon().isNull());
    w.p_bnViewXZV->trigger();
    EXPECT_FALSE(w.MainImageHints);
    EXPECT_FALSE(w.p_mmiView_XZV->isChecked());
    EXPECT_FALSE(w.p_bnViewXZV->isChecked());

    w.p_mmiView_HideR->trigger();
    EXPECT_TRUE(w.p_panRMarg->isHidden());
    EXPECT_TRUE(w.p_mmiView_HideR->isChecked());
    EXPECT_FALSE(w.p_mmiView_Spect->isVisible());
    w.p_mmiView_HideR->trigger();
    EXPECT_FALSE(w.p_panRMarg->isHidden());
    w.p_mmiView_Spect->trigger();
    EXPECT_TRUE(w.p_panSpPad->isHidden());
    EXPECT_FALSE(w.p_mmiView_Spect->isChecked());

    const BCFRect model = w.GridPlotter().GetIClip();
    w.RBRect = BCFRect(10.0f, -2.0f, 40.0f, -12.0f);
    w.ZoomIn(0);
    w.RBRect = BCFRect(20.0f, -4.0f, 30.0f, -8.0f);
    w.ZoomIn(0);
    w.ViewState.set(vsUndo);
    w.UpdateControls();
    ASSERT_TRUE(w.p_mmiView_Unzoom1->isEnabled());
    w.p_mmiView_Unzoom1->trigger();
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 1);
    EXPECT_FALSE(w.ViewState[vsUndo]);
    w.p_bnViewUnzoom->trigger();
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 0);
    EXPECT_EQ(w.GridPlotter().GetZClip(), model);
    EXPECT_FALSE(w.p_mmiView_Unzoom->isEnabled());
}

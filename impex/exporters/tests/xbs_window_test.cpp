// The exporter base window in the test process with a stub caller: start-up, the closing
// record in every case, the file choice with the working-folder rule, and the export button.
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/xbs_main.h"
#include "impex/exporters/xbs_program.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/startup.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// A window whose export does what the test says and that counts what the base calls.
class TTestWin : public TXbsMainWin
{
  public:
    using TXbsMainWin::TXbsMainWin;
    // Counters the base class drives: closeData counts CloseData calls and afterError counts
    // AfterExportError calls, so the tests can check when the base calls each one.
    int closeData = 0;
    int afterError = 0;
    // Returned by PrepareData at start-up. Zero lets the window start; a nonzero text identifier
    // such as xbs::sidModelLoad makes the start-up fail with that text.
    int prepare = 0; // PrepareData's answer
    // The export each case runs. By default it succeeds; TheExportButtonReportsEveryOutcome swaps
    // in a lambda per case.
    std::function<bool(TTestWin&)> exportData = [](TTestWin&) { return true; };
    // Sets the message the base shows when ExportData then returns false.
    void Fail(const std::string& text) { SetErrorMessage(text); }

  protected:
    // Two kinds, with the first selected. Initialize calls this with the combo's signals blocked,
    // so the change handler does not run here.
    void FillDataList() override
    {
        p_cbData->addItem("one");
        p_cbData->addItem("two");
        p_cbData->setCurrentIndex(0);
    }
    void CloseData() override { ++closeData; }
    int PrepareData() override { return prepare; }
    // The tests find this filter text after a "|" in the logged save-dialog line.
    std::string GetFileFilter() override { return "Test  Files  (*.tst)|*.tst"; }
    void AfterExportError() override { ++afterError; }
    bool ExportData() override { return exportData(*this); }
};

// Runs the event loop until done holds or the limit passes, and returns whether done held.
bool Spin(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    return qvuitest::SpinUntil(done, limit);
}

// A 3 by 3 model, enough for a project node the window can start on.
nazlitest::ModelLayout Small()
{
    nazlitest::ModelLayout m;
    m.nx = 3;
    m.nz = 3;
    return m;
}

// The stub caller and a window on a node, built as the program builds it.
struct Start {
    // Builds the start the way the program does: the arguments are the program name, the node
    // folder and the stub caller's handle, then xbs::Begin(2) reads them. With run false it does
    // not wait, so a test can close the window before the posted start message is handled.
    // Otherwise it waits until the window starts or hides itself, since a failed start-up closes
    // it.
    explicit Start(const std::string& node, int prepare = 0, bool run = true)
    {
        qvuitest::App();
        fs::create_directories(S2_GetCtrlDir());
        fs::create_directories(S2_GetTempDir());
        qvtest::ClearMessageLog();
        const std::string handle = std::to_string(caller.Handle());
        const char* args[] = {"Xtest", node.c_str(), handle.c_str()};
        qvos::SetProgramArguments(3, args);
        const auto start = xbs::Begin(2);
        EXPECT_TRUE(start);
        w = std::make_unique<TTestWin>(start.value_or(TCXbsStart{}));
        w->prepare = prepare;
        w->Initialize();
        w->show();
        if (run)
            Spin([&] { return w->Started() || !w->isVisible(); });
    }
    // Clears the dialog answer so it does not leak into a later test in the process.
    ~Start()
    {
        if (w && w->isVisible())
            w->close();
        unsetenv("QUORVEL_DIALOG_ANSWER");
    }
    // The closing record, once it has come.
    std::optional<TCFakeManager::Received> Closed()
    {
        // Stays empty if no mmcClosed record arrives within Spin's default ten seconds.
        std::optional<TCFakeManager::Received> r;
        Spin([&] {
            for (const auto& rec : caller.Records())
                if (rec.code == mmcClosed)
                    r = rec;
            return r.has_value();
        });
        return r;
    }
    // Puts the answer in the environment before clicking browse; the cases below treat an empty
    // answer as a cancelled dialog.
    void Choose(const std::string& answer)
    {
        setenv("QUORVEL_DIALOG_ANSWER", answer.c_str(), 1);
        w->p_bnFile->click();
    }

    TCFakeManager caller;
    std::unique_ptr<TTestWin> w;
};

// True only when some logged line matches exactly.
bool LoggedLine(const std::string& line)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l == line)
            return true;
    return false;
}

// The fields TXbsMainWin::closeEvent posts: the exporter channel, the window's own handle, the
// TextExporter sender and a zero value.
void ExpectClosingRecord(const TCFakeManager::Received& r, qvos::WindowHandle own)
{
    EXPECT_EQ(r.message, ChannelMessage(ipcExporter));
    EXPECT_EQ(r.window, own);
    EXPECT_EQ(r.sender, TCIpmSenderId::TextExporter);
    EXPECT_EQ(r.value, 0u);
}

} // namespace

TEST(ExporterWindow, StartsOnTheNodeAndClosesWithItsRecord)
{
    const nazlitest::TestProject p(pkModelling, Small());
    Start s(p.modelNode);
    ASSERT_TRUE(s.w->Started());
    EXPECT_EQ(s.w->windowTitle().toStdString(), "ASCII Exporter");
    EXPECT_EQ(s.w->Caller(), s.caller.Handle());
    EXPECT_FALSE(s.w->p_bnExp->isEnabled());
    EXPECT_EQ(s.w->p_cbData->currentIndex(), 0);
    // The exporter never reports its start.
    s.caller.PumpFor(20ms);
    EXPECT_TRUE(s.caller.Records().empty());
    const qvos::WindowHandle own = s.w->Handle();
    s.w->close();
    const auto closed = s.Closed();
    ASSERT_TRUE(closed);
    ExpectClosingRecord(*closed, own);
    // Once, because the window had started before it was closed.
    EXPECT_EQ(s.w->closeData, 1);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST(ExporterWindow, ClosingBeforeTheStartUpStillPostsTheRecord)
{
    const nazlitest::TestProject p(pkModelling, Small());
    // With run false, the close comes before the start message posted by Initialize is dispatched.
    Start s(p.modelNode, 0, false);
    const qvos::WindowHandle own = s.w->Handle();
    s.w->close();
    const auto closed = s.Closed();
    ASSERT_TRUE(closed);
    ExpectClosingRecord(*closed, own);
    // The start message that was still on its way does not start a closed window.
    s.caller.PumpFor(20ms);
    QApplication::processEvents();
    // StartUp returns at once on a closed window, so the late start message changes nothing.
    EXPECT_FALSE(s.w->Started());
    // CloseData is skipped because the window never started.
    EXPECT_EQ(s.w->closeData, 0);
    int records = 0;
    for (const auto& r : s.caller.Records())
        records += r.code == mmcClosed;
    // closed_ keeps a second close event from posting a second record.
    EXPECT_EQ(records, 1);
}

TEST(ExporterWindow, AFailedStartUpShowsWhyAndCloses)
{
    const nazlitest::TestProject p(pkModelling, Small());
    struct Case {
        const char* what;
        std::string node;
        int prepare;
        std::string text;
    };
    // A temp folder holds no project, so Project.Init fails with sidProjectFile. On the model node
    // the project loads but PrepareData answers sidModelLoad.
    const Case cases[] = {
        {"no project", qvtest::MakeTempDir("nothing"), 0, xbs::Text(xbs::sidProjectFile)},
        {"data that do not load", p.modelNode, xbs::sidModelLoad, xbs::Text(xbs::sidModelLoad)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start s(c.node, c.prepare);
        const auto closed = s.Closed();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->message, ChannelMessage(ipcExporter));
        EXPECT_FALSE(s.w->Started());
        EXPECT_FALSE(s.w->isVisible());
        EXPECT_EQ(s.w->closeData, 0);
        // An error box is logged as its kind, its caption and its text, separated by tabs.
        EXPECT_TRUE(LoggedLine("error\tError\t" + c.text)) << qvtest::MessageLogLines().size();
    }
}

TEST(ExporterWindow, TheFileMayGoIntoTheImpexFolderOrOutsideTheWorkingFolder)
{
    const nazlitest::TestProject p(pkModelling, Small());
    // The project's import/export folder inside the working folder.
    TCQV2Project project;
    ASSERT_TRUE(project.Init(p.modelNode));
    const std::string work = project.GetWorkDir();
    const std::string impex = work + "/impex";
    fs::create_directories(impex);
    project.Impex = impex;
    ASSERT_TRUE(project.Save());
    fs::create_directories(work + "2/out");

    Start s(p.modelNode);
    ASSERT_TRUE(s.w->Started());
    struct Case {
        std::string answer; // empty: the dialog is cancelled
        std::string name;   // what the file name field holds then
    };
    // Per the expected names, a file in the impex folder or in a folder outside the working one is
    // accepted; a file in the model node or directly in the working folder is refused.
    const Case cases[] = {
        {"", ""},
        {impex + "/a.tst", impex + "/a.tst"},
        {p.modelNode + "/b.tst", ""},
        {work + "/c.tst", ""},
        {work + "2/out/d.tst", work + "2/out/d.tst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Starting from "before" shows that every click empties the field, even when the dialog is
        // cancelled.
        s.w->p_edFile->SetText("before");
        qvtest::ClearMessageLog();
        s.Choose(c.answer);
        EXPECT_EQ(s.w->p_edFile->Text(), c.name);
        EXPECT_EQ(s.w->p_bnExp->isEnabled(), !c.name.empty());
        const auto lines = qvtest::MessageLogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("dialog-save\tSelect or define file to Export\t", 0), 0u)
            << lines[0];
        EXPECT_NE(lines[0].find("|Test  Files  (*.tst)|*.tst"), std::string::npos) << lines[0];
        // Refused means an answer was given but the field stayed empty; only then is the
        // working-folder error expected.
        const bool refused = !c.answer.empty() && c.name.empty();
        EXPECT_EQ(LoggedLine("error\tError\t" + xbs::Text(xbs::sidWorkingFolder)), refused);
    }
    // The dialog opens first in the import/export folder, then where the last file went.
    s.Choose(work + "2/out/e.tst");
    s.Choose("");
    const auto lines = qvtest::MessageLogLines();
    // The accepted folder of e.tst became the dialog's starting folder, logged just before the
    // filter's "|".
    EXPECT_NE(lines.back().find("\t" + work + "2/out|"), std::string::npos) << lines.back();
}

TEST(ExporterWindow, TheExportButtonReportsEveryOutcome)
{
    const nazlitest::TestProject p(pkModelling, Small());
    Start s(p.modelNode);
    ASSERT_TRUE(s.w->Started());
    s.Choose(qvtest::MakeTempDir("out") + "/x.tst");
    ASSERT_TRUE(s.w->p_bnExp->isEnabled());
    struct Case {
        const char* what;
        std::function<bool(TTestWin&)> run;
        std::string line;
        int afterError;
    };
    // Each case gives the outcome of ExportData, the one box expected and whether AfterExportError
    // runs. That hook runs on every failure path but never on success.
    const Case cases[] = {
        {"success", [](TTestWin&) { return true; },
         "information\tNotification\t" + xbs::Text(xbs::sidSuccess), 0},
        {"a failure with its text",
         [](TTestWin& w) {
             w.Fail(xbs::Text(xbs::sidFileWrite));
             return false;
         },
         "error\tError\t" + xbs::Text(xbs::sidFileWrite), 1},
        {"a thrown identifier", [](TTestWin&) -> bool { throw int(xbs::sidCorrupted); },
         "error\tError\t" + xbs::Text(xbs::sidCorrupted), 1},
        {"any other exception", [](TTestWin&) -> bool { throw std::runtime_error("disk on fire"); },
         "error\tError\tUnidentified export error.\\ndisk on fire", 1},
        {"a failure without words", [](TTestWin&) { return false; },
         "error\tError\tUnidentified export error.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::ClearMessageLog();
        s.w->afterError = 0;
        bool enabledDuring = true;
        // Records the window's enabled state from inside the export, since p_bnExpClick disables
        // the window around ExportData.
        s.w->exportData = [&](TTestWin& w) {
            enabledDuring = w.isEnabled();
            return c.run(w);
        };
        s.w->p_bnExp->click();
        EXPECT_FALSE(enabledDuring);
        EXPECT_TRUE(s.w->isEnabled());
        EXPECT_EQ(s.w->afterError, c.afterError);
        const auto lines = qvtest::MessageLogLines();
        // Each click shows exactly one box.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
    // A change of the kind empties the file name.
    s.w->p_cbData->setCurrentIndex(1);
    // p_cbDataChange clears the name, and UpdateControls then disables export.
    EXPECT_EQ(s.w->p_edFile->Text(), "");
    EXPECT_FALSE(s.w->p_bnExp->isEnabled());
}

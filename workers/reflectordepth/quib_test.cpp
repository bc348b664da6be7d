// Quib run as the horizon builder runs it: started by a fake parent on a generated observation
// node and driven through the window's test control, boxes going to the message log.
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/atomic_file.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/test_control.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/reflectordepth/quib_dm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using nazlitest::Station;
using nazlitest::TestProject;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{

constexpr int kEnterKey = 0x01000004;  // Qt::Key_Return
constexpr int kDeleteKey = 0x01000007; // Qt::Key_Delete
constexpr int kF2Key = 0x01000031;     // Qt::Key_F2: opens the cell's editor
constexpr std::int64_t kCtrl = 0x80000000LL;

// The boxes of the message log.
std::vector<std::string> Boxes()
{
    std::vector<std::string> out;
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.rfind("beep", 0) != 0 && l.rfind("dialog", 0) != 0)
            out.push_back(l);
    return out;
}

bool Logged(const std::string& text)
{
    for (const std::string& l : Boxes())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// One Quib under a fake parent, with the test control on.
class Quib
{
  public:
    Quib(const std::string& node, const std::string& wave, const std::string& dialogAnswer = {})
    {
        fs::create_directories(S2_GetCtrlDir());
        fs::create_directories(S2_GetTempDir());
        control = qvtest::MakeTempDir("control") + "/quib";
        setenv("QV_TEST_CONTROL", control.c_str(), 1);
        if (!dialogAnswer.empty())
            setenv("QUORVEL_DIALOG_ANSWER", dialogAnswer.c_str(), 1);
        process = qvos::StartProcess({QV_QUIB, node, std::to_string(parent.Handle()), wave});
        unsetenv("QV_TEST_CONTROL");
        unsetenv("QUORVEL_DIALOG_ANSWER");
        started = parent.WaitFor(mmcStarted);
        if (started)
            window = started->window;
    }

    std::int64_t Ask(TCTestQuery q, std::int64_t arg = 0) { return AskTestControl(window, q, arg); }
    std::int64_t Do(TCTestAction a, std::int64_t arg = 0) { return DoTestControl(window, a, arg); }
    bool WaitState(const std::function<bool(std::int64_t)>& ok)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            const std::int64_t s = Ask(tqState);
            if (s >= 0 && ok(s))
                return true;
            parent.PumpFor(10ms);
        }
        return false;
    }
    bool WaitLoaded()
    {
        return WaitState([](std::int64_t s) { return (s & 1) != 0; });
    }
    // Runs a menu item and waits until the command is over.
    bool Run(int tag)
    {
        if (Do(taMenu, tag) != 0)
            return false;
        // The item is triggered when the window's loop next turns: its end shows as the
        // menu's state changing or the window still answering with busy clear.
        parent.PumpFor(50ms);
        return WaitState([](std::int64_t s) { return (s & 2) == 0; });
    }
    void Key(int row, int column, std::int64_t key)
    {
        Do(taKey, (std::int64_t(row) << 40) | (std::int64_t(column) << 32) | key);
    }
    void Type(int row, const std::string& text)
    {
        for (char c : text)
            Key(row, 2, c);
        Key(row, 2, kEnterKey);
    }
    std::string Texts()
    {
        Do(taDump);
        return qvtest::ReadFile(control + ".txt");
    }
    std::string Row(int r)
    {
        const std::string t = Texts();
        const std::string key = "row" + std::to_string(r) + "=";
        const auto p = t.find(key);
        if (p == std::string::npos)
            return {};
        return t.substr(p + key.size(), t.find('\n', p) - p - key.size());
    }
    // The close record and the end of the process.
    std::optional<TCFakeManager::Received> Closed()
    {
        auto r = parent.WaitFor(mmcClosed, 30s);
        if (process) {
            EXPECT_TRUE(process->Wait(20s));
            EXPECT_EQ(process->ExitCode().value_or(-1), 0);
        }
        return r;
    }

    TCFakeManager parent;
    std::unique_ptr<qvos::Process> process;
    std::optional<TCFakeManager::Received> started;
    qvos::WindowHandle window = 0;
    std::string control;
};

class QuibProgramTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvtest::ClearMessageLog();
        tp = std::make_unique<TestProject>(pkRZStudy, nazlitest::ModelLayout{},
                                           std::vector<int>{0, 11});
        for (int i = 0; i < 3; ++i)
            tp->AddCouple(11, {i + 1, 200.0f + 200.0f * i, 0}, {10 + i, 210.0f + 200.0f * i, 0},
                          0.1);
        TCQV2Project p = tp->LoadProject();
        ASSERT_TRUE(p.SetVarFormat('X', "%7.2f"));
        ASSERT_TRUE(p.SetVarFormat('Z', "%7.3f"));
        ASSERT_TRUE(p.SetVarFormat('T', "%6.4f"));
        ASSERT_TRUE(p.Save());
    }
    std::unique_ptr<TestProject> tp;
};

TEST_F(QuibProgramTest, WrongStartsShowTheParameterBox)
{
    const std::vector<std::vector<std::string>> starts = {
        {tp->obsNode, "12345"},        // two arguments
        {tp->obsNode, "0", "11"},      // no parent
        {tp->obsNode, "12345", "1x"},  // no wave
        {tp->obsNode, "12345", "+11"}, // a name the table layer refuses
    };
    for (const auto& args : starts) {
        qvtest::ClearMessageLog();
        std::vector<std::string> argv{QV_QUIB};
        argv.insert(argv.end(), args.begin(), args.end());
        auto p = qvos::StartProcess(argv);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->Wait(20s));
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << args.back();
        EXPECT_NE(boxes[0].find("Error\tInternal error: parameters."), std::string::npos)
            << boxes[0];
    }
    EXPECT_FALSE(fs::exists(tp->obsNode + "/quib_hrzn-1x.db"));
}

TEST_F(QuibProgramTest, StartFillAndShutDown)
{
    Quib q(tp->obsNode, "11");
    ASSERT_TRUE(q.started);
    EXPECT_EQ(q.started->message, ChannelMessage(ipcChildQuib));
    EXPECT_EQ(q.started->sender, TCIpmSenderId::ReflectorDepth);
    EXPECT_EQ(q.started->value, q.window);
    ASSERT_TRUE(q.WaitLoaded());
    const std::string texts = q.Texts();
    EXPECT_NE(texts.find("caption=Reflector Depth Evaluator\n"), std::string::npos);
    EXPECT_NE(texts.find("title=QUIB: QuorvelRZ\n"), std::string::npos);
    EXPECT_NE(texts.find("item2=&Colum  To  = Column T     \n"), std::string::npos);
    EXPECT_TRUE(fs::exists(tp->obsNode + "/quib_hrzn-11.db"));

    // An empty table: only the fill; after it, the other five.
    EXPECT_EQ(q.Ask(tqMenu), 1 << qcFill);
    ASSERT_TRUE(q.Run(qcFill));
    EXPECT_EQ(q.Ask(tqMenu), (1 << 2) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 7));
    EXPECT_NE(q.Texts().find("rows=3\n"), std::string::npos);
    // Source 200, receiver 210: the offset in the X format.
    EXPECT_EQ(q.Row(0), "1|200.00|0.1000||10.00|0.1000");

    // A close while a command runs is refused; the window is still there afterwards.
    ASSERT_TRUE(q.Run(qcSetTo | 0x100));
    EXPECT_EQ(q.Ask(tqState) & 1, 1);
    EXPECT_FALSE(q.parent.WaitFor(mmcClosed, 100ms).has_value());

    q.parent.Command(q.window, mmcShutDown);
    const auto closed = q.Closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message, ChannelMessage(ipcChildQuib));
    EXPECT_EQ(closed->sender, TCIpmSenderId::ReflectorDepth);
    EXPECT_EQ(closed->value, 0u);
}

TEST_F(QuibProgramTest, EditingToComputingZoAndTheKeysIgnored)
{
    Quib q(tp->obsNode, "011");
    ASSERT_TRUE(q.WaitLoaded());
    ASSERT_TRUE(q.Run(qcFill));
    EXPECT_TRUE(fs::exists(tp->obsNode + "/quib_hrzn-011.db"));
    EXPECT_FALSE(fs::exists(tp->obsNode + "/quib_hrzn-11.db"));

    ASSERT_TRUE(q.Run(qcComputeZo));
    EXPECT_TRUE(Logged("Value of Zo is calculated for 3 points."));
    EXPECT_EQ(q.Row(1), "2|400.00|0.1000|-100.000|10.00|0.1000");

    // "-", "e" and "E" are dropped: "-0.2e1E" types 0.21. The posted edit clears Zo.
    q.Type(1, "-0.2e1E");
    EXPECT_EQ(q.Row(1), "2|400.00|0.2100||10.00|0.1000");
    EXPECT_EQ(q.Row(0), "1|200.00|0.1000|-100.000|10.00|0.1000");
    // Other columns take no edit; Ctrl+Delete deletes nothing.
    q.Key(0, 1, '7');
    q.Key(0, 1, kEnterKey);
    q.Key(0, 0, kDeleteKey | kCtrl);
    EXPECT_EQ(q.Row(0), "1|200.00|0.1000|-100.000|10.00|0.1000");
    EXPECT_NE(q.Texts().find("rows=3\n"), std::string::npos);

    // Column To = column T, then cleared.
    ASSERT_TRUE(q.Run(qcSetTo));
    EXPECT_EQ(q.Row(1), "2|400.00|0.1000||10.00|0.1000");
    ASSERT_TRUE(q.Run(qcClearTo));
    EXPECT_EQ(q.Row(2), "3|600.00|||10.00|0.1000");

    q.Do(taClose);
    ASSERT_TRUE(q.Closed());
}

// The editor opens on the rounded display text: leaving it unchanged keeps the stored To (here
// finer than the T format shows) and the row's Zo.
TEST_F(QuibProgramTest, AnUnchangedEditKeepsToAndZo)
{
    tp->AddCouple(11, {4, 800, 0}, {40, 800, 0}, 0.10004);
    {
        Quib q(tp->obsNode, "11");
        ASSERT_TRUE(q.WaitLoaded());
        ASSERT_TRUE(q.Run(qcFill));
        ASSERT_TRUE(q.Run(qcComputeZo));
        EXPECT_EQ(q.Row(3), "4|800.00|0.1000|-100.040|0.00|0.1000");
        q.Key(3, 2, kF2Key);
        q.Key(3, 2, kEnterKey);
        EXPECT_EQ(q.Row(3), "4|800.00|0.1000|-100.040|0.00|0.1000");
        // A changed value still voids the Zo.
        q.Type(2, "2");
        EXPECT_EQ(q.Row(2), "3|600.00|2.0000||10.00|0.1000");
        q.Do(taClose);
        ASSERT_TRUE(q.Closed());
    }
    qvdb::Table t(tp->obsNode, "quib_hrzn-11.db");
    t.Open();
    t.Last();
    EXPECT_EQ(t.FieldByName("FT0").AsFloat(), t.FieldByName("FTo").AsFloat());
}

TEST_F(QuibProgramTest, FailuresThatEndTheProgram)
{
    {
        // The catalogue holds nothing of wave 12.
        Quib q(tp->obsNode, "12");
        ASSERT_TRUE(q.WaitLoaded());
        q.Do(taMenu, qcFill);
        ASSERT_TRUE(q.Closed());
        EXPECT_TRUE(Logged("Cannot find data for current wave in Ray Catalog. Application "
                           "terminates."));
    }
    {
        qvtest::ClearMessageLog();
        for (const auto& e : fs::directory_iterator(tp->modelNode))
            if (e.is_regular_file() && e.path().filename().string().rfind("model", 0) == 0)
                fs::remove(e.path());
        Quib q(tp->obsNode, "11");
        ASSERT_TRUE(q.WaitLoaded());
        ASSERT_TRUE(q.Run(qcFill));
        q.Do(taMenu, qcComputeZo);
        ASSERT_TRUE(q.Closed());
        EXPECT_TRUE(Logged("Cannot load model.  Application terminates."));
    }
}

TEST_F(QuibProgramTest, StartUpFailuresCloseTheWindow)
{
    // A folder outside any project: no project file to read.
    Quib q(qvtest::MakeTempDir("stray"), "11");
    ASSERT_TRUE(q.started);
    ASSERT_TRUE(q.Closed());
    EXPECT_TRUE(Logged("Error reading project file.  Application terminates."));

    // A pipe in the project file's place: the box names it and why, never waiting on it.
    const std::string file = tp->project + "/qv2pj.irz";
    ASSERT_TRUE(fs::is_regular_file(file));
    qvtest::PutNotPlainFile(file, false);
    const qvtest::PipeWatch watch(file, std::chrono::seconds(10));
    Quib piped(tp->obsNode, "11");
    ASSERT_TRUE(piped.started);
    ASSERT_TRUE(piped.Closed());
    EXPECT_FALSE(watch.LetAReaderGo()) << "Quib waited on the project file";
    EXPECT_TRUE(Logged("Error reading project file.  Application terminates.\\n" +
                       qvos::NodeFileNotPlainText(file, false)));
}

TEST_F(QuibProgramTest, ExportsThroughTheSaveDialog)
{
    const std::string impex = tp->project + "/ascii";
    {
        TCQV2Project p = tp->LoadProject();
        p.Impex = impex;
        ASSERT_TRUE(p.Save());
        fs::create_directories(impex);
    }
    {
        Quib q(tp->obsNode, "11", impex + "/zo");
        ASSERT_TRUE(q.WaitLoaded());
        ASSERT_TRUE(q.Run(qcFill));
        // No Zo yet: the header alone, and the user is told.
        ASSERT_TRUE(q.Run(qcExportMG));
        EXPECT_EQ(qvtest::ReadFile(impex + "/zo.mg"), "\"Curve #\", \"X\", \"Z\"\r\n");
        EXPECT_TRUE(Logged("There are no points with calculated Zo. Output File is empty."));
        ASSERT_TRUE(q.Run(qcComputeZo));
        ASSERT_TRUE(q.Run(qcExportMG));
        const std::string mg = qvtest::ReadFile(impex + "/zo.mg");
        EXPECT_EQ(mg, "\"Curve #\", \"X\", \"Z\"\r\n"
                      "1,       200.00,     -100.000\r\n"
                      "1,       400.00,     -100.000\r\n"
                      "1,       600.00,     -100.000\r\n");
        q.Do(taClose);
        ASSERT_TRUE(q.Closed());
    }
    {
        // A sub-folder of the working folder that is not the import/export folder.
        qvtest::ClearMessageLog();
        const std::string inside = tp->project + "/other";
        Quib q(tp->obsNode, "11", inside + "/t.txt");
        ASSERT_TRUE(q.WaitLoaded());
        ASSERT_TRUE(q.Run(qcExportTXT));
        EXPECT_TRUE(Logged("Either use the project folder for ASCII files or choose it outside "
                           "Working directory."));
        EXPECT_FALSE(fs::exists(inside + "/t.txt"));
        q.Do(taClose);
        ASSERT_TRUE(q.Closed());
    }
}

} // namespace

// The calculator's window in the test process on generated model nodes: the start-up load,
// the station list and output folder choices, the datum checks, runs, Stop and what the user
// is told (the message log).
#include "workers/statics/wrenn_main.h"

#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "platform/ui/path_text.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

std::string ErrorLine(const std::string& text)
{
    // Error boxes appear in the message log as kind, title and text separated by tabs.
    return "error\tError\t" + text;
}

// The boxes and beeps since the log was cleared, without the dialogs' requests.
std::vector<std::string> Told()
{
    // Lines starting with "dialog-" are skipped.
    std::vector<std::string> out;
    for (const auto& l : qvtest::MessageLogLines())
        if (l.rfind("dialog-", 0) != 0)
            out.push_back(l);
    return out;
}

// The model spans z -100 .. 150 over x 0 .. 1000 at 2000 m/s.
nazlitest::ModelLayout Layout()
{
    // Only the vertical extent and sample count are set here; the other properties come from the
    // layout's defaults.
    nazlitest::ModelLayout m;
    m.bottom = -100.0f;
    m.top = 150.0f;
    m.nz = 11;
    return m;
}

struct Wrenn {
    // Each fixture builds a fresh project, a temporary output folder and an empty message log
    // before the window exists.
    explicit Wrenn(const std::string& folder = {}) : project(pkFATomography, Layout())
    {
        qvuitest::App();
        fs::create_directories(S2_GetCtrlDir());
        dir = qvtest::MakeTempDir("wrenn");
        qvtest::ClearMessageLog();
        w = std::make_unique<TWrennMainWin>(folder.empty() ? project.modelNode : folder);
        w->show();
        // Loading runs from the posted start message, so the fixture spins until it has either
        // loaded or closed the window.
        qvuitest::SpinUntil([&] { return w->Loaded() || !w->isVisible(); });
    }
    ~Wrenn()
    {
        if (w)
            w->close();
        // The answer variable is removed so it cannot leak into a later test's dialogs.
        unsetenv("QUORVEL_DIALOG_ANSWER");
    }
    // Sets the path the next chooser dialog returns; ChooseList and ChooseFolder rely on it.
    void Answer(const std::string& path) { setenv("QUORVEL_DIALOG_ANSWER", path.c_str(), 1); }
    std::string List(const std::string& text)
    {
        // Every list is written to the same file, so a new list replaces the previous one.
        const std::string path = dir + "/line.sls";
        qvtest::WriteFile(path, text);
        return path;
    }
    void ChooseList(const std::string& path)
    {
        Answer(path);
        w->p_bnIn->click();
    }
    void ChooseFolder(const std::string& folder)
    {
        Answer(folder);
        w->p_bnOut->click();
    }
    void Datums(const std::string& z1, const std::string& z2, const std::string& h)
    {
        w->p_edZ1->SetText(z1);
        w->p_edZ2->SetText(z2);
        w->p_edH->SetText(h);
    }
    // Station 1 at z 50, station 2 at z 140, near the model's top.
    void Ready()
    {
        ChooseList(List("ZScale=1\r\nID X Z\r\n1 100 50\r\n2 500 140\r\n"));
        ChooseFolder(dir);
        // The setup's own messages are cleared, so Told shows only what the test itself causes.
        qvtest::ClearMessageLog();
    }

    nazlitest::TestProject project;
    std::string dir;
    std::unique_ptr<TWrennMainWin> w;
};

TEST(WrennWindow, StartUpShowsTheModelAndKeepsTheProjectsExportFolder)
{
    Wrenn s;
    EXPECT_TRUE(s.w->Loaded());
    EXPECT_TRUE(s.w->Published());
    EXPECT_EQ(s.w->windowTitle().toStdString(), "Static Corrections Calculator");
    EXPECT_EQ(qvui::ShownPath(s.w->p_edModel), s.project.modelNode);
    EXPECT_EQ(s.w->OutputDefault(), s.project.LoadProject().Impex);
    EXPECT_EQ(s.w->p_edPref->Text(), "statics");
    EXPECT_EQ(s.w->p_cbExt->currentText(), "TXT");
    EXPECT_EQ(s.w->p_cbCode->currentText(), "Windows");
    EXPECT_FALSE(s.w->p_bnStart->isEnabled());
    EXPECT_FALSE(s.w->p_bnStop->isEnabled());
    EXPECT_TRUE(Told().empty());
}

TEST(WrennWindow, AFailedStartUpSaysWhyAndCloses)
{
    {
        // A folder with no model in it fails the first load.
        Wrenn s(qvtest::MakeTempDir("wrenn-nomodel") + "/model 1");
        EXPECT_FALSE(s.w->Loaded());
        EXPECT_FALSE(s.w->isVisible());
        EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("Error loading model.")});
    }
    // A model node whose project folder holds no project file.
    nazlitest::TestProject source(pkFATomography, Layout());
    const std::string orphan = qvtest::MakeTempDir("wrenn-orphan") + "/model 1";
    // The copied node has a model but no project file in its parent folder, so the second load
    // fails.
    fs::copy(source.modelNode, orphan, fs::copy_options::recursive);
    Wrenn s(orphan);
    EXPECT_FALSE(s.w->Loaded());
    EXPECT_FALSE(s.w->isVisible());
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("Error opening project file.")});
}

TEST(WrennWindow, TheStationListIsCheckedWhenChosen)
{
    Wrenn s;
    // The last line has no line end and still counts, giving three stations.
    s.ChooseList(s.List("ZScale=1000\r\nID X Z\r\n1 10 50\r\n2 20 50\r\n3 30 50"));
    EXPECT_EQ(s.w->p_labStn->text(), "3 stations");
    EXPECT_EQ(s.w->p_edScale->text(), "1000");
    EXPECT_EQ(s.w->StationCount(), 3);
    EXPECT_EQ(qvui::ShownPath(s.w->p_edIn), s.dir + "/line.sls");
    EXPECT_TRUE(s.w->p_labMes->text().isEmpty());

    s.ChooseFolder(s.dir);
    s.Datums("0", "100", "30");
    EXPECT_TRUE(s.w->p_bnStart->isEnabled());

    qvtest::ClearMessageLog();
    s.ChooseList(s.List("ZScale=1\r\nID X Z\r\n1 10 50\r\n2 2000 50\r\n"));
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("Station outside model in line 4. ")});
    EXPECT_TRUE(s.w->p_edIn->text().isEmpty());
    EXPECT_TRUE(s.w->p_edScale->text().isEmpty());
    EXPECT_TRUE(s.w->p_labStn->text().isEmpty());
    EXPECT_FALSE(s.w->p_bnStart->isEnabled());
}

TEST(WrennWindow, TheRootFolderIsRefusedAndBlanksStayOutOfThePrefix)
{
    Wrenn s;
    s.ChooseFolder(s.dir);
    // The root is refused and the earlier folder stays shown.
    s.ChooseFolder("/");
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("Root directory is not allowed to "
                                                         "choose.")});
    EXPECT_EQ(qvui::ShownPath(s.w->p_edOut), s.dir);

    // A short folder that is not the root is an ordinary choice.
    const std::string shortFolder = "/tmp";
    s.ChooseFolder(shortFolder);
    EXPECT_EQ(qvui::ShownPath(s.w->p_edOut), shortFolder);

    qvtest::ClearMessageLog();
    s.w->p_edPref->setFocus();
    s.w->p_edPref->end(false);
    // The blank and both parentheses are dropped, each with a beep.
    for (char c : std::string("a b(c)")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(s.w->p_edPref, &press);
    }
    EXPECT_EQ(s.w->p_edPref->Text(), "staticsabc");
    EXPECT_EQ(Told(), (std::vector<std::string>(3, "beep\t\t")));
}

TEST(WrennWindow, DatumFieldsAreCheckedAtStart)
{
    Wrenn s;
    s.Ready();
    struct Case {
        std::string z1, z2, h, message;
        QLineEdit* focus;
    };
    // Z1 above Z2 and a zero step give the general message; 151 is above the model's top of 150,
    // and -100 sits on its bottom.
    for (const Case& c : std::vector<Case>{
             {"10", "0", "5", "Error in one of referece datum fields.", s.w->p_edZ1},
             {"0", "10", "0", "Error in one of referece datum fields.", s.w->p_edZ1},
             {"0", "151", "10", "Top datum line comes out of model area.", s.w->p_edZ2},
             {"-100", "0", "10", "Bottom datum line comes out of model area.", s.w->p_edZ1},
         }) {
        qvtest::ClearMessageLog();
        s.Datums(c.z1, c.z2, c.h);
        s.w->p_bnStart->click();
        EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine(c.message)}) << c.z1 << c.z2;
        EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.message;
        EXPECT_FALSE(s.w->Busy());
    }
    // No refused start may leave a file behind.
    EXPECT_FALSE(fs::exists(s.dir + "/statics(0).txt"));
    EXPECT_FALSE(fs::exists(s.dir + "/statics(10).txt"));
}

TEST(WrennWindow, ARunWritesOneFilePerDatumFromTheTopDown)
{
    Wrenn s;
    s.Ready();
    // From 100 down in steps of 30 gives 100, 70, 40 and 10; the last value stops above Z1.
    s.Datums("0", "100", "30");
    std::vector<int> order;
    s.w->OnDatumDone = [&](int value) { order.push_back(value); };
    s.w->p_bnStart->click();
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(order, (std::vector<int>{100, 70, 40, 10}));
    EXPECT_EQ(s.w->p_labMes->text(), "Datum reference:  10");
    EXPECT_EQ(s.w->p_pbarMain->value(), s.w->p_pbarMain->maximum());
    // 2000 m/s: station 1 at z 50 is 25 ms below datum 100; station 2 at z 140, 20 ms above it.
    EXPECT_EQ(qvtest::ReadFile(s.dir + "/statics(100).txt"),
              "Reference datum elevation: 100\r\n"
              "\"Station ID\", \"Correction (ms)\"\r\n"
              "999999999      9999999\r\n"
              "        1           25\r\n"
              "        2          -20\r\n");
    // At datum 10 station 1 lies 40 above it: 40 / 2000 s is 20 ms, written as -20.
    EXPECT_NE(qvtest::ReadFile(s.dir + "/statics(10).txt").find("        1          -20\r\n"),
              std::string::npos);

    // Z1 = Z2, Unix line ends, the SC extension.
    s.Datums("0", "0", "5");
    s.w->p_cbCode->setCurrentIndex(1);
    s.w->p_cbExt->setCurrentIndex(0);
    order.clear();
    s.w->p_bnStart->click();
    EXPECT_EQ(order, std::vector<int>{0});
    const std::string unix = qvtest::ReadFile(s.dir + "/statics(0).sc");
    EXPECT_EQ(unix.find('\r'), std::string::npos);
    EXPECT_NE(unix.find("        1          -25\n"), std::string::npos);
}

TEST(WrennWindow, StopEndsTheRunBeforeTheNextDatumAndTheNextStartRunsThemAll)
{
    Wrenn s;
    s.Ready();
    // 0..90 in steps of 10 is ten datums; Stop after the second must keep the other eight
    // unwritten.
    s.Datums("0", "90", "10");
    std::vector<int> order;
    s.w->OnDatumDone = [&](int value) {
        order.push_back(value);
        if (order.size() == 2)
            s.w->p_bnStop->click();
    };
    EXPECT_FALSE(s.w->p_bnStop->isEnabled());
    s.w->p_bnStart->click();
    EXPECT_EQ(order, (std::vector<int>{90, 80}));
    EXPECT_TRUE(fs::exists(s.dir + "/statics(90).txt"));
    EXPECT_TRUE(fs::exists(s.dir + "/statics(80).txt"));
    EXPECT_FALSE(fs::exists(s.dir + "/statics(70).txt"));
    EXPECT_FALSE(s.w->Busy());
    EXPECT_TRUE(s.w->p_bnStart->isEnabled());

    s.w->OnDatumDone = [&](int value) { order.push_back(value); };
    order.clear();
    s.w->p_bnStart->click();
    // A new start ignores the earlier Stop and runs all ten.
    EXPECT_EQ(order.size(), 10u);
    EXPECT_TRUE(fs::exists(s.dir + "/statics(0).txt"));
}

TEST(WrennWindow, ACloseDuringARunEndsItAtTheNextDatumAndThenCloses)
{
    Wrenn s;
    s.Ready();
    s.Datums("0", "90", "10");
    std::vector<int> order;
    bool refused = false;
    s.w->OnDatumDone = [&](int value) {
        order.push_back(value);
        if (order.size() == 2) {
            // The close arrives while the run is busy, so the window must still be visible right
            // after it.
            s.w->close();
            refused = s.w->isVisible();
        }
    };
    s.w->p_bnStart->click();
    EXPECT_TRUE(refused) << "the window stays while the run still uses the model";
    EXPECT_EQ(order, (std::vector<int>{90, 80}));
    EXPECT_FALSE(fs::exists(s.dir + "/statics(70).txt"));
    EXPECT_FALSE(s.w->Busy());
    EXPECT_FALSE(s.w->isVisible());
    EXPECT_TRUE(Told().empty());
}

TEST(WrennWindow, AnUnwritableFileEndsTheRunWithTheEarlierFilesKept)
{
    Wrenn s;
    s.Ready();
    s.Datums("0", "20", "10");
    // The second datum's name is taken by a folder.
    fs::create_directories(s.dir + "/statics(10).txt/inside");
    s.w->p_bnStart->click();
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("Error exporting to SC file.")});
    EXPECT_TRUE(fs::exists(s.dir + "/statics(20).txt"));
    EXPECT_FALSE(fs::exists(s.dir + "/statics(0).txt"));
    EXPECT_FALSE(s.w->Busy());

    // The list went away between the check and the run.
    qvtest::ClearMessageLog();
    // The list vanishes after its check, so Run's second read fails.
    fs::remove(s.dir + "/line.sls");
    s.Datums("0", "0", "10");
    s.w->p_bnStart->click();
    EXPECT_EQ(Told(), std::vector<std::string>{ErrorLine("Error reading SLS file.")});
}

} // namespace

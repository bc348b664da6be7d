// The builders' windows in this process, as the horizon builder starts them (the fake manager
// stands in for its window): the boundary-curve links around a run, a shut-down during the
// first stage, and the refractor's check of its base bounds when Start takes the focus.
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/help/haddix.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/os/startup.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/child_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/test_support.h"
#include "workers/fpsbuilder/fps_test_support.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"
#include "workers/fpsbuilder/refractor/lusk_main_win.h"
#include "workers/fpsbuilder/refractor/refractor_dm.h"
#include "workers/fpsbuilder/upper_bound_dlg.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>

using nazlitest::Station;
using namespace std::chrono_literals;

namespace
{

constexpr int kWave = 11;

// The window with its flags in reach of the test.
template <class Base> class Probe : public Base
{
  public:
    using Base::Base;
    TCHfpsParams& Params() { return this->params_; }
    bool Checked() const { return this->checked_; }
};

bool Logged(const std::string& text)
{
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// One builder window on a node, started with the command line the horizon builder gives.
template <class Module, class Window> struct Running {
    Running(TCFakeManager& manager, const std::string& node)
    {
        const std::string handle = std::to_string(manager.Handle());
        const std::string wave = std::to_string(kWave);
        const char* argv[] = {"builder", node.c_str(), handle.c_str(), wave.c_str()};
        qvos::SetProgramArguments(4, argv);
        begun = session.Begin(3);
        win = std::make_unique<Probe<Window>>(session, dm);
        win->Open();
        win->show();
        loaded = begun && qvuitest::SpinUntil([&] { return win->Checked(); });
    }
    ~Running()
    {
        // A run still going is stopped and its thread joined before the window goes.
        if (win->Running()) {
            win->p_bnStopClick();
            qvuitest::SpinUntil([&] { return !win->Running(); }, 60s);
        }
    }
    // Start, then the end of the run: the window closes by itself after a success.
    bool RunToClose()
    {
        if (!win->p_bnStart->isEnabled())
            return false;
        win->p_bnStartClick();
        return qvuitest::SpinUntil([&] { return !win->isVisible(); }, 120s);
    }

    TCChildSession session;
    Module dm;
    std::unique_ptr<Probe<Window>> win;
    bool begun = false;
    bool loaded = false;
};

// Runs `act` on the boundary-curve dialog once it is open (the dialog runs modally, so the
// test reaches it from a timer of the dialog's own loop).
void WhenDialogOpen(std::function<void(TUpperBoundDlgR&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    const auto end = std::chrono::steady_clock::now() + 10s;
    QObject::connect(timer, &QTimer::timeout, [timer, act, end] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<TUpperBoundDlgR*>(w);
            if (dlg != nullptr && dlg->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(*dlg);
                return;
            }
        }
        if (std::chrono::steady_clock::now() > end) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

std::filesystem::file_time_type Stamp(const std::string& node, const char* table)
{
    return std::filesystem::last_write_time(node + "/" + table);
}

class FpsWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        qvtest::ClearMessageLog();
    }
    // A reflector survey on a homogeneous model with a flat reflector 100 m down; `step` the
    // receiver spacing.
    static void Survey(nazlitest::TestProject& p, float step)
    {
        const std::vector<Station> sources = {{1, 300, 0}, {2, 700, 0}};
        const auto receivers = nazlitest::SurfaceStations(200, 800, step, 101);
        p.SetSpread(sources, receivers);
        p.AddAllCouples(kWave, sources, receivers, [](const Station& s, const Station& r) {
            return std::hypot(s.x - r.x, 200.0) / 2000.0;
        });
    }
    // A grid fine enough that a stage lasts while the test acts.
    static nazlitest::ModelLayout Fine(int nx = 401, int nz = 81)
    {
        nazlitest::ModelLayout fine;
        fine.nx = nx;
        fine.nz = nz;
        return fine;
    }
    // Sources 1 (x 100) and 2 (x 900), receivers every 100 m recorded from both, times of a
    // fictitious refractor, and the reference set of the couple.
    static void RefractorNode(nazlitest::TestProject& p)
    {
        const std::vector<Station> sources = {{1, 100, 0}, {2, 900, 0}};
        const auto receivers = nazlitest::SurfaceStations(0, 1000, 100, 101);
        p.SetSpread(sources, receivers);
        p.AddAllCouples(kWave, sources, receivers, [](const Station& a, const Station& b) {
            return std::fabs(a.x - b.x) / 4000.0 + 0.05;
        });
        TCRefCurveSet set;
        set.SetID = kWave;
        set.Add(1, 2, 0.25);
        ASSERT_TRUE(set.Save(p.obsNode));
    }
    static void Type(TSEdit* edit, const char* text)
    {
        edit->setText(text);
        emit edit->textEdited(text);
    }
    TCFakeManager manager;
};

TEST_F(FpsWindow, EditedCurveMakesTheNextRunRepeatAllThreeStages)
{
    nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    Survey(p, 200);
    const std::string node = p.obsNode;
    {
        Running<TLDM, TVeskMainWin> first(manager, node);
        ASSERT_TRUE(first.loaded);
        ASSERT_TRUE(first.RunToClose());
        // The success is told with the bar full.
        EXPECT_EQ(first.win->p_pbarMain->value(), first.win->p_pbarMain->maximum());
    }
    ASSERT_TRUE(Logged("Feasible Point Set for the reflector successfully built."));
    const auto dvc = Stamp(node, "dvc.db");
    const auto eik = Stamp(node, "eik.db");

    Running<TLDM, TVeskMainWin> b(manager, node);
    ASSERT_TRUE(b.loaded);
    EXPECT_EQ(b.win->Params().fieldsStale, 0);
    EXPECT_EQ(b.win->Params().pointsStale, 0);
    // A new degree alone leaves both flags: the next run would be the reduction alone.
    b.win->p_sedRed->setValue(2);
    EXPECT_EQ(b.win->Params().Degree, 2);
    EXPECT_EQ(b.win->Params().fieldsStale, 0);
    EXPECT_EQ(b.win->Params().pointsStale, 0);

    // The user lowers the curve's right end to 40 m below the surface and accepts.
    bool edited = false;
    WhenDialogOpen([&](TUpperBoundDlgR& dlg) {
        const int last = dlg.Copy().Count() - 1;
        dlg.p_lvCurve->setCurrentItem(dlg.p_lvCurve->topLevelItem(last));
        dlg.p_edZ->setText("-40");
        emit dlg.p_edZ->textEdited("-40");
        dlg.p_bnEdit->click();
        edited = dlg.Copy().Points.back().y == -40.0f;
        dlg.p_bnOk->click();
    });
    b.win->p_labEdit->click();
    ASSERT_TRUE(edited);
    EXPECT_EQ(b.win->Params().fieldsStale, 1);
    EXPECT_EQ(b.win->Params().pointsStale, 1);
    TCUpperCurve saved;
    ASSERT_TRUE(saved.LoadFromFile(CurveFile(node)));
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Points[1].y, -40.0f);

    ASSERT_TRUE(b.RunToClose());
    EXPECT_EQ(b.session.Parent(), manager.Handle());
    EXPECT_NE(Stamp(node, "dvc.db"), dvc);
    EXPECT_NE(Stamp(node, "eik.db"), eik);
    // Every point lies at or below the new curve.
    const auto rows = fpstest::Rows(node, "SELECT FX, FZ FROM \"fps.db\"");
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows)
        EXPECT_LE(r[1], saved.GetZ(static_cast<float>(r[0])) + 1e-3) << r[0];
}

TEST_F(FpsWindow, AModelSavedWhileTheWindowIsOpenIsTakenAtStart)
{
    nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    Survey(p, 200);
    const std::string node = p.obsNode;
    {
        Running<TLDM, TVeskMainWin> first(manager, node);
        ASSERT_TRUE(first.loaded);
        ASSERT_TRUE(first.RunToClose());
    }
    const auto eik = Stamp(node, "eik.db");

    Running<TLDM, TVeskMainWin> b(manager, node);
    ASSERT_TRUE(b.loaded);
    EXPECT_EQ(b.win->Params().fieldsStale, 0);
    // Another program saves the model at 3000 m/s: the reflector picked at 2000 m/s now lies
    // 160 m down under the middle of the ray from source 1 (x 300) to receiver 101 (x 200).
    nazlitest::ModelLayout fast;
    fast.velocity = [](double, double) { return 3000.0; };
    nazlitest::TestProject other(pkRZStudy, fast, {0, kWave});
    std::filesystem::copy_file(other.modelNode + "/model.db", p.modelNode + "/model.db",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(b.RunToClose());
    EXPECT_NE(Stamp(node, "eik.db"), eik);
    const auto deepest =
        fpstest::Rows(node, "SELECT MIN(FZ) FROM \"fps.db\" WHERE FNs = 1 AND FNr = 101");
    ASSERT_EQ(deepest.size(), 1u);
    EXPECT_NEAR(deepest[0][0], -160.0, 20.0);
}

TEST_F(FpsWindow, ViewWorksWhileAStageRunsAndEditDoesNot)
{
    nazlitest::TestProject p(pkRZStudy, Fine(201, 41), {0, kWave});
    Survey(p, 50);
    Running<TLDM, TVeskMainWin> b(manager, p.obsNode);
    ASSERT_TRUE(b.loaded);
    b.win->p_bnStartClick();
    ASSERT_TRUE(b.win->Running());
    EXPECT_FALSE(b.win->p_labEdit->isEnabled());
    EXPECT_TRUE(b.win->p_labView->isEnabled());

    bool opened = false, panelHidden = false, runningMeanwhile = false;
    WhenDialogOpen([&](TUpperBoundDlgR& dlg) {
        opened = true;
        panelHidden = dlg.p_panBot->isHidden();
        // The stage goes on while the dialog is open: its records still reach the window.
        auto seen = [&] { return std::pair(b.win->p_labMes->text(), b.win->p_pbarMain->value()); };
        const auto start = seen();
        runningMeanwhile = qvuitest::SpinUntil([&] { return seen() != start; }, 30s);
        EXPECT_EQ(dlg.p_lvCurve->topLevelItemCount(), 2);
        dlg.p_bnOk->click();
    });
    b.win->p_labView->click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(panelHidden);
    EXPECT_TRUE(runningMeanwhile);
    // Viewing changes nothing: the run goes on to its end.
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return !b.win->isVisible(); }, 120s));
    EXPECT_TRUE(Logged("Feasible Point Set for the reflector successfully built."));
}

TEST_F(FpsWindow, ShutDownDuringStageOneEndsTheRunAndClosesWithFailure)
{
    nazlitest::TestProject p(pkRZStudy, Fine(), {0, kWave});
    Survey(p, 10);
    Running<TLDM, TVeskMainWin> b(manager, p.obsNode);
    ASSERT_TRUE(b.loaded);
    b.win->p_bnStartClick();
    ASSERT_TRUE(qvuitest::SpinUntil(
        [&] { return b.win->p_labMes->text() == "TX-curves downward continuation ..."; }, 30s));
    // A close is refused while the stage runs.
    b.win->close();
    EXPECT_TRUE(b.win->isVisible());
    manager.Command(b.session.Handle(), mmcShutDown);
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return !b.win->isVisible(); }, 60s));
    EXPECT_EQ(b.win->p_labMes->text().toStdString(), "Execution interrupted by the user [11].");
    std::optional<TCFakeManager::Received> closed;
    ASSERT_TRUE(qvuitest::SpinUntil(
        [&] { return (closed = manager.WaitFor(mmcClosed, 5ms)).has_value(); }));
    EXPECT_EQ(closed->sender, TCIpmSenderId::ReflectorBuilder);
    EXPECT_EQ(closed->value & 0xFFFF, 1u);
    // The failed first stage leaves no tables behind.
    for (const char* t : {"dvc.db", "eik.db", "fps.db"})
        EXPECT_FALSE(std::filesystem::exists(p.obsNode + "/" + t)) << t;
}

TEST_F(FpsWindow, ParameterTextThatIsNoNumberKeepsTheValueAndStartDisabled)
{
    nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    Survey(p, 200);
    Running<TLDM, TVeskMainWin> b(manager, p.obsNode);
    ASSERT_TRUE(b.loaded);
    ASSERT_TRUE(b.win->p_bnStart->isEnabled());
    const struct {
        const char* text;
        float value;
        bool start;
    } cases[] = {
        {".", 0.003f, false}, {".5", 0.0005f, true}, {"", 0.0005f, false}, {"2", 0.002f, true}};
    for (const auto& c : cases) {
        Type(b.win->p_edAcc, c.text);
        EXPECT_FLOAT_EQ(b.win->Params().TEps0, c.value) << c.text;
        EXPECT_EQ(b.win->p_bnStart->isEnabled(), c.start) << c.text;
    }
}

TEST_F(FpsWindow, HelpKeyAndButtonShowTheWindowsTopic)
{
    nazlitest::TestProject vesk(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    Survey(vesk, 200);
    nazlitest::TestProject lusk(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    RefractorNode(lusk);
    // A help folder with a page per topic in a suite folder of the test's own.
    const std::string root = qvtest::MakeTempDir("helpsuite");
    const std::string help = qvos::JoinPath(root, SharedNames::kHelpFileEn);
    std::filesystem::create_directories(help);
    for (const char* page : {"34002.html", "345.html"})
        qvtest::WriteFile(help + "/" + page, page);
    std::vector<std::string> opened;
    haddix::SetOpener([&](const std::string& target) {
        opened.push_back(std::filesystem::path(target).filename().string());
        return true;
    });
    auto press = [&](QWidget& w, QPushButton* button) {
        w.activateWindow();
        EXPECT_TRUE(qvuitest::SpinUntil([&] { return QApplication::activeWindow() == &w; }));
        qvos::SetProgramDirForTesting(root + "/bin");
        QTest::keyClick(&w, Qt::Key_F1);
        button->click();
        qvos::SetProgramDirForTesting("");
    };
    {
        Running<TLDM, TVeskMainWin> b(manager, vesk.obsNode);
        ASSERT_TRUE(b.loaded);
        press(*b.win, b.win->p_bnHelp);
    }
    {
        Running<THDM, TLuskMainWin> b(manager, lusk.obsNode);
        ASSERT_TRUE(b.loaded);
        press(*b.win, b.win->p_bnHelp);
    }
    haddix::SetOpener(nullptr);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"34002.html", "34002.html", "345.html", "345.html"}));
}

TEST_F(FpsWindow, LuskStartTakingTheFocusChecksTheBaseBounds)
{
    nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    RefractorNode(p);
    Running<THDM, TLuskMainWin> b(manager, p.obsNode);
    ASSERT_TRUE(b.loaded);
    TLuskMainWin& w = *b.win;
    w.activateWindow();
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return QApplication::activeWindow() == &w; }));
    ASSERT_TRUE(w.p_bnStart->isEnabled());

    // Both bounds 0: the lower is not below the upper.
    qvtest::ClearMessageLog();
    w.p_bnStart->setFocus();
    EXPECT_TRUE(qvuitest::SpinUntil([&] { return QApplication::focusWidget() == w.p_edLMin; }));
    EXPECT_TRUE(Logged("beep"));

    Type(w.p_edLMin, "100");
    Type(w.p_edLMax, "200");
    qvtest::ClearMessageLog();
    w.p_edAcc->setFocus();
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return QApplication::focusWidget() == w.p_edAcc; }));
    w.p_bnStart->setFocus();
    EXPECT_TRUE(qvuitest::SpinUntil([&] { return QApplication::focusWidget() == w.p_bnStart; }));
    EXPECT_FALSE(Logged("beep"));
}

TEST_F(FpsWindow, LuskNewBaseBoundRepeatsOnlyPointsAndReduction)
{
    nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
    RefractorNode(p);
    const std::string node = p.obsNode;
    {
        Running<THDM, TLuskMainWin> first(manager, node);
        ASSERT_TRUE(first.loaded);
        Type(first.win->p_edLMax, "200");
        Type(first.win->p_edLMin, "100");
        Type(first.win->p_edAcc, "10");
        ASSERT_TRUE(first.RunToClose());
        EXPECT_EQ(first.win->p_pbarMain->value(), first.win->p_pbarMain->maximum());
    }
    ASSERT_TRUE(Logged("Feasible Point Set for the refractor successfully built."));
    auto bases = [&] {
        std::set<double> found;
        for (const auto& r : fpstest::Rows(node, "SELECT DISTINCT FNr, FNr1 FROM \"fps.db\""))
            found.insert((r[1] - r[0]) * 100.0);
        return found;
    };
    EXPECT_EQ(bases(), (std::set<double>{100.0, 200.0}));
    const auto eik = Stamp(node, "eik.db");
    const auto fps = Stamp(node, "fps.db");

    Running<THDM, TLuskMainWin> b(manager, node);
    ASSERT_TRUE(b.loaded);
    // The bounds came back from the settings.
    EXPECT_EQ(b.win->Params().BaseL, 100.0f);
    EXPECT_EQ(b.win->Params().BaseU, 200.0f);
    EXPECT_EQ(b.win->Params().pointsStale, 0);
    Type(b.win->p_edLMin, "150");
    EXPECT_EQ(b.win->Params().fieldsStale, 0);
    EXPECT_EQ(b.win->Params().pointsStale, 1);
    ASSERT_TRUE(b.RunToClose());
    EXPECT_EQ(Stamp(node, "eik.db"), eik);
    EXPECT_NE(Stamp(node, "fps.db"), fps);
    EXPECT_EQ(bases(), (std::set<double>{200.0}));
}

} // namespace

// The user guide's second road quotes the builders' windows: their titles, their fields'
// labels, what the fields start at, the degree's range and how many points Ho holds.
TEST_F(FpsWindow, TheGuideQuotesTheBuildersAsTheirWindowsShowThem)
{
    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    const auto label = [](QWidget* field) {
        auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
        EXPECT_NE(form, nullptr);
        QWidget* l = form ? form->labelForField(field) : nullptr;
        auto* text = qobject_cast<QLabel*>(l);
        return text ? qvguide::Squeezed(text->text().toStdString()) : std::string();
    };
    const auto quoted = [&guide](const std::string& text) {
        EXPECT_NE(guide.find("\"" + text + "\""), std::string::npos) << text;
    };
    {
        nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
        Survey(p, 50);
        Running<TLDM, TVeskMainWin> b(manager, p.obsNode);
        ASSERT_TRUE(b.loaded);
        const TVeskMainWin& w = *b.win;
        quoted(w.windowTitle().toStdString());
        quoted(label(w.p_edAcc));
        quoted(label(w.p_sedRed));
        const std::string start = w.p_edAcc->text().toStdString();
        EXPECT_NE(guide.find("it starts at " + start), std::string::npos) << start;
        const std::string range =
            fmt::format("({} to {}, by the arrows)", w.p_sedRed->minimum(), w.p_sedRed->maximum());
        EXPECT_NE(guide.find(range), std::string::npos) << range;
        const std::string points = fmt::format("it holds 2 to {} points", TCUpperCurve::kMaxPoints);
        EXPECT_NE(guide.find(points), std::string::npos) << points;
    }
    {
        nazlitest::TestProject p(pkRZStudy, nazlitest::ModelLayout{}, {0, kWave});
        RefractorNode(p);
        Running<THDM, TLuskMainWin> b(manager, p.obsNode);
        ASSERT_TRUE(b.loaded);
        const TLuskMainWin& w = *b.win;
        quoted(w.windowTitle().toStdString());
        quoted(label(w.p_edLMin));
        quoted(label(w.p_edLMax));
        EXPECT_EQ(std::stod(w.p_edLMin->text().toStdString()), 0.0);
        EXPECT_EQ(std::stod(w.p_edLMax->text().toStdString()), 0.0);
        EXPECT_NE(guide.find("which both start at 0"), std::string::npos);
    }
}

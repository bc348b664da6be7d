// A close that reaches the horizon builder, or a builder or evaluator it starts, while its own
// close still asks or tells the user (the manager's shutdown, or its watch, after the user's
// close button): the window stays under the box until that close has ended, and the box comes
// once. The boxes are shown, not logged, so that the second close comes while one is up.
#include "editors/horizonbuilder/tests/murn_fixture.h"
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/failing_writes.h"
#include "platform/os/messages.h"
#include "platform/os/startup.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/child_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/fpsbuilder/reflector/reflector_dm.h"
#include "workers/fpsbuilder/vesk_main_win.h"
#include "workers/reflectordepth/quib_dm.h"
#include "workers/reflectordepth/quib_main.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nazlitest::Station;

constexpr int kWave = 11;

// While it lives, boxes are shown through the hook instead of the log. At the first box the
// window gets a second close, and the box notes whether the window is still there for it.
class SecondCloseUnderTheBox
{
  public:
    explicit SecondCloseUnderTheBox(QWidget* window)
    {
        if (const char* log = std::getenv("QUORVEL_MESSAGE_LOG"))
            log_ = log;
        ::unsetenv("QUORVEL_MESSAGE_LOG");
        qvos::SetMessageBoxHook([this, window](const qvos::MessageRequest& r) {
            texts.push_back(r.text);
            if (texts.size() == 1) {
                window->close();
                upAfterSecondClose = window->isVisible() && window->windowHandle() &&
                                     window->windowHandle()->handle();
            }
            // Yes leaves the horizon builder without saving; the others have only OK.
            return r.buttons == qvos::MsgButtons::YesNo ? qvos::MsgAnswer::Yes
                                                        : qvos::MsgAnswer::Ok;
        });
    }
    ~SecondCloseUnderTheBox()
    {
        if (log_)
            ::setenv("QUORVEL_MESSAGE_LOG", log_->c_str(), 1);
        qvui::InstallHooks();
    }
    SecondCloseUnderTheBox(const SecondCloseUnderTheBox&) = delete;
    SecondCloseUnderTheBox& operator=(const SecondCloseUnderTheBox&) = delete;

    std::vector<std::string> texts;
    bool upAfterSecondClose = false;

  private:
    std::optional<std::string> log_;
};

// A reflector survey of two shots into receivers every 100 m, with its first wave's times.
std::unique_ptr<nazlitest::TestProject> ReflectorSurvey()
{
    auto p = std::make_unique<nazlitest::TestProject>(pkRZStudy, nazlitest::ModelLayout{},
                                                      std::vector<int>{0, kWave});
    const std::vector<Station> sources = {{1, 300, 0}, {2, 700, 0}};
    const auto receivers = nazlitest::SurfaceStations(200, 800, 100, 101);
    p->SetSpread(sources, receivers);
    p->AddAllCouples(kWave, sources, receivers, [](const Station& s, const Station& r) {
        return std::hypot(s.x - r.x, 200.0) / 2000.0;
    });
    return p;
}

// A window open on its node, whose close will ask or tell, with all that keeps it running.
struct Opened {
    virtual ~Opened() = default;
    virtual QWidget* Window() = 0;
};

// The horizon builder with a change not saved: its close asks whether to leave without it.
struct MurnOpened : Opened {
    MurnOpened() : s(node.Node(), "Murn") {}
    QWidget* Window() override { return s.w.get(); }
    murntest::MurnNode node{kWave};
    murntest::MurnStart s;
};

// A child of the horizon builder started as it starts them, on a reflector survey.
struct ChildOpened : Opened {
    explicit ChildOpened(const char* program) : project(ReflectorSurvey())
    {
        const std::string handle = std::to_string(manager.Handle());
        const std::string wave = std::to_string(kWave);
        const char* argv[] = {program, project->obsNode.c_str(), handle.c_str(), wave.c_str()};
        qvos::SetProgramArguments(4, argv);
        begun = session.Begin(3);
    }
    std::unique_ptr<nazlitest::TestProject> project;
    TCFakeManager manager;
    TCChildSession session;
    bool begun = false;
};

// The reflector builder once its start has checked the tables: it saves its parameters at its
// close, and a folder in the settings' place makes the save fail and the box tell it.
class VeskProbe : public TVeskMainWin
{
  public:
    using TVeskMainWin::TVeskMainWin;
    bool Checked() const { return checked_; }
};

struct VeskOpened : ChildOpened {
    VeskOpened() : ChildOpened("builder") {}
    QWidget* Window() override { return win.get(); }
    TLDM dm;
    std::unique_ptr<VeskProbe> win;
};

// The reflector depth evaluator with an edit of To pending, whose post at the close fails as on
// a full disk: the box tells it. The layer is made before the table is opened and goes after.
struct QuibOpened : ChildOpened {
    QuibOpened() : ChildOpened("quib"), writes(*QuibTableName(std::to_string(kWave))) {}
    QWidget* Window() override { return win.get(); }
    qvdbtest::FailingWrites writes;
    TQuibDM dm;
    std::unique_ptr<TQuibMainWin> win;
};

std::unique_ptr<Opened> OpenMurn()
{
    auto o = std::make_unique<MurnOpened>();
    o->node.WriteFps(murntest::TenPoints());
    if (!o->s.Load())
        return nullptr;
    o->s.w->ModifiedCount = 1;
    return o;
}

std::unique_ptr<Opened> OpenVesk()
{
    auto o = std::make_unique<VeskOpened>();
    if (!o->begun)
        return nullptr;
    o->win = std::make_unique<VeskProbe>(o->session, o->dm);
    o->win->Open();
    o->win->show();
    if (!qvuitest::SpinUntil([&] { return o->win->Checked(); }))
        return nullptr;
    const std::string settings = o->project->obsNode + "/local2.set";
    fs::remove(settings);
    fs::create_directory(settings);
    return o;
}

std::unique_ptr<Opened> OpenQuib()
{
    auto o = std::make_unique<QuibOpened>();
    if (!o->begun || !o->dm.SetupTables(o->project->obsNode, std::to_string(kWave)))
        return nullptr;
    o->win = std::make_unique<TQuibMainWin>(o->session, o->dm);
    o->win->show();
    if (!qvuitest::SpinUntil([&] { return o->dm.p_tabQuib.Active(); }) || o->dm.FillTable() != 0)
        return nullptr;
    o->dm.p_tabQuib.First();
    o->dm.p_tabQuib.Edit();
    o->dm.p_tabQuib.FieldByName("FTo").SetFloat(0.2);
    o->writes.Arm(true);
    return o;
}

} // namespace

TEST(CloseUnderABox, ASecondCloseWaitsUntilTheBoxOfTheFirstIsAnswered)
{
    qvuitest::App();
    struct Row {
        const char* what;
        std::function<std::unique_ptr<Opened>()> open;
        const char* box; // in the text of the close's box
    };
    const Row rows[] = {
        {"the horizon builder's question", OpenMurn, "Confirm exit without saving"},
        {"the reflector builder's save box", OpenVesk, "local2.set"},
        {"the reflector depth evaluator's save box", OpenQuib, "quib_hrzn-11.db"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        qvtest::ClearMessageLog();
        const std::unique_ptr<Opened> o = row.open();
        ASSERT_TRUE(o) << testing::PrintToString(qvtest::MessageLogLines());
        QWidget* w = o->Window();
        ASSERT_TRUE(w->windowHandle());
        {
            SecondCloseUnderTheBox boxes(w);
            // The close the window system delivers for the close button.
            QCloseEvent button;
            QCoreApplication::sendEvent(w->windowHandle(), &button);
            // Without the hold Qt takes the second close as done while the box is up, and the
            // close runs again under it.
            EXPECT_TRUE(boxes.upAfterSecondClose);
            ASSERT_EQ(boxes.texts.size(), 1u) << testing::PrintToString(boxes.texts);
            EXPECT_NE(boxes.texts[0].find(row.box), std::string::npos) << boxes.texts[0];
        }
        EXPECT_FALSE(w->isVisible());
    }
}

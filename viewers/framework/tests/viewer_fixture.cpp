/*
 * Starts viewer windows inside the test process and drives them. Spin pumps events until a
 * condition holds, Logged searches the message log, and SmallProject builds the model the window
 * tests load. TViewerSession prepares the application, folders, message log and program arguments
 * before its session begins, then waits on its window for load and close through the fake
 * manager's records. LaunchLoaded starts a separate viewer program and polls its test control;
 * HelpOpenedBy records which help pages a window opens.
 */
#include "viewers/framework/tests/viewer_fixture.h"

#include "foundation/settings/settings.h"
#include "outside/help/haddix.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/startup.h"
#include "platform/os/transport.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/test_control.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QShortcut>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace viewertest
{

bool Spin(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return qvuitest::SpinUntil(done, limit);
}

bool Logged(const std::string& text)
{
    // A line matches when it ends with the text, so a marker in front of the message does not
    // matter. A text longer than the line never matches.
    for (const std::string& l : qvtest::MessageLogLines())
        if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

nazlitest::TestProject SmallProject()
{
    nazlitest::ModelLayout m;
    m.left = 0.0f;
    m.right = 100.0f;
    m.top = 0.0f;
    m.bottom = -20.0f;
    m.nx = 9;
    m.nz = 11;
    // Velocity depends on depth only: 1500 above z = -10 and 2500 at and below it, so the rows of
    // the 0..-20 model split into two speeds.
    m.velocity = [](double, double z) { return z > -10.0 ? 1500.0 : 2500.0; };
    m.horizons = {{1, 3}};
    nazlitest::TestProject p(pkModelling, m, {0}, 5.0f, 1.0f);
    // Velocities of thousands need a wider format than the project's default to be spread
    // over a spectrum.
    TCQV2Project project;
    EXPECT_TRUE(project.Load(p.project));
    EXPECT_TRUE(project.SetVarFormat('V', "%7.1f"));
    EXPECT_TRUE(project.Save());
    return p;
}

TViewerSession::TViewerSession(const std::string& program, const std::string& node)
{
    qvuitest::App();
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    qvtest::ClearMessageLog();
    const char* args[] = {program.c_str(), node.c_str(), "7"};
    qvos::SetProgramArguments(3, args);
    begun = session.Begin(2);
    EXPECT_TRUE(begun);
}

bool TViewerSession::Load()
{
    // A window whose start-up fails closes, so the wait also ends on a hidden window. The result
    // then rests on vsLoaded alone: false after a timeout or a failed start.
    return Spin([&] { return window_->ViewState[vsLoaded] || !window_->isVisible(); }) &&
           window_->ViewState[vsLoaded];
}

std::optional<TCFakeManager::Received> TViewerSession::WaitClose()
{
    std::optional<TCFakeManager::Received> r;
    // Each turn pumps the manager for 5 ms and rescans all records, keeping the last closed or
    // ended-empty record. If none comes within Spin's limit, the result is nullopt.
    Spin([&] {
        manager.PumpFor(5ms);
        for (const auto& rec : manager.Records())
            if (rec.code == mmcClosed || rec.code == mmcEndedEmpty)
                r = rec;
        return r.has_value();
    });
    return r;
}

std::optional<TCFakeManager::Received> TViewerSession::Close()
{
    if (window_->isVisible())
        window_->close();
    return WaitClose();
}

std::int64_t AskControl(qvos::WindowHandle window, std::uint32_t kind, std::uint32_t code)
{
    return qvos::SendMessage(window, kind, code, 0, {}, 0, 20s).value_or(-100);
}

std::optional<TLaunchedViewer> LaunchLoaded(TCFakeManager& manager, const std::string& program,
                                            const std::string& node, std::uint16_t serial,
                                            const std::vector<std::string>& extra,
                                            std::optional<std::chrono::seconds> limit)
{
    TLaunchedViewer v;
    v.control = qvtest::MakeTempDir("control") + "/viewer";
    // The variable is set only around the launch, so the started program sees it and later
    // launches do not.
    setenv("QV_TEST_CONTROL", v.control.c_str(), 1);
    v.process = manager.Launch(program, node, serial, extra);
    unsetenv("QV_TEST_CONTROL");
    if (!v.process) {
        ADD_FAILURE() << program << " did not start";
        return std::nullopt;
    }
    if (limit)
        manager.Limit(*v.process, *limit);
    const auto started = manager.WaitFor(mmcStarted);
    if (!started) {
        ADD_FAILURE() << program << " posted no 141";
        return std::nullopt;
    }
    v.started = *started;
    const auto end = std::chrono::steady_clock::now() + 30s;
    // Bit 0 of the state answer tells that the start-up has loaded. Polling every 10 ms stops
    // after 30 s or when the process ends, and the state is asked once more afterwards so that a
    // load in the last turn still counts.
    while ((AskControl(v.started.window, kTestQuery, tqState) & 1) == 0 &&
           std::chrono::steady_clock::now() < end && v.process->Running())
        std::this_thread::sleep_for(10ms);
    if ((AskControl(v.started.window, kTestQuery, tqState) & 1) == 0 ||
        AskControl(v.started.window, kTestAction, taDump) != 1) {
        ADD_FAILURE() << program << " did not load or dump";
        return std::nullopt;
    }
    v.dump = qvtest::ReadFile(v.control + ".txt");
    return v;
}

} // namespace viewertest

namespace viewertest
{

THelpOpened HelpOpenedBy(TGridBaseWin& window)
{
    // The build's own installation: its help folder has a page for every topic line.
    THelpOpened out;
    // into points at the field the next opening fills, and the opener keeps only the target's file
    // name. The F1 shortcuts fill f1, menu item 41 fills topicItem, and a field that nothing
    // opened stays empty.
    std::string* into = nullptr;
    haddix::SetOpener([&into](const std::string& target) {
        *into = std::filesystem::path(target).filename().string();
        return true;
    });
    semra2::SetProgramDirForTesting(qvtest::BinDir());
    for (QShortcut* s : window.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(QKeySequence::HelpContents)) {
            into = &out.f1;
            emit s->activated();
        }
    into = &out.topicItem;
    window.p_mmiHelp_Click(41);
    semra2::SetProgramDirForTesting("");
    haddix::SetOpener(nullptr);
    return out;
}

} // namespace viewertest

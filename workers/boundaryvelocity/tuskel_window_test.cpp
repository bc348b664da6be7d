// Tuskel's window in the test process under a fake parent: the outcome shows whole, and a
// button closes the window once the work is done.
#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/startup.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/child_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/boundaryvelocity/tuskel_main.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

TEST(TuskelWindow, TheOutcomeShowsWholeAndTheCloseButtonEndsTheWindow)
{
    // The fake parent's handle goes into the arguments below.
    qvuitest::App();
    std::filesystem::create_directories(S2_GetCtrlDir());
    std::filesystem::create_directories(S2_GetTempDir());
    nazlitest::TestProject tp(pkFATomography, {});
    TCFakeManager parent;
    // No horizon table of wave 22 in the node: the error outcome.
    const std::vector<std::string> args = {"tuskel", tp.obsNode, std::to_string(parent.Handle()),
                                           "22",     "11",       "51"};
    // argv holds pointers into the strings of args, which stays alive and unchanged for the rest
    // of the test.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    qvos::SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    TCChildSession session;
    ASSERT_TRUE(session.Begin(5));
    TTuskelMainWin w(session, 22, 11, 51);
    w.show();
    EXPECT_FALSE(w.p_bnClose->isEnabled()) << "no closing while the work runs";
    // ASSERT, so a run that never finishes ends the test before any check reads a half-done
    // window.
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return !w.Running(); }));
    // One more pass of the event loop, so queued updates reach the widgets before their texts are
    // read.
    QApplication::processEvents();
    EXPECT_EQ(w.p_labMes->text().toStdString(), "Error: Horizon file name is wrong [16].");
    // An empty list means no text of the window is cut off.
    EXPECT_EQ(qvuitest::CutTexts(&w), std::vector<std::string>{});
    qvuitest::SaveShot(&w, "tuskel-outcome");
    ASSERT_TRUE(w.p_bnClose->isVisible());
    ASSERT_TRUE(w.p_bnClose->isEnabled());
    // The close button is clicked only after the checks that it is visible and enabled.
    w.p_bnClose->click();
    EXPECT_FALSE(w.isVisible());
    // The fake parent must receive the closed message before the window's close counts as done.
    const auto closed = parent.WaitFor(mmcClosed);
    ASSERT_TRUE(closed);
    // Only the low 16 bits of the message value are compared.
    EXPECT_EQ(closed->value & 0xFFFF, 1u);
}

} // namespace

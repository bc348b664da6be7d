// Windows built on the viewer base in the test process (library viewerframework_testing): a
// fake manager, a module session on a node of a small generated project, and the window built
// on them as the program entry builds it. The window tests of derived viewers use it too.
#pragma once

#include "platform/os/process.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "viewers/framework/grid_base_win.h"
#include "viewers/framework/mav_dm.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace viewertest
{

// Pumps the Qt events and this process's messages until done() holds or the limit passes.
bool Spin(const std::function<bool()>& done,
          std::chrono::milliseconds limit = std::chrono::seconds(10));
// True when a box or beep line of the message log ends with the text.
bool Logged(const std::string& text);

// A 100 x 20 model of 9 verticals with 11 nodes each (columns 12.5 apart, rows 2 apart), one
// horizon on h-line 3, in a project of X resolution 5 and Z resolution 1 whose velocities are
// written "%7.1f".
nazlitest::TestProject SmallProject();

// A window that counts what the base calls it for, keeps the cells the cell source delivered
// and may colour cells of its own.
class TCountingWin : public TGridBaseWin
{
  public:
    using TGridBaseWin::TGridBaseWin;
    int afterExport = 0;
    int afterStartUp = 0;
    std::vector<BCDrawCell> delivered;
    std::function<bool(const BCDrawCell&, TColor&)> ownColour;
    // The window's own close-time save; a reason given makes it fail with that text.
    int beforeClose = 0;
    std::string closeFailure;
    void BeforeClose() override
    {
        ++beforeClose;
        if (!closeFailure.empty())
            throw std::runtime_error(closeFailure);
    }
    void AfterExport() override { ++afterExport; }
    void AfterStartUp() override { ++afterStartUp; }
    bool IsCellMarked(const BCDrawCell& cell) override
    {
        delivered.push_back(cell);
        return TGridBaseWin::IsCellMarked(cell);
    }
    bool GetCellColor(const BCDrawCell& cell, TColor& colour) override
    {
        return ownColour ? ownColour(cell, colour) : TGridBaseWin::GetCellColor(cell, colour);
    }
};

// What every start of a window holds apart from the window itself: the fake manager and the
// begun session, with the waits on the window's load and close.
class TViewerSession
{
  public:
    TViewerSession(const TViewerSession&) = delete;
    TViewerSession& operator=(const TViewerSession&) = delete;

    // The start-up ran: true when it loaded, false when it failed (the window then closes).
    bool Load();
    // The close record once the window has closed.
    std::optional<TCFakeManager::Received> WaitClose();
    // Closes the window (when still open) and waits for its record.
    std::optional<TCFakeManager::Received> Close();

    TCFakeManager manager;
    TCModuleSession session;
    bool begun = false;

  protected:
    // The application, the control and temporary folders, an empty message log and the
    // program's arguments (the node and launch number 7); the session begins.
    TViewerSession(const std::string& program, const std::string& node);
    ~TViewerSession() = default;
    // The window made on the session, once it has posted 141 and its start message.
    void Started(TGridBaseWin* window) { window_ = window; }

  private:
    TGridBaseWin* window_ = nullptr;
};

// One start of a window Win (made from a DM and the session) on a node, with launch number 7:
// the window has posted 141 and its start message; Load() lets the start-up run.
template <class DM, class Win> class TViewerStartOf : public TViewerSession
{
  public:
    explicit TViewerStartOf(const std::string& node, const std::string& program = "Mav")
        : TViewerSession(program, node)
    {
        dm = std::make_unique<DM>();
        w = std::make_unique<Win>(*dm, session);
        w->Initialize();
        w->show();
        Started(w.get());
    }
    ~TViewerStartOf()
    {
        if (w && w->isVisible())
            w->close();
    }

    std::unique_ptr<DM> dm;
    std::unique_ptr<Win> w;
};

using ViewerStart = TViewerStartOf<TMavDM, TCountingWin>;

// A viewer program started by the fake manager with the test control on (serial as its launch
// number), once it has posted 141 and its start-up has loaded: its start record and the text
// the control dumped. Empty, with the failed step reported, when a step did not come.
struct TLaunchedViewer {
    std::unique_ptr<qvos::Process> process;
    TCFakeManager::Received started;
    std::string control; // the control files' base: dump ".txt", screenshot ".png"
    std::string dump;
};
// extra: arguments after the launch number, for programs that take more; limit: see
// TCFakeManager::Limit.
std::optional<TLaunchedViewer> LaunchLoaded(TCFakeManager& manager, const std::string& program,
                                            const std::string& node, std::uint16_t serial,
                                            const std::vector<std::string>& extra = {},
                                            std::optional<std::chrono::seconds> limit = {});
// A test-control query or action sent to a window; -100 when it gives no answer.
std::int64_t AskControl(qvos::WindowHandle window, std::uint32_t kind, std::uint32_t code);

// The help pages a window opens from F1 and from Help's topic item: their file names
// ("280.html"), opened in a help folder of an installation of the test's own.
struct THelpOpened {
    std::string f1;
    std::string topicItem;
};
THelpOpened HelpOpenedBy(TGridBaseWin& window);

} // namespace viewertest

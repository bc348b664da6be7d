// The model editor's window in the test process, made as the program entry makes it: the
// node, launch number 7 and the top flag on the command line, the fake manager and a module
// session. A counting window tells how often the model was redrawn after a change (parts 9:
// the grid and the velocity profile), apart from the redraws of resizing and scrolling.
#pragma once

#include "editors/modeleditor/sabo_dm.h"
#include "editors/modeleditor/sabo_main.h"
#include "platform/os/startup.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <memory>
#include <string>

namespace sabotest
{

class TCountingSabo : public TSaboMainWin
{
  public:
    using TSaboMainWin::TSaboMainWin;
    int redraws = 0;
    void Redraw(int parts, int flag) override
    {
        if (parts == (rpGrid | rpProfile))
            ++redraws;
        TSaboMainWin::Redraw(parts, flag);
    }
};

class SaboStart : public viewertest::TViewerSession
{
  public:
    explicit SaboStart(const std::string& node, const std::string& flag = "1")
        : TViewerSession("sabo2", node), node_(node), flag_(flag)
    {
        const char* args[] = {"sabo2", node_.c_str(), "7", flag_.c_str()};
        qvos::SetProgramArguments(4, args);
        dm = std::make_unique<TSaboDM>();
        w = std::make_unique<TCountingSabo>(*dm, session);
        w->Clock = [] { return std::make_pair(14, 5); };
        w->Initialize();
        w->show();
        Started(w.get());
    }
    ~SaboStart()
    {
        if (w && w->isVisible())
            w->close();
    }

    std::unique_ptr<TSaboDM> dm;
    std::unique_ptr<TCountingSabo> w;

  private:
    std::string node_;
    std::string flag_;
};

} // namespace sabotest

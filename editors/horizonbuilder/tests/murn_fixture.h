// What the horizon builder's window tests share: the window with its protected state in reach,
// observation nodes of one secondary wave with feasible points and a horizon table, and the
// stand-in child programs under the names of the builders and evaluators.
#pragma once

#include "editors/horizonbuilder/murn_dm.h"
#include "editors/horizonbuilder/murn_main_win.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <optional>
#include <string>
#include <vector>

namespace murntest
{

class TTestMurnWin : public TMurnMainWin
{
  public:
    using TMurnMainWin::ChildToolWnd;
    using TMurnMainWin::PtrHint;
    using TMurnMainWin::SRAttr;
    using TMurnMainWin::TMurnMainWin;
};

using MurnStart = viewertest::TViewerStartOf<TMurnDM, TTestMurnWin>;

// A feasible point of "fps.db".
struct Fps {
    int fn;
    double x;
    double z;
    bool reduced = true;
};

// A modelling project over a 100 x 20 model of 9 verticals with 11 nodes each, whose
// observation node holds a spread and a catalogue of the one wave.
struct MurnNode {
    explicit MurnNode(int wave, int nx = 9, int nz = 11);
    void WriteFps(const std::vector<Fps>& points);
    // Saves the horizon of the points (FN of the feasible points, y = z) through the data
    // module, and the boundary velocities when given (one per point).
    void WriteHorizon(const std::vector<int>& fns, const std::vector<float>& velocities = {});
    void WriteEik();
    const std::string& Node() const { return project.obsNode; }
    std::string HorizonTable() const;

    int wave;
    nazlitest::TestProject project;
    std::vector<Fps> fps;
};

// Ten reduced feasible points FN 1 to 10 at x = 5, 15, ... 95 with z -10 - i.
std::vector<Fps> TenPoints();

// A box, beep or other line of the message log holds the text.
bool LogHas(const std::string& text);
int LogCount(const std::string& text);
// The answer of the next boxes ("yes", "no", "ok", "cancel").
void Answer(const char* answer);

// The stand-in children: what they log, how they behave and the records they post.
class ChildStubs
{
  public:
#ifdef QV_CHILD_DIR
    ChildStubs() : ChildStubs(QV_CHILD_DIR) {}
#endif
    // The programs are looked for in the folder.
    explicit ChildStubs(const std::string& folder);
    ~ChildStubs();
    ChildStubs(const ChildStubs&) = delete;
    ChildStubs& operator=(const ChildStubs&) = delete;
    void Set(const char* key, const std::string& value);
    std::vector<std::string> Lines() const;
    bool Has(const std::string& line) const;
    // The start line of a child: name, node folder, window and the numbers.
    static std::string Start(const std::string& name, const std::string& node,
                             qvos::WindowHandle window, const std::vector<int>& numbers);

  private:
    std::string log_;
};

} // namespace murntest

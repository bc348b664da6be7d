/*
 * Builds the files the horizon builder's window tests run on and the helpers they share. MurnNode
 * generates a modelling project, then fills its observation node with a feasible-point table, a
 * horizon with optional boundary velocities saved through the data module, and an empty eik table.
 * WriteFps must come before WriteHorizon, because the horizon is assembled from the fps member
 * that WriteFps keeps. The free helpers search the message log and preset message box answers
 * through an environment variable. ChildStubs points the program folder at a given directory and
 * publishes a log path through QV_CHILD_ variables; its destructor clears these again, so its
 * lifetime bounds the tests that start child programs.
 */
#include "editors/horizonbuilder/tests/murn_fixture.h"

#include "editors/horizonbuilder/murn_data.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace murntest
{

namespace
{

// With wave 0 the project carries only wave 0; any other wave gives the list {0, wave}. The model
// reaches to x 100 and down to -20. Sources 1 and 2 sit at x 20 and 60 and receivers 11 and 12 at
// x 30 and 80, all at -1, and AddAllCouples links them for the wave.
nazlitest::TestProject MakeProject(int wave, int nx, int nz)
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = nx;
    m.nz = nz;
    nazlitest::TestProject p(
        pkModelling, m, wave == 0 ? std::vector<int>{0} : std::vector<int>{0, wave}, 5.0f, 1.0f);
    const std::vector<nazlitest::Station> sources = {{1, 20.0f, -1.0f}, {2, 60.0f, -1.0f}};
    const std::vector<nazlitest::Station> receivers = {{11, 30.0f, -1.0f}, {12, 80.0f, -1.0f}};
    p.SetSpread(sources, receivers);
    p.AddAllCouples(wave, sources, receivers);
    return p;
}

} // namespace

// The project is built in the initializer list, so obsNode exists before any Write call uses
// Node().
MurnNode::MurnNode(int w, int nx, int nz) : wave(w), project(MakeProject(w, nx, nz)) {}

void MurnNode::WriteFps(const std::vector<Fps>& points)
{
    using qvdb::Value;
    // The points are kept before the table is created, so fps holds them even when the assertion
    // below returns early.
    fps = points;
    ASSERT_TRUE(S2_CreateDBTable(Node(), "fps.db"));
    qvdb::Table t(Node(), "fps.db");
    t.Open();
    // Only FN, FX, FZ and FRed vary. Source 1 and receiver 11 are the first stations of the
    // spread, and FRed holds "*" for a reduced point and null otherwise, which is how reduced
    // points are told apart from the whole set.
    for (const Fps& p : points) {
        // FN, FX, FZ, FNs, FNr, FNs1, FNr1, FKind, FHrz, FVrt, FRed, FXT1
        t.AppendRecord({Value(std::int64_t(p.fn)), Value(p.x), Value(p.z), Value(std::int64_t(1)),
                        Value(std::int64_t(11)), Value(std::int64_t(0)), Value(std::int64_t(0)),
                        Value(std::string("n")), Value(std::int64_t(1)), Value(std::int64_t(0)),
                        p.reduced ? Value(std::string("*")) : Value(), Value()});
    }
}

void MurnNode::WriteHorizon(const std::vector<int>& fns, const std::vector<float>& velocities)
{
    // A private data module is opened on the node, so the save goes through the same code the
    // window uses and lands on disk.
    TMurnData dm;
    std::int16_t w = 0;
    ASSERT_EQ(dm.InitNode(Node(), w), 0);
    dm.OpenFps();
    TCQV2Curve curve;
    // Points are added in the order of fns, not of fps, with the FN as ident. A FN shared by two
    // feasible points adds both, and an unknown FN adds nothing; either breaks the count check
    // below.
    for (int fn : fns)
        for (const Fps& p : fps)
            if (p.fn == fn)
                curve.Add(static_cast<float>(p.x), static_cast<float>(p.z),
                          static_cast<std::uint32_t>(fn));
    ASSERT_EQ(dm.SaveHorizon(curve), static_cast<int>(fns.size())) << dm.LastError();
    if (velocities.empty())
        return;
    // The copy keeps each point's x and ident and replaces only y. For example, fns {1, 2} with
    // velocities {900, 1200} give (5, 900) and (15, 1200). Surplus velocities are ignored, and
    // points without one keep their z.
    TCQV2Curve vb = curve;
    for (std::size_t i = 0; i < vb.size() && i < velocities.size(); ++i)
        vb[i].y = velocities[i];
    ASSERT_TRUE(dm.SaveBndVel(vb)) << dm.LastError();
}

void MurnNode::WriteEik()
{
    // Creates an empty eik.db so the window finds the table present.
    ASSERT_TRUE(S2_CreateDBTable(Node(), "eik.db"));
}

std::string MurnNode::HorizonTable() const
{
    // For wave 11 this is "<node>/hrzn11.db".
    return qvos::JoinPath(Node(), "hrzn" + std::to_string(wave) + ".db");
}

// i = 0 gives FN 1 at (5, -10); i = 9 gives FN 10 at (95, -19). All points are reduced by default.
std::vector<Fps> TenPoints()
{
    std::vector<Fps> out;
    for (int i = 0; i < 10; ++i)
        out.push_back({i + 1, 5.0 + 10.0 * i, -10.0 - i});
    return out;
}

bool LogHas(const std::string& text)
{
    return LogCount(text) > 0;
}

int LogCount(const std::string& text)
{
    // Counts matching lines, not occurrences: a line holding the text twice adds one.
    int n = 0;
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.find(text) != std::string::npos;
    return n;
}

void Answer(const char* answer)
{
    // Overwrites any earlier answer, so a test can switch answers between commands.
    setenv("QUORVEL_MESSAGE_ANSWER", answer, 1);
}

ChildStubs::ChildStubs(const std::string& folder)
{
    qvos::SetProgramDirForTesting(folder);
    // Each ChildStubs gets a fresh temporary folder, so Lines sees only this fixture's log.
    log_ = qvtest::MakeTempDir("children") + "/children.log";
    setenv("QV_CHILD_LOG", log_.c_str(), 1);
}

ChildStubs::~ChildStubs()
{
    // All five variables are unset whether or not Set was called for them; unsetenv of an absent
    // name is harmless.
    for (const char* v :
         {"QV_CHILD_LOG", "QV_CHILD_MODE", "QV_CHILD_START", "QV_CHILD_END", "QV_CHILD_NODE_ARG"})
        unsetenv(v);
    qvos::SetProgramDirForTesting("");
}

void ChildStubs::Set(const char* key, const std::string& value)
{
    // Set("MODE", "fail") sets QV_CHILD_MODE=fail.
    setenv((std::string("QV_CHILD_") + key).c_str(), value.c_str(), 1);
}

std::vector<std::string> ChildStubs::Lines() const
{
    std::vector<std::string> out;
    // When no child has written the log yet, the stream fails to open, getline returns false at
    // once, and the result is empty.
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

bool ChildStubs::Has(const std::string& line) const
{
    // Matches whole lines exactly, unlike LogHas, which matches substrings.
    for (const std::string& l : Lines())
        if (l == line)
            return true;
    return false;
}

std::string ChildStubs::Start(const std::string& name, const std::string& node,
                              qvos::WindowHandle window, const std::vector<int>& numbers)
{
    // Start("b", "/n", 7, {1, 2}) gives "b\tstart\t/n\t7\t1\t2"; the first field gets no leading
    // tab because line is still empty then.
    std::vector<std::string> fields = {name, "start", node, std::to_string(window)};
    for (int n : numbers)
        fields.push_back(std::to_string(n));
    std::string line;
    for (const std::string& f : fields)
        line.append(line.empty() ? "" : "\t").append(f);
    return line;
}

} // namespace murntest

// The run log: its lines in order and the file it is saved to.
#include "workers/forwardsolver/job_log.h"

#include "platform/os/text_file.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/solver_messages.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using nazlitest::Station;
using nazlitest::SurfaceStations;
using nazlitest::TestProject;

namespace
{

// Matches the whole line, so any text after the time fails it; head goes into the pattern
// unescaped, which holds for the plain-letter heads used here.
bool IsClock(const std::string& line, const std::string& head)
{
    return std::regex_match(line, std::regex(head + "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));
}

// The seconds depend on the machine's load: they read as 0.
std::vector<std::string> WithoutSeconds(std::vector<std::string> lines)
{
    // Group 1 keeps the label with its padding, so "Ray tracing time:   4 s." becomes "Ray tracing
    // time:   0 s."; the replacement is written "$01" and not "$10", which would ask for a group
    // 10.
    const std::regex seconds("^((Total ray|Ray) tracing time: +)[0-9]+ s\\.$");
    for (std::string& l : lines)
        l = std::regex_replace(l, seconds, "$010 s.");
    return lines;
}

} // namespace

TEST(NazliLog, LinesOfARunInOrderAndTheSavedFile)
{
    TestProject p(pkFATomography, {}, {0}, 10.0f, 4.0f);
    // Three receivers per source, so the two sources give the header's 6 rays to trace.
    const auto receivers = SurfaceStations(300.0f, 500.0f, 100.0f, 100);
    // Source 9 to receiver 100 gets an observed time of 0, which yields the body's one pick with
    // zero observed time; every other couple takes its horizontal distance over 2000.
    p.AddAllCouples(0, {Station{7, 100.0f, 0.0f}, Station{9, 200.0f, 0.0f}}, receivers,
                    [](const Station& s, const Station& r) {
                        return s.id == 9 && r.id == 100 ? 0.0 : std::abs(r.x - s.x) / 2000.0;
                    });
    nazlitest::RunOptions o;
    // A ray resolution of 2 against the project's 10 and 4 gives the header's 0.20Rx and 0.50Rz.
    o.rx = 2.0f;
    o.rz = 2.0f;
    const auto out = nazlitest::RunForward(p.fpNode, o);
    ASSERT_EQ(out.jobs.at(0).result, nazli::trSolved);
    // The expected resolution text comes from the project's own formatting, so the header matches
    // whatever format the project uses.
    const std::string rr = p.LoadProject().GetVarStr(2.0f, 'R');
    const std::vector<std::string> head = {
        "FORWARD PROBLEM SOLVER LOG",
        "",
        "NODE:",
        "   I: Line//1/2/3",
        "",
        "JOB:",
        "   Wave  0, First wave",
        "   X-Resolution = " + rr + " = 0.20Rx",
        "   Z-Resolution = " + rr + " = 0.50Rz",
        "   Wave front eikonal not recorded.",
        "   Total number of sources:  2",
        "   Total number of rays to trace:  6",
        "",
    };
    const std::vector<std::string> body = {
        "",
        "WAVE 0",
        "Source  1  of  2,  ID =  7",
        "   Rays to trace:  3",
        "   Rays traced:  3",
        "Source  2  of  2,  ID =  9",
        "   Rays to trace:  3",
        "   Rays traced:  3",
        "",
        "Forward problem for wave 0 successfully solved.",
        "Ray tracing time:   0 s.",
        "   Picks with zero observed time (relative error set to 0):  1",
        "",
        "Total ray tracing time: 0 s.",
    };
    const auto log = WithoutSeconds(out.log);
    // Head (13 lines), the start clock line, body (14 lines) and the end clock line: 29 lines in
    // all.
    ASSERT_EQ(log.size(), head.size() + 1 + body.size() + 1);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + head.size()), head);
    EXPECT_TRUE(IsClock(log[head.size()], "Execution started at "));
    EXPECT_EQ(std::vector<std::string>(log.begin() + head.size() + 1, log.end() - 1), body);
    EXPECT_TRUE(IsClock(log.back(), "Execution terminated at "));

    // The file holds the same lines with CR LF, read-only; the next run replaces it.
    const std::string file = p.fpNode + "/log.nazli";
    const std::string bytes = qvtest::ReadFile(file);
    std::string expected;
    // Built from the raw log and not from the zeroed copy, so the file must hold the real seconds.
    for (const std::string& l : out.log)
        expected += l + "\r\n";
    EXPECT_EQ(bytes, expected);
    namespace fs = std::filesystem;
    // The owner's write bit is cleared, so the next save below has to replace a read-only file.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    // A node name outside any single-byte code page is kept: the file is UTF-8.
    TCJobLog again;
    // A fresh log with one line; saving it appends the end lines, which start with a blank line,
    // so the total comes third.
    again.Add("   Kırıkkale Şehir/1/2/3");
    ASSERT_TRUE(again.WriteEndAndSave(3, p.fpNode));
    // rfind at position 0 tests that the file starts with these exact UTF-8 bytes.
    EXPECT_EQ(qvtest::ReadFile(file).rfind("   Kırıkkale Şehir/1/2/3\r\n", 0), 0u);
    const auto lines = qvos::ReadTextLines(file);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->front(), "   Kırıkkale Şehir/1/2/3");
    EXPECT_EQ((*lines)[2], "Total ray tracing time: 3 s.");
}

TEST(NazliLog, JobEndTextsByResult)
{
    struct Case {
        int result;
        bool supervisor;
        const char* errorText;
        std::vector<std::string> lines;
    };
    // Each case gives the result, whether the supervisor shut the run down, the error text and the
    // exact lines expected; the error text shows only for result 7 and under result 6 when it is
    // not empty.
    const Case cases[] = {
        {0,
         false,
         "disk full",
         {"", "Forward problem for wave 12 successfully solved.", "Ray tracing time:   4 s."}},
        {1, false, "disk full", {"", "## Memory allocation error."}},
        {3, false, "disk full", {"", "## Solving cancelled: no data in SRT for this wave ID."}},
        {4, false, "disk full", {"", "## Solving cancelled: model file open error."}},
        {5, false, "disk full", {"", "## Solving interrupted by the user."}},
        {5, true, "disk full", {"", "## Solving interrupted by Quorvel supervisor."}},
        {6, false, "", {"", "## Solving interrupted: unidentified error."}},
        // The reason of an unidentified error, when there is one, comes under it.
        {6,
         false,
         "std::bad_alloc",
         {"", "## Solving interrupted: unidentified error.", "   std::bad_alloc"}},
        {7, false, "disk full", {"", "Database error:  disk full."}},
    };
    for (const Case& c : cases) {
        TCJobLog log;
        // Wave 12 and 4 seconds show up only in the text for a solved job.
        log.WriteJobEnd(12, c.result, 4, c.supervisor, c.errorText);
        EXPECT_EQ(log.Lines(), c.lines) << c.result << " " << c.errorText;
    }
}

// A log replaced by a link to a file outside the node: neither the file it names nor its
// permissions change, and the save says it failed.
TEST(NazliLog, LogThatIsALinkIsNotWrittenThrough)
{
    namespace fs = std::filesystem;
    const std::string node = qvtest::MakeTempDir("node");
    const std::string outside = qvtest::MakeTempDir("outside") + "/notes.txt";
    qvtest::WriteFile(outside, "outside\n");
    // The node's log name is a link to a file in another folder.
    fs::create_symlink(outside, node + "/log.nazli");
    TCJobLog log;
    log.Add("line");
    // The save must refuse the link rather than write through it.
    EXPECT_FALSE(log.WriteEndAndSave(1, node));
    EXPECT_EQ(qvtest::ReadFile(outside), "outside\n");
    // The target's owner write bit is still set, so the save did not make it read-only.
    EXPECT_NE(fs::status(outside).permissions() & fs::perms::owner_write, fs::perms::none);
    // The link itself is left in place, not replaced by a plain file.
    EXPECT_TRUE(fs::is_symlink(node + "/log.nazli"));
}

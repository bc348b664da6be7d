// What the tests of the observation import share: SRT files written by hand, the bytes of a
// node's observation tables and settings, and the picks each point check refuses.
#pragma once

#include "impex/common/srt_import.h"
#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace srttest
{

// One data line: source id, x, z, receiver id, x, z, time, wave, then the amplitude.
inline std::string Line(int s, double sx, double sz, int r, double rx, double rz, double t, int w)
{
    return std::to_string(s) + "," + std::to_string(sx) + "," + std::to_string(sz) + "," +
           std::to_string(r) + "," + std::to_string(rx) + "," + std::to_string(rz) + "," +
           std::to_string(t) + "," + std::to_string(w) + ",0.0";
}

// The header and the lines, each with CR LF; returns the path.
inline std::string WriteSrt(const std::string& path, const std::vector<std::string>& data)
{
    std::string text = "\"Src_ID\",\"Src_X\",\"Src_Z\",\"Rcv_ID\",\"Rcv_X\",\"Rcv_Z\","
                       "\"Obs_Time\",\"Wave_ID\",\"Amplitude\"\r\n";
    for (const auto& l : data)
        text += l + "\r\n";
    qvtest::WriteFile(path, text);
    return path;
}

// The bytes of the node's observation tables and settings; an absent file as "<absent>".
inline std::map<std::string, std::string> Snapshot(const std::string& node)
{
    std::map<std::string, std::string> out;
    for (const char* name : {"src.db", "rcv.db", "raytime.db", "local2.set"}) {
        const std::string path = node + "/" + name;
        out[name] = std::filesystem::exists(path) ? qvtest::ReadFile(path) : "<absent>";
    }
    return out;
}

// What the node holds that an import cannot go past, and that is the user's to mend, not a
// fault of the import: a folder in the place of the catalogue's journal keeps the tables from
// being put aside; the node's settings a link to a file outside keep the import from being
// recorded. Made on the node by the constructor, undone by the
// destructor; Holds() is what the refusal says.
class NodeBlock
{
  public:
    enum Kind { kJournal, kLinkedSettings };
    static constexpr Kind kKinds[] = {kJournal, kLinkedSettings};

    NodeBlock(std::string node, Kind kind) : node_(std::move(node)), kind_(kind)
    {
        if (kind_ == kJournal) {
            std::filesystem::create_directory(node_ + "/raytime.db-journal");
            std::filesystem::create_directory(node_ + "/raytime.db-journal/inside");
        } else {
            outside_ = qvtest::MakeTempDir("outside") + "/local2.set";
            std::filesystem::rename(node_ + "/local2.set", outside_);
            std::filesystem::create_symlink(outside_, node_ + "/local2.set");
        }
    }
    ~NodeBlock()
    {
        if (kind_ == kJournal) {
            std::filesystem::remove_all(node_ + "/raytime.db-journal");
        } else {
            std::filesystem::remove(node_ + "/local2.set");
            std::filesystem::rename(outside_, node_ + "/local2.set");
        }
    }
    NodeBlock(const NodeBlock&) = delete;
    NodeBlock& operator=(const NodeBlock&) = delete;

    std::string Holds() const
    {
        return kind_ == kJournal ? node_ + "/raytime.db-journal is not a file"
                                 : node_ + "/local2.set is a link";
    }
    // The settings file the link names, when the settings are linked.
    const std::string& Outside() const { return outside_; }

  private:
    std::string node_;
    Kind kind_;
    std::string outside_;
};

// An importer process that dies while it builds the node's tables from the file's wave 0: the
// node's earlier tables are aside, the new ones half written. The exit status of the child (9
// when it died where it should).
inline int DieWhileBuilding(const std::string& node, const std::string& srtPath)
{
    const pid_t child = ::fork();
    if (child == 0) {
        qvimpex::SrtObservationImport imp(node);
        if (!imp.Start().empty() || !imp.LoadFile(srtPath).ok)
            ::_exit(1);
        imp.SetStageSink([](qvimpex::SrtObservationImport::Stage s) {
            if (s == qvimpex::SrtObservationImport::kBuilding)
                ::_exit(9);
        });
        qvimpex::SrtObservationImport::Request r;
        r.waves = {0};
        imp.Import(r);
        ::_exit(2);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs an import in a child process that ends at a point of the node's change, as a kill there
// would: "commit" just before the change is made final, "committed" just after. The exit
// status of the child (9 when it died there; 1 when `run` returned false, 2 when it returned).
inline int DieAt(const char* point, const std::function<bool()>& run)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QV_TEST_KILL_AT", point, 1);
        ::_exit(run() ? 2 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A second pick after Line(1, 100, 0, 3, 300, 0, 0.2, 0), on a model 0..1000 by -200..0 with
// resolution 1, and the message that refuses it.
struct PointCase {
    std::string second;
    std::string message;
};
inline std::vector<PointCase> PointCases()
{
    return {
        {Line(1, 101, 0, 4, 400, 0, 0.3, 0),
         "Source  1  has at least two different locations  (line 3)."},
        {Line(1, 100, -1, 4, 400, 0, 0.3, 0),
         "Source  1  has at least two different locations  (line 3)."},
        {Line(2, 500, 0, 3, 301, 0, 0.3, 0),
         "Receiver  3  has at least two different locations  (line 3)."},
        {Line(2, 100.5, -0.5, 4, 400, 0, 0.3, 0),
         "Sources  2  and  1  generate  resolution error ( line 3 )."},
        {Line(2, 500, 0, 4, 299.5, 0, 0.3, 0),
         "Receivers  4  and  3  generate  resolution error ( line 3 )."},
        {Line(2, 500, 0, 4, 1200, 0, 0.3, 0),
         "Source or receiver is located outside model\n( line 3 )."},
        {Line(2, 500, 50, 4, 400, 0, 0.3, 0),
         "Source or receiver is located outside model\n( line 3 )."},
    };
}

} // namespace srttest

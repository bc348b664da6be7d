// The programs built on the viewer base (the model, spread and inversion viewers, this folder's
// forward viewer, the player, and the model, spread and horizon editors), each run as the
// project manager runs it on a node whose settings file is a link to a file outside the
// project: nothing is written through the link and the user is told once, by a viewer's close
// or by an editor's start, which takes the node. The forward viewer's ray-error dialog, which
// writes the node's settings when it closes, likewise. And these programs with the solvers
// and the ray catalogue's tools, each started on a node whose project file is a pipe or a
// device.
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/atomic_file.h"
#include "platform/os/process.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/kelvo_test_window.h"
#include "resultviewers/forwardviewer/ray_err_dlg.h"
#include "tests/support/test_support.h"
#include "viewers/framework/framework_strings.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "viewers/inversionviewer/tests/inversion_node.h"
#include "viewers/player/cadro_test_video.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/inversesolver/tests/fenno_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace
{

namespace fs = std::filesystem;

// Starts the program on the node and shuts it down as the manager does; false when a step did
// not come. limit: see TCFakeManager::Limit.
bool StartAndShutDown(const std::string& program, const std::string& node,
                      const std::vector<std::string>& extra = {},
                      std::optional<std::chrono::seconds> limit = {})
{
    TCFakeManager manager;
    const auto run = viewertest::LaunchLoaded(manager, program, node, 9, extra, limit);
    if (!run)
        return false;
    manager.Command(run->started.window, mmcShutDown);
    const auto closed = manager.WaitFor(mmcClosed);
    EXPECT_TRUE(closed) << program;
    EXPECT_TRUE(run->process->Wait(30s)) << program;
    return closed.has_value() && run->process->ExitCode().value_or(-1) == 0;
}

// Starts an editor on a node it should refuse at its start: true when it ended without
// starting. One that starts after all is shut down as the manager does. limit: see
// TCFakeManager::Limit.
bool StartRefused(const std::string& program, const std::string& node,
                  const std::vector<std::string>& extra,
                  std::optional<std::chrono::seconds> limit = {})
{
    TCFakeManager manager;
    const auto process = manager.Launch(program, node, 9, extra);
    if (!process)
        return false;
    if (limit)
        manager.Limit(*process, *limit);
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (process->Wait(10ms))
            return !manager.KilledAtTheLimit();
        if (const auto started = manager.WaitFor(mmcStarted, 10ms)) {
            manager.Command(started->window, mmcShutDown);
            manager.WaitFor(mmcClosed);
            process->Wait(30s);
            return false;
        }
    }
    return false;
}

// A node of each program; what make returns keeps the node's project alive. An editor takes
// the node at its start, which refuses a linked settings file before anything is saved.
struct Viewer {
    const char* what;
    std::string program;
    std::function<std::shared_ptr<void>(std::string& node)> make;
    std::vector<std::string> extra = {};
    bool takesNode = false;
};

const Viewer kViewers[] = {
    {"model viewer", QV_MAV,
     [](std::string& node) {
         auto p = std::make_shared<nazlitest::TestProject>(viewertest::SmallProject());
         node = p->modelNode;
         return std::shared_ptr<void>(p);
     }},
    {"spread viewer", QV_DUNAI,
     [](std::string& node) {
         auto p = std::make_shared<nazlitest::TestProject>(viewertest::SmallProject());
         p->SetSpread({{1, 10.0f, 0.0f}}, {{2, 50.0f, 0.0f}, {3, 90.0f, 0.0f}});
         node = p->obsNode;
         return std::shared_ptr<void>(p);
     }},
    {"inversion viewer", QV_RUDGE2,
     [](std::string& node) {
         auto n = std::make_shared<rudgetest::InversionNode>(2, 2, rudgetest::HandWorked());
         node = n->ipNode;
         return std::shared_ptr<void>(n);
     }},
    {"forward viewer", QV_KELVO2,
     [](std::string& node) {
         std::shared_ptr<nazlitest::TestProject> p =
             kelvotest::TracedNode(pkFATomography, nazlitest::SurfaceStations(50, 950, 450, 1),
                                   nazlitest::SurfaceStations(0, 1000, 200, 101));
         node = p->fpNode;
         // The first start fills the node's ray cells and control values, which it writes
         // only into a node whose settings are its own: the link comes after it.
         EXPECT_TRUE(StartAndShutDown(QV_KELVO2, node));
         return std::shared_ptr<void>(p);
     }},
    {"player", QV_CADRO2,
     [](std::string& node) {
         std::shared_ptr<nazlitest::TestProject> p = cadrotest::RecordedNode();
         node = p->fpNode;
         return std::shared_ptr<void>(p);
     }},
    {"model editor",
     QV_SABO2,
     [](std::string& node) {
         auto p = std::make_shared<nazlitest::TestProject>(viewertest::SmallProject());
         node = p->modelNode;
         return std::shared_ptr<void>(p);
     },
     {"1"},
     true},
    {"spread editor",
     QV_PILK,
     [](std::string& node) {
         auto p = std::make_shared<nazlitest::TestProject>(viewertest::SmallProject());
         p->SetSpread({{1, 10.0f, 0.0f}}, {{2, 50.0f, 0.0f}});
         node = p->obsNode;
         return std::shared_ptr<void>(p);
     },
     {},
     true},
    {"horizon builder",
     QV_MURN,
     [](std::string& node) {
         // A reflected wave's catalogue on the observation node.
         nazlitest::ModelLayout m;
         m.right = 100.0f;
         m.bottom = -20.0f;
         m.nx = 9;
         m.nz = 11;
         auto p = std::make_shared<nazlitest::TestProject>(pkModelling, m, std::vector<int>{0, 10},
                                                           5.0f, 1.0f);
         const std::vector<nazlitest::Station> sources = {{1, 20.0f, -1.0f}};
         const std::vector<nazlitest::Station> receivers = {{11, 30.0f, -1.0f}};
         p->SetSpread(sources, receivers);
         p->AddAllCouples(10, sources, receivers);
         node = p->obsNode;
         return std::shared_ptr<void>(p);
     },
     {},
     true},
};

} // namespace

TEST(ViewerSettingsLink, ClosingAViewerWritesNothingThroughALinkedSettingsFile)
{
    fs::create_directories(S2_GetCtrlDir());
    fs::create_directories(S2_GetTempDir());
    for (const Viewer& v : kViewers) {
        SCOPED_TRACE(v.what);
        std::string node;
        const std::shared_ptr<void> keep = v.make(node);
        ASSERT_FALSE(node.empty());
        // The node's own settings move outside; the viewer reads them through the link.
        const std::string settings = node + "/local2.set";
        const std::string outside = qvtest::MakeTempDir("outside") + "/local2.set";
        if (fs::exists(settings))
            fs::rename(settings, outside);
        else
            qvtest::WriteFile(outside, "[OUTSIDE]\r\nKept=1\r\n");
        fs::create_symlink(outside, settings);
        const std::string before = qvtest::ReadFile(outside);

        qvtest::ClearMessageLog();
        if (v.takesNode) {
            EXPECT_TRUE(StartRefused(v.program, node, v.extra));
        } else {
            // The manager still learns that the viewer closed, after the box.
            EXPECT_TRUE(StartAndShutDown(v.program, node, v.extra));
        }

        EXPECT_EQ(qvtest::ReadFile(outside), before);
        EXPECT_TRUE(fs::is_symlink(settings));
        // Told once what is wrong and what to do, in the words a start that takes the node
        // uses, and not as a fault of the user's rights: by the viewer's close, or by the
        // editor's start, which then saves nothing.
        const std::string refusal = qvset::NodeSettingsNotPlainText(settings, true);
        const std::string box = v.takesNode ? refusal : "Error saving program's data.\\n" + refusal;
        int told = 0;
        for (const std::string& line : qvtest::MessageLogLines()) {
            told += line.rfind("error\t", 0) == 0 && line.size() >= box.size() + 1 &&
                    line.compare(line.size() - box.size() - 1, std::string::npos, "\t" + box) == 0;
            EXPECT_EQ(line.find("access rights"), std::string::npos) << line;
        }
        EXPECT_EQ(told, 1) << testing::PrintToString(qvtest::MessageLogLines());
    }
}

TEST(ViewerSettingsLink, TheRayErrorDialogWritesNothingThroughALinkedSettingsFile)
{
    const std::shared_ptr<nazlitest::TestProject> p =
        kelvotest::TracedNode(pkFATomography, nazlitest::SurfaceStations(50, 950, 300, 1),
                              nazlitest::SurfaceStations(0, 1000, 100, 101));
    kelvotest::KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.SampleAllRays());
    const std::string settings = p->fpNode + "/local2.set";
    const std::string outside = qvtest::MakeTempDir("outside") + "/local2.set";
    fs::rename(settings, outside);
    fs::create_symlink(outside, settings);
    const std::string before = qvtest::ReadFile(outside);
    qvtest::ClearMessageLog();

    {
        TRayErrDistrDlg dlg(s.w.get());
        dlg.Setup(*s.dm, p->fpNode);
        dlg.accept();
    }

    EXPECT_EQ(qvtest::ReadFile(outside), before);
    EXPECT_TRUE(fs::is_symlink(settings));
    EXPECT_EQ(kelvotest::LogCount("The curve attributes were not saved.\\n" +
                                  qvset::NodeSettingsNotPlainText(settings, true)),
              1)
        << testing::PrintToString(qvtest::MessageLogLines());
    // The window's own close is refused the same way; the settings go back for it.
    fs::remove(settings);
    fs::rename(outside, settings);
    s.Close();
}

// A pipe, or a link to a device, in the place of a node file a viewer reads at its start (its
// settings; the model viewer's horizon list): the viewer neither waits on it nor reads it, starts
// as it does without the file, tells the user why in the node file's refusal, and ends at the
// manager's shutdown. A watch lets a viewer that waits on the pipe go, and a limit kills one that
// reads the device without end, so that either fails the test rather than holds it.
TEST(ViewerNodeFiles, APipeOrADeviceWhereAViewerReadsANodeFileIsToldNeverWaitedOn)
{
    fs::create_directories(S2_GetCtrlDir());
    fs::create_directories(S2_GetTempDir());
    struct Place {
        const char* file;
        std::function<std::string(const std::string& path, bool link, bool opens)> told;
        bool modelViewerOnly;
    };
    const Place places[] = {
        // A viewer that opens without them says so; one that cannot open without them (an
        // editor, which takes the node, and the forward viewer, which must write its control
        // values) tells the take's refusal.
        {"local2.set",
         [](const std::string& p, bool link, bool opens) {
             return opens ? qvset::NodeSettingsNotPlainText(p, link, viewerfw::kOpensWithDefaults)
                          : qvset::NodeSettingsNotPlainText(p, link);
         },
         false},
        {"model2.qhz",
         [](const std::string& p, bool link, bool) { return qvos::NodeFileNotPlainText(p, link); },
         true},
    };
    // A viewer that reads a device without end is killed here rather than at ctest's limit.
    constexpr auto kLimit = 10s;
    for (const Viewer& v : kViewers) {
        for (const Place& place : places) {
            if (place.modelViewerOnly && v.program != QV_MAV)
                continue;
            for (const auto [what, link] : qvtest::kNotPlainFiles) {
                SCOPED_TRACE(std::string(v.what) + ", " + place.file + ", " + what);
                std::string node;
                const std::shared_ptr<void> keep = v.make(node);
                ASSERT_FALSE(node.empty());
                const std::string path = node + "/" + place.file;
                qvtest::PutNotPlainFile(path, link);

                qvtest::ClearMessageLog();
                std::optional<qvtest::PipeWatch> watch;
                if (!link)
                    watch.emplace(path, 10s);
                // The forward viewer must write the control values it could not read into the
                // node, which no program takes with such settings: it ends by itself.
                if (v.program == std::string(QV_KELVO2) &&
                    place.file == std::string("local2.set")) {
                    TCFakeManager manager;
                    const auto process = manager.Launch(v.program, node, 9);
                    ASSERT_TRUE(process);
                    manager.Limit(*process, kLimit);
                    EXPECT_TRUE(process->Wait(30s));
                    EXPECT_FALSE(manager.KilledAtTheLimit()) << "the viewer never ended";
                    process->Kill(SIGKILL);
                } else if (v.takesNode) {
                    // An editor takes the node at its start, which refuses the file.
                    EXPECT_TRUE(StartRefused(v.program, node, v.extra, kLimit));
                } else {
                    EXPECT_TRUE(StartAndShutDown(v.program, node, v.extra, kLimit));
                }
                if (!link) {
                    EXPECT_FALSE(watch->LetAReaderGo()) << "the viewer waited on the pipe";
                    watch.reset();
                    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                    EXPECT_LT(writer, 0) << "the viewer still waits on the pipe";
                    if (writer >= 0)
                        ::close(writer);
                }
                const bool opens = !v.takesNode && v.program != std::string(QV_KELVO2);
                const std::string told = place.told(path, link, opens);
                int shown = 0;
                int errors = 0;
                for (const std::string& line : qvtest::MessageLogLines()) {
                    errors += line.rfind("error\t", 0) == 0;
                    shown += line.rfind("error\t", 0) == 0 && line.size() >= told.size() &&
                             line.compare(line.size() - told.size(), told.size(), told) == 0;
                    // Never told in words of what the program does not do.
                    if (!opens)
                        EXPECT_EQ(line.find(viewerfw::kOpensWithDefaults), std::string::npos);
                }
                EXPECT_EQ(shown, 1) << testing::PrintToString(qvtest::MessageLogLines());
                // Once: a viewer's close, refused the same, does not tell it again.
                EXPECT_EQ(errors, 1) << testing::PrintToString(qvtest::MessageLogLines());
            }
        }
    }
}

// A pipe, or a link to a device, in the place of the project file, under every program that
// starts on a node and reads it: the program neither waits on it nor reads it, and ends after
// one box that gives the project file's words, then the file and why. A watch lets a program
// that waits on the pipe go, so that it fails the test rather than holds it.
TEST(ProgramProjectFile, APipeOrADeviceInTheProjectFilesPlaceIsToldNeverWaitedOn)
{
    fs::create_directories(S2_GetCtrlDir());
    fs::create_directories(S2_GetTempDir());
    std::vector<Viewer> programs(std::begin(kViewers), std::end(kViewers));
    // A project of one couple, on its forward-problem node or its observation node.
    const auto oneCouple = [](bool forwardNode) {
        return [forwardNode](std::string& node) {
            auto p = std::make_shared<nazlitest::TestProject>(viewertest::SmallProject());
            const std::vector<nazlitest::Station> s = {{1, 10.0f, 0.0f}};
            const std::vector<nazlitest::Station> r = {{2, 50.0f, 0.0f}};
            p->SetSpread(s, r);
            p->AddAllCouples(0, s, r);
            node = forwardNode ? p->fpNode : p->obsNode;
            return std::shared_ptr<void>(p);
        };
    };
    programs.push_back({"forward solver", QV_NAZLI2, oneCouple(true)});
    programs.push_back({"inverse solver", QV_FENNO2, [](std::string& node) {
                            fennotest::FixtureSpec rays;
                            rays.rays = {fennotest::RowRay(1, 2, 0, 0, 2, true),
                                         fennotest::RowRay(2, 2, 1, 0, 2, false)};
                            auto p = std::make_shared<fennotest::FixtureProject>(
                                fennotest::MakeProject(rays));
                            node = p->ipNode;
                            return std::shared_ptr<void>(p);
                        }});
    // The ray catalogue's tools give their own words for it.
    programs.push_back({"ray catalogue editor", QV_JORRA, oneCouple(false), {"201", "1"}});
    programs.push_back({"ray catalogue viewer", QV_PINDLE, oneCouple(false), {"201", "0"}});
    for (const Viewer& v : programs) {
        for (const auto [what, link] : qvtest::kNotPlainFiles) {
            SCOPED_TRACE(std::string(v.what) + ", " + what);
            std::string node;
            const std::shared_ptr<void> keep = v.make(node);
            ASSERT_FALSE(node.empty());
            // The project's folder is the one above the node that holds the project file.
            std::string file;
            for (fs::path folder = node; file.empty() && folder.has_relative_path();
                 folder = folder.parent_path())
                GetQV2ProjFile(folder.string(), file);
            ASSERT_FALSE(file.empty());
            qvtest::PutNotPlainFile(file, link);

            qvtest::ClearMessageLog();
            std::optional<qvtest::PipeWatch> watch;
            if (!link)
                watch.emplace(file, 10s);
            {
                TCFakeManager manager;
                const auto process = manager.Launch(v.program, node, 9, v.extra);
                ASSERT_TRUE(process);
                // The program ends by itself; the manager's side is kept moving meanwhile.
                const auto end = std::chrono::steady_clock::now() + 30s;
                bool ended = false;
                while (!ended && std::chrono::steady_clock::now() < end) {
                    ended = process->Wait(10ms);
                    manager.WaitFor(mmcClosed, 10ms);
                }
                EXPECT_TRUE(ended) << "the program did not end";
                if (!ended)
                    process->Kill(SIGKILL);
            }
            if (!link) {
                EXPECT_FALSE(watch->LetAReaderGo()) << "the program waited on the pipe";
                watch.reset();
            }
            const std::string told = "\\n" + qvos::NodeFileNotPlainText(file, link);
            int boxes = 0;
            int shown = 0;
            for (const std::string& line : qvtest::MessageLogLines()) {
                if (line.rfind("error\t", 0) != 0)
                    continue;
                ++boxes;
                const bool catalogueTool =
                    v.program == std::string(QV_JORRA) || v.program == std::string(QV_PINDLE);
                const std::string lead = catalogueTool ? "\tError opening project file."
                                                       : "\tError reading project file.";
                shown += line.find(lead) != std::string::npos && line.size() >= told.size() &&
                         line.compare(line.size() - told.size(), told.size(), told) == 0;
            }
            EXPECT_EQ(boxes, 1) << testing::PrintToString(qvtest::MessageLogLines());
            EXPECT_EQ(shown, 1) << testing::PrintToString(qvtest::MessageLogLines());
        }
    }
}

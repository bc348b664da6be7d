/*
 * Tests node levels, special folders and captions on plain path strings, and Init and Load on a
 * real folder tree. Tree builds that tree in a temporary working folder: it saves a project in the
 * project folder and nests one node of each level beneath it. Where links or dot names are
 * involved, results are compared with std::filesystem::canonical paths.
 */
#include "model/project/project.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// A first-arrival project "Line 7" in a working folder with one node of each level.
struct Tree {
    // work is declared first, so it is set before the initializer list builds proj and the node
    // paths from it.
    std::string work = qvtest::MakeTempDir("work");
    std::string proj, model, obs, fp, ip;

    explicit Tree(TCProjKind kind = pkFATomography, const std::string& name = "Line 7",
                  const std::string& modelName = "model 1")
        : proj(work + "/" + name), model(proj + "/" + modelName), obs(model + "/observations 2"),
          fp(obs + "/fp 5"), ip(fp + "/ip 3")
    {
        std::filesystem::create_directories(ip);
        TCQV2Project p;
        p.Kind = kind;
        p.ProjectDir = proj;
        p.ModelRect = BCFRect(0.0f, 100.0f, 1000.0f, 0.0f);
        p.Resolution = FPoint(1.0f, 1.0f);
        // The saved project gives Init and Load a project folder to find above the nodes.
        EXPECT_TRUE(p.Save());
    }
};

} // namespace

TEST(NodeFolders, SpecialFolders)
{
    const std::string m = "/w/P/model 1", o = m + "/observations 2", f = o + "/fp 5",
                      i = f + "/ip 3";
    // GetSpecialFolder works on path text alone; none of these folders exists.
    EXPECT_EQ(TCQV2Project::GetSpecialFolder(i, "model "), m);
    EXPECT_EQ(TCQV2Project::GetSpecialFolder(i, "observations "), o);
    EXPECT_EQ(TCQV2Project::GetSpecialFolder(f, "fp "), f);
    // An observations node lies above the fp level, so it has no fp folder.
    EXPECT_EQ(TCQV2Project::GetSpecialFolder(o, "fp "), "");
    EXPECT_EQ(TCQV2Project::GetSpecialFolder(o, "observations "), o);
    // The prefix is matched without regard to case.
    EXPECT_EQ(TCQV2Project::GetSpecialFolder("/w/P/Model 2", "model "), "/w/P/Model 2");
    EXPECT_EQ(TCQV2Project::GetSpecialFolder("/w/P/xfp 1", "model "), "");
    EXPECT_EQ(TCQV2Project::GetSpecialFolder("", "model "), "");
    // A trailing separator is ignored: the fp node still climbs two parents to the model folder.
    EXPECT_EQ(TCQV2Project::GetSpecialFolder(f + "/", "model "), m);
}

TEST(NodeFolders, KindsComeFromThePrefix)
{
    struct Case {
        const char* name;
        int kind; // 0 model, 1 observations, 2 fp, 3 ip, -1 none
    };
    // "my model 1", "xfp 1", "skip 2" and "sip 1" show that the prefix must start the name; the
    // same letters inside a name do not count.
    const Case cases[] = {
        {"model 1", 0}, {"Model 2", 0}, {"Observations 4", 1}, {"observations 2", 1},
        {"FP 5", 2},    {"ip 3", 3},    {"xfp 1", -1},         {"my model 1", -1},
        {"skip 2", -1}, {"sip 1", -1},  {"models", -1},
    };
    for (const Case& c : cases) {
        TCQV2Project p;
        p.NodeDir = std::string("/w/P/") + c.name;
        EXPECT_EQ(p.IsInitialModel(), c.kind == 0) << c.name;
        EXPECT_EQ(p.IsObsrvNode(), c.kind == 1) << c.name;
        EXPECT_EQ(p.IsFPNode(), c.kind == 2) << c.name;
        EXPECT_EQ(p.IsIPNode(), c.kind == 3) << c.name;
    }
    TCQV2Project none;
    EXPECT_FALSE(none.IsInitialModel());
    EXPECT_EQ(none.GetNodeName(), "");
    EXPECT_EQ(none.GetObsrvName(), "");
    EXPECT_EQ(none.GetFullNodeName(), "");
}

TEST(NodeFolders, InitFindsTheProjectAndNamesTheNode)
{
    Tree t;
    TCQV2Project p;
    ASSERT_TRUE(p.Init(t.fp));
    EXPECT_EQ(p.ProjectDir, t.proj);
    EXPECT_EQ(p.NodeDir, t.fp);
    EXPECT_EQ(p.GetIniModelDir(), t.model);
    EXPECT_EQ(p.GetObsrvDir(), t.obs);
    EXPECT_EQ(p.GetWorkDir(), t.work);
    EXPECT_EQ(p.GetQV2ProjName(), "Line 7");
    EXPECT_EQ(p.GetModelName(), "model 1");
    EXPECT_EQ(p.GetObsrvName(), "observations 2");
    EXPECT_EQ(p.GetNodeName(), "fp 5");
    EXPECT_EQ(p.GetTreeFileName(), t.proj + "/proctree.tv");
    EXPECT_EQ(p.GetDocFileName(), t.proj + "/attached.rtf");
    // pkFATomography gives "I: ", and the numbers 1, 2 and 5 come from "model 1", "observations 2"
    // and "fp 5".
    EXPECT_EQ(p.GetFullNodeName(), "I: Line 7//1/2/5");
    ASSERT_TRUE(p.Init(t.ip));
    EXPECT_EQ(p.GetFullNodeName(), "I: Line 7//1/2/5/3");

    // A folder that is no node is refused without a look at its ancestors.
    TCQV2Project q;
    // "results" has no level prefix, so Init fails and leaves both folders empty.
    EXPECT_FALSE(q.Init(t.fp + "/results"));
    EXPECT_EQ(q.ProjectDir, "");
    EXPECT_EQ(q.NodeDir, "");
}

TEST(NodeFolders, ModellingProjectCaption)
{
    Tree t(pkModelling);
    TCQV2Project p;
    ASSERT_TRUE(p.Init(t.obs));
    EXPECT_EQ(p.GetFullNodeName(), "M: Line 7//1/2");
}

TEST(NodeFolders, FullNodeNameEndsForAnyFolder)
{
    TCQV2Project p;
    p.Kind = pkModelling;
    // Every pair, including the root, empty and relative paths, must produce a caption starting
    // with "M: ", which shows that the loop in GetFullNodeName ends.
    const char* projects[] = {"/w/Line 7", "", "/", "/w/Line 7/", "/other/place", "relative"};
    const char* nodes[] = {"/w/Line 7/model 1", "/",  "model 1",
                           "/elsewhere/fp 9",   "//", "/w/Line 7",
                           "/w/Line 7x/model 4"};
    for (const char* proj : projects)
        for (const char* node : nodes) {
            p.ProjectDir = proj;
            p.NodeDir = node;
            const std::string name = p.GetFullNodeName();
            EXPECT_EQ(name.rfind("M: ", 0), 0u) << proj << " | " << node;
        }
    p.ProjectDir = "/w/Line 7";
    p.NodeDir = "/w/Line 7x/model 4";
    EXPECT_EQ(p.GetFullNodeName(), "M: Line 7//4");
    p.ProjectDir.assign(1, '/'); // the filesystem root
    p.NodeDir = "/model 1/observations 2";
    // The root has an empty last name, so the caption holds no project name before "//1/2".
    EXPECT_EQ(p.GetFullNodeName(), "M: //1/2");
}

// A node path is read by its names: "." and ".." lead where the system takes them (a ".."
// behind a link to the parent of the link's target), and a backslash is part of a name.
TEST(NodeFolders, DotNamesAreResolvedAndBackslashesAreNames)
{
    namespace fs = std::filesystem;
    Tree t;
    // The link target is relative to the project folder, so "lnk" leads to the observations node
    // and "lnk/.." to the model folder.
    fs::create_directory_symlink("model 1/observations 2", t.proj + "/lnk");
    auto real = [](const std::string& path) { return fs::canonical(path).string(); };
    struct Case {
        std::string node;
        std::string nodeDir; // "" when Init refuses
    };
    // "fp 5/../../.." is the project folder itself, which is no node, so Init refuses it.
    // "lnk/../../model 1" reaches the project and then the model folder, because ".." follows the
    // link's target.
    const Case cases[] = {
        {t.obs + "/../observations 2/fp 5", t.fp},
        {t.fp + "/..", t.obs},
        {t.model + "/./observations 2", t.obs},
        {t.fp + "/ip 3/../../fp 5/", t.fp},
        {t.fp + "/../..", t.model},
        {t.proj + "/lnk/../observations 2/fp 5", t.fp},
        {t.fp + "/../../..", ""},
        {t.proj + "/lnk/../../model 1", t.model}, // as text it would leave the project
    };
    for (const Case& c : cases) {
        TCQV2Project p;
        if (c.nodeDir.empty()) {
            EXPECT_FALSE(p.Init(c.node)) << c.node;
            continue;
        }
        ASSERT_TRUE(p.Init(c.node)) << c.node;
        EXPECT_EQ(p.NodeDir, real(c.nodeDir)) << c.node;
        EXPECT_EQ(p.ProjectDir, real(t.proj)) << c.node;
        EXPECT_EQ(p.GetNodeName(), fs::path(c.nodeDir).filename().string()) << c.node;
        // GetSpecialFolder resolves dot names too, so every case finds the same canonical model
        // folder.
        EXPECT_EQ(TCQV2Project::GetSpecialFolder(c.node, "model "), real(t.model)) << c.node;
    }
    TCQV2Project q;
    // Load accepts a path with dot names and stores the resolved project folder.
    ASSERT_TRUE(q.Load(t.model + "/.."));
    EXPECT_EQ(q.ProjectDir, real(t.proj));
    EXPECT_EQ(q.GetQV2ProjName(), "Line 7");

    // Backslashes in the project's and the model node's names.
    Tree b(pkFATomography, "Line\\7", "model 1\\a");
    TCQV2Project r;
    ASSERT_TRUE(r.Init(b.ip));
    EXPECT_EQ(r.ProjectDir, b.proj);
    EXPECT_EQ(r.GetQV2ProjName(), "Line\\7");
    EXPECT_EQ(r.GetModelName(), "model 1\\a");
    EXPECT_EQ(r.GetTreeFileName(), b.proj + "/proctree.tv");
}

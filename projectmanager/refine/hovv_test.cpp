// The refined velocity of a model node: the function on tables it makes, and the program as
// the manager runs it.
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/settings.h"
#include "platform/os/process.h"
#include "projectmanager/refine/velocity_refine.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using Record = std::array<qvdb::Value, 9>;

qvdb::Value Num(double v)
{
    return qvdb::Value(v);
}

// A model table of three nodes: x, z, initial velocity, fixed flag, coverage and the inverted
// velocity given; column 6 left null.
std::vector<Record> Nodes(const std::array<double, 3>& inverted)
{
    // Column 4 starts at 1500 + i, so any write shows, and node 1 alone has the fixed flag set, so
    // the copy is seen to reach fixed nodes too.
    std::vector<Record> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(Record{qvdb::Value(std::int64_t(i)), Num(10.0 * i), Num(0.0), Num(-5.0 * i),
                               Num(1500.0 + i), Num(i == 1 ? 1.0 : 0.0), qvdb::Value(),
                               Num(3.0 + i), Num(inverted[i])});
    return nodes;
}

std::string ModelFolder(const std::vector<Record>& nodes)
{
    // EXPECT is used rather than ASSERT because gtest's ASSERT cannot be used in a function that
    // returns a value, so the folder is returned even when creation fails.
    const std::string folder = qvtest::MakeTempDir("Model 2");
    EXPECT_TRUE(S2_CreateDBTable(folder, "model.db"));
    qvdb::Table t(folder, "model.db");
    t.Open();
    for (const Record& r : nodes)
        t.AppendRecord(std::span<const qvdb::Value>(r.data(), r.size()));
    return folder;
}

std::vector<Record> ReadTable(const std::string& folder)
{
    std::vector<Record> out;
    qvdb::Table t(folder, "model.db");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        Record r;
        // All nine columns are read as values, so the null column 6 and the fixed flags are
        // compared too.
        for (int c = 0; c < 9; ++c)
            r[c] = t.Fields(c).AsValue();
        out.push_back(r);
    }
    return out;
}

TEST(RefinedVelocity, ColumnEightBecomesTheVelocityAndNothingElseChanges)
{
    const auto before = Nodes({2100.0, 2250.5, 2400.25});
    const std::string folder = ModelFolder(before);
    std::string error;
    ASSERT_TRUE(ReplaceInitialVelocity(folder, &error)) << error;
    const auto after = ReadTable(folder);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        for (int c = 0; c < 9; ++c) {
            // Only column 4 should change, taking the node's column 8 value: node 1's 1501 becomes
            // 2250.5.
            const qvdb::Value& want = c == 4 ? before[i][8] : before[i][c];
            EXPECT_EQ(after[i][c], want) << "node " << i << " column " << c;
        }
    }
}

TEST(RefinedVelocity, RefusedCasesLeaveTheFolderAsItWas)
{
    struct Case {
        const char* name;
        std::array<double, 3> inverted;
    };
    for (const Case& c :
         {Case{"zero", {2100.0, 0.0, 2400.0}}, Case{"negative", {-1.0, 2.0, 3.0}}}) {
        const auto before = Nodes(c.inverted);
        const std::string folder = ModelFolder(before);
        std::string error;
        EXPECT_FALSE(ReplaceInitialVelocity(folder, &error)) << c.name;
        EXPECT_NE(error.find("no refined velocity"), std::string::npos) << error;
        EXPECT_EQ(ReadTable(folder), before) << c.name;
    }

    // A table that exists but has no rows gives the empty-table reason, not the refined-velocity
    // one.
    const std::string empty = ModelFolder({});
    std::string error;
    EXPECT_FALSE(ReplaceInitialVelocity(empty, &error));
    EXPECT_EQ(error, "The model table holds no nodes.");

    const std::string bare = qvtest::MakeTempDir("Model 3");
    EXPECT_FALSE(ReplaceInitialVelocity(bare, &error));
    EXPECT_NE(error.find("There is no model table"), std::string::npos) << error;
    // The folder stays empty because the function checks for the table before the filer could
    // create one.
    EXPECT_TRUE(fs::is_empty(bare));
}

// Returns -1 when the process cannot start and -2 when it gives no exit code, so neither can be
// read as the program's 0 or 1.
int RunHovv(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{QV_HOVV};
    argv.insert(argv.end(), args.begin(), args.end());
    auto p = qvos::StartProcess(argv);
    if (!p)
        return -1;
    p->Wait();
    return p->ExitCode().value_or(-2);
}

TEST(HovvProgram, ExitCodesAsTheManagerReadsThem)
{
    const auto good = Nodes({2000.0, 2100.0, 2200.0});
    const std::string folder = ModelFolder(good);
    EXPECT_EQ(RunHovv({folder}), 0);
    const auto after = ReadTable(folder);
    ASSERT_EQ(after.size(), 3u);
    // Node 2's column 4 now holds its column 8 value.
    EXPECT_EQ(after[2][4], Num(2200.0));

    const auto zero = Nodes({0.0, 2100.0, 2200.0});
    const std::string refused = ModelFolder(zero);
    EXPECT_EQ(RunHovv({refused}), 1);
    // A refused run leaves the table as it was made.
    EXPECT_EQ(ReadTable(refused), zero);

    const std::string bare = qvtest::MakeTempDir("Model 4");
    EXPECT_EQ(RunHovv({bare}), 1);
    // A bare folder gains no model table.
    EXPECT_FALSE(fs::exists(bare + "/model.db"));

    // Zero arguments and two arguments both end with 1.
    EXPECT_EQ(RunHovv({}), 1);
    EXPECT_EQ(RunHovv({folder, "extra"}), 1);
}

// A model node that another program changes is left alone: hovv says so and ends with 1.
TEST(HovvProgram, ANodeAnotherProgramHoldsIsLeftAsItWas)
{
    const auto nodes = Nodes({2000.0, 2100.0, 2200.0});
    const std::string folder = ModelFolder(nodes);
    const qvdbtest::NodeHeldElsewhere holder(folder);
    // The hold must be in place before the run, or the test would prove nothing.
    ASSERT_TRUE(holder.Held());
    // The variable is set only around the run and removed after it, so later tests do not see it.
    setenv("QUORVEL_NODE_LOCK_WAIT_MS", "50", 1);
    EXPECT_EQ(RunHovv({folder}), 1);
    unsetenv("QUORVEL_NODE_LOCK_WAIT_MS");
    // The held table is unchanged.
    EXPECT_EQ(ReadTable(folder), nodes);
}

} // namespace

// The data module's processing-tree table: records by key, comments, the delete query.
#include "foundation/settings/settings.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/manager/hovan_dm.h"
#include "projectmanager/manager/tree_test_records.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using hovtreetest::ReadRecords;
using hovtreetest::Records;

class TreeTable : public ::testing::Test
{
  protected:
    // Each test gets a new data module and a fresh temporary folder. The UI test app is brought up
    // before the module is made, and CreateTree leaves the table created and open.
    void SetUp() override
    {
        qvuitest::App();
        owned = std::make_unique<THovanDM>();
        folder = qvtest::MakeTempDir("Line 7");
        std::string error;
        ASSERT_TRUE(dm().CreateTree(folder, &error)) << error;
    }
    // Removes the SQL trace hook so a hook capturing a test's local vector does not outlive that
    // test.
    void TearDown() override { qvdb::SetSqlTraceHook({}); }

    std::unique_ptr<THovanDM> owned;
    THovanDM& dm() { return *owned; }
    std::string folder;
};

TEST_F(TreeTable, RecordsKeepTheirCommentsRightTrimmed)
{
    dm().AddNodeRec({1, 0, 0, 0}, "Model defined on orthogonal grid  ");
    dm().AddNodeRec({1, 1, 0, 0}, "");
    // The record already exists, so {1,1,0,0} keeps its empty comment.
    dm().EnsureNodeRec({1, 1, 0, 0}, "not written: the record exists");
    // The tab and trailing blanks are stripped; the two leading blanks stay.
    dm().EnsureNodeRec({1, 2, 0, 0}, "  leading blanks stay\t");
    EXPECT_EQ(ReadRecords(folder), (Records{{{1, 0, 0, 0}, "Model defined on orthogonal grid"},
                                            {{1, 1, 0, 0}, ""},
                                            {{1, 2, 0, 0}, "  leading blanks stay"}}));
    EXPECT_EQ(dm().GetNodeComment({1, 0, 0, 0}), "Model defined on orthogonal grid");
    EXPECT_EQ(dm().LastCommentRead(), "Model defined on orthogonal grid");
    // A missing node reads as "", and LastCommentRead follows that latest read.
    EXPECT_EQ(dm().GetNodeComment({3, 0, 0, 0}), "");
    EXPECT_EQ(dm().LastCommentRead(), "");
}

// After the failed lookup of {1,2,0,0}, SetNodeComment must append a new record rather than
// overwrite whichever record is current.
TEST_F(TreeTable, ACommentIsWrittenByKeyAndNeverIntoAnotherNode)
{
    dm().AddNodeRec({1, 0, 0, 0}, "model");
    dm().AddNodeRec({1, 1, 0, 0}, "observations");
    // A search that finds nothing leaves the table standing on some other record.
    EXPECT_EQ(dm().GetNodeComment({1, 2, 0, 0}), "");
    dm().SetNodeComment({1, 2, 0, 0}, "new node  ");
    dm().SetNodeComment({1, 0, 0, 0}, "model, edited ");
    EXPECT_EQ(ReadRecords(folder), (Records{{{1, 0, 0, 0}, "model, edited"},
                                            {{1, 1, 0, 0}, "observations"},
                                            {{1, 2, 0, 0}, "new node"}}));
}

TEST_F(TreeTable, DeletingANodesRecordsRunsTheQueryOnItsSubtreeOnly)
{
    // {1,12,0,0} and {2,2,0,0} each share one number with {1,2,0,0} and must survive its deletion.
    const std::vector<THovanNodeKey> keys = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0},
                                             {1, 2, 1, 0}, {1, 2, 1, 1}, {2, 0, 0, 0},
                                             {2, 2, 0, 0}, {1, 12, 0, 0}};
    for (const THovanNodeKey& k : keys)
        dm().AddNodeRec(k, "c");
    std::vector<std::string> texts;
    // Collects each executed SQL text, so the test can check that exactly one statement ran and
    // what it said.
    qvdb::SetSqlTraceHook(
        [&](const std::string&, const std::string& text) { texts.push_back(text); });

    dm().DeleteNodeRecs({1, 2, 0, 0});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "DELETE FROM  \"ptree.db\"\nWHERE  ( ( FM = 1 ) AND ( FO = 2 ) )");
    Records left = ReadRecords(folder);
    // Eight records minus the three in the {1,2} subtree leave five.
    EXPECT_EQ(left.size(), 5u);
    EXPECT_FALSE(left.count({1, 2, 0, 0}) || left.count({1, 2, 1, 0}) || left.count({1, 2, 1, 1}));
    EXPECT_TRUE(left.count({2, 2, 0, 0}) && left.count({1, 12, 0, 0}) && left.count({1, 1, 0, 0}));
    // The table sees the deletion at once.
    EXPECT_EQ(dm().GetNodeComment({1, 2, 1, 0}), "");

    dm().DeleteNodeRecs({1, 0, 0, 0});
    EXPECT_EQ(texts.back(), "DELETE FROM  \"ptree.db\"\nWHERE  ( ( FM = 1 ) )");
    // Deleting model 1 removes all its nodes, leaving only model 2's two records.
    EXPECT_EQ(ReadRecords(folder), (Records{{{2, 0, 0, 0}, "c"}, {{2, 2, 0, 0}, "c"}}));

    dm().AddNodeRec({2, 2, 1, 3}, "c");
    // A full four-number key puts all four fields in the clause and removes just that one record.
    dm().DeleteNodeRecs({2, 2, 1, 3});
    EXPECT_EQ(texts.back(), "DELETE FROM  \"ptree.db\"\nWHERE  ( ( FM = 2 ) AND ( FO = 2 ) AND "
                            "( FF = 1 ) AND ( FI = 3 ) )");
    EXPECT_EQ(ReadRecords(folder).size(), 2u);
}

TEST_F(TreeTable, AProjectWithoutTheTableIsReported)
{
    std::string error;
    // A fresh empty folder has no "ptree.db", so the open fails with a message and the table stays
    // inactive.
    EXPECT_FALSE(dm().OpenTree(qvtest::MakeTempDir("empty"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(dm().p_tabTree.Active());
}

} // namespace

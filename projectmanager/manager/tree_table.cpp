// The data module's processing-tree table "ptree.db": one record per node, keyed by the node's
// four level numbers, holding the node comment.
#include "projectmanager/manager/hovan_dm.h"

#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/text_core.h"
#include "projectmanager/manager/tree_names.h"

#include <fmt/format.h>

#include <array>

namespace
{

// One key field per level in key order, used to build the delete query's WHERE clause.
// AppendRecord takes the four key values in this order, followed by the comment.
constexpr std::array<const char*, hovtree::kLevels> kKeyFields = {"FM", "FO", "FF", "FI"};
constexpr char kCommentField[] = "FCom";

std::array<qvdb::Value, hovtree::kLevels> KeyValues(const THovanNodeKey& key)
{
    std::array<qvdb::Value, hovtree::kLevels> values;
    for (int i = 0; i < hovtree::kLevels; ++i)
        values[i] = qvdb::Value(std::int64_t(key[i]));
    return values;
}

// On success the found record becomes the table's current record, which GetNodeComment reads and
// SetNodeComment edits.
bool FindRecord(qvdb::Table& table, const THovanNodeKey& key)
{
    const auto values = KeyValues(key);
    return table.FindKey(std::span<const qvdb::Value>(values.data(), values.size()));
}

std::string RightTrimmed(std::string_view text)
{
    // Comments are stored and read without trailing blanks; leading blanks stay.
    return std::string(qvos::TrimRight(text));
}

} // namespace

bool THovanDM::CreateTree(const std::string& projectFolder, std::string* error)
{
    // Any open table is closed first. If creation fails, the tree stays closed and `error` holds
    // the reason.
    CloseTree();
    if (!S2_CreateDBTable(projectFolder, SharedNames::kProcTreeTable, error))
        return false;
    return OpenTree(projectFolder, error);
}

bool THovanDM::OpenTree(const std::string& projectFolder, std::string* error)
{
    CloseTree();
    try {
        p_tabTree.SetDatabaseName(projectFolder);
        p_tabTree.SetTableName(SharedNames::kProcTreeTable);
        p_tabTree.Open();
        p_qDel.SetDatabaseName(projectFolder);
        return true;
    } catch (const qvdb::TableError& e) {
        // A failed open closes the table again, so it is not left half-open.
        p_tabTree.Close();
        if (error)
            *error = e.what();
        return false;
    }
}

void THovanDM::CloseTree()
{
    p_tabTree.Close();
    // Clears the cached comment so a closed tree reports none.
    lastComment_.clear();
}

void THovanDM::AddNodeRec(const THovanNodeKey& key, std::string_view comment)
{
    const auto values = KeyValues(key);
    p_tabTree.AppendRecord(
        {values[0], values[1], values[2], values[3], qvdb::Value(RightTrimmed(comment))});
}

void THovanDM::EnsureNodeRec(const THovanNodeKey& key, std::string_view comment)
{
    // An existing record is left as it is; the comment is written only for a new key.
    if (!FindRecord(p_tabTree, key))
        AddNodeRec(key, comment);
}

std::string THovanDM::GetNodeComment(const THovanNodeKey& key)
{
    // A missing record gives an empty string, and that empty string is also cached as the last
    // comment read.
    lastComment_ = FindRecord(p_tabTree, key)
                       ? RightTrimmed(p_tabTree.FieldByName(kCommentField).AsString())
                       : std::string();
    return lastComment_;
}

void THovanDM::SetNodeComment(const THovanNodeKey& key, std::string_view comment)
{
    // By key, never "the current record": after a search that found nothing that record is
    // another node's.
    if (!FindRecord(p_tabTree, key)) {
        AddNodeRec(key, comment);
        return;
    }
    p_tabTree.Edit();
    p_tabTree.FieldByName(kCommentField).SetString(RightTrimmed(comment));
    p_tabTree.Post();
}

void THovanDM::DeleteNodeRecs(const THovanNodeKey& key)
{
    // Only the key numbers up to KeyLevel go into the clause, so the node and everything below it
    // are deleted. For {1,2,0,0} the clause is "( FM = 1 ) AND ( FO = 2 )", which matches
    // {1,2,1,1} but not {1,12,0,0}.
    const int level = hovtree::KeyLevel(key);
    std::string where = "WHERE  ( ";
    for (int i = 0; i <= level; ++i) {
        if (i > 0)
            where += " AND ";
        where += fmt::format("( {} = {} )", kKeyFields[i], key[i]);
    }
    where += " )";
    p_qDel.SetDatabaseName(p_tabTree.DatabaseName());
    p_qDel.ClearSql();
    p_qDel.AddSql(fmt::format("DELETE FROM  \"{}\"", p_tabTree.TableName()));
    p_qDel.AddSql(where);
    p_qDel.ExecSql();
    // The refresh makes the open table drop the deleted records at once, so a following
    // GetNodeComment returns "".
    p_tabTree.Refresh();
}

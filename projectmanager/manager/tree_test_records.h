// Tests of the processing tree: a project folder made for a test, the records of a
// project's "ptree.db", read past the data module, and node tables a killed program left half
// changed.
#pragma once

#include "foundation/dbtables/node_change.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "platform/os/text_file.h"
#include "projectmanager/manager/module_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hovtreetest
{

using Records = std::map<THovanNodeKey, std::string>;

inline Records ReadRecords(const std::string& project)
{
    Records out;
    qvdb::Table t(project, "ptree.db");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        THovanNodeKey key{};
        for (int i = 0; i < 4; ++i)
            key[i] = static_cast<std::int16_t>(t.Fields(i).AsInteger());
        out[key] = t.FieldByName("FCom").AsString();
    }
    return out;
}

// The project folder `dir` with its project file, the tree file of the lines, the node
// folders (paths below the project folder) and an empty "ptree.db".
inline void MakeTestProject(const std::string& dir, TCProjKind kind,
                            const std::vector<std::string>& treeLines,
                            const std::vector<std::string>& folders)
{
    std::filesystem::create_directories(dir);
    TCQV2Project p;
    p.Kind = kind;
    p.Model = 0;
    p.ProjectDir = dir;
    p.ModelRect = BCFRect(0.0f, 0.0f, 1000.0f, -200.0f);
    p.VelBounds = FPoint(300.0f, 6000.0f);
    p.Resolution = FPoint(1.0f, 1.0f);
    EXPECT_TRUE(p.Save());
    EXPECT_TRUE(qvos::WriteTextLines(dir + "/proctree.tv", treeLines));
    for (const std::string& f : folders)
        std::filesystem::create_directories(dir + "/" + f);
    EXPECT_TRUE(S2_CreateDBTable(dir, "ptree.db"));
}

// The project of the tests as another user: "Model 1" with "Observations 1", and "Model 2", in
// the folder (with its tree file and an empty "ptree.db").
inline void MakeTwoModelProject(const std::string& dir)
{
    MakeTestProject(dir, pkFATomography, {"Model 1", "\tObservations 1", "Model 2"},
                    {"Model 1/Observations 1", "Model 2"});
}

// Makes the user the owner of the folder and of everything in it.
inline void GiveToUser(const std::string& folder, uid_t user)
{
    for (const std::filesystem::directory_entry& e :
         std::filesystem::recursive_directory_iterator(folder))
        ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0) << e.path();
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
}

// A table of one number field holding the values (made when missing).
inline void FillValues(const std::string& folder, const std::string& name,
                       const std::vector<int>& values)
{
    if (!std::filesystem::exists(folder + "/" + name))
        qvdb::CreateTableFile(folder, {name, {{"FA", qvdb::FieldType::LongInt, 0}}, 0, {}});
    qvdb::Table t(folder, name);
    t.Open();
    t.StartTransaction();
    for (t.First(); !t.Eof();)
        t.Delete();
    for (const int v : values)
        t.AppendRecord({qvdb::Value(std::int64_t(v))});
    t.Commit();
    t.Close();
}

inline std::vector<int> ReadValues(const std::string& folder, const std::string& name)
{
    qvdb::Table t(folder, name);
    t.SetReadOnly(true);
    t.Open();
    std::vector<int> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(static_cast<int>(t.FieldByName("FA").AsInteger()));
    return out;
}

// A program that began a change of the node's files, wrote them (`write`) and was killed
// before the change was final: the node holds the new files and the change's kept copies.
inline void KilledChange(const std::string& folder, const std::vector<std::string>& files,
                         const std::function<void()>& write)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto* change = new qvdb::NodeChange(folder); // never destroyed: the process dies
        if (!change->Begin(files))
            ::_exit(3);
        write();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + qvdb::kNodeChangeFolder));
}

// The same, the first of the tables written with the values.
inline void KilledChange(const std::string& folder, const std::vector<std::string>& tables,
                         std::initializer_list<int> written)
{
    const std::vector<int> values(written);
    KilledChange(folder, tables, [&] { FillValues(folder, tables.front(), values); });
}

// Every folder and file below the folder with its bytes, but the lock files a hold leaves.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == ".node.lock" || name.rfind(".node.read.", 0) == 0)
            continue;
        const std::string rel = fs::relative(e.path(), folder).string();
        if (e.is_directory()) {
            out[rel + "/"] = "";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[rel] = bytes.str();
        }
    }
    return out;
}

} // namespace hovtreetest

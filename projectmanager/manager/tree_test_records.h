// Tests of the processing tree: a project folder made for a test, and the records of a
// project's "ptree.db", read past the data module.
#pragma once

#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "platform/os/text_file.h"
#include "projectmanager/manager/module_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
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

} // namespace hovtreetest

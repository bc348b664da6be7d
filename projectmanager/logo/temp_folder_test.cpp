/*
 * Tests the two temporary-folder calls. Qv2TempFolderClearable decides, from a path and the
 * application-data folder, whether the path may be emptied. Qv2PrepareTempFolder does one of three
 * things: it empties a clearable folder and copies in the sample model, or replaces only the model
 * tables when a program runs beside it, or refuses any other folder. The Qv2Prepare fixture builds
 * a fresh data folder, a samples folder and a temporary folder already holding a run subfolder, a
 * solution and an old model. Each test then compares entry names and contents to see what was
 * removed, kept or copied.
 */
#include "projectmanager/logo/temp_folder.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace
{

namespace fs = std::filesystem;

// Lists only the direct entries, not nested ones, as a sorted set, so tests compare with set
// equality whatever order the directory yields.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// A path may be cleared only strictly below the data folder, by where it resolves and not by its
// spelling. "..", a symlink, the data folder itself, the root, an empty path and a relative path
// are refused, while a folder not yet made below data is accepted.
TEST(Qv2TempFolder, OnlyAFolderBelowTheApplicationDataMayBeCleared)
{
    const std::string data = qvtest::MakeTempDir("appdata");
    const std::string outside = qvtest::MakeTempDir("outside");
    fs::create_directories(data + "/Dalmere/Quorvel-RZ/Misc");
    // By its spelling the link lies inside data, but it resolves to outside; its case shows the
    // decision follows the link.
    fs::create_directory_symlink(outside, data + "/link");
    const struct {
        std::string temp;
        bool clearable;
    } cases[] = {
        {data + "/Dalmere/Quorvel-RZ/Misc", true},
        {data + "/Dalmere/Quorvel-RZ/Misc/", true},
        {data + "/NotYetMade", true},
        {data, false},
        {data + "/", false},
        {data + "/Dalmere/../..", false},
        {data + "/../" + fs::path(outside).filename().string(), false},
        {data + "/link", false}, // a link that leads out of the data folder
        {outside, false},
        {"/", false},
        {"", false},
        {"Misc", false},
    };
    // Streaming c.temp names the failing path in the output.
    for (const auto& c : cases)
        EXPECT_EQ(Qv2TempFolderClearable(c.temp, data), c.clearable) << c.temp;
    // An empty or relative application-data folder refuses even a path spelled below it.
    EXPECT_FALSE(Qv2TempFolderClearable(data + "/Misc", ""));
    EXPECT_FALSE(Qv2TempFolderClearable(data + "/Misc", "relative"));
}

class Qv2Prepare : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        data_ = qvtest::MakeTempDir("appdata");
        temp_ = data_ + "/Dalmere/Quorvel-RZ/Misc";
        samples_ = qvtest::MakeTempDir("Db");
        // modelbk.db and src.db sit in the samples beside the three model files so the tests can
        // show that only model.db, MODEL.px and model are copied.
        for (const char* name : {"model.db", "MODEL.px", "model", "modelbk.db", "src.db"})
            qvtest::WriteFile(samples_ + "/" + name, std::string("sample ") + name);
        fs::create_directories(temp_ + "/run 1");
        qvtest::WriteFile(temp_ + "/run 1/cells.bin", "cells");
        qvtest::WriteFile(temp_ + "/solver.sol", "solution");
        // The old model.db and model.xg0 let the tests show that model.db is overwritten and
        // model.xg0 removed, even when other files stay.
        qvtest::WriteFile(temp_ + "/model.db", "old model");
        qvtest::WriteFile(temp_ + "/model.xg0", "old index");
    }
    std::string data_, temp_, samples_;
};

TEST_F(Qv2Prepare, AloneItEmptiesTheFolderAndCopiesTheSampleModel)
{
    // false means no program runs beside it: run 1, solver.sol and model.xg0 all go, leaving
    // exactly the three sample files.
    EXPECT_EQ(Qv2PrepareTempFolder(temp_, data_, samples_, false), TQv2TempWork::Cleared);
    EXPECT_EQ(Names(temp_), (std::set<std::string>{"model.db", "MODEL.px", "model"}));
    EXPECT_EQ(qvtest::ReadFile(temp_ + "/model.db"), "sample model.db");
}

TEST_F(Qv2Prepare, BesideARunningProgramOnlyTheModelTablesAreReplaced)
{
    // true keeps the run subfolder and the solution, but model.xg0 still goes and model.db is
    // replaced by the sample.
    EXPECT_EQ(Qv2PrepareTempFolder(temp_, data_, samples_, true), TQv2TempWork::ModelOnly);
    EXPECT_EQ(Names(temp_),
              (std::set<std::string>{"model.db", "MODEL.px", "model", "run 1", "solver.sol"}));
    EXPECT_EQ(qvtest::ReadFile(temp_ + "/model.db"), "sample model.db");
    EXPECT_EQ(qvtest::ReadFile(temp_ + "/run 1/cells.bin"), "cells");
}

TEST_F(Qv2Prepare, AFolderOutsideTheDataFolderIsNotTouched)
{
    const std::string elsewhere = qvtest::MakeTempDir("elsewhere");
    qvtest::WriteFile(elsewhere + "/keep.txt", "keep");
    // Refused leaves the foreign folder exactly as it was, with no sample copied in.
    EXPECT_EQ(Qv2PrepareTempFolder(elsewhere, data_, samples_, false), TQv2TempWork::Refused);
    EXPECT_EQ(Names(elsewhere), std::set<std::string>{"keep.txt"});
}

} // namespace

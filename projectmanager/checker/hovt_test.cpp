// hovt as the manager runs it: a real process against a live stand-in manager, answering
// through the message log.
#include "foundation/dbtables/table.h"
#include "foundation/dbtables/testing/node_holder.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "platform/os/process.h"
#include "projectmanager/checker/launch_checks.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/other_user.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// A table of the node made from its sample, with one record when `filled`.
void MakeTable(const std::string& folder, const std::string& name, bool filled)
{
    // S2_CreateDBTable makes the table from its sample. A filled table then gets one record, with
    // "R" in its text and memo fields and 1 in all others.
    std::string error;
    ASSERT_TRUE(S2_CreateDBTable(folder, name, &error)) << name << ": " << error;
    if (!filled)
        return;
    qvdb::Table t(folder, name);
    t.Open();
    t.Append();
    for (int i = 0; i < t.FieldCount(); ++i) {
        qvdb::Field& f = t.Fields(i);
        if (f.Type() == qvdb::FieldType::Alpha || f.Type() == qvdb::FieldType::Memo)
            f.SetString("R");
        else
            f.SetInteger(1);
    }
    t.Post();
    t.Close();
}

// exitCode stays empty when the process could not start or did not end within the 60-second wait.
struct HovtRun {
    std::optional<int> exitCode;
    std::vector<std::string> messages;
};

HovtRun RunHovt(const std::vector<std::string>& args, const char* answer = nullptr)
{
    // The log is cleared first, so messages holds only this run's lines.
    qvtest::ClearMessageLog();
    // The answer is set before the process starts, so the child inherits it. As the importer test
    // shows, "no" makes a question end with 1 and "yes" with 0. Without an answer the variable is
    // removed, so an earlier run's answer cannot carry over.
    if (answer)
        setenv("QUORVEL_MESSAGE_ANSWER", answer, 1);
    else
        unsetenv("QUORVEL_MESSAGE_ANSWER");
    std::vector<std::string> argv{QV_HOVT};
    argv.insert(argv.end(), args.begin(), args.end());
    HovtRun run;
    auto p = qvos::StartProcess(argv);
    if (p && p->Wait(60s))
        run.exitCode = p->ExitCode();
    // The variable is removed again, so later runs in this process start without it.
    unsetenv("QUORVEL_MESSAGE_ANSWER");
    run.messages = qvtest::MessageLogLines();
    return run;
}

// Builds the log line of a refusal. Each newline in the text becomes a backslash followed by n, so
// a two-line refusal stays on one log line.
std::string ErrorLine(std::string_view text)
{
    std::string escaped;
    for (char c : text)
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "error\tError\t" + escaped;
}

class Hovt : public ::testing::Test
{
  protected:
    // Each test gets a fresh node folder, so tables from one test never reach another.
    void SetUp() override { node_ = qvtest::MakeTempDir("Observations 1"); }
    std::string node_;
};

TEST(HovtStart, AWrongStartOrNoManagerEndsWithOneAndSaysNothing)
{
    const std::string node = qvtest::MakeTempDir("node");
    // No manager yet.
    HovtRun run = RunHovt({node, "212"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.messages.empty());

    TCFakeManager manager;
    // Zero, one and three arguments are each a wrong start.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{node},
          std::vector<std::string>{node, "212", "x"}}) {
        run = RunHovt(args);
        EXPECT_EQ(run.exitCode, 1) << args.size();
        EXPECT_TRUE(run.messages.empty());
    }
    // An id without a check lets the launch go on.
    run = RunHovt({node, "211"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.empty());
}

TEST_F(Hovt, TableChecksByModule)
{
    TCFakeManager manager;
    // Only the source table holds a record. The receiver and ray time tables exist but are empty,
    // and the expected results below depend on that.
    MakeTable(node_, "src.db", true);
    MakeTable(node_, "rcv.db", false);
    MakeTable(node_, "raytime.db", false);

    struct Case {
        const char* id;
        int exitCode;
        std::string_view refusal; // empty: passes without a word
    };
    // For this one node, each id has an expected exit code and either a single error line or
    // silence.
    const Case cases[] = {
        {"212", 0, {}},
        {"217", 1, "Spread is not defined or imported.\nRay Catalog cannot be created."},
        {"213", 1, "Ray Catalog is empty. Module has no data to work with."},
        {"231", 1, "Ray Catalog is empty. Module has no data to work with."},
        {"232", 1, "Ray Catalog is empty. Module has no data to work with."},
        {"225", 1,
         "Wave propagation video record not found. Either it was not created or was deleted."},
    };
    for (const Case& c : cases) {
        const HovtRun run = RunHovt({node_, c.id});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.id;
        if (c.refusal.empty())
            EXPECT_TRUE(run.messages.empty()) << c.id;
        else
            EXPECT_EQ(run.messages, std::vector<std::string>{ErrorLine(c.refusal)}) << c.id;
    }

    // An empty spread has nothing to view; a missing table counts as empty.
    const std::string bare = qvtest::MakeTempDir("bare");
    // In a folder without tables, 212 is refused with a spread message that differs from 217's.
    const HovtRun run = RunHovt({bare, "212"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, std::vector<std::string>{ErrorLine(
                                "Spread is not defined or imported. There is nothing to view.")});
}

// A table the check cannot read is not called empty: the user is told why it cannot be read.
// An importer may still replace it.
TEST_F(Hovt, ATableThatCannotBeReadIsToldWhyNotCalledEmpty)
{
    TCFakeManager manager;
    const std::string raytime = node_ + "/raytime.db";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string why;
    };
    // Each case puts a different unreadable thing at the ray time table's path. The link points to
    // a filled table, so its refusal cannot come from emptiness.
    const Case cases[] = {
        {"not a table", [&] { qvtest::WriteFile(raytime, std::string(4096, 'x')); },
         "not a database"},
        {"a link",
         [&] {
             MakeTable(node_, "rtmp.db", true);
             std::filesystem::create_symlink(node_ + "/rtmp.db", raytime);
         },
         "is a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing first clears the previous case's file or link, because create_symlink fails
        // when the path already exists.
        std::filesystem::remove(raytime);
        c.make();
        for (const char* id : {"231", "232"}) {
            const HovtRun run = RunHovt({node_, id});
            EXPECT_EQ(run.exitCode, 1) << id;
            ASSERT_EQ(run.messages.size(), 1u) << id;
            EXPECT_TRUE(run.messages[0].starts_with("error\t")) << run.messages[0];
            EXPECT_NE(run.messages[0].find(raytime), std::string::npos) << run.messages[0];
            EXPECT_NE(run.messages[0].find(c.why), std::string::npos) << run.messages[0];
            EXPECT_EQ(run.messages[0].find("Ray Catalog is empty"), std::string::npos);
        }
        const HovtRun import = RunHovt({node_, "222"});
        EXPECT_EQ(import.exitCode, 0);
        EXPECT_TRUE(import.messages.empty());
    }
}

// A node this user may only read is checked as a reader reads it: its whole tables let the
// viewers and the solver go on, and a table a killed write left half written is told with what
// to do, never called empty nor refused as one the user cannot write.
TEST_F(Hovt, ANodeTheUserMayOnlyReadIsCheckedAsAReaderReadsIt)
{
    const std::optional<uid_t> nobody = qvtest::NobodyUid();
    ASSERT_TRUE(nobody) << "the check runs as another user: the test runs as root, as in CI";
    for (const bool halfWritten : {false, true}) {
        SCOPED_TRACE(halfWritten ? "a catalogue left half written" : "whole tables");
        const qvtest::UserFolder work(*nobody, 0755);
        const std::string node = work.path() + "/Observations 1"; // root's
        std::filesystem::create_directory(node);
        for (const char* table : {"src.db", "rcv.db", "raytime.db"})
            MakeTable(node, table, true);
        if (halfWritten) {
            ASSERT_TRUE(qvdbtest::LeaveHotJournal(node + "/raytime.db",
                                                  "UPDATE \"raytime.db\" SET FR = FR + 100"));
        }
        const std::string log = work.path() + "/messages.log";
        // The check runs in this process as the other user, with manager 0 and the log moved into
        // the work folder that user owns. Each id's exit code is collected as "id:code ", followed
        // by the log lines.
        const std::string shown = qvtest::RunAsUser(*nobody, [&]() -> std::string {
            ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
            std::string out;
            for (const int id : {212, 231, 232})
                out += std::to_string(id) + ":" + std::to_string(HovtCheckNode(node, id, 0)) + " ";
            for (const std::string& line : qvtest::MessageLogLines())
                out += "\n" + line;
            return out;
        });
        if (!halfWritten) {
            // With whole tables, all three ids pass and no line is written.
            EXPECT_EQ(shown, "212:0 231:0 232:0 ");
            continue;
        }
        // With the journal left behind, 212 still passes while 231 and 232 are refused. The single
        // error line names the journal's path and says the write did not finish, not that the
        // catalogue is empty.
        EXPECT_TRUE(shown.starts_with("212:0 231:1 232:1 \nerror\t")) << shown;
        EXPECT_NE(shown.find("a write to it did not finish (" + node + "/raytime.db-journal)"),
                  std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("Ray Catalog is empty"), std::string::npos) << shown;
    }
}

TEST_F(Hovt, ImportersAskBeforeOverwritingAndRefuseDataInUse)
{
    TCFakeManager manager;
    // A confirmation line is how the log records a question the checker asked.
    const std::string question = "confirmation\tConfirmation\tObservations data have already "
                                 "been imported. Do you wish to overwrite them?";
    // Nothing imported yet: no question.
    EXPECT_EQ(RunHovt({node_, "222"}).exitCode, 0);
    MakeTable(node_, "src.db", true);
    MakeTable(node_, "rcv.db", true);
    MakeTable(node_, "raytime.db", false);
    // With the ray time table empty, the importer passes without asking.
    HovtRun run = RunHovt({node_, "222"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.empty());

    // Three tables with observations: the user decides.
    std::filesystem::remove(node_ + "/raytime.db");
    MakeTable(node_, "raytime.db", true);
    // Both importers, 222 and 221, ask the same question; "no" stops the launch and "yes" lets it
    // go on.
    for (const char* id : {"222", "221"}) {
        run = RunHovt({node_, id}, "no");
        EXPECT_EQ(run.exitCode, 1) << id;
        EXPECT_EQ(run.messages, std::vector<std::string>{question}) << id;
        run = RunHovt({node_, id}, "yes");
        EXPECT_EQ(run.exitCode, 0) << id;
    }

    // Five tables: data in use, refused without a question.
    MakeTable(node_, "raypath.db", false);
    MakeTable(node_, "video.db", false);
    run = RunHovt({node_, "222"}, "yes");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages,
              std::vector<std::string>{ErrorLine("Observations data have already been imported "
                                                 "and are in use. For new data create another "
                                                 "O-node.")});

    // The spread importer asks when a spread exists.
    const std::string spread = qvtest::MakeTempDir("spread");
    // A folder without a receiver table lets the spread importer pass without asking; once a
    // filled one exists, it asks.
    EXPECT_EQ(RunHovt({spread, "220"}).exitCode, 0);
    MakeTable(spread, "rcv.db", true);
    run = RunHovt({spread, "220"}, "no");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages,
              std::vector<std::string>{"confirmation\tConfirmation\tSpread already exists. Do "
                                       "you wish to overwrite it?"});
    EXPECT_EQ(RunHovt({spread, "220"}, "yes").exitCode, 0);
}

TEST_F(Hovt, InversionRefusesConvertedAndUnreadableWaves)
{
    TCFakeManager manager;
    // The refusal texts come from HovtText, so the cases compare against the checker's own
    // strings.
    const std::string converted(HovtText::ConvertedWaves);
    const std::string wrong(HovtText::WrongWaves);
    struct Case {
        std::optional<std::string> waves; // none: the key is missing
        std::string refusal;              // empty: passes
    };
    // Lists holding 11 or 13 are refused as converted, while 12, "10,22" or a lone 0 pass. An
    // empty or missing value, a non-number, a negative number or an empty item from a stray comma
    // is refused as wrong.
    const Case cases[] = {
        {"0,11", converted}, {"0,13", converted}, {"0,12", ""},     {"0,10,22", ""},
        {"0", ""},           {"", wrong},         {"0,x", wrong},   {std::nullopt, wrong},
        {"0,-12", wrong},    {"0,,10", wrong},    {"0,10,", wrong}, {",0", wrong},
        {",", wrong},
    };
    const std::string settings = node_ + "/local2.set";
    for (const Case& c : cases) {
        // The settings file is removed for each case so an earlier value cannot linger. The Other
        // key keeps the NAZLI section present, so the missing case lacks only the key.
        std::filesystem::remove(settings);
        qvset::IniFile ini(settings);
        ini.WriteString("NAZLI", "Other", "1");
        if (c.waves)
            ini.WriteString("NAZLI", "FENNOWaves", *c.waves);
        const HovtRun run = RunHovt({node_, "233"});
        const std::string label = c.waves.value_or("<missing>");
        EXPECT_EQ(run.exitCode, c.refusal.empty() ? 0 : 1) << label;
        if (c.refusal.empty())
            EXPECT_TRUE(run.messages.empty()) << label;
        else
            EXPECT_EQ(run.messages, std::vector<std::string>{ErrorLine(c.refusal)}) << label;
    }
}

} // namespace

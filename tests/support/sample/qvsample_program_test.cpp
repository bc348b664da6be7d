// qvsample started as a user starts it: a failure ends with its reason and a non-zero exit, and
// leaves no half-written sample behind.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace
{

// One run's exit status and its captured output; exit stays -1 when the pipe cannot be opened.
struct SampleRun {
    int exit = -1;
    std::string output; // standard output and error together
};

SampleRun RunSample(const std::string& environment, const std::string& work)
{
    SampleRun r;
    // env applies the given variable to the child process only, and 2>&1 sends standard error into
    // the same pipe.
    const std::string command = "env " + environment + " '" + QV_SAMPLE + "' '" + work + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buf[512];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        r.output.append(buf, n);
    const int status = pclose(pipe);
    // A death by signal becomes 128 plus the signal number, so it cannot pass for exit 1.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

TEST(QvsampleProgram, AnUnusableRuntimeFolderEndsWithItsReason)
{
    const std::string work = qvtest::MakeTempDir("work");
    // This folder is never created, so the runtime folder below it cannot be made.
    const std::string absent = qvtest::MakeTempDir("run") + "/absent";
    const SampleRun r = RunSample("XDG_RUNTIME_DIR='" + absent + "'", work);
    EXPECT_EQ(r.exit, 1) << r.output;
    EXPECT_NE(r.output.find("qvsample: Cannot create runtime folder \"" + absent +
                            "/quorvel-rz\": No such file or directory."),
              std::string::npos)
        << r.output;
    // "terminate called" would mean the exception escaped main, and "are in" appears only in the
    // success message.
    EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("are in"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::is_empty(work)) << r.output;
}

} // namespace

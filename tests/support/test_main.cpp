// Test main: every test process gets its own temporary data, runtime and log folders.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace qvtest
{
void SetTempRoot(const std::string& root);
}

namespace
{
// A child a failed test left running would keep CTest's output pipe open until its time
// limit; every child still alive at the end is ended.
void EndLeftoverChildren()
{
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "children");
        pid_t pid = 0;
        while (in >> pid)
            kill(pid, SIGKILL);
    }
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 1;
    const std::string root = tmpl;
    qvtest::SetTempRoot(root);
    const std::string data = root + "/data";
    const std::string runtime = root + "/run";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("QUORVEL_DATA", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QUORVEL_MESSAGE_LOG", (root + "/messages.log").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setlocale(LC_NUMERIC, "C");

    const int rc = RUN_ALL_TESTS();
    EndLeftoverChildren();
    if (std::getenv("QV_KEEP_TEST_FILES")) {
        // Names the kept folder's program, so that runs of two builds can be compared.
        std::ofstream(root + "/test-program") << std::filesystem::path(argv[0]).filename().string();
    } else {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}

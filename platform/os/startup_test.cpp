/*
 * Checks that a command line built and split as the suite does reaches InitProgram intact, with
 * quotes and spaces kept, and that number formatting ends in the C locale.
 */
#include "platform/os/process.h"
#include "platform/os/startup.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

using namespace qvos;

TEST(Startup, ArgumentsAsTheSpawnerMeantThem)
{
    // What a child gets from a command line built by the suite: split, quotes removed.
    const std::vector<std::string> parts =
        SplitCommandLine(BuildCommandLine("Mav", {{"/Проект 1/fp \"2\"", true}, "17"}));
    std::vector<const char*> argv;
    for (const std::string& p : parts)
        argv.push_back(p.c_str());
    // The environment's locale is set first, so the next check proves InitProgram reset it.
    std::setlocale(LC_NUMERIC, "");
    InitProgram(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 1.5);
    EXPECT_STREQ(text, "1.50");
    ASSERT_EQ(ParamCount(), 2u);
    EXPECT_EQ(ParamStr(1), "/Проект 1/fp \"2\"");
    EXPECT_EQ(ParamStr(2), "17");
    EXPECT_EQ(ParamStr(3), "");
    // Index 0 comes from /proc/self/exe, the test binary.
    EXPECT_NE(ParamStr(0).find("qvplatform_test"), std::string::npos); // the program's path
}

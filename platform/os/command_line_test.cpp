/*
 * Tests building a launch text from a program and its arguments and splitting such text back into
 * arguments. Arguments with blanks, or with quoting forced, are wrapped in double quotes and any
 * inner quote is doubled. Splitting any built text must give back the original argument list.
 */
#include "platform/os/process.h"

#include <gtest/gtest.h>

using namespace qvos;

TEST(CommandLine, ModuleLaunchText)
{
    // The {text, true} form forces quotes on the folder argument; "12" has no blank and stays
    // bare.
    EXPECT_EQ(BuildCommandLine("nazli2.exe", {{"/data/Проект 1/fp 3", true}, "12"}),
              "nazli2.exe \"/data/Проект 1/fp 3\" 12");
    EXPECT_EQ(BuildCommandLine("Mav", {{"/a/b", true}, "7", "1"}), "Mav \"/a/b\" 7 1");
    // Each inner quote is doubled, and the whole argument is then wrapped in one more pair of
    // quotes.
    EXPECT_EQ(QuoteArgument("say \"hi\""), "\"say \"\"hi\"\"\"");
    // A program path with a blank is quoted too, so the text still splits right.
    EXPECT_EQ(BuildCommandLine("/opt/q v/bin/Mav", {}), "\"/opt/q v/bin/Mav\"");
}

TEST(CommandLine, RoundTrip)
{
    const std::vector<std::vector<std::string>> cases = {
        {"prog", "/plain/folder", "3"},
        {"prog", "/with blanks/and  two", "17", "extra arg"},
        {"prog", "/quote\"inside", "\"", "\"\"", "ends\""},
        {"prog", "", "after empty"},
        {"/opt/q v/prog", "/Проект/Профиль № 2/ip 5", "Ёж", "中文 folder"},
        {"prog", "tab\there", "back\\slash\\", "'single'"},
    };
    for (const auto& args : cases) {
        // Each case is built both with and without forced quotes, and both texts must split back
        // to the same list, an empty argument included.
        for (bool forceQuotes : {false, true}) {
            std::vector<CommandArg> rest;
            for (std::size_t i = 1; i < args.size(); ++i)
                rest.emplace_back(args[i], forceQuotes);
            const std::string line = BuildCommandLine(args[0], rest);
            EXPECT_EQ(SplitCommandLine(line), args) << line;
        }
    }
}

TEST(CommandLine, SplitsTextWrittenByHand)
{
    // Hand-written lines: blanks and tabs separate arguments, a quoted run joins the unquoted text
    // next to it into one argument, an unclosed quote runs to the end, and a doubled quote inside
    // quotes gives one quote.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"a \"\"", {"a", ""}},
        {"a \"b c\"d e", {"a", "b cd", "e"}},
        {"a \"open to the end", {"a", "open to the end"}},
        {"\"x\"\"y\"", {"x\"y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

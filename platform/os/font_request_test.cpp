// The font request under the message log: what is logged and how the answer is read.
#include "platform/os/font_request.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

TEST(FontRequest, LogLineShowsTheInitialFontAndTheAnswerIsAChoice)
{
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_DIALOG_ANSWER", "name=DejaVu Sans;size=12;style=3", 1);
    // The answer is set before the request, so the logged call returns the parsed choice, with
    // style 3 meaning bold and italic.
    const auto chosen = qvos::AskFont({"Tahoma", 8, 0}, "Font");
    ::unsetenv("QUORVEL_DIALOG_ANSWER");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (qvos::FontChoice{"DejaVu Sans", 12, 3}));
    // Only the initial font is logged, in its choice-text form, and not the answer.
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"dialog-font\tFont\tname=Tahoma;size=8;style=0"});
    // With the answer unset the second request reads an empty text, which is a cancel.
    EXPECT_FALSE(qvos::AskFont({"Tahoma", 8, 0}).has_value()) << "no answer: cancel";
}

TEST(FontRequest, OnlyWholeChoicesAreRead)
{
    // Keys may come in any order, but all three must be present, each once, with a non-blank name,
    // a size of 1 to 999, a style of 0 to 15, and no other key.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"name=Arial;size=10;style=0", true},
        {"style=15;size=1;name=A", true},
        {"", false},
        {"name=Arial;size=10", false},
        {"name=;size=10;style=0", false},
        {"name=Arial;size=0;style=0", false},
        {"name=Arial;size=10;style=16", false},
        {"name=Arial;size=x;style=0", false},
        {"name=Arial;size=10;style=0;x=1", false},
        {"name=A;name=B;size=1;style=0", false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(qvos::ParseFontChoice(text).has_value(), ok) << text;
    const qvos::FontChoice f{"Noto Serif", 24, 9};
    // Writing a choice as text and parsing it back gives the same choice.
    EXPECT_EQ(qvos::ParseFontChoice(qvos::FontChoiceText(f)), f);
}

} // namespace

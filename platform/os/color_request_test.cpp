// The colour request under the message log: what is logged and how the answer is read.
#include "platform/os/messages.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{

TEST(ColorRequest, LogLineShowsInitialAndCustomColours)
{
    // Starts with an empty log and no answer in the environment, so both requests below are logged
    // and end as a cancel.
    qvtest::ClearMessageLog();
    ::unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_FALSE(qvos::AskColor(0x0000FF, {0x123456, 0xFFFFFF}, "Wave color").has_value());
    EXPECT_FALSE(qvos::AskColor(qvos::ColorRequest{0x808080, {}, ""}).has_value());
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 2u);
    // Colours are logged in decimal: 0x0000FF is 255, 0x123456 is 1193046 and 0xFFFFFF is
    // 16777215, with the custom colours separated by commas.
    EXPECT_EQ(lines[0], "dialog-color\tWave color\tinitial=255;custom=1193046,16777215");
    // An empty title leaves an empty field between the two tabs, and no custom colours leave
    // nothing after custom=.
    EXPECT_EQ(lines[1], "dialog-color\t\tinitial=8421504;custom=");
}

TEST(ColorRequest, AnswerIsADecimalColourElseCancel)
{
    struct Case {
        const char* answer;
        std::optional<std::uint32_t> colour;
    };
    // Blanks around the number are allowed, but a value above 0xFFFFFF, a sign, a hex prefix or
    // trailing text all read as cancel.
    const Case cases[] = {
        {"255", 255u},
        {"0", 0u},
        {"16777215", 0xFFFFFFu},
        {" 65280 ", 0xFF00u},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"16777216", std::nullopt},
        {"-1", std::nullopt},
        {"0xFF", std::nullopt},
        {"255x", std::nullopt},
    };
    for (const Case& c : cases) {
        ::setenv("QUORVEL_DIALOG_ANSWER", c.answer, 1);
        EXPECT_EQ(qvos::AskColor(0, {}), c.colour) << '"' << c.answer << '"';
    }
    ::unsetenv("QUORVEL_DIALOG_ANSWER");
    // With the variable unset again the request is a cancel.
    EXPECT_FALSE(qvos::AskColor(0, {}).has_value());
}

} // namespace

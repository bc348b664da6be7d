/*
 * Tests LocalTimeText and LocalNowText in a fixed zone. The fixture saves TZ, sets it to UTC and
 * calls tzset so that local time equals UTC and the expected texts hold. TearDown restores or
 * removes TZ and calls tzset again so later tests see the old zone.
 */
#include "foundation/base/date_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{

// Runs the body with TZ set to a zone without summer time, so the texts are known.
class FixedZone : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // getenv gives null when TZ is unset; saved_ then stays empty, so TearDown removes TZ
        // instead of writing back a value.
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

} // namespace

TEST_F(FixedZone, LocalTimeTextWritesTheFormat)
{
    // 2024-03-05 14:07:09 UTC.
    const std::time_t when = 1709647629;
    EXPECT_EQ(qvbase::LocalTimeText(when, "%d.%m.%Y %H:%M"), "05.03.2024 14:07");
    EXPECT_EQ(qvbase::LocalTimeText(when, "%d.%m.%Y %H:%M:%S"), "05.03.2024 14:07:09");
    EXPECT_EQ(qvbase::LocalTimeText(when, "100%%"), "100%");
    // An empty format yields an empty text.
    EXPECT_EQ(qvbase::LocalTimeText(when, ""), "");
    // A result longer than the first buffer.
    EXPECT_EQ(qvbase::LocalTimeText(when, std::string(100, 'x').append("%Y").c_str()),
              std::string(100, 'x') + "2024");
}

TEST_F(FixedZone, NowTextIsTheTimeOfTheCall)
{
    const std::time_t before = std::time(nullptr);
    // The call falls between two clock reads. When they straddle a second boundary the text may
    // match either one, so both are accepted.
    const std::string now = qvbase::LocalNowText("%d.%m.%Y %H:%M:%S");
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(now == qvbase::LocalTimeText(before, "%d.%m.%Y %H:%M:%S") ||
                now == qvbase::LocalTimeText(after, "%d.%m.%Y %H:%M:%S"))
        << now;
}

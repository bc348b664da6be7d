// The top of the TX panel's time axis.
#include "resultviewers/forwardviewer/tx_scale.h"

#include <gtest/gtest.h>

TEST(TXScale, RoundedTMax)
{
    struct Case {
        const char* format;
        float tmax;
        float top;
    };
    const Case cases[] = {
        {"%6.3f", 1.2345f, 1.23f}, // to hundredths
        {"%6.3f", 0.9987f, 1.0f},  // up to the next hundredth
        {"%5.0f", 4.0f, 10.0f},    // no decimals: tens; 0 becomes one step
        {"%5.0f", 26.0f, 30.0f},   //
        {"%6.3f", 0.0f, 0.01f},    // an empty node: one step
        {"%6.1f", 0.04f, 1.0f},    // one decimal: whole numbers
        {"%d", 0.3f, 10.0f},       // a format without decimals
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RoundedTMax(c.tmax, c.format), c.top) << c.format << " " << c.tmax;
}

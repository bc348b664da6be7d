// The top of the TX panel's time axis.
#include "resultviewers/forwardviewer/tx_scale.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TXScale, RoundedTMax)
{
    struct Case {
        const char* format;
        float tmax;
        float top;
    };
    const Case cases[] = {
        {"%6.3f", 1.2345f, 1.24f},                     // up to hundredths
        {"%6.3f", 0.9987f, 1.0f},                      //
        {"%6.3f", 0.0920f, 0.10f},                     // a fifth of a step above 0.09
        {"%6.3f", 0.0949f, 0.10f},                     // just below the half step
        {"%6.3f", 0.0951f, 0.10f},                     // just above it
        {"%6.3f", 0.09f, 0.09f},                       // on a step: its own float
        {"%6.3f", 0.10f, 0.10f},                       //
        {"%6.3f", std::nextafter(0.09f, 1.0f), 0.10f}, // one float above a step
        {"%6.3f", std::nextafter(0.10f, 0.0f), 0.10f}, // one float below a step
        {"%6.3f", 1234.56f, 1234.56f},                 // a long time on a step
        {"%6.3f", 0.004f, 0.01f},                      // below the first step
        {"%5.0f", 4.0f, 10.0f},                        // no decimals: tens
        {"%5.0f", 26.0f, 30.0f},                       //
        {"%5.0f", 30.0f, 30.0f},                       //
        {"%6.3f", 0.0f, 0.01f},                        // an empty node: one step
        {"%6.3f", -0.5f, 0.01f},                       //
        {"%6.1f", 0.04f, 1.0f},                        // one decimal: whole numbers
        {"%d", 0.3f, 10.0f},                           // a format without decimals
    };
    for (const Case& c : cases) {
        const float top = RoundedTMax(c.tmax, c.format);
        EXPECT_FLOAT_EQ(top, c.top) << c.format << " " << c.tmax;
        EXPECT_GE(top, c.tmax) << c.format << " " << c.tmax;
    }
}

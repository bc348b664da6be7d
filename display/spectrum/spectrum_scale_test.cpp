// The vertical colour scale: when it draws, where its bands and labels go, and the value under
// a pixel of it.
#include "display/spectrum/spectrum.h"

#include "foundation/components/qt_test_app.h"
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace
{

class ScaleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvcomptest::App();
        image.fill(Qt::white);
        canvas.Brush.Color = clWhite;
    }
    QImage image{120, 160, QImage::Format_RGB32};
    TCanvas canvas{&image};
};

TEST_F(ScaleTest, BandsThinnerThanThreePixelsDrawNothing)
{
    TCSpectrum s;
    ASSERT_TRUE(s.SetSpectrum(0.0f, 1.0f)); // 9 bands
    const QImage before = image;
    s.DrawVertSpect(&canvas, TRect(10, 10, 30, 36)); // 26 rows
    EXPECT_EQ(image, before);
    EXPECT_TRUE(s.BandY.empty());
    EXPECT_EQ(s.DrawRect.bottom, 0);

    s.DrawVertSpect(&canvas, TRect(10, 10, 30, 37)); // 27 rows
    EXPECT_NE(image, before);
    EXPECT_EQ(s.DrawRect.bottom, 37);
    EXPECT_EQ(s.BandY.size(), 10u);
}

TEST_F(ScaleTest, ASpectrumThatCannotColourDrawsNothing)
{
    TCSpectrum emptied;
    EXPECT_FALSE(emptied.SetSpectrum("0,0-1,500000-2,1000000-x", 0, 1));
    TCSpectrum unknownMode;
    unknownMode.Mode = 3;
    const QImage before = image;
    for (TCSpectrum* s : {&emptied, &unknownMode}) {
        s->DrawVertSpect(&canvas, TRect(10, 10, 30, 110));
        EXPECT_EQ(image, before);
        float v = 1;
        EXPECT_FALSE(s->GetCursorVal(TPoint(20, 50), v));
        EXPECT_EQ(v, 0);
    }
}

TEST_F(ScaleTest, BandsAreEquallyTallWhateverTheValues)
{
    TCSpectrum s;
    ASSERT_TRUE(s.SetSpectrum("0,0-255,100000-65280,700000-16711680,1000000-0", 0, 10));
    const TRect r(10, 10, 30, 110); // 100 rows, 3 bands of 99 / 3 rows
    s.DrawVertSpect(&canvas, r);
    EXPECT_EQ(s.BandY, (std::vector<int>{11, 43, 76, 108}));
    // The frame, the band colours and the black lines between the bands.
    EXPECT_EQ(canvas.Pixel(10, 50), clBlack);
    EXPECT_EQ(canvas.Pixel(29, 50), clBlack);
    EXPECT_EQ(canvas.Pixel(20, 10), clBlack);
    EXPECT_EQ(canvas.Pixel(20, 109), clBlack);
    EXPECT_EQ(canvas.Pixel(20, 11), 255);
    EXPECT_EQ(canvas.Pixel(20, 42), 255);
    EXPECT_EQ(canvas.Pixel(20, 43), clBlack);
    EXPECT_EQ(canvas.Pixel(20, 44), 65280);
    EXPECT_EQ(canvas.Pixel(20, 77), 16711680);
    EXPECT_EQ(canvas.Pixel(20, 108), 16711680);
    EXPECT_EQ(canvas.Pixel(30, 50), clWhite);
    // Ticks beside the last and the first base point, and text right of them.
    EXPECT_EQ(canvas.Pixel(31, 108), clBlack);
    EXPECT_EQ(canvas.Pixel(32, 11), clBlack);
    bool text = false;
    for (int x = 35; x < 120; ++x)
        for (int y = 100; y < 118; ++y)
            text = text || canvas.Pixel(x, y) != clWhite;
    EXPECT_TRUE(text);
}

TEST_F(ScaleTest, BandRowsLieWhereTheirShareOfTheHeightRoundsTo)
{
    TCSpectrum s;
    ASSERT_TRUE(s.SetSpectrum(0.0f, 12.0f, std::vector<int>(13, 0x123456)));
    s.DrawVertSpect(&canvas, TRect(0, 0, 17, 50));
    // Row i = trunc(i * 49 / 12 + 0.5); row 6 lies exactly half way: 24.5 -> 25. The ends are
    // the first and last rows inside the frame.
    EXPECT_EQ(s.BandY, (std::vector<int>{1, 4, 8, 12, 16, 20, 25, 29, 33, 37, 41, 45, 48}));
}

TEST_F(ScaleTest, EveryKthValueIsLabelledAndNoneRunsIntoTheLast)
{
    // Twelve bands in scales of several heights: the labelled values are told by their ticks.
    bool dropped = false, kept = false, thinned = false;
    for (int height = 40; height <= 150; height += 5) {
        SCOPED_TRACE(height);
        image.fill(Qt::white);
        TCSpectrum s;
        ASSERT_TRUE(s.SetSpectrum(0.0f, 12.0f, std::vector<int>(13, 0xFFFFFF)));
        const TRect r(10, 5, 30, 5 + height);
        s.DrawVertSpect(&canvas, r);
        ASSERT_EQ(s.BandY.size(), 13u);
        const int last = 12;
        std::vector<int> ticked;
        for (int i = 0; i <= last; ++i)
            if (canvas.Pixel(r.right + 1, s.BandY[static_cast<std::size_t>(i)]) == clBlack)
                ticked.push_back(i);

        // The text height of the scale's font: a label of height th stands th / 2 above its
        // row; labels every k-th band, k bands (with their lines) taller than a text.
        const int th = canvas.TextHeight("0");
        const int hh = th / 2;
        const int band = s.BandY[1] - s.BandY[0];
        int k = 1;
        while (k * (band + 1) <= th)
            ++k;
        std::vector<int> expected;
        const int lastTop = s.BandY.back() - hh;
        for (int i = 0; i < last; i += k) {
            if (s.BandY[static_cast<std::size_t>(i)] + hh - 2 < lastTop)
                expected.push_back(i);
            else
                dropped = true;
        }
        expected.push_back(last);
        EXPECT_EQ(ticked, expected) << "k " << k << ", text height " << th;
        thinned = thinned || k > 1;
        kept = kept || (k > 1 && expected.size() >= 3);
    }
    EXPECT_TRUE(thinned);
    EXPECT_TRUE(dropped) << "some height must drop the label before the last";
    EXPECT_TRUE(kept);
}

TEST_F(ScaleTest, CursorValueAtBandTopsAndOnTheFrame)
{
    TCSpectrum s;
    ASSERT_TRUE(s.SetSpectrum("0,0-255,100000-65280,700000-16711680,1000000-0", 0, 10));
    const TRect r(10, 10, 30, 110);
    s.DrawVertSpect(&canvas, r);
    float v = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.GetCursorVal(TPoint(20, s.BandY[static_cast<std::size_t>(i)]), v)) << i;
        EXPECT_EQ(v, s.GetBaseVal(i)) << i;
    }
    ASSERT_TRUE(s.GetCursorVal(TPoint(20, 108), v));
    EXPECT_EQ(v, 10);
    // Half way down the second band: half way between its base values.
    ASSERT_TRUE(s.GetCursorVal(TPoint(11, 43 + 33 / 2), v));
    EXPECT_NEAR(v, 1 + 6.0 * 16 / 33, 1e-5);
    for (const TPoint& frame : {TPoint(10, 50), TPoint(29, 50), TPoint(20, 10), TPoint(20, 109),
                                TPoint(5, 50), TPoint(20, 200)}) {
        v = 7;
        EXPECT_FALSE(s.GetCursorVal(frame, v)) << frame.x << "," << frame.y;
        EXPECT_EQ(v, 0);
    }
}

TEST_F(ScaleTest, ContinuousScaleIsARamp)
{
    TCSpectrum s;
    s.Mode = 1;
    const TRect r(10, 10, 30, 110);
    s.DrawVertSpect(&canvas, r);
    EXPECT_EQ(canvas.Pixel(20, 11), 0x00FF00);
    // Row y shows the value range / 98 * (y - 11).
    for (int y : {30, 60, 90, 108})
        EXPECT_EQ(canvas.Pixel(20, y), s.GetContColor(static_cast<float>(y - 11) / 98)) << y;
    EXPECT_EQ(s.BandY.front(), 11);
    EXPECT_EQ(s.BandY.back(), 108);
}

TEST_F(ScaleTest, DefaultDrawFillsTheCanvasAndSetsTheMode)
{
    TCSpectrum s;
    s.DefaultDraw(&canvas, skKeep);
    EXPECT_EQ(s.Mode, 0);
    EXPECT_EQ(canvas.Pixel(100, 5), ColorToRGB(clBtnFace));
    EXPECT_EQ(s.DrawRect.left, 0);
    EXPECT_EQ(s.DrawRect.top, 10);
    EXPECT_EQ(s.DrawRect.right, 17);
    EXPECT_EQ(s.DrawRect.bottom, 155);
    EXPECT_EQ(canvas.Pixel(8, 12), 0x00FF00);

    s.DefaultDraw(&canvas, skContinuous);
    EXPECT_EQ(s.Mode, 1);
    s.DefaultDraw(&canvas, skKeep);
    EXPECT_EQ(s.Mode, 1);
    s.DefaultDraw(&canvas, skBands);
    EXPECT_EQ(s.Mode, 0);
}

} // namespace

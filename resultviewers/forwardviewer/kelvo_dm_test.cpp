#include "resultviewers/forwardviewer/kelvo_dm.h"

#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <QImage>

// The data module opens its tables through the project and model of the viewer base's data
// module; before the window sets them there is nothing to open.
TEST(KelvoDM, OpensThroughTheBaseModulesProject)
{
    qvuitest::App();
    TKelvoDM dm;
    EXPECT_EQ(dm.p_imlMain.Count(), int(TKelvoDM::imgKelvoCount));
    EXPECT_FALSE(dm.OpenTables());
    EXPECT_EQ(dm.LastError(), "no project is attached to the viewer's tables");
    EXPECT_EQ(dm.MakeSample(), TKelvoData::msFailed);
}

// The tool bar shows the viewer's commands by their pictures alone: each must show something
// and none may look like another.
TEST(KelvoDM, TheCommandPicturesAreDrawnAndTellApart)
{
    qvuitest::App();
    TKelvoDM dm;
    for (int i = TMavDM::imgCount; i < TKelvoDM::imgKelvoCount; ++i) {
        SCOPED_TRACE(i);
        const QImage picture = dm.p_imlMain.Picture(i);
        ASSERT_EQ(picture.size(), QSize(dm.p_imlMain.Width(), dm.p_imlMain.Height()));
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GE(inked, 20);
        for (int j = TMavDM::imgCount; j < i; ++j)
            EXPECT_NE(picture, dm.p_imlMain.Picture(j)) << "like picture " << j;
    }
}

#include "resultviewers/forwardviewer/kelvo_dm.h"

#include "platform/ui/ui_test_app.h"

#include <gtest/gtest.h>

// The data module opens its tables through the project and model of the viewer base's data
// module; before the window sets them there is nothing to open.
TEST(KelvoDM, OpensThroughTheBaseModulesProject)
{
    qvuitest::App();
    TKelvoDM dm;
    EXPECT_EQ(dm.p_imlMain.Count(), int(TMavDM::imgCount));
    EXPECT_FALSE(dm.OpenTables());
    EXPECT_EQ(dm.LastError(), "no project is attached to the viewer's tables");
    EXPECT_EQ(dm.MakeSample(), TKelvoData::msFailed);
}

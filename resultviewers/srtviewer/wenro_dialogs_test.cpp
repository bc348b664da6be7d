// The formats and resolution dialog's rules and the apparent velocity dialog's list, offscreen.
#include "resultviewers/srtviewer/wenro_dm.h"
#include "resultviewers/srtviewer/wenro_frmt.h"
#include "resultviewers/srtviewer/wenro_vapp.h"

#include "foundation/settings/settings.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

class WenroDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The test application is created first because widgets need an application to exist.
        qvuitest::App();
        // Each test gets its own DM over fresh temp and storage folders, reading templates from
        // the sample folder.
        dm = std::make_unique<wenro::TWenroDM>(qvtest::MakeTempDir("tmp"), S2_GetDBSampleDir(),
                                               qvtest::MakeTempDir("usrt"));
    }
    std::unique_ptr<wenro::TWenroDM> dm;
};

TEST_F(WenroDialogs, FormatsDialogChecksMasksAgainstTheResolution)
{
    TFmtResDlg dlg(*dm, true, nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Resolution and Formats ");
    EXPECT_TRUE(dlg.p_edR->text().isEmpty()) << "no resolution before the first load";
    EXPECT_FALSE(dlg.p_bnOk->isEnabled());
    dlg.p_edR->setText("0");
    EXPECT_FALSE(dlg.p_bnOk->isEnabled()) << "a zero resolution";
    dlg.p_edR->setText("0.05");
    EXPECT_TRUE(dlg.p_bnOk->isEnabled());
    EXPECT_TRUE(dlg.p_edC->isEnabled());
    // Leaving the resolution field fills the coordinate mask it implies: a resolution of 0.05
    // needs two decimals.
    dlg.ResolutionLeft();
    EXPECT_EQ(dlg.p_edC->text(), "99999.99") << "width 8, 2 decimals";
    dlg.p_edC->setText("999999.9");
    // A mask with one decimal cannot show a resolution of 0.05, so the dialog refuses it and shows
    // why.
    EXPECT_FALSE(dlg.TryAccept());
    EXPECT_EQ(dlg.p_labMes->text(), "Coordinate format does not match resolution.");
    dlg.p_edC->setText("99999.99");
    dlg.p_edT->setText("99.999");
    EXPECT_TRUE(dlg.TryAccept());
    // An accepted dialog writes its values into the DM, turning each mask into a format string.
    EXPECT_EQ(dm->Resolution(), 0.05);
    EXPECT_EQ(dm->XFormat(), "%8.2f");
    EXPECT_EQ(dm->TFormat(), "%6.3f");

    TFmtResDlg again(*dm, true, nullptr);
    // A new dialog reads the stored values back, with the resolution shown with three decimals.
    EXPECT_EQ(again.p_edR->text(), "0.050");
    EXPECT_EQ(again.p_edC->text(), "99999.99");
    again.p_edR->setText("5");
    again.p_edC->setText("999");
    // A mask with no decimal point is refused whatever the resolution.
    EXPECT_FALSE(again.TryAccept());
    EXPECT_EQ(again.p_labMes->text(), "Format string must contain decimal point.");
    again.p_edC->setText("999.9999");
    EXPECT_TRUE(again.TryAccept()) << "r >= 1 takes any decimals";

    // false opens the dialog for viewing only: its title says so and its base panel is disabled.
    TFmtResDlg view(*dm, false, nullptr);
    EXPECT_EQ(view.windowTitle(), "Resolution and Formats  (only view)");
    EXPECT_FALSE(view.p_panBase->isEnabled());
}

TEST_F(WenroDialogs, ApparentVelocityListAddsOnceAndSorts)
{
    // Results are printed with the coordinate format, so values show two decimals.
    dm->SetFormats("99999.99", "99.999");
    TVADlg dlg(nullptr);
    const wenro::ApparentVelocity results[] = {
        {0, 1, 5, 10, 30, 1000, 0}, {0, 2, 3, 10, 30, 1500, 0}, {10, 3, 1, 0, 10, 800, 0}};
    for (const auto& r : results) {
        dlg.SetResult(r, *dm);
        EXPECT_TRUE(dlg.p_pmiVa_Add->isEnabled());
        // Adding a result disables Add until the next SetResult, so no result can be added twice.
        dlg.AddToList();
        EXPECT_FALSE(dlg.p_pmiVa_Add->isEnabled()) << "disabled until the next computation";
    }
    // The labels show the last result set: its velocity and its midpoint.
    EXPECT_EQ(dlg.p_labVa->text(), "800.00");
    EXPECT_EQ(dlg.p_labMid->text(), "5.00");
    // The sort action's state is refreshed only by UpdateMenu.
    dlg.UpdateMenu();
    EXPECT_TRUE(dlg.p_pmiVa_Sort->isEnabled());
    dlg.SortList();
    const auto rows = dlg.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].sid, 3);
    EXPECT_EQ(rows[1].sid, 5);
    EXPECT_EQ(rows[2].wave, 10);
    EXPECT_EQ(rows[0].xm, 20);
    // Deleting the current result's row lets it be added again.
    for (int i = 0; i < dlg.p_lvApVel->topLevelItemCount(); ++i)
        if (dlg.p_lvApVel->topLevelItem(i)->text(1) == "10")
            dlg.p_lvApVel->setCurrentItem(dlg.p_lvApVel->topLevelItem(i));
    dlg.DeleteSelected();
    EXPECT_TRUE(dlg.p_pmiVa_Add->isEnabled());
    // ClearList removes every row at once.
    dlg.ClearList();
    EXPECT_EQ(dlg.p_lvApVel->topLevelItemCount(), 0);
}

} // namespace

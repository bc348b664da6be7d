/*
 * Drives TUpperBoundDlgR through its public widgets on a test project, with a two-point curve from
 * x 0 to 1000 and a tolerance taken from the project's X format. Type also emits textEdited, so
 * pending_ changes as it does for a user. Message boxes are read back from the test message log.
 * The cases cover refused points, the ten-point limit, the end and delete rules, levelling, view
 * mode, a missing model and column widths in each layout font.
 */
#include "workers/fpsbuilder/upper_bound_dlg.h"

#include "foundation/components/sedit.h"
#include "model/project/project.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

class UpperBoundDlgTest : public ::testing::Test
{
  protected:
    // The message log is cleared last, so set-up messages never reach LastMessage.
    UpperBoundDlgTest() : p(pkRZStudy, nazlitest::ModelLayout{}, {0, 11})
    {
        qvuitest::App();
        EXPECT_TRUE(project.Init(p.obsNode));
        curve.Points = {TCFCrvPoint(0.0f, -10.0f, 0), TCFCrvPoint(1000.0f, -30.0f, 0)};
        curve.SetTolerance(project.GetVarFormat('X'));
        qvtest::ClearMessageLog();
    }
    void Type(TSEdit* e, const char* text)
    {
        e->setText(text);
        // setText alone does not emit textEdited, so the signal is sent by hand.
        emit e->textEdited(text);
    }
    std::string LastMessage() const
    {
        const auto lines = qvtest::MessageLogLines();
        return lines.empty() ? std::string() : lines.back();
    }

    nazlitest::TestProject p;
    TCQV2Project project;
    TCUpperCurve curve;
};

TEST_F(UpperBoundDlgTest, RefusedPointsLeaveTheCurveAsItWas)
{
    TUpperBoundDlgR dlg(nullptr, project, curve);
    ASSERT_TRUE(dlg.SetUp(true));
    EXPECT_TRUE(dlg.p_panBot->isVisibleTo(&dlg));
    Type(dlg.p_edX, "500");
    Type(dlg.p_edZ, "-500"); // below the model's bottom
    ASSERT_TRUE(dlg.p_bnAdd->isEnabled());
    dlg.p_bnAdd->click();
    EXPECT_NE(LastMessage().find("Newly defined point is beyond model."), std::string::npos);
    EXPECT_EQ(dlg.Copy().Count(), 2);

    // Tolerance here is at least 50 (5% of the 1000 gap), so x 1 is too close to the point at 0.
    Type(dlg.p_edX, "1");
    Type(dlg.p_edZ, "-50");
    dlg.p_bnAdd->click();
    EXPECT_NE(LastMessage().find("New points breaks curve resolution. "), std::string::npos);
    EXPECT_EQ(dlg.Copy().Count(), 2);
    EXPECT_FALSE(dlg.AcceptChanges());
}

TEST_F(UpperBoundDlgTest, AddUpToTenReplaceEndsKeepTheirXAndLevel)
{
    TUpperBoundDlgR dlg(nullptr, project, curve);
    ASSERT_TRUE(dlg.SetUp(true));
    // x 100 to 800 clear the 50 spacing; with the two ends that makes 10 points.
    for (int i = 1; i <= 8; ++i) {
        Type(dlg.p_edX, std::to_string(i * 100).c_str());
        Type(dlg.p_edZ, "-20");
        dlg.p_bnAdd->click();
    }
    ASSERT_EQ(dlg.Copy().Count(), 10);
    Type(dlg.p_edX, "950");
    // The typing makes input pending, so only the count can keep Add disabled.
    EXPECT_FALSE(dlg.p_bnAdd->isEnabled()) << "ten points are the most";
    EXPECT_FALSE(dlg.p_bnOk->isEnabled()) << "typed values not applied";

    // Replacing the first point keeps its x.
    dlg.p_lvCurve->setCurrentItem(dlg.p_lvCurve->topLevelItem(0));
    Type(dlg.p_edX, "55");
    Type(dlg.p_edZ, "-40");
    dlg.p_bnEdit->click();
    EXPECT_EQ(dlg.Copy().Points[0].x, 0.0f);
    EXPECT_EQ(dlg.Copy().Points[0].y, -40.0f);
    // A successful replace clears pending_, which enables OK again.
    EXPECT_TRUE(dlg.p_bnOk->isEnabled());

    // Delete is refused for the ends.
    dlg.p_lvCurve->setCurrentItem(dlg.p_lvCurve->topLevelItem(9));
    EXPECT_FALSE(dlg.p_bnDel->isEnabled());
    dlg.p_lvCurve->setCurrentItem(dlg.p_lvCurve->topLevelItem(3));
    dlg.p_bnDel->click();
    EXPECT_EQ(dlg.Copy().Count(), 9);

    // Levelling gives the point at x 1000 the first point's replaced z of -40.
    dlg.p_bnConst->click();
    ASSERT_EQ(dlg.Copy().Count(), 2);
    EXPECT_EQ(dlg.Copy().Points[1].y, -40.0f);
    EXPECT_TRUE(dlg.AcceptChanges());
    EXPECT_EQ(curve.Count(), 2);
    EXPECT_EQ(curve.Points[1].y, -40.0f);
}

TEST_F(UpperBoundDlgTest, LevellingATwoPointCurveMovesOnlyTheSecond)
{
    TUpperBoundDlgR dlg(nullptr, project, curve);
    ASSERT_TRUE(dlg.SetUp(true));
    dlg.p_bnConst->click();
    EXPECT_EQ(dlg.Copy().Points[0].y, -10.0f);
    EXPECT_EQ(dlg.Copy().Points[1].y, -10.0f);
    EXPECT_EQ(dlg.Copy().Points[1].x, 1000.0f);
}

TEST_F(UpperBoundDlgTest, ViewModeHidesThePanelAndOkWithoutChangeIsFalse)
{
    TUpperBoundDlgR dlg(nullptr, project, curve);
    ASSERT_TRUE(dlg.SetUp(false));
    EXPECT_FALSE(dlg.p_panBot->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.p_lvCurve->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.p_lvCurve->topLevelItem(1)->text(0), "2");

    // exec blocks, so a zero timer clicks OK on the visible dialog once the modal loop runs.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TUpperBoundDlgR*>(w); d && d->isVisible())
                d->p_bnOk->click();
    });
    // OK with no change answers false.
    EXPECT_FALSE(RunUpperBoundDialog(nullptr, project, curve, false));
}

TEST_F(UpperBoundDlgTest, EditModeWithoutAModelShowsTheErrorAndKeepsTheCurve)
{
    // Without model.db the edit-mode set-up fails before the dialog is shown.
    std::filesystem::remove(p.modelNode + "/model.db");
    const TCUpperCurve before = curve;
    EXPECT_FALSE(RunUpperBoundDialog(nullptr, project, curve, true));
    EXPECT_NE(LastMessage().find("Error reading model database."), std::string::npos);
    EXPECT_TRUE(curve.SamePoints(before));
}

TEST_F(UpperBoundDlgTest, ColumnsShowWholeAtTheDefaultSize)
{
    // Points as wide as the formats write them.
    curve.Points = {TCFCrvPoint(-1000.0f, -1000.0f, 0), TCFCrvPoint(1000.0f, -1000.0f, 0)};
    for (const qvuitest::LayoutFont& font : qvuitest::kLayoutFonts)
        for (const bool edit : {true, false}) {
            SCOPED_TRACE(std::string(font.name) + (edit ? " edit" : " view"));
            const qvuitest::ScopedAppFont use(font);
            TUpperBoundDlgR dlg(nullptr, project, curve);
            ASSERT_TRUE(dlg.SetUp(edit));
            dlg.show();
            QApplication::processEvents();
            const QTreeWidget* list = dlg.p_lvCurve;
            const QAbstractItemView* items = list;
            const QHeaderView* header = list->header();
            for (int c = 0; c < header->count(); ++c) {
                SCOPED_TRACE(list->headerItem()->text(c).toStdString());
                // Each section must be at least as wide as its title and its content, and must end
                // inside the viewport.
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
                EXPECT_GE(header->sectionSize(c), items->sizeHintForColumn(c));
                EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                          list->viewport()->width());
            }
            // A zero scroll range means no column is clipped sideways.
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
            qvuitest::SaveShot(&dlg, std::string("upper-bound-curve-") + font.name +
                                         (edit ? "-edit" : "-view"));
        }
}

} // namespace

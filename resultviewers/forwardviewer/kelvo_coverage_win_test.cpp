// The coverage side of the viewer's window and the coverage dialog, on a traced forward node:
// the recount command, its failure, the quick modes, the hint and status panel, the dialog's
// interval check, labels and key filter.
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/kelvo_test_window.h"
#include "resultviewers/forwardviewer/ray_cov_dlg.h"

#include "foundation/components/mem_image.h"
#include "foundation/dbtables/table.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace
{

using kelvotest::LogHas;

struct CoverageStart : kelvotest::KelvoStart {
    using kelvotest::KelvoStart::KelvoStart;
    // Every ray sampled, its coverage counted and shown in the quick mode of the tag.
    void ShowCoverage(int tag)
    {
        SampleAllRays();
        w->p_mmiRay_RC->trigger();
        ASSERT_TRUE(dm->CoverageValid) << dm->LastError();
        w->p_pmiRC_Click(tag);
        ASSERT_TRUE(w->CoverageShown());
    }
};

std::unique_ptr<nazlitest::TestProject> Node()
{
    return kelvotest::TracedNode(pkFATomography, nazlitest::SurfaceStations(50, 950, 300, 1),
                                 nazlitest::SurfaceStations(0, 1000, 100, 101));
}

} // namespace

TEST(RayCovDialog, RefusesAnIntervalAboveTheMaximumAndAcceptsEqualBounds)
{
    qvuitest::App();
    TRayCovDlg dlg(nullptr);
    TCRayCovMode mode;
    dlg.Fill({3, 2, 1}, mode);
    EXPECT_TRUE(dlg.p_rbnPos->isChecked());
    EXPECT_FALSE(dlg.p_edN1->isEnabled());
    EXPECT_EQ(dlg.p_lvRC->topLevelItem(0)->text(2).toStdString(), "3");
    EXPECT_EQ(dlg.p_rbnPos->text().toStdString(), "RC    >  0");
    EXPECT_EQ(dlg.p_rbnZero->text().toStdString(), "RC    =  0");
    dlg.p_lvRC->setCurrentItem(dlg.p_lvRC->topLevelItem(1));
    EXPECT_EQ(dlg.p_rbnPos->text().toStdString(), "RCh  >  0");
    EXPECT_EQ(dlg.p_labItvl->text().toStdString(), "N1       RCh       N2");
    dlg.p_lvRC->setCurrentItem(dlg.p_lvRC->topLevelItem(2));
    EXPECT_EQ(dlg.p_rbnZero->text().toStdString(), "RCv  =  0");
    dlg.p_lvRC->setCurrentItem(dlg.p_lvRC->topLevelItem(0));

    dlg.p_rbnBtw->click();
    EXPECT_TRUE(dlg.p_edN1->isEnabled());
    // A count never starts with 0, and only digits are taken.
    QTest::keyClicks(dlg.p_edN1, "0a5");
    EXPECT_EQ(dlg.p_edN1->text().toStdString(), "5");
    qvtest::ClearMessageLog();
    dlg.p_bnSelect->click();
    EXPECT_TRUE(LogHas(TRayCovDlg::kBadInterval));
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    dlg.p_edN1->setText("2");
    dlg.p_edN2->setText("2");
    qvtest::ClearMessageLog();
    dlg.p_bnSelect->click();
    EXPECT_FALSE(LogHas(TRayCovDlg::kBadInterval));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    dlg.GetMode(mode);
    EXPECT_EQ(mode.Mode, TCRayCovMode::mInterval);
    EXPECT_EQ(mode.Kind, rckAll);
    EXPECT_EQ(mode.N1, 2);
    EXPECT_EQ(mode.N2, 2);
}

TEST(KelvoCoverage, RecountQuickModesHintAndStatusPanel)
{
    const auto p = Node();
    CoverageStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    s.SampleAllRays();
    EXPECT_TRUE(s.w->p_mmiRay_RC->isEnabled());
    EXPECT_FALSE(s.w->p_mmiRay_Cell->isEnabled());

    s.w->p_mmiRay_RC->trigger();
    ASSERT_TRUE(s.dm->CoverageValid) << s.dm->LastError();
    EXPECT_FALSE(s.w->p_mmiRay_RC->isEnabled());
    EXPECT_TRUE(s.w->p_mmiRay_Cell->isEnabled());

    // Captions of the quick modes follow the kind.
    s.w->RcMode.Kind = rckHorizontal;
    s.w->p_pmRCPopup();
    EXPECT_EQ(s.w->p_pmiRC_Pos->text().toStdString(), "Show &Non-zero RCh");
    EXPECT_EQ(s.w->p_pmiRC_Zero->text().toStdString(), "Show &Zero RCh");
    s.w->RcMode.Kind = rckAll;
    s.w->p_pmRCPopup();
    EXPECT_EQ(s.w->p_pmiRC_Pos->text().toStdString(), "Show &Non-zero RC");

    // "Show &Zero RC" marks every cell of count 0, the cells no ray meets included.
    s.w->p_pmiRC_Zero->trigger();
    EXPECT_TRUE(s.w->CoverageShown());
    EXPECT_TRUE(s.w->p_mmiRay_Unsel->isEnabled());
    EXPECT_FALSE(s.w->p_mmFix->isEnabled());
    const TPoint size = s.w->Model.GetGridSize();
    int zero = 0;
    int marked = 0;
    for (int cell = 0; cell < size.x * size.y; ++cell) {
        BCDrawCell c;
        c.node = cell;
        std::int32_t n = -1;
        s.dm->CoverageInRange(rckAll, cell, 0, 0, &n);
        zero += n == 0 ? 1 : 0;
        marked += s.w->IsCellMarked(c) ? 1 : 0;
        EXPECT_EQ(s.w->IsCellMarked(c), n == 0) << cell;
    }
    EXPECT_GT(zero, 0);
    EXPECT_EQ(marked, zero);

    // The status panel shows the kind's label and the count under the cursor.
    int busiest = 0;
    std::int32_t most = -1;
    for (int cell = 0; cell < size.x * size.y; ++cell) {
        std::int32_t n = 0;
        s.dm->CoverageInRange(rckAll, cell, 0, 0, &n);
        if (n > most) {
            most = n;
            busiest = cell;
        }
    }
    s.w->CursorCell.node = busiest;
    s.w->CursorCell.column = 1;
    s.w->ShowCursorInfo();
    EXPECT_EQ(s.w->p_sbarMain[6]->text().toStdString(), "RC: " + std::to_string(most));

    // The hint shows the three counts while "Show RC under Cursor" is on.
    s.w->p_mmiRay_Hint->trigger();
    std::string hint;
    s.w->GetPointHint(hint);
    EXPECT_EQ(hint, s.dm->GetCoverageText(busiest));
    EXPECT_EQ(hint.rfind("RC:   " + std::to_string(most) + "\nRCh: ", 0), 0u) << hint;

    s.w->p_mmiRay_Unsel->trigger();
    EXPECT_FALSE(s.w->CoverageShown());
    EXPECT_FALSE(s.w->ViewState[vsCoverHint]);
    BCDrawCell c;
    EXPECT_FALSE(s.w->IsCellMarked(c));
    s.Close();
}

TEST(KelvoCoverage, ATableThatCannotBeCreatedIsToldAndTheCoverageStaysInvalid)
{
    const auto p = Node();
    CoverageStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    s.SampleAllRays();
    s.dm->p_tabRC.SetDatabaseName(qvdb::TableFilePath(p->fpNode, "raytime.db"));
    qvtest::ClearMessageLog();
    s.w->p_mmiRay_RC->trigger();
    EXPECT_TRUE(LogHas("Error creating ray coverage database."));
    EXPECT_FALSE(s.dm->CoverageValid);
    EXPECT_TRUE(s.w->p_mmiRay_RC->isEnabled());
    s.dm->p_tabRC.SetDatabaseName(p->fpNode);
    s.Close();
}

TEST(KelvoCoverage, ANewSampleEndsTheDisplayOfTheOldCoverage)
{
    const auto p = Node();
    CoverageStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.ShowCoverage(TCRayCovMode::mZero));
    s.w->p_mmiRay_Hint->trigger();

    // The grid popup stays shut while the coverage is on show.
    s.w->p_pmGrid->popup(s.w->p_imgMain->mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(qvuitest::SpinUntil([&] { return !s.w->p_pmGrid->isVisible(); }));

    // A cell no ray meets is marked by the zero mode until a new sample is accepted.
    s.SampleAllRays();
    EXPECT_FALSE(s.dm->CoverageValid);
    EXPECT_FALSE(s.w->CoverageShown());
    EXPECT_FALSE(s.w->ViewState[vsCoverHint]);
    EXPECT_FALSE(s.w->p_mmiRay_Unsel->isEnabled());
    EXPECT_TRUE(s.w->p_mmiRay_RC->isEnabled());
    const TPoint size = s.w->Model.GetGridSize();
    int marked = 0;
    for (int cell = 0; cell < size.x * size.y; ++cell) {
        BCDrawCell c;
        c.node = cell;
        marked += s.w->IsCellMarked(c) ? 1 : 0;
    }
    EXPECT_EQ(marked, 0);
    s.Close();
}

TEST(KelvoCoverage, ARaySetLostToAFailedSampleTakesItsCommandsAlong)
{
    const auto p = Node();
    CoverageStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.ShowCoverage(TCRayCovMode::mPositive));
    ASSERT_TRUE(s.w->p_mmRay->isEnabled());

    // A plan whose wave list is no list of wave ids: the run fails and closes the ray set.
    TCQueryData& plan = s.dm->GetQueryData();
    plan.AllRays = false;
    plan.Waves = "1;2";
    ASSERT_NE(s.dm->MakeSample(), TKelvoData::msDone);
    s.w->SampleDialogLeft();
    EXPECT_FALSE(s.w->ViewState[vsRaySet]);
    EXPECT_FALSE(s.dm->CoverageValid);
    EXPECT_FALSE(s.w->CoverageShown());
    EXPECT_FALSE(s.w->p_mmRay->isEnabled());
    EXPECT_TRUE(s.w->p_mmiSmp_Smp->isEnabled());
    for (QAction* a : {s.w->p_mmiSmp_Stat, s.w->p_mmiSmp_Src, s.w->p_mmiSmp_Rcv, s.w->p_bnRayRC,
                       s.w->p_bnRayUnsel, s.w->p_bnSmpStat, s.w->p_mmiFile_ExpTx})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(s.w->p_bnRayCell->isEnabled());
    s.Close();
}

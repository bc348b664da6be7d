// The guide's sample of one shot in the Ray Sampling Plan as the dialog takes it: "Sample"
// closes the plan, so each shot needs the plan opened again; "Clear All" empties the fields and
// the Show: boxes of rays, sources and receivers but keeps Tcomp and Tobsv checked and the |Ea|
// button as it was. The guide's steps name the dialog's own captions.
#include "foundation/components/sedit.h"
#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"
#include "platform/ui/ui_test_app.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/ray_sample_dlg.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

namespace
{

std::string Caption(const QAbstractButton* b)
{
    return b->text().toStdString();
}

std::string Trimmed(const QLabel* l)
{
    return l->text().trimmed().toStdString();
}

TEST(GuideRulesPlan, EachShotsSampleOpensThePlanAgainAndClearAllKeepsTheTimeBoxes)
{
    const auto sources = nazlitest::SurfaceStations(25, 975, 50, 1);
    const auto receivers = nazlitest::SurfaceStations(0, 1000, 100, 101);
    auto node = kelvotest::TracedNode(pkFATomography, sources, receivers);
    qvuitest::App();
    TCQV2Project project = node->LoadProject();
    BCEQuasiGrid model;
    ASSERT_TRUE(model.LoadModelDb(node->fpNode, false, 5, false));
    TKelvoDM dm;
    dm.Project = &project;
    dm.Model = &model;
    ASSERT_TRUE(dm.OpenTables()) << dm.LastError();
    int rayMax = 0;
    ASSERT_TRUE(dm.FillRayCells(rayMax)) << dm.LastError();
    TRaySmplDlg g(dm, nullptr);
    g.SetWaveList({{0, 0x0000FF}}, false);
    qvtest::ClearMessageLog();

    // The first shot's far rays: |Ea| >= L of shot 2, all five Show: boxes checked.
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.p_labEClick();
    EXPECT_EQ(Trimmed(g.p_labE), "|Ea|");
    g.p_edEL->SetText("0.0001");
    g.p_edS->SetText("2");
    for (QCheckBox* c : {g.p_cbnRay, g.p_cbnSrc, g.p_cbnRcv, g.p_cbnTc, g.p_cbnTo})
        c->setChecked(true);
    g.p_bnOk->click();
    EXPECT_FALSE(g.isVisible()); // "Sample" closes the plan
    EXPECT_EQ(g.result(), QDialog::Accepted);
    ASSERT_TRUE(dm.HasSample());
    EXPECT_EQ(dm.GetCurrentCount(), long(receivers.size()));

    // Opened again, it holds what it held; "Clear All" empties the fields and three of the Show:
    // boxes, and keeps the two time boxes and the |Ea| button.
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    EXPECT_EQ(g.p_edS->Text(), "2");
    EXPECT_EQ(g.p_edEL->Text(), "0.0001");
    g.p_bnClearA->click();
    EXPECT_EQ(g.p_edS->Text(), "");
    EXPECT_EQ(g.p_edEL->Text(), "");
    EXPECT_EQ(Trimmed(g.p_labE), "|Ea|");
    for (QCheckBox* c : {g.p_cbnRay, g.p_cbnSrc, g.p_cbnRcv})
        EXPECT_FALSE(c->isChecked()) << Caption(c);
    EXPECT_TRUE(g.p_cbnTc->isChecked());
    EXPECT_TRUE(g.p_cbnTo->isChecked());

    // The shot alone: every one of its rays.
    g.p_edS->SetText("3");
    g.p_bnOk->click();
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(dm.GetCurrentCount(), long(receivers.size()));

    // All Rays with the time boxes checked: every shot's rays, whatever the fields hold.
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.p_bnAll->click();
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(dm.GetCurrentCount(), long(sources.size() * receivers.size()));
    EXPECT_TRUE(g.p_cbnTc->isChecked());
    EXPECT_TRUE(g.p_cbnTo->isChecked());

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("press {}: the plan closes", Caption(g.p_bnOk)),
             fmt::format("check {} and {} and press {}: the panel draws every shot's observed "
                         "curve in grey",
                         Caption(g.p_cbnTc), Caption(g.p_cbnTo), Caption(g.p_bnAll)),
             fmt::format("{} empties its fields and unchecks {}, {} and {}, and leaves {} and {} "
                         "checked and the {} button as it was",
                         Caption(g.p_bnClearA), Caption(g.p_cbnRay), Caption(g.p_cbnSrc),
                         Caption(g.p_cbnRcv), Caption(g.p_cbnTc), Caption(g.p_cbnTo), "|Ea|"),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
}

} // namespace

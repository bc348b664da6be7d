// The guide's magnified time panel: a rectangle dragged on the panel opens the band's menu, whose
// "Magnify Vertcally" stretches the times of the band over the panel's height and keeps the
// line's X, and the View menu's commands go back. The guide names the window's own captions.
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/kelvo_test_window.h"
#include "tests/support/sample/guide_text.h"
#include "tests/support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QAction>

#include <string>

namespace
{

// A menu command's text as the menu shows it, its accelerator marks left out.
std::string Shown(const QAction* a)
{
    return a->text().remove('&').toStdString();
}

TEST(GuidePicksWindow, MagnifyVerticallyStretchesTheBandsTimesOverThePanel)
{
    auto p = kelvotest::TracedNode(pkFATomography, nazlitest::SurfaceStations(50, 950, 300, 1),
                                   nazlitest::SurfaceStations(0, 1000, 100, 101));
    kelvotest::KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;
    const BCFRect first = w.TXPlotter.GetZClip();
    // A band a fifth of the panel's times high, over part of the line.
    const float h = (first.top - first.bottom) / 5.0f;
    const float quarter = (first.right - first.left) / 4.0f;
    w.TXBand = BCFRect(first.left + quarter, first.bottom + 2.0f * h, first.right - quarter,
                       first.bottom + h);
    w.p_pmRBtxPopup();
    ASSERT_TRUE(w.p_pmiRBtx_ZoomV->isEnabled());
    w.ZoomCommand(52);
    const BCFRect magnified = w.TXPlotter.GetZClip();
    EXPECT_NEAR(magnified.top - magnified.bottom, h, h * 0.01f);
    EXPECT_FLOAT_EQ(magnified.left, first.left);
    EXPECT_FLOAT_EQ(magnified.right, first.right);
    w.ZoomOutCommand(false, false);
    EXPECT_FLOAT_EQ(w.TXPlotter.GetZClip().top, first.top);

    const std::string guide = qvguide::PageText(QV_GUIDE_HTML);
    for (const std::string& quote : {
             fmt::format("choose {} in the menu that opens (or {}, as the menu spells it",
                         Shown(w.p_pmiRBtx_Zoom), Shown(w.p_pmiRBtx_ZoomV)),
             fmt::format("View > {} and View > {} go back", Shown(w.p_mmiView_ZmOutTx1),
                         Shown(w.p_mmiView_ZmOutTx)),
         })
        EXPECT_NE(guide.find(quote), std::string::npos) << quote;
    const std::string readme = qvguide::Squeezed(qvtest::ReadFile(QV_README));
    const std::string step = fmt::format(
        "look at each shot's observed curve on the time panel, magnified (drag a rectangle on "
        "the panel, then {} in its menu)",
        Shown(w.p_pmiRBtx_Zoom));
    EXPECT_NE(readme.find(step), std::string::npos) << step;
    s.Close();
}

} // namespace

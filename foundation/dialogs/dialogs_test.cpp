// The common dialogs driven as a user would: what they show, what OK and Cancel give back,
// and that each is centred on its owner.
#include "foundation/dialogs/qv2dlgs.h"

#include "foundation/components/qt_test_app.h"
#include "foundation/components/spin_edit.h"
#include "foundation/dialogs/dialog_forms.h"
#include "foundation/settings/settings.h"
#include "outside/help/haddix.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using qvcomptest::App;
using qvcomptest::WhenModal;

namespace
{

// A tolerance of one pixel allows for integer rounding when the dialog's frame centre is computed.
void ExpectCentredOn(const QWidget* dialog, const QWidget* owner)
{
    const QPoint d = dialog->frameGeometry().center();
    const QPoint o = owner->frameGeometry().center();
    EXPECT_LE(std::abs(d.x() - o.x()), 1) << d.x() << " vs " << o.x();
    EXPECT_LE(std::abs(d.y() - o.y()), 1) << d.y() << " vs " << o.y();
}

// Checks the dialog itself and every descendant, including widgets created inside layouts and
// group boxes.
void ExpectNoContextMenus(const QWidget* dialog)
{
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::PreventContextMenu);
    for (const QWidget* w : dialog->findChildren<QWidget*>())
        EXPECT_EQ(w->contextMenuPolicy(), Qt::PreventContextMenu) << w->metaObject()->className();
}

class DialogTest : public ::testing::Test
{
  protected:
    // App() makes sure an application object exists. The owner is shown at a fixed geometry so
    // that the dialogs have a frame to centre on.
    void SetUp() override
    {
        App();
        owner.setGeometry(40, 30, 700, 520);
        owner.show();
    }
    QWidget owner;
};

// The test's own executable name carries version information, so rows 1, 2 and 4 are filled. An
// unknown file name leaves those rows at their bare captions, while row 3 still holds the name.
TEST(AboutRows, VersionInformationFillsRowsOneTwoAndFour)
{
    App();
    const BCStringList rows = AboutRows("qv2dlgs_test");
    // Nine rows: five captions, three notice rows and the blank closing row.
    ASSERT_EQ(rows.GetCount(), 9);
    EXPECT_EQ(rows[0], " Product Line^Dravik-Quorvel (2006 - 2010)");
    EXPECT_EQ(rows[1].rfind(" Product, version^Quorvel-RZ,  ", 0), 0u) << rows[1];
    EXPECT_GT(rows[1].size(), std::string(" Product, version^Quorvel-RZ,  ").size());
    EXPECT_EQ(rows[2], " Module Name / Short Name^Common dialogs test");
    EXPECT_EQ(rows[3], " Module Executable File^qv2dlgs_test");
    EXPECT_NE(rows[4], " Module File Version^");
    EXPECT_EQ(rows[8], " ^ ");

    const BCStringList bare = AboutRows("no-such-program");
    ASSERT_EQ(bare.GetCount(), 9);
    EXPECT_EQ(bare[1], " Product, version^");
    EXPECT_EQ(bare[2], " Module Name / Short Name^");
    EXPECT_EQ(bare[3], " Module Executable File^no-such-program");
    EXPECT_EQ(bare[4], " Module File Version^");
}

TEST_F(DialogTest, AboutBoxShowsItsRows)
{
    bool seen = false;
    // The handler clicks Close, so DisplayAboutDlg's exec returns. The seen flag proves the
    // handler actually ran.
    WhenModal<TAboutDlg>([&](TAboutDlg* d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), "About the program");
        ExpectCentredOn(d, &owner);
        ExpectNoContextMenus(d);
        ASSERT_EQ(d->p_lvAbout->topLevelItemCount(), 9);
        const QTreeWidgetItem* file = d->p_lvAbout->topLevelItem(3);
        EXPECT_EQ(file->text(0), " Module Executable File");
        EXPECT_EQ(file->text(1), "qv2dlgs_test");
        EXPECT_TRUE(d->p_lvAbout->topLevelItem(1)->text(1).startsWith("Quorvel-RZ,  "));
        EXPECT_EQ(d->p_lvAbout->topLevelItem(0)->text(1), "Dravik-Quorvel (2006 - 2010)");
        EXPECT_EQ(d->p_lvAbout->focusPolicy(), Qt::NoFocus);
        d->p_bnClose->click();
    });
    DisplayAboutDlg(&owner);
    EXPECT_TRUE(seen);
}

// The about box's link opens the help installed with the suite at its contents; without an
// installed help there is no link.
TEST_F(DialogTest, AboutBoxLinksToTheInstalledGuide)
{
    // The program directory is pointed at root/bin, and the help is expected under root/Help. The
    // opener is replaced so that activating the link records its target instead of opening
    // anything.
    const std::string root = qvtest::MakeTempDir("abouthelp");
    std::filesystem::create_directories(root + "/bin");
    semra2::SetProgramDirForTesting(root + "/bin");
    std::vector<std::string> opened;
    haddix::SetOpener([&opened](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    // The first pass has no help, so the link must be hidden and nothing is opened. The second
    // pass installs index.html, and the emitted activation must open exactly that file.
    for (const bool installed : {false, true}) {
        if (installed) {
            std::filesystem::create_directories(root + "/Help/QuorvelRZ20e.chm");
            qvtest::WriteFile(root + "/Help/QuorvelRZ20e.chm/index.html", "contents");
        }
        bool seen = false;
        WhenModal<TAboutDlg>([&](TAboutDlg* d) {
            seen = true;
            EXPECT_EQ(d->p_labURL->isVisible(), installed);
            EXPECT_TRUE(d->p_labURL->text().contains(kAboutGuideText));
            EXPECT_FALSE(d->p_labURL->text().contains("http"));
            if (installed)
                emit d->p_labURL->linkActivated("contents");
            d->p_bnClose->click();
        });
        DisplayAboutDlg(&owner);
        EXPECT_TRUE(seen);
    }
    // The hooks are reset before the final check, so a failing expectation does not leave them set
    // for later tests.
    haddix::SetOpener(nullptr);
    semra2::SetProgramDirForTesting("");
    EXPECT_EQ(opened, (std::vector<std::string>{root + "/Help/QuorvelRZ20e.chm/index.html"}));
}

TEST_F(DialogTest, RubberBandWidthIsLimitedAndCancelChangesNothing)
{
    // The incoming width of 9 is above the field's maximum and is shown as 6. Cancel returns false
    // and leaves all three values untouched. OK then writes the clamped 6 back while both colours
    // stay as given.
    TColor drag = 0x123456, draw = 0x0000FF;
    int width = 9;
    WhenModal<TRBPropDlg>([&](TRBPropDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Rubber band properties");
        ExpectCentredOn(d, &owner);
        ExpectNoContextMenus(d);
        EXPECT_EQ(d->mp_sedWidth->Text(), "6");
        EXPECT_FALSE(d->mp_sedWidth->EditorEnabled());
        d->mp_bnCancel->click();
    });
    EXPECT_FALSE(DisplayRBProps(&owner, drag, draw, width));
    EXPECT_EQ(width, 9);
    EXPECT_EQ(drag, 0x123456);
    EXPECT_EQ(draw, 0x0000FF);

    WhenModal<TRBPropDlg>([](TRBPropDlg* d) { d->mp_bnOK->click(); });
    EXPECT_TRUE(DisplayRBProps(&owner, drag, draw, width));
    EXPECT_EQ(width, 6);
    EXPECT_EQ(drag, 0x123456);
    EXPECT_EQ(draw, 0x0000FF);
}

TEST_F(DialogTest, PressingAShapeOffersItsColourAndTakesTheChoice)
{
    TColor drag = 0x123456, draw = 0x0000FF;
    int width = 2;
    qvtest::ClearMessageLog();
    // The drag swatch's request is answered with a colour, and the draw swatch's request gets an
    // empty answer, which cancels it. So only the drag colour changes, and the width steps from 2
    // down to 1.
    WhenModal<TRBPropDlg>([&](TRBPropDlg* d) {
        // The colour request is answered through the layer: 0xFF8000, then cancel.
        ::setenv("QUORVEL_DIALOG_ANSWER", "16744448", 1);
        qvcomptest::SendMouse(d->mp_shDrag, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton,
                              Qt::LeftButton);
        EXPECT_EQ(d->mp_shDrag->BrushColor(), 0xFF8000);
        ::setenv("QUORVEL_DIALOG_ANSWER", "", 1);
        qvcomptest::SendMouse(d->mp_shDraw, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton,
                              Qt::LeftButton);
        EXPECT_EQ(d->mp_shDraw->BrushColor(), 0x0000FF);
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        d->mp_sedWidth->stepDown();
        d->mp_bnOK->click();
    });
    EXPECT_TRUE(DisplayRBProps(&owner, drag, draw, width));
    // Each request opens at the shape's colour and offers it as the first custom colour.
    std::vector<std::string> lines;
    // Only the colour-request lines of the message log are kept. The decimal values 1193046 and
    // 255 are the two swatches' starting colours, 0x123456 and 0x0000FF.
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.rfind("dialog-color", 0) == 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "dialog-color\t\tinitial=1193046;custom=1193046");
    EXPECT_EQ(lines[1], "dialog-color\t\tinitial=255;custom=255");
    EXPECT_EQ(drag, 0xFF8000);
    EXPECT_EQ(draw, 0x0000FF);
    EXPECT_EQ(width, 1);
}

TEST_F(DialogTest, ScrollIncrementsAreLimitedByTheFields)
{
    // Starting at (100,100), the horizontal field clamps to 95 and OK writes back (95,100). The
    // second run shows 3 as 5, steps the vertical field, then cancels, so (3,50) is left as it
    // was.
    TPoint inc(100, 100);
    WhenModal<TScrollIncDlg>([&](TScrollIncDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Scroll Increments");
        ExpectCentredOn(d, &owner);
        ExpectNoContextMenus(d);
        EXPECT_EQ(d->p_sedHorz->Text(), "95");
        EXPECT_EQ(d->p_sedVert->Text(), "100");
        EXPECT_EQ(d->p_sedHorz->Increment(), 1);
        d->p_bnOK->click();
    });
    EXPECT_TRUE(ChangeScrollIncs(&owner, inc));
    EXPECT_EQ(inc, TPoint(95, 100));

    inc = TPoint(3, 50);
    WhenModal<TScrollIncDlg>([](TScrollIncDlg* d) {
        EXPECT_EQ(d->p_sedHorz->Text(), "5");
        d->p_sedVert->stepUp();
        d->p_bnCancel->click();
    });
    EXPECT_FALSE(ChangeScrollIncs(&owner, inc));
    EXPECT_EQ(inc, TPoint(3, 50));
}

TEST_F(DialogTest, ResultViewerFormHasThreeFieldsThatStepByTwo)
{
    // Starting values: horizontal 100 clamps to 95, and vertical 3 shows as 5 and steps by 2 to 7.
    // The T-X value 101 clamps to 100 and steps down by 2 to 98.
    TPoint inc(100, 3);
    int vertTx = 101;
    WhenModal<TKelvoScrollIncDlg>([&](TKelvoScrollIncDlg* d) {
        EXPECT_EQ(d->windowTitle(), "KelvoScrollIncDlg");
        ExpectCentredOn(d, &owner);
        EXPECT_EQ(d->p_sedHorz->Text(), "95");
        EXPECT_EQ(d->p_sedVert->Text(), "5");
        EXPECT_EQ(d->p_sedVertTx->Text(), "100");
        d->p_sedVert->stepUp();
        d->p_sedVertTx->stepDown();
        d->p_bnOK->click();
    });
    EXPECT_TRUE(ChangeScrollIncs(&owner, inc, vertTx));
    EXPECT_EQ(inc, TPoint(95, 7));
    EXPECT_EQ(vertTx, 98);
}

} // namespace

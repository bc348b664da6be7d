// The viewer base window's drawing and interaction on the small generated model: the rules that
// need no window, then the window in this process read through the main image's memory bitmap,
// its status panels, popups, scroll bars, hints and the message log.
#include "display/plot/plot_records.h"
#include "display/spectrum/spectrum.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/spin_edit.h"
#include "foundation/dialogs/dialog_forms.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"
#include "viewers/framework/view_rules.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

#include <cmath>

using namespace viewertest;
using namespace viewerfw;
using qvcomptest::BeepCount;
using qvcomptest::SendMouse;
using qvcomptest::WhenModal;

namespace
{

constexpr TColor kMark = 0x123456;
constexpr TColor kLine = 0x808080;

TCSpectrum Spectrum1000To3000()
{
    TCSpectrum s;
    EXPECT_TRUE(s.SetSpectrum(1000.0f, 3000.0f));
    return s;
}

BCDrawCell Cell(float left, float top, float right, float bottom)
{
    BCDrawCell c;
    c.tl = FPoint(left, top);
    c.tr = FPoint(right, top);
    c.br = FPoint(right, bottom);
    c.bl = FPoint(left, bottom);
    return c;
}

std::string Panel(TGridBaseWin& w, int i)
{
    return w.p_sbarMain[static_cast<std::size_t>(i)]->text().toStdString();
}

TColor PixelAt(TGridBaseWin& w, float x, float z)
{
    const TPoint p = w.GridPlotter().RealToScreen(FPoint(x, z));
    return w.p_imgMain->GetMemCanvas()->Pixel(p.x, p.y);
}

// The pointer over the main image at a model point.
void MoveTo(TGridBaseWin& w, float x, float z)
{
    const TPoint p = w.GridPlotter().RealToScreen(FPoint(x, z));
    w.p_imgMainMouseMove(w.p_imgMain, 0, p.x, p.y);
}

} // namespace

// ---- Rules without a window ----

TEST(ViewRules, CellColoursFollowMarksOwnColoursAndTheVelocityRange)
{
    const TCSpectrum spectrum = Spectrum1000To3000();
    TCellColorRule rule;
    rule.lineColor = kLine;
    rule.markColor = kMark;
    rule.vmin = 1000.0f;
    rule.vmax = 3000.0f;
    rule.spectrum = &spectrum;
    struct Case {
        const char* what;
        bool cells;
        bool lines;
        float v;
        bool marked;
        std::optional<TColor> own;
        TColor fill;
    };
    const Case cases[] = {
        {"marked wins over everything", true, true, 2000.0f, true, TColor(0x0000FF), kMark},
        {"own colour wins over the velocity", true, true, 3500.0f, false, TColor(0x00FF00),
         0x00FF00},
        {"above VMax", true, true, 3500.0f, false, {}, clBlack},
        {"between 0 and VMin", true, true, 500.0f, false, {}, clBlack},
        {"zero", true, true, 0.0f, false, {}, clWhite},
        {"negative", true, true, -10.0f, false, {}, clWhite},
        {"inside the range", true, true, 2000.0f, false, {}, spectrum.GetValueColor(2000.0f)},
        {"at VMin", true, true, 1000.0f, false, {}, spectrum.GetValueColor(1000.0f)},
        // Stored single-precision values a rounding step off a limit are at the limit.
        {"a float step below VMin",
         true,
         true,
         std::nextafter(1000.0f, 0.0f),
         false,
         {},
         spectrum.GetValueColor(1000.0f)},
        {"a float step above VMax",
         true,
         true,
         std::nextafter(3000.0f, 4000.0f),
         false,
         {},
         spectrum.GetValueColor(3000.0f)},
        {"a tenth below VMin", true, true, 999.9f, false, {}, clBlack},
        {"a tenth above VMax", true, true, 3000.1f, false, {}, clBlack},
        {"cells off", false, true, 2000.0f, true, TColor(0x00FF00), clWhite},
        {"lines off", true, false, 3500.0f, false, {}, clBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rule.cells = c.cells;
        rule.lines = c.lines;
        const TCellPaint paint = PaintCell(rule, c.v, c.marked, c.own);
        EXPECT_EQ(paint.fill, c.fill);
        EXPECT_EQ(paint.border, c.lines ? kLine : c.fill);
    }
    EXPECT_NE(spectrum.GetValueColor(2000.0f), clBlack);
}

TEST(ViewRules, CellsMeetTheClipThroughTheirWidenedBox)
{
    const BCFRect clip(10.0f, -2.0f, 40.0f, -12.0f);
    struct Case {
        const char* what;
        BCDrawCell cell;
        bool visible;
    };
    const Case cases[] = {
        {"inside", Cell(20.0f, -4.0f, 30.0f, -6.0f), true},
        {"straddling the left edge", Cell(5.0f, -4.0f, 15.0f, -6.0f), true},
        {"straddling the bottom", Cell(20.0f, -10.0f, 30.0f, -14.0f), true},
        {"touching the left edge", Cell(0.0f, -4.0f, 10.0f, -6.0f), true},
        {"touching the top", Cell(20.0f, 0.0f, 30.0f, -2.0f), true},
        {"left of the clip", Cell(0.0f, -4.0f, 9.9997f, -6.0f), false},
        {"below the clip", Cell(20.0f, -12.0003f, 30.0f, -14.0f), false},
        {"right of the clip", Cell(40.0003f, -4.0f, 50.0f, -6.0f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCellVisible(c.cell, clip), c.visible) << c.what;
}

TEST(ViewRules, MagnifyItemsFollowCanZoomIn)
{
    struct Case {
        int can;
        bool both, horizontal, vertical;
    };
    const Case cases[] = {{0, false, false, false},
                          {1, false, true, false},
                          {2, false, false, true},
                          {3, true, true, true}};
    for (const Case& c : cases) {
        const TMagnifyItems items = MagnifyItems(c.can);
        EXPECT_EQ(items.both, c.both) << c.can;
        EXPECT_EQ(items.horizontal, c.horizontal) << c.can;
        EXPECT_EQ(items.vertical, c.vertical) << c.can;
    }
}

TEST(ViewRules, ScrollCodes)
{
    using T = TScrollTake;
    struct Step {
        int code;
        int newPos;
        T take;
    };
    struct Case {
        const char* what;
        int current;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"line up at the top beeps", 0, {{scLineUp, 0, T::HandledBeep}}},
        {"line up below the top scrolls", 20, {{scLineUp, 10, T::Scroll}}},
        {"a drag back to its start does nothing",
         30,
         {{scTrack, 30, T::Handled},
          {scTrack, 60, T::Handled},
          {scPosition, 30, T::Handled},
          {scEndScroll, 30, T::Handled}}},
        {"a drag elsewhere scrolls",
         30,
         {{scTrack, 30, T::Handled}, {scTrack, 60, T::Handled}, {scPosition, 60, T::Scroll}}},
        {"page and end codes scroll",
         10,
         {{scPageDown, 110, T::Scroll}, {scBottom, 300, T::Scroll}, {scLineDown, 20, T::Scroll}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScrollMemory m;
        for (const Step& s : c.steps)
            EXPECT_EQ(TakeScrollCode(m, 1, s.code, c.current, s.newPos), s.take) << s.code;
        EXPECT_EQ(m.last[0], -1);
        EXPECT_FALSE(m.tracking);
    }
}

// ---- The window ----

class ViewerDrawing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        p = std::make_unique<nazlitest::TestProject>(SmallProject());
        s = std::make_unique<ViewerStart>(p->modelNode);
        ASSERT_TRUE(s->Load());
        w = s->w.get();
        qvtest::ClearMessageLog();
    }
    void TearDown() override
    {
        if (s && s->w)
            s->Close();
    }

    std::unique_ptr<nazlitest::TestProject> p;
    std::unique_ptr<ViewerStart> s;
    TCountingWin* w = nullptr;
};

TEST_F(ViewerDrawing, CellsTakeTheirColoursOnTheMainImage)
{
    TCGridManager& gm = w->GridManager();
    gm.Spectrum.SetFmtStr("%7.1f");
    ASSERT_TRUE(gm.Spectrum.SetSpectrum(1000.0f, 3000.0f));
    gm.CColor = kMark;
    w->Redraw(rpAll, 0);
    // The upper cells are 1500, the lower ones 2500; cell centres of column 2.
    EXPECT_EQ(PixelAt(*w, 18.75f, -3.0f), gm.Spectrum.GetValueColor(1500.0f));
    EXPECT_EQ(PixelAt(*w, 18.75f, -15.0f), gm.Spectrum.GetValueColor(2500.0f));
    // Lines on: the border between two cells of one column in the line colour.
    EXPECT_EQ(PixelAt(*w, 18.75f, -2.0f), gm.LColor);

    // A selected cell is repainted alone in the mark colour.
    MoveTo(*w, 18.75f, -3.0f);
    ASSERT_EQ(w->CursorCell.column, 2);
    w->p_imgMainDblClick();
    EXPECT_TRUE(w->Model.IsSelected());
    EXPECT_EQ(PixelAt(*w, 18.75f, -3.0f), kMark);
    EXPECT_EQ(PixelAt(*w, 31.25f, -3.0f), gm.Spectrum.GetValueColor(1500.0f));

    // A colour of the derived window's own wins over the velocity.
    w->ownColour = [](const BCDrawCell& c, TColor& colour) {
        colour = 0x00AA00;
        return c.v > 2000.0f;
    };
    w->Redraw(rpGrid, 0);
    EXPECT_EQ(PixelAt(*w, 18.75f, -15.0f), 0x00AA00);
    w->ownColour = nullptr;

    // Lines off: the border takes the fill colour; cells off: everything white.
    gm.Lines = false;
    w->Redraw(rpGrid, 0);
    EXPECT_EQ(PixelAt(*w, 31.25f, -2.0f), gm.Spectrum.GetValueColor(1500.0f));
    gm.Lines = true;
    gm.Cell = false;
    w->Redraw(rpGrid, 0);
    EXPECT_EQ(PixelAt(*w, 31.25f, -15.0f), clWhite);
    EXPECT_EQ(PixelAt(*w, 18.75f, -3.0f), clWhite);
}

TEST_F(ViewerDrawing, HorizonsAndTheProfileAreDrawn)
{
    // The horizon on h-line 3 (z = -6), in its colour and width 3.
    const BCHor& h = w->Model.Horizons().front();
    EXPECT_EQ(PixelAt(*w, 50.0f, -6.0f), h.colour);
    w->GridManager().Horzn = false;
    w->Redraw(rpGrid, 0);
    EXPECT_NE(PixelAt(*w, 50.0f, -6.0f), h.colour);

    // The profile of column 1: a black line at 1500 above z = -10, at 2500 below, on the
    // profile's background.
    ASSERT_FALSE(w->p_imgVP->isHidden());
    const TCanvas* vp = w->p_imgVP->GetMemCanvas();
    auto blackNear = [&](float v, float z) {
        const TPoint at = w->CurvePlotter().RealToScreen(FPoint(v, z));
        bool black = false;
        for (int dx = -2; dx <= 2; ++dx)
            black = black || vp->Pixel(at.x + dx, at.y) == clBlack;
        return black;
    };
    EXPECT_TRUE(blackNear(1500.0f, -4.0f));
    EXPECT_TRUE(blackNear(2500.0f, -15.0f));
    EXPECT_FALSE(blackNear(2000.0f, -4.0f));
    EXPECT_EQ(vp->Pixel(w->p_imgVP->width() / 2, 2), 0xD0D8DB);
}

TEST_F(ViewerDrawing, StatusPanelsReadTheCursorAndTheSelection)
{
    MoveTo(*w, 18.75f, -3.0f);
    EXPECT_EQ(Panel(*w, 1), "X: " + w->Project.GetVarStr(w->CursorXZ.x, 'X'));
    EXPECT_EQ(Panel(*w, 2), "Z: " + w->Project.GetVarStr(w->CursorXZ.y, 'Z'));
    EXPECT_EQ(Panel(*w, 3), "V: " + w->Project.GetVarStr(1500.0f, 'V'));
    EXPECT_EQ(Panel(*w, 4), "Row: 2");
    EXPECT_EQ(Panel(*w, 5), "Col: 2");

    // Above the model top, in the space kept there: no cell.
    MoveTo(*w, 18.75f, w->GridPlotter().GetIClip().top - 0.01f);
    EXPECT_EQ(w->CursorCell.column, 0);
    EXPECT_NE(Panel(*w, 1), "");
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(Panel(*w, i), "") << i;

    // A margin clears the readouts.
    w->p_imgMainMouseMove(w->p_panUMarg, 0, 3, 3);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(Panel(*w, i), "") << i;

    // Select a cell (the anchor), then Shift + Ctrl + click another: the block between them.
    MoveTo(*w, 18.75f, -3.0f);
    w->p_imgMainDblClick();
    MoveTo(*w, 56.25f, -9.0f);
    w->p_imgMainMouseDown(mbLeft, ssShift | ssCtrl | ssLeft, 0, 0);
    TRect r;
    ASSERT_TRUE(w->Model.GetSelSubgridColRow(r));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.bottom, 5);
    EXPECT_EQ(w->p_labSel->text().toStdString(), "Selection: row 2 - 5, col: 2 - 5");
    w->p_imgMainDblClick();
    EXPECT_FALSE(w->Model.IsSelected());
    EXPECT_EQ(w->p_labSel->text().toStdString(), "");
}

TEST_F(ViewerDrawing, OnlyExactModifierStatesAct)
{
    MoveTo(*w, 56.25f, -3.0f);
    ASSERT_EQ(w->CursorCell.column, 5);
    struct Case {
        const char* what;
        TShiftState shift;
        bool hideProfile;
        int column;
    };
    const Case cases[] = {
        {"Alt + Shift + left", ssAlt | ssShift | ssLeft, false, 1},
        {"Alt + right", ssAlt | ssRight, false, 1},
        {"Alt + left with the profile hidden", ssAlt | ssLeft, true, 1},
        {"Alt + left", ssAlt | ssLeft, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->ProfileColumn = 1;
        w->p_panVProf->setVisible(!c.hideProfile);
        w->p_imgMainMouseDown(mbLeft, c.shift, 0, 0);
        EXPECT_EQ(w->ProfileColumn, c.column);
    }

    // Shift + Ctrl + left needs the anchor; any other state selects nothing.
    w->AnchorCell.column = 0;
    w->p_imgMainMouseDown(mbLeft, ssShift | ssCtrl | ssLeft, 0, 0);
    EXPECT_FALSE(w->Model.IsSelected());
    w->AnchorCell = w->CursorCell;
    w->p_imgMainMouseDown(mbLeft, ssShift | ssCtrl | ssAlt | ssLeft, 0, 0);
    EXPECT_FALSE(w->Model.IsSelected());
    w->p_imgMainMouseDown(mbLeft, ssShift | ssCtrl | ssLeft, 0, 0);
    EXPECT_TRUE(w->Model.IsSelected());
}

TEST_F(ViewerDrawing, RubberBandPopupSelectsZoomsAndRestores)
{
    const BCFRect initial = w->GridPlotter().GetIClip();
    const TPoint a = w->GridPlotter().RealToScreen(FPoint(20.0f, -4.0f));
    const TPoint b = w->GridPlotter().RealToScreen(FPoint(60.0f, -14.0f));
    SendMouse(w->p_imgMain, QEvent::MouseButtonPress, QPoint(a.x, a.y), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(w->p_imgMain, QEvent::MouseMove, QPoint(b.x, b.y), Qt::NoButton, Qt::LeftButton);
    SendMouse(w->p_imgMain, QEvent::MouseButtonRelease, QPoint(b.x, b.y), Qt::LeftButton,
              Qt::NoButton);
    ASSERT_TRUE(w->p_pmRBgd->isVisible());
    EXPECT_NEAR(w->RBRect.left, 20.0f, 0.3f);
    EXPECT_NEAR(w->RBRect.bottom, -14.0f, 0.1f);
    for (QAction* a : {w->p_pmiRB_Zoom, w->p_pmiRB_ZoomH, w->p_pmiRB_ZoomV, w->p_pmiRB_SelSub,
                       w->p_pmiRB_SelHor, w->p_pmiRB_SelVer})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    w->p_pmRBgd->hide();
    EXPECT_TRUE(w->p_imgMain->GetRBEmpty());

    // While a cell is selected the three selection items are disabled.
    MoveTo(*w, 18.75f, -3.0f);
    w->p_imgMainDblClick();
    w->UpdatePopupItems(w->p_pmRBgd);
    for (QAction* a : {w->p_pmiRB_SelSub, w->p_pmiRB_SelHor, w->p_pmiRB_SelVer})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    w->p_pmiSel_UnselectClick();

    // A band over no cell: the selection fails with one beep and nothing else.
    const BCFRect band = w->RBRect;
    w->RBRect = BCFRect(20.0f, initial.top, 60.0f, initial.top - 0.2f);
    w->p_pmiRB_SelClick(0);
    EXPECT_FALSE(w->Model.IsSelected());
    const auto log = qvtest::MessageLogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("beep", 0), 0u);

    // A strip of rows under the band.
    w->RBRect = band;
    w->UpdatePopupItems(w->p_pmRBgd);
    w->p_pmiRB_SelHor->trigger();
    TRect r;
    ASSERT_TRUE(w->Model.GetSelSubgridColRow(r));
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 8);
    w->p_pmiSel_UnselectClick();

    // Magnify, then back to normal size: the initial clip exactly.
    w->RBRect = band;
    w->UpdatePopupItems(w->p_pmRBgd);
    w->p_pmiRB_Zoom->trigger();
    EXPECT_EQ(w->GridPlotter().GetZoomLevel(), 1);
    EXPECT_EQ(w->GridPlotter().GetZClip(), band);
    w->p_mmiView_Unzoom->trigger();
    EXPECT_EQ(w->GridPlotter().GetZoomLevel(), 0);
    EXPECT_EQ(w->GridPlotter().GetZClip(), initial);
    EXPECT_EQ(w->GridPlotter().GetIClip(), initial);
}

TEST_F(ViewerDrawing, MagnifyItemsFollowWhatTheFormatsCanShow)
{
    w->RBRect = BCFRect(20.0f, -4.0f, 60.0f, -14.0f);
    w->p_pmiRB_ZoomClick(60);
    ASSERT_EQ(w->GridPlotter().GetZoomLevel(), 1);
    // X and Z are written with three decimals: a band narrower than that cannot be told apart.
    struct Case {
        const char* what;
        BCFRect band;
        bool both, horizontal, vertical;
    };
    const Case cases[] = {
        {"wide and high", BCFRect(30.0f, -5.0f, 40.0f, -9.0f), true, true, true},
        {"too narrow", BCFRect(30.0f, -5.0f, 30.0001f, -9.0f), false, false, true},
        {"too low", BCFRect(30.0f, -5.0f, 40.0f, -5.0001f), false, true, false},
        {"neither", BCFRect(30.0f, -5.0f, 30.0001f, -5.0001f), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->RBRect = c.band;
        w->UpdatePopupItems(w->p_pmRBgd);
        EXPECT_EQ(w->p_pmiRB_Zoom->isEnabled(), c.both);
        EXPECT_EQ(w->p_pmiRB_ZoomH->isEnabled(), c.horizontal);
        EXPECT_EQ(w->p_pmiRB_ZoomV->isEnabled(), c.vertical);
    }

    // Horizontally only: the height of the current clip stays.
    const BCFRect clip = w->GridPlotter().GetZClip();
    w->RBRect = BCFRect(30.0f, -5.0f, 40.0f, -9.0f);
    w->UpdatePopupItems(w->p_pmRBgd);
    w->p_pmiRB_ZoomH->trigger();
    EXPECT_EQ(w->GridPlotter().GetZClip(), BCFRect(30.0f, clip.top, 40.0f, clip.bottom));
    w->p_mmiView_Unzoom1->trigger();
    EXPECT_EQ(w->GridPlotter().GetZClip(), clip);
    // One step back keeps a zoom level: the old band is no zoom target any more.
    EXPECT_TRUE(w->RBRect.IsEmpty());
}

TEST_F(ViewerDrawing, RubberBandPropertiesAreWrittenBackOnlyWhenAccepted)
{
    WhenModal<TRBPropDlg>([](TRBPropDlg* d) {
        d->mp_sedWidth->SetValue(4);
        d->mp_shDraw->SetBrushColor(0x00FF00);
        d->reject();
    });
    w->p_pmiRB_Props->trigger();
    EXPECT_EQ(w->p_imgMain->RBWidth, 1);
    EXPECT_EQ(w->p_imgMain->RBDrawColor, 255);

    WhenModal<TRBPropDlg>([](TRBPropDlg* d) {
        d->mp_sedWidth->SetValue(3);
        d->mp_shDraw->SetBrushColor(0x00FF00);
        d->accept();
    });
    w->EditRubberBand();
    EXPECT_EQ(w->p_imgMain->RBWidth, 3);
    EXPECT_EQ(w->p_imgMain->RBDrawColor, 0x00FF00);
    EXPECT_EQ(w->p_imgMain->RBMoveColor, 0);
}

TEST_F(ViewerDrawing, ScrollBarsMoveTheZoomedView)
{
    EXPECT_FALSE(w->p_obarH->isEnabled());
    EXPECT_FALSE(w->p_obarV->isEnabled());

    // Zoomed into the top left quarter: the vertical bar stands at 0.
    const BCFRect initial = w->GridPlotter().GetIClip();
    w->RBRect = BCFRect(0.0f, initial.top, 50.0f, initial.top - 10.0f);
    w->p_pmiRB_ZoomClick(60);
    ASSERT_TRUE(w->p_obarH->isEnabled());
    ASSERT_TRUE(w->p_obarV->isEnabled());
    ASSERT_EQ(w->p_obarV->value(), 0);
    const BCFRect zoomed = w->GridPlotter().GetZClip();

    qvtest::ClearMessageLog();
    w->HandleScroll(w->p_obarV, scLineUp, 0);
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(w->GridPlotter().GetZClip(), zoomed);

    // A drag that ends where it started moves nothing.
    const int start = w->p_obarH->value();
    w->HandleScroll(w->p_obarH, scTrack, start);
    w->HandleScroll(w->p_obarH, scTrack, start + 40);
    w->HandleScroll(w->p_obarH, scPosition, start);
    w->HandleScroll(w->p_obarH, scEndScroll, start);
    EXPECT_EQ(w->GridPlotter().GetZClip(), zoomed);

    // One that ends elsewhere scrolls, and the labels follow.
    w->HandleScroll(w->p_obarH, scTrack, start);
    w->HandleScroll(w->p_obarH, scPosition, start + 40);
    const BCFRect moved = w->GridPlotter().GetZClip();
    EXPECT_GT(moved.left, zoomed.left);
    EXPECT_FLOAT_EQ(moved.right - moved.left, zoomed.right - zoomed.left);
    EXPECT_EQ(w->p_labXLeft->text().toStdString(), w->Project.GetVarStr(moved.left, 'X'));
    EXPECT_EQ(BeepCount(), 1);

    // A line down on the vertical bar moves the view down.
    w->HandleScroll(w->p_obarV, scLineDown, w->p_obarV->value() + w->p_obarV->singleStep());
    EXPECT_LT(w->GridPlotter().GetZClip().top, zoomed.top);

    w->p_mmiView_Unzoom->trigger();
    EXPECT_FALSE(w->p_obarH->isEnabled());
    EXPECT_FALSE(w->p_obarV->isEnabled());
}

TEST_F(ViewerDrawing, ScrollBarThumbStandsForTheViewAndReachesTheFarEdge)
{
    // The left half of the model, at its full height.
    const BCFRect initial = w->GridPlotter().GetIClip();
    const float mid = (initial.left + initial.right) / 2.0f;
    w->RBRect = BCFRect(initial.left, -4.0f, mid, -14.0f);
    w->p_pmiRB_ZoomClick(61);
    QScrollBar* bar = w->p_obarH;
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);
    // The thumb is the view's share of the model.
    const double share =
        double(bar->pageStep()) / double(bar->maximum() - bar->minimum() + bar->pageStep());
    EXPECT_NEAR(share, 0.5, 0.02);

    // The thumb at the far end: the view at the model's right edge, and nothing beyond.
    qvtest::ClearMessageLog();
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_FLOAT_EQ(w->GridPlotter().GetZClip().right, initial.right);
    EXPECT_FLOAT_EQ(w->GridPlotter().GetZClip().left, mid);
    EXPECT_EQ(bar->value(), bar->maximum());
    // One line back from there moves the view back toward the left.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_LT(w->GridPlotter().GetZClip().left, mid);
    EXPECT_EQ(BeepCount(), 0);

    // A drag let go past where the view can go: the view stops at the edge, the thumb with it,
    // and the user hears nothing.
    bar->setValue(0);
    bar->setSliderDown(true);
    bar->setSliderPosition(10);
    bar->setSliderPosition(60);
    bar->setSliderDown(false);
    EXPECT_FLOAT_EQ(w->GridPlotter().GetZClip().right, initial.right);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(BeepCount(), 0);
}

TEST_F(ViewerDrawing, ZoomedCellSourceDeliversOnlyCellsMeetingTheClip)
{
    w->GridManager().Spectrum.SetFmtStr("%7.1f");
    ASSERT_TRUE(w->GridManager().Spectrum.SetSpectrum(1000.0f, 3000.0f));
    const BCFRect band(20.0f, -3.0f, 60.0f, -13.0f);
    w->RBRect = band;
    w->p_pmiRB_ZoomClick(60);
    ASSERT_EQ(w->GridPlotter().GetZClip(), band);
    w->delivered.clear();
    w->Redraw(rpGrid, 0);
    // Columns 2 to 5 (x 12.5 .. 62.5) and rows 2 to 7 (z -2 .. -14) meet the band.
    EXPECT_EQ(w->delivered.size(), 4u * 6u);
    for (const BCDrawCell& c : w->delivered)
        EXPECT_TRUE(IsCellVisible(c, band));
    // Cells straddling the edge are drawn: the image's corners are cell colours, not paper.
    const TCanvas* main = w->p_imgMain->GetMemCanvas();
    const int right = w->p_imgMain->width() - 1;
    const int bottom = w->p_imgMain->height() - 1;
    const TCGridManager& gm = w->GridManager();
    EXPECT_EQ(main->Pixel(2, 2), gm.Spectrum.GetValueColor(1500.0f));
    EXPECT_EQ(main->Pixel(right - 2, bottom - 2), gm.Spectrum.GetValueColor(2500.0f));
}

TEST_F(ViewerDrawing, VelocityCheckTellsTheFirstOffendingCell)
{
    w->p_pmiVP_Col->trigger();
    w->p_pmiVP_ColClick(true);
    // Column 3 gets a fast node at z = -4: the cell below it (row 4) is the first offender.
    std::vector<float>& v = *w->Model.GetVVPtr();
    v[static_cast<std::size_t>(2 * 11 + 8)] = 3000.0f;
    w->p_pmiVP_Model->trigger();
    w->ProfileColumn = 3;
    w->p_pmiVP_ColClick(false);
    const std::vector<std::string> expected = {
        "Velocity increases monotonously top to bottom in column 1.",
        "Velocity increases monotonously top to bottom in each column of the grid.",
        "Negative vertical velocity gradient in cell with Column = 3,  Row = 4.",
        "Negative vertical velocity gradient in cell with Column = 3,  Row = 4.",
    };
    const auto log = qvtest::MessageLogLines();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        // The caption is the kind's default; the kind and the text are what count.
        EXPECT_EQ(log[i].substr(0, log[i].find('\t')), "information");
        EXPECT_EQ(log[i].substr(log[i].rfind('\t') + 1), expected[i]);
    }
}

TEST_F(ViewerDrawing, HintsOfTheMainImageAndTheProfile)
{
    ASSERT_TRUE(w->Project.SetVarFormat('X', "%7d"));
    MoveTo(*w, 37.9f, -3.0f);
    THintInfo info;
    info.HintControl = w->p_imgMain;
    info.HintPos = TPoint(200, 300);
    ASSERT_TRUE(w->FillHint(info));
    const std::string x = fmt::format("{:7d}", std::lround(w->CursorXZ.x));
    EXPECT_EQ(info.HintStr.substr(0, 4 + x.size()), "X = " + x);
    EXPECT_EQ(info.HintStr.substr(0, 11), "X =      38");
    EXPECT_EQ(info.HintPos, TPoint(200, 300));
    // Hints off: none.
    w->p_mmiView_XZV->trigger();
    EXPECT_FALSE(w->FillHint(info));
    w->p_mmiView_XZV->trigger();

    // The profile: V and Z under the pointer, 63 pixels left of and 10 above the usual place.
    const BCFRect range = w->CurvePlotter().GetIClip();
    const float mid = (range.left + range.right) / 2.0f;
    const TPoint at = w->CurvePlotter().RealToScreen(FPoint(mid, -7.0f));
    w->p_imgMainMouseMove(w->p_imgVP, 0, at.x, at.y);
    EXPECT_EQ(Panel(*w, 5), "Col: 1");
    THintInfo vp;
    vp.HintControl = w->p_imgVP;
    vp.HintPos = TPoint(200, 300);
    ASSERT_TRUE(w->FillHint(vp));
    EXPECT_EQ(vp.HintStr, "V: " + w->Project.GetVarStr(w->CursorVZ.x, 'V') +
                              "\nZ: " + w->Project.GetVarStr(w->CursorVZ.y, 'Z'));
    EXPECT_NEAR(w->CursorVZ.x, mid, 0.05f * (range.right - range.left));
    EXPECT_NEAR(w->CursorVZ.y, -7.0f, 0.3f);
    EXPECT_EQ(vp.HintPos, TPoint(137, 290));
}

TEST_F(ViewerDrawing, ViewsWithoutSizeAreToldAndLeftUndrawn)
{
    // A spectrum range without width: the profile cannot be scaled.
    TCGridManager& gm = w->GridManager();
    gm.Spectrum.VMin = 2000.0f;
    gm.Spectrum.VMax = 2000.0f;
    w->SetupPlotters();
    bool told = false;
    for (const std::string& l : qvtest::MessageLogLines())
        told = told || (l.rfind("error\t", 0) == 0 &&
                        l.find("The velocity profile cannot be drawn") != std::string::npos);
    EXPECT_TRUE(told);
    w->Redraw(rpAll, 0);
    EXPECT_EQ(w->p_imgVP->GetMemCanvas()->Pixel(2, 2), ColorToRGB(clBtnFace));

    // A band without height magnifies nothing.
    qvtest::ClearMessageLog();
    w->RBRect = BCFRect();
    w->p_pmiRB_ZoomClick(60);
    EXPECT_EQ(w->GridPlotter().GetZoomLevel(), 0);
    EXPECT_TRUE(Logged("Too strong magnification."));
    w->UpdatePopupItems(w->p_pmRBgd);
    EXPECT_FALSE(w->p_pmiRB_Zoom->isEnabled());
}

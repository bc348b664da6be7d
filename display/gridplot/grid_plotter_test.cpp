// The grid plotter fed by small owners, drawing into off-screen images. The view maps one
// real unit onto one pixel, so expected pictures are drawn with the canvas's own primitives.
#include "display/gridplot/grid_plotter.h"

#include "display/plot/plot_test_pictures.h"
#include "model/quasigrid/grid_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

namespace
{

constexpr int kW = 400;
constexpr int kH = 300;
constexpr TColor kPaper = 0x123456;
constexpr TColor kBk = 0xEEEEEE;

struct Cell {
    std::vector<BCFPoint> corners;
    TColor line;
    TColor fill;
};

class GridPlotter : public testing::Test, protected plottest::Pictures
{
  protected:
    GridPlotter() : Pictures(kW, kH, kPaper)
    {
        plotter_.Init(&canvas_);
        plotter_.SetIniClip(BCFRect(0.0f, kH, kW, 0.0f));
        plotter_.SetBaseParams(-1, -1, kBk, -1, -1);
    }

    // The owner: the cells in order, restarted whenever the plotter starts a pass.
    void OwnCells()
    {
        plotter_.OnNextCell = [this](TCGridPlotter1* p, bool flag, TColor& line, TColor& fill) {
            calls_.emplace_back(p->First, flag);
            if (p->First)
                next_ = 0;
            if (next_ >= cells_.size())
                return false;
            const Cell& c = cells_[next_++];
            p->FillCellBuf(c.corners.data());
            line = c.line;
            fill = c.fill;
            return true;
        };
    }
    static TPoint Px(const BCFPoint& p)
    {
        return TPoint(static_cast<int>(p.x + 0.5f), static_cast<int>(kH - p.y + 0.5f));
    }
    void ExpectCell(const Cell& c)
    {
        std::vector<TPoint> px;
        for (const BCFPoint& p : c.corners)
            px.push_back(Px(p));
        expected_.Pen.Width = 1;
        expected_.Pen.Color = c.line;
        expected_.Brush.Color = c.fill;
        expected_.Polygon(px);
    }
    void ExpectBackground()
    {
        expected_.Brush.Color = kBk;
        expected_.FillRect(expected_.ClipRect());
    }
    TCGridPlotter1 plotter_;
    std::vector<Cell> cells_ = {
        {{FPoint(20, 280), FPoint(120, 270), FPoint(130, 150), FPoint(25, 160)},
         0x000000,
         0x0000FF},
        {{FPoint(120, 270), FPoint(300, 290), FPoint(310, 140), FPoint(130, 150)},
         0xFF0000,
         0x00FF00},
    };
    std::vector<std::pair<bool, bool>> calls_; // (First, flag) of every cell call
    std::size_t next_ = 0;
};

TEST_F(GridPlotter, RenderGridFalseClearsThePadFirst)
{
    OwnCells();
    plotter_.RenderGrid(false);
    ExpectBackground();
    for (const Cell& c : cells_)
        ExpectCell(c);
    EXPECT_TRUE(SamePicture());
    // The flag reaches the owner unchanged; First holds only until the first cell came.
    EXPECT_EQ(calls_,
              (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, false}}));
    EXPECT_FALSE(plotter_.First);
}

TEST_F(GridPlotter, RenderGridTrueDrawsOverThePicture)
{
    OwnCells();
    cells_.pop_back();
    plotter_.RenderGrid(true);
    ExpectCell(cells_[0]);
    EXPECT_TRUE(SamePicture());
    EXPECT_EQ(calls_, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}}));
}

TEST_F(GridPlotter, WithoutACellSourceOnlyTheClearingRemains)
{
    plotter_.RenderGrid(true);
    EXPECT_TRUE(SamePicture()); // nothing at all
    EXPECT_TRUE(plotter_.First);
    plotter_.RenderGrid(false);
    ExpectBackground();
    EXPECT_TRUE(SamePicture());
}

TEST_F(GridPlotter, LongHorizonsAreDrawnInJoinedChunks)
{
    struct Case {
        int points;
        int drawsWhileAdding; // polylines drawn by AddToBuf
        int lastAfterAdding;  // HorLast before EndHorizon
    };
    // A chunk of 300 leaves its last point at the front for the next one; a single point
    // left for EndHorizon is a one-point polyline, which shows nothing.
    const std::vector<Case> cases = {
        {2, 0, 1}, {299, 0, 298}, {300, 1, 0}, {599, 2, 0}, {600, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        Blank();
        // A zigzag that crosses the picture, so a gap at any joint would show.
        std::vector<BCFPoint> pts;
        std::vector<TPoint> px;
        for (int i = 0; i < c.points; ++i) {
            pts.push_back(FPoint(10.0f + 380.0f * i / c.points, i % 2 == 0 ? 50.0f : 250.0f));
            px.push_back(Px(pts.back()));
        }
        int draws = 0;
        canvas_.OnChange = [&] { ++draws; };
        plotter_.StartHorizon(0x0000FF, 1);
        EXPECT_EQ(plotter_.HorLast, -1);
        for (const BCFPoint& p : pts)
            plotter_.AddToBuf(p);
        EXPECT_EQ(draws, c.drawsWhileAdding);
        EXPECT_EQ(plotter_.HorLast, c.lastAfterAdding);
        EXPECT_EQ(plotter_.HorBuffer[plotter_.HorLast], px.back());
        plotter_.EndHorizon();
        canvas_.OnChange = nullptr;
        EXPECT_EQ(draws, c.drawsWhileAdding + (c.lastAfterAdding > 0 ? 1 : 0));

        // Chunks of 300 points, each starting on the last point of the one before.
        expected_.Pen.Color = 0x0000FF;
        expected_.Pen.Width = 1;
        for (std::size_t first = 0; first + 1 < px.size(); first += 299) {
            const std::size_t end = std::min(px.size(), first + 300);
            expected_.Polyline(std::vector<TPoint>(px.begin() + first, px.begin() + end));
        }
        EXPECT_TRUE(SamePicture());
        if (c.points >= 300) { // the joint of the first two chunks is drawn
            EXPECT_EQ(canvas_.Pixel(px[299].x, px[299].y), 0x0000FF);
        }
    }
}

TEST_F(GridPlotter, HorizonsComeFromTheOwnerUntilItHasNoMore)
{
    std::vector<bool> firstSeen;
    int a0 = -1;
    plotter_.OnNextHorizon = [&](TCGridPlotter1* p, int& a, int& b) {
        firstSeen.push_back(p->First);
        if (firstSeen.size() == 1)
            a0 = a;
        a = b = 99; // scratch: the plotter does not read them
        if (firstSeen.size() > 2)
            return false;
        p->StartHorizon(0x00FF00, 3);
        p->AddToBuf(FPoint(50, 100.0f * firstSeen.size()));
        p->AddToBuf(FPoint(350, 100.0f * firstSeen.size()));
        p->EndHorizon();
        return true;
    };
    plotter_.RenderHorizons();
    EXPECT_EQ(firstSeen, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(a0, 0);
    EXPECT_EQ(canvas_.Pixel(200, kH - 100), 0x00FF00);
    EXPECT_EQ(canvas_.Pixel(200, kH - 200), 0x00FF00);
    EXPECT_EQ(canvas_.Pixel(200, kH - 150), kPaper);
}

// An owner as the viewers are: the cells and one h-line of a quasi-grid through the grid's
// own drawing walks.
TEST_F(GridPlotter, PaintsAQuasiGridThroughItsWalks)
{
    qgtest::TestGrid grid;
    qgtest::Build(grid, 5, 4, 0.0f, 300.0f, 400.0f, 0.0f, 1500.0f); // cells 100 x 100
    int cells = 0;
    BCDrawCell cell;
    plotter_.OnNextCell = [&](TCGridPlotter1* p, bool, TColor& line, TColor& fill) {
        if (p->First)
            cell.tl.x = -FLT_MAX;
        if (!grid.GetNextCell(cell, sgkWhole))
            return false;
        const BCFPoint corners[4] = {cell.tl, cell.tr, cell.br, cell.bl};
        p->FillCellBuf(corners);
        line = clBlack;
        fill = (cells++ % 2 == 0) ? 0x00FFFF : 0xFFFF00;
        return true;
    };
    plotter_.RenderGrid(false);
    EXPECT_EQ(cells, 4 * 3);
    EXPECT_EQ(canvas_.Pixel(50, 50), 0x00FFFF); // the top-left cell comes first
    EXPECT_EQ(canvas_.Pixel(50, 150), 0xFFFF00);
    EXPECT_EQ(canvas_.Pixel(100, 50), clBlack); // a vertical of the grid

    plotter_.OnNextHorizon = [&](TCGridPlotter1* p, int&, int&) {
        if (!p->First)
            return false;
        p->StartHorizon(0x0000FF, 1);
        BCFPoint pt(-FLT_MAX, 0.0f, 0.0f);
        while (grid.GetNextHLinePoint(1, pt, sgkZoom))
            p->AddToBuf(pt);
        p->EndHorizon();
        return true;
    };
    plotter_.RenderHorizons();
    for (const int x : {30, 150, 270, 390})
        EXPECT_EQ(canvas_.Pixel(x, 100), 0x0000FF) << x; // h-line 1 lies at z = 200
}

} // namespace

// The drawing-attributes dialog driven as a user would, and as a derived dialog uses it;
// colour requests are answered through the layer's message log.
#include "projectmanager/managerdialogs/draw_attr_dialog.h"

#include "foundation/components/qt_test_app.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/managerdialogs/brush_shape.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include <cstdlib>
#include <set>
#include <vector>

using qvcomptest::SendMouse;
using qvcomptest::WhenModal;

namespace
{

// Builds three rows with IDs 7, 12 and 30, each with its own node colour, node size 9 and link
// width 1. The trailing integers are set so that the tests can see them pass through unchanged:
// select and default colours and a largest node size of 20.
TCurveAttrVect ThreeRows()
{
    TCurveAttrVect list;
    const std::vector<std::pair<int, int>> rows = {{7, 0x0000FF}, {12, 0x00FF00}, {30, 0x880000}};
    for (auto [id, color] : rows) {
        TCurveDrawAttr a;
        a.ID = id;
        a.NodeColor = color;
        a.NodeSize = 9;
        a.LinkWidth = 1;
        list.push_back(a);
    }
    list.SelColor = 0x00FFFF;
    list.DefColor = 0xAAAAAA;
    list.MaxNodeSize = 20;
    return list;
}

// A derived dialog as the viewers build theirs: it describes its rows and counts the calls.
class TTestDlg : public TDrawAttrDlg
{
  public:
    using TDrawAttrDlg::TDrawAttrDlg;
    // Each row passed to ObjectChanged, in call order. The base calls it after loading a row, so
    // SetUp already leaves {0} here.
    std::vector<int> changed;
    // Each selection event with its row and flag, recorded before the base handler may run.
    std::vector<std::pair<int, bool>> selections;
    std::vector<QPoint> presses;
    // When true, the override records the event but skips the base handler, so no row is stored or
    // loaded.
    bool replaceSelect = false;

    void ObjectChanged(int row) override { changed.push_back(row); }
    void p_lvObjectData(int row, std::string& caption, int& imageIndex) const override
    {
        // The caption comes from the row's ID, not its index: row 2 reads "Row 30". The row is
        // assumed to lie inside the working list.
        caption = "Row " + std::to_string(AttrList()[static_cast<std::size_t>(row)].ID);
        imageIndex = -1;
    }
    void p_lvObjectSelectItem(int item, bool selected) override
    {
        selections.emplace_back(item, selected);
        if (!replaceSelect)
            TDrawAttrDlg::p_lvObjectSelectItem(item, selected);
    }
    void p_lvObjectMouseDown(Qt::MouseButton button, int x, int y) override
    {
        presses.emplace_back(x, y);
        TDrawAttrDlg::p_lvObjectMouseDown(button, x, y);
    }
    using TDrawAttrDlg::DrawSample;
};

// SetUp clears the message log and the colour answer so that no earlier test's request or answer
// leaks in. It then loads ThreeRows and shows the dialog, so the list has row geometry for
// ClickRow.
class DrawAttrDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        qvtest::ClearMessageLog();
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        dlg = std::make_unique<TTestDlg>();
        dlg->SetAttrVect(list);
        dlg->show();
    }
    void TearDown() override { ::unsetenv("QUORVEL_DIALOG_ANSWER"); }

    void Press(QToolButton* button, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            button->click();
    }
    // Press and release at the centre of the row's rectangle on the viewport. The click goes
    // through the view's own mouse handling, the selection change and the dialog's handlers, as a
    // user's click would.
    void ClickRow(int row)
    {
        const QRect r = dlg->p_lvObject->visualRect(dlg->p_lvObject->model()->index(row, 0));
        QWidget* vp = dlg->p_lvObject->viewport();
        SendMouse(vp, QEvent::MouseButtonPress, r.center(), Qt::LeftButton, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseButtonRelease, r.center(), Qt::LeftButton, Qt::NoButton);
    }
    // Only a release is sent because the shapes act on mouse up. The point (3, 3) lies inside the
    // shape.
    void ClickShape(TBrushShape* shape)
    {
        SendMouse(shape, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    }

    TCurveAttrVect list = ThreeRows();
    std::unique_ptr<TTestDlg> dlg;
};

// ---- Rows ----

TEST_F(DrawAttrDialogTest, SetAttrVectShowsTheRowsSelectsTheFirstAndLoadsIt)
{
    // SetAttrVect alone is enough for all of this: rows, header, selection of row 0, one
    // ObjectChanged call and the colours all come from that call in SetUp.
    QAbstractItemModel* model = dlg->p_lvObject->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(2, 0).data().toString(), "Row 30");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "   Object to Draw");
    EXPECT_EQ(dlg->p_lvObject->header()->sectionSize(0), 100);
    EXPECT_EQ(dlg->ItemIndex(), 0);
    EXPECT_EQ(dlg->CurrentRow(), 0);
    EXPECT_EQ(dlg->changed, std::vector<int>{0});
    EXPECT_EQ(dlg->CurrentID(), 7);
    EXPECT_EQ(dlg->NodeSize(), 9);
    EXPECT_EQ(dlg->MaxNodeSize(), 20);
    EXPECT_EQ(dlg->p_shpNode->BrushColor(), 0x0000FF);
    EXPECT_EQ(dlg->p_shpSel->BrushColor(), 0x00FFFF);
    EXPECT_EQ(dlg->p_shpDef->BrushColor(), 0xAAAAAA);
    EXPECT_EQ(dlg->windowTitle(), "Horizon Drawing Attributes");
}

// Switching rows stores the old row before loading the new one, so row 0's shape 1 and links off
// survive the click to row 1. Row 1 goes from size 9 to 8 and row 2 keeps 9. IDs come back as
// loaded because StoreControls does not write them.
TEST_F(DrawAttrDialogTest, EditsOfTwoRowsReturnOnOkWithTheirIdsKept)
{
    Press(dlg->p_bnNShape);   // row 0: shape 1
    dlg->p_cbnLinks->click(); // row 0: links off
    ClickRow(1);
    EXPECT_EQ(dlg->changed, (std::vector<int>{0, 1}));
    EXPECT_EQ(dlg->CurrentID(), 12);
    Press(dlg->p_bnNDec);   // row 1: size 8
    dlg->p_bnShow->click(); // row 1: hidden
    dlg->p_bnOk->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    TCurveAttrVect out;
    dlg->GetAttrVect(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].ID, 7);
    EXPECT_EQ(out[0].NodeShape, 1);
    EXPECT_FALSE(out[0].ShowLinks);
    EXPECT_EQ(out[1].ID, 12);
    EXPECT_EQ(out[1].NodeSize, 8);
    EXPECT_FALSE(out[1].Visible);
    EXPECT_EQ(out[2].ID, 30);
    EXPECT_EQ(out[2].NodeSize, 9);
    EXPECT_EQ(out.SelColor, 0x00FFFF);
    EXPECT_EQ(out.DefColor, 0xAAAAAA);
    EXPECT_EQ(out.MaxNodeSize, 20);
}

// This follows the documented protocol: GetAttrVect runs only on Accepted. close() rejects the
// dialog, so the edits made inside the modal loop never reach the caller's copy.
TEST_F(DrawAttrDialogTest, ClosingWithoutOkLeavesTheCallersListAsItWas)
{
    TCurveAttrVect caller = ThreeRows();
    TTestDlg modal;
    modal.SetAttrVect(caller);
    // The callback runs once a TDrawAttrDlg is modal. Closing from inside it ends the exec()
    // below.
    WhenModal<TDrawAttrDlg>([](TDrawAttrDlg* d) {
        d->p_bnNShape->click();
        d->p_cbnNodes->click();
        d->close();
    });
    if (modal.exec() == QDialog::Accepted)
        modal.GetAttrVect(caller);
    EXPECT_EQ(modal.result(), QDialog::Rejected);
    EXPECT_EQ(caller[0].NodeShape, 0);
    EXPECT_TRUE(caller[0].ShowNodes);
}

// The point near the viewport's bottom is below the last row, as the ASSERT confirms. The base
// mouse-down handler must keep row 2 selected and loaded. The derived override still receives
// viewport coordinates.
TEST_F(DrawAttrDialogTest, AClickBesideTheRowsKeepsTheRowSelected)
{
    ClickRow(2);
    QWidget* vp = dlg->p_lvObject->viewport();
    const QPoint below(5, vp->height() - 3);
    ASSERT_FALSE(dlg->p_lvObject->indexAt(below).isValid());
    SendMouse(vp, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
    SendMouse(vp, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dlg->ItemIndex(), 2);
    EXPECT_EQ(dlg->CurrentRow(), 2);
    ASSERT_FALSE(dlg->presses.empty());
    EXPECT_EQ(dlg->presses.back(), below);
}

// Moving from row 0 to row 1 produces a deselect of 0 and then a select of 1. Because the base
// handler is skipped, neither event stores or loads controls.
TEST_F(DrawAttrDialogTest, ADerivedSelectionHandlerIsCalledInPlaceOfTheBaseOne)
{
    dlg->replaceSelect = true;
    dlg->selections.clear();
    ClickRow(1);
    EXPECT_EQ(dlg->selections, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
    // The base handler did not run: row 0 is still in the controls.
    EXPECT_EQ(dlg->CurrentRow(), 0);
    EXPECT_EQ(dlg->CurrentID(), 7);
    EXPECT_EQ(dlg->changed, std::vector<int>{0});
}

// ---- Speed buttons ----

TEST_F(DrawAttrDialogTest, NodeShapeCyclesThroughTheCurveShapes)
{
    // Each case is a starting shape, a number of presses and the shape expected after them. From
    // 0, four presses reach 4 and the fifth wraps to 0. A start of 5 or 6 also goes to 0 after one
    // press.
    struct Case {
        int start;
        int presses;
        int expected;
    };
    for (const Case& c : {Case{0, 5, 0}, Case{0, 4, 4}, Case{6, 1, 0}, Case{5, 1, 0}}) {
        TCurveAttrVect one = ThreeRows();
        // The shape is set before SetAttrVect so that loading row 0 puts it into the controls.
        one[0].NodeShape = static_cast<std::int8_t>(c.start);
        dlg->SetAttrVect(one);
        Press(dlg->p_bnNShape, c.presses);
        EXPECT_EQ(dlg->NodeShape(), c.expected) << c.start << " x" << c.presses;
    }
}

// The upper bound is MaxNodeSize, 20: the enlarge button is disabled there and a press changes
// nothing. The lower bound is twice the link width, 2 × 3 = 6: twenty presses stop at 6 and
// disable the reduce button. One step back up re-enables it.
TEST_F(DrawAttrDialogTest, NodeSizeStopsAtTheLargestSizeAndAtTwiceTheLinkWidth)
{
    TCurveAttrVect one = ThreeRows();
    one[0].NodeSize = 20;
    one[0].LinkWidth = 3;
    dlg->SetAttrVect(one);
    Press(dlg->p_bnNInc);
    EXPECT_EQ(dlg->NodeSize(), 20);
    EXPECT_FALSE(dlg->p_bnNInc->isEnabled());

    Press(dlg->p_bnNDec, 20);
    EXPECT_EQ(dlg->NodeSize(), 6);
    EXPECT_FALSE(dlg->p_bnNDec->isEnabled());
    EXPECT_TRUE(dlg->p_bnNInc->isEnabled());
    Press(dlg->p_bnNInc);
    EXPECT_EQ(dlg->NodeSize(), 7);
    EXPECT_TRUE(dlg->p_bnNDec->isEnabled());
}

// With node size 5 the width runs 1 → 2 → 3 and then wraps to 1.
TEST_F(DrawAttrDialogTest, LinkWidthCyclesUpToHalfTheNodeSize)
{
    TCurveAttrVect one = ThreeRows();
    one[0].NodeSize = 5;
    one[0].LinkWidth = 1;
    dlg->SetAttrVect(one);
    std::vector<int> widths;
    for (int i = 0; i < 3; ++i) {
        Press(dlg->p_bnLWidth);
        widths.push_back(dlg->LinkWidth());
    }
    EXPECT_EQ(widths, (std::vector<int>{2, 3, 1}));
}

// ---- The sample ----

TEST_F(DrawAttrDialogTest, AMarkerRowStandsOnADottedGreyLineWithoutLinks)
{
    // With a 40-pixel-high sample, y = (40 + 9) / 2 = 24. The markers stand at a quarter, a half
    // and three quarters of the width, and their node colour shows 4 pixels above y. One pixel
    // below, the stretch before the first marker holds only kMarkerLineColor and white, which
    // makes a dotted line.
    TCurveAttrVect one = ThreeRows();
    one[0].NodeShape = 5;
    one[0].NodeSize = 9;
    one[0].ShowLinks = true;
    one[0].ShowNodes = false; // not consulted for markers
    dlg->SetAttrVect(one);
    const QImage& img = dlg->SampleImage();
    const int w = img.width();
    const int h = img.height();
    const int y = (h + 9) / 2;
    auto pixel = [&](int x, int yy) { return static_cast<int>(img.pixel(x, yy) & 0xFFFFFF); };
    const int nodeRgb = 0xFF0000; // 0x0000FF as QRgb
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(pixel(i * (w / 4), y - 4), nodeRgb) << "marker " << i;
    std::set<int> base;
    for (int x = 2; x < w / 4 - 6; ++x)
        base.insert(pixel(x, y + 1));
    EXPECT_EQ(base, (std::set<int>{0xC0C0C0, 0xFFFFFF}));
    // Neither the middle line nor the marker line carries a link.
    for (int x = 2; x < w / 4 - 6; ++x) {
        EXPECT_EQ(pixel(x, h / 2 + 1), 0xFFFFFF) << x;
        EXPECT_EQ(pixel(x, y), 0xFFFFFF) << x;
    }
}

// Pixel (10, y) sits on the link line just below the middle. It takes the node colour, then the
// select colour once the select box is checked, and turns white when links are switched off.
TEST_F(DrawAttrDialogTest, ALineSampleTakesTheSelectColourWhenSelected)
{
    TCurveAttrVect one = ThreeRows();
    one[0].NodeShape = 0;
    one[0].ShowLinks = true;
    one[0].ShowNodes = false;
    dlg->SetAttrVect(one);
    const int y = TDrawAttrDlg::kSampleHeight / 2 + 1;
    auto at10 = [&] { return static_cast<int>(dlg->SampleImage().pixel(10, y) & 0xFFFFFF); };
    EXPECT_EQ(at10(), 0xFF0000); // node colour 0x0000FF
    dlg->p_cbnSel->click();
    EXPECT_EQ(at10(), 0xFFFF00); // "Select" 0x00FFFF
    dlg->p_cbnLinks->click();
    EXPECT_EQ(at10(), 0xFFFFFF);
}

// ---- Colours ----

TEST_F(DrawAttrDialogTest, AnAnsweredColourLandsOnTheClickedShape)
{
    ::setenv("QUORVEL_DIALOG_ANSWER", std::to_string(0x336699).c_str(), 1);
    // The border colour is read before the click because the request must carry the shape's
    // current colour among its custom colours. The log line checked below proves this.
    const TColor border = dlg->p_shpBord->BrushColor();
    ClickShape(dlg->p_shpBord);
    EXPECT_EQ(dlg->p_shpBord->BrushColor(), 0x336699);
    EXPECT_EQ(dlg->p_shpNode->BrushColor(), 0x0000FF);
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("dialog-color\t", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("custom=" + std::to_string(border)), std::string::npos) << lines[0];

    ::setenv("QUORVEL_DIALOG_ANSWER", "", 1); // cancelled: nothing changes
    // An empty answer means the user cancelled, so the select shape keeps 0x00FFFF.
    ClickShape(dlg->p_shpSel);
    EXPECT_EQ(dlg->p_shpSel->BrushColor(), 0x00FFFF);

    // After OK, the new border colour is found in row 0, so colours picked on the shapes are
    // stored into the current row.
    dlg->p_bnOk->click();
    TCurveAttrVect out;
    dlg->GetAttrVect(out);
    EXPECT_EQ(out[0].BorderColor, 0x336699);
}

} // namespace

// The control extensions driven as the programs use them.
#include "outside/controls/controls.h"

#include "platform/os/messages.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

namespace
{

// A picture of a single known colour; the action test adds a 32 x 32 one, so the 16 x 16 list has
// to scale it.
QImage Filled(int w, int h, TColor c)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(ToQColor(c));
    return image;
}

// The colour in the middle of an action's picture; -1 when it has none.
TColor IconColour(const QAction* a)
{
    if (a->icon().isNull())
        return -1;
    // Takes the normal-mode pixmap at 16 x 16 and samples its centre, so one pixel stands for an
    // action whose picture is a single colour.
    const QImage p = a->icon().pixmap(QSize(16, 16)).toImage();
    return FromQColor(p.pixelColor(p.width() / 2, p.height() / 2));
}

// Counts the pixels whose colour is exactly c, for checking whether a swatch or text of that
// colour appears anywhere in a grab.
int CountPixels(const QImage& image, TColor c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (FromQColor(image.pixelColor(x, y)) == c)
                ++n;
    return n;
}

// Draws the same 140 x 20 item unselected and selected. It samples (10,10) inside the swatch,
// (2,2) on its frame and (130,1) behind the text at the far right.
TEST(Dabbet, DrawItemShowsTheSwatchAndTheSelectedLook)
{
    qvuitest::App();
    QImage plain(140, 20, QImage::Format_RGB32), selected(140, 20, QImage::Format_RGB32);
    TCanvas a(&plain), b(&selected);
    CB_DrawItem(&a, TRect(0, 0, 140, 20), false, 0x0000FF, "  10");
    CB_DrawItem(&b, TRect(0, 0, 140, 20), true, 0x0000FF, "  10");
    for (const TCanvas* c : {&a, &b}) {
        EXPECT_EQ(c->Pixel(10, 10), 0x0000FF); // inside the swatch
        EXPECT_EQ(c->Pixel(2, 2), clBlack);    // its frame
    }
    // Behind the text: the window colour, or the highlight when selected.
    EXPECT_EQ(a.Pixel(130, 1), ColorToRGB(clWindow));
    EXPECT_EQ(b.Pixel(130, 1), ColorToRGB(clHighlight));
    // Without this, a style whose window and highlight colours match would let the two checks
    // above pass without telling the looks apart.
    EXPECT_NE(ColorToRGB(clWindow), ColorToRGB(clHighlight));
    // The text is drawn.
    EXPECT_GT(CountPixels(plain.copy(22, 0, 118, 20), ColorToRGB(clWindowText)), 0);
}

// The list uses the default drawing (kItemColorRole colour plus text). The combo uses a handler
// that draws the text "x" and counts its calls, so the grabs show which path did the drawing.
TEST(Dabbet, OneDelegateDrawsListAndComboItems)
{
    qvuitest::App();
    const TColor colours[] = {0x0000FF, 0x00C000, 0xFF0000};
    QListWidget list;
    QComboBox combo;
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(QString("  %1").arg(10 * (i + 1)), &list);
        item->setData(kItemColorRole, colours[i]);
        combo.addItem(QString("  %1").arg(10 * (i + 1)));
        combo.setItemData(i, colours[i], kItemColorRole);
    }
    LV_SetOwnerDrawn(&list);
    int calls = 0;
    // The handler reads the colour from the same role as the default drawing, so the swatch it
    // paints shows which item it was handed.
    CB_SetOwnerDrawn(&combo, [&](TCanvas* c, const TRect& r, const QModelIndex& index, bool sel) {
        ++calls;
        CB_DrawItem(c, r, sel, index.data(kItemColorRole).toInt(), "x");
    });
    list.resize(160, 120);
    list.show();
    combo.resize(160, 26);
    // Item 2 is made current before showing, so the closed box has to draw item 2 through the
    // delegate rather than the first item.
    combo.setCurrentIndex(2);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));

    const QImage shown = list.viewport()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        const QRect r = list.visualRect(list.model()->index(i, 0));
        // Six pixels in from a row's left edge lies inside the swatch CB_DrawItem puts at the
        // left, so each row must show its own colour.
        EXPECT_EQ(FromQColor(shown.pixelColor(r.left() + 6, r.center().y())), colours[i]) << i;
    }
    // The closed combo shows its current item's swatch, drawn by its handler.
    const QImage box = combo.grab().toImage();
    EXPECT_GT(calls, 0);
    // More than four pixels of item 2's colour and none of item 0's show that the closed box drew
    // the current item.
    EXPECT_GT(CountPixels(box, colours[2]), 4);
    EXPECT_EQ(CountPixels(box, colours[0]), 0);
}

// Each step runs on the combo the previous steps left behind. For example, "delta" appended as
// index 3 raises the count to 4 for every later step, and the current index stays 3 until the
// empty text is appended and selected.
TEST(Dabbet, SetComboToFindsAddsAndSelects)
{
    qvuitest::App();
    QComboBox combo;
    combo.addItems({"alpha", "beta", "Gamma"});
    combo.setCurrentIndex(0);
    struct Step {
        const char* text;
        bool add, select;
        int index, current, count;
    };
    const Step steps[] = {
        {"beta", true, true, 1, 1, 3},     // present: selected, nothing added
        {"gamma", false, true, -1, -1, 3}, // the text must match exactly: none selected
        {"delta", true, true, 3, 3, 4},    // absent: appended and selected
        {"Gamma", false, false, 2, 3, 4},  // found, the selection stays
        {"eps", true, false, 4, 3, 5},     // appended, the selection stays
        {"zeta", false, false, -1, 3, 5},  // neither added nor selected
        {"", true, true, 5, 5, 6},         // an empty text is a text too
    };
    for (const Step& s : steps) {
        EXPECT_EQ(CB_SetComboTo(&combo, s.text, s.add, s.select), s.index) << s.text;
        EXPECT_EQ(combo.currentIndex(), s.current) << s.text;
        EXPECT_EQ(combo.count(), s.count) << s.text;
    }
    // The appended text went to the end, after the three initial items.
    EXPECT_EQ(combo.itemText(3), "delta");
}

// Three appends to a default 16 x 16 list with 13 x 11 swatches framed in colour 17. Centring puts
// the swatch at x 1..13 and y 2..12, so (1,2) is its top-left frame pixel and both corners stay
// transparent.
TEST(Dabbet, ColorImagesAppendInOrderAndReplace)
{
    qvuitest::App();
    TImageList list;
    const TColor colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReplaceColorImage(list, -1, colours[i], 17, 13, 11), i);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const QImage p = list.Picture(i);
        EXPECT_EQ(p.size(), QSize(16, 16));
        EXPECT_EQ(FromQColor(p.pixelColor(8, 8)), colours[i]) << i;
        // A 13 x 11 swatch framed in 17, centred on a transparent picture.
        EXPECT_EQ(FromQColor(p.pixelColor(1, 2)), 17);
        EXPECT_EQ(qAlpha(p.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(p.pixel(15, 15)), 0);
    }
    EXPECT_EQ(ReplaceColorImage(list, 1, 0x00FFFF, 17, 13, 11), 1);
    EXPECT_EQ(FromQColor(list.Picture(1).pixelColor(8, 8)), 0x00FFFF);
    EXPECT_EQ(FromQColor(list.Picture(2).pixelColor(8, 8)), 0xFF0000);
    // Index 3 equals Count, so it lies outside the list: the result is -1 and nothing is appended,
    // unlike index -1, which appends.
    EXPECT_EQ(ReplaceColorImage(list, 3, 0x00FFFF, 17, 13, 11), -1);
    EXPECT_EQ(list.Count(), 3);
    // A swatch larger than the picture is cut to it.
    TImageList small(12, 12);
    // A 20 x 20 swatch on a 12 x 12 list still yields one 12 x 12 picture; the checks expect
    // colour 0 at its corner and the swatch colour at its centre.
    ASSERT_EQ(ReplaceColorImage(small, -1, 0x808080, 0, 20, 20), 0);
    EXPECT_EQ(FromQColor(small.Picture(0).pixelColor(0, 0)), 0);
    EXPECT_EQ(FromQColor(small.Picture(0).pixelColor(6, 6)), 0x808080);
}

// The plain list is the control. The same click near the bottom of a 200-pixel view, below the
// three rows, clears its selection, while the list and tree given LV_AlwaysSelect keep row 1.
TEST(Dabbet, ClickBelowTheRowsKeepsTheSelection)
{
    qvuitest::App();
    QListWidget plain, keeping;
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    for (const char* t : {"one", "two", "three"}) {
        plain.addItem(t);
        keeping.addItem(t);
        new QTreeWidgetItem(&tree, QStringList{t});
    }
    LV_AlwaysSelect(&keeping);
    LV_AlwaysSelect(&tree);
    const std::vector<QAbstractItemView*> views = {&plain, &keeping, &tree};
    for (QAbstractItemView* v : views) {
        v->resize(160, 200);
        v->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
        // In these views' default single selection, setting the current index also selects the
        // row, which the assertion checks before the click.
        v->setCurrentIndex(v->model()->index(1, 0));
        ASSERT_TRUE(v->selectionModel()->isRowSelected(1, QModelIndex()));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(40, 190));
    }
    // A plain view clears its selection; the others keep row 1.
    EXPECT_FALSE(plain.selectionModel()->hasSelection());
    EXPECT_TRUE(keeping.selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_TRUE(tree.selectionModel()->isRowSelected(1, QModelIndex()));
    // A click on a row still selects it.
    QTest::mouseClick(keeping.viewport(), Qt::LeftButton, {},
                      keeping.visualRect(keeping.model()->index(2, 0)).center());
    // A click on a row still moves the selection; only a click outside the rows is kept from
    // clearing it.
    EXPECT_TRUE(keeping.selectionModel()->isRowSelected(2, QModelIndex()));
    EXPECT_FALSE(keeping.selectionModel()->isRowSelected(1, QModelIndex()));
}

// Each view starts 80 pixels wide so its columns cannot fit, then takes the width LV_FitColumns
// returns. In the table, the long third title makes the header's hint, not the contents, decide
// one column's width.
TEST(Dabbet, FittedColumnsShowWithoutScrollingSideways)
{
    qvuitest::App();
    QTreeWidget tree;
    tree.setHeaderLabels({"ID", "X", "Z"});
    QTableWidget table(3, 3);
    table.setHorizontalHeaderLabels({"ID", "X", "A long Z column title"});
    for (int r = 0; r < 3; ++r) {
        const QStringList row{QString::number(r + 1), "123456789.125", "-98765.4321"};
        new QTreeWidgetItem(&tree, row);
        for (int c = 0; c < 3; ++c)
            table.setItem(r, c, new QTableWidgetItem(row[c]));
    }
    for (QAbstractItemView* view : std::vector<QAbstractItemView*>{&tree, &table}) {
        SCOPED_TRACE(view->metaObject()->className());
        view->resize(80, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        view->resize(LV_FitColumns(view), 200);
        // Lets the resize and its layout take effect before the header sizes and scroll bar range
        // are read.
        QApplication::processEvents();
        // QTreeView and QTableView expose their column header under different accessors, so the
        // view's class decides which one is read.
        const QHeaderView* header = qobject_cast<QTreeView*>(view)
                                        ? static_cast<QTreeView*>(view)->header()
                                        : static_cast<QTableView*>(view)->horizontalHeader();
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(header->sectionSize(c), view->sizeHintForColumn(c)) << c;
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
        }
        // The last column ending inside the viewport and a horizontal scroll maximum of 0 together
        // mean the returned width needs no sideways scrolling.
        EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2),
                  view->viewport()->width());
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    }
}

// Exit's index 2 is past a two-picture list and About never had an index set, so both end with no
// picture. The disabled Save keeps its icon, since Qt greys it only when drawing.
TEST(Dabbet, ActionsShowTheirPicturesAndNonePastTheList)
{
    qvuitest::App();
    TImageList images;
    images.Add(Filled(16, 16, 0x0000FF));
    images.Add(Filled(32, 32, 0xFF0000)); // scaled to the list's size

    QMenuBar bar;
    QMenu* file = bar.addMenu("&File");
    QAction* open = file->addAction("&Open");
    QAction* save = file->addAction("&Save");
    file->addSeparator();
    QMenu* recent = file->addMenu("&Recent");
    QAction* first = recent->addAction("1");
    QAction* past = file->addAction("E&xit");
    QAction* none = file->addAction("&About");
    MI_SetImageIndex(open, 0);
    MI_SetImageIndex(save, 1);
    MI_SetImageIndex(first, 1);
    MI_SetImageIndex(past, 2);
    save->setEnabled(false);
    MI_SetMainMenuImages(&bar, images);
    EXPECT_EQ(IconColour(open), 0x0000FF);
    EXPECT_EQ(IconColour(save), 0xFF0000); // disabled items keep their picture
    EXPECT_EQ(IconColour(first), 0xFF0000);
    EXPECT_EQ(IconColour(past), -1);
    EXPECT_EQ(IconColour(none), -1);
    EXPECT_EQ(MI_ImageIndex(none), -1);

    QMenu popup;
    QAction* p0 = popup.addAction("Copy");
    QAction* p1 = popup.addAction("Paste");
    MI_SetImageIndex(p0, 1);
    MI_SetImageIndex(p1, -1);
    // Paste gets an icon by hand but index -1, so MI_SetPopMenuImages has to clear that icon.
    p1->setIcon(images.Icon(0));
    MI_SetPopMenuImages(&popup, images);
    EXPECT_EQ(IconColour(p0), 0xFF0000);
    EXPECT_EQ(IconColour(p1), -1);

    QToolBar tools;
    tools.setIconSize(QSize(24, 24));
    QAction* t0 = tools.addAction("Zoom in");
    QAction* t1 = tools.addAction("Zoom out");
    QAction* t2 = tools.addAction("Fit");
    MI_SetImageIndex(t0, 1);
    MI_SetImageIndex(t1, 0);
    MI_SetImageIndex(t2, 7);
    MI_SetToolBarImages(&tools, images);
    // The tool bar was set to 24 x 24 first, so this check shows that MI_SetToolBarImages applies
    // the list's 16 x 16 size.
    EXPECT_EQ(tools.iconSize(), QSize(16, 16));
    EXPECT_EQ(IconColour(t0), 0xFF0000);
    EXPECT_EQ(IconColour(t1), 0x0000FF);
    EXPECT_EQ(IconColour(t2), -1);
    // The tool button built for the action must carry the picture too, not only the QAction.
    auto* button = qobject_cast<QToolButton*>(tools.widgetForAction(t0));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());
}

// The second add of 0x123456 changes nothing, so the log holds two custom colours in the order
// added. 1193046 is 0x123456 in decimal and 255 is 0x0000FF, and the answer 65280 is 0x00FF00.
TEST(Dabbet, AddedCustomColourIsInTheLoggedRequest)
{
    qvos::ColorRequest request;
    request.initial = 0x0000FF;
    AddCustomColor(request, 0x123456);
    AddCustomColor(request, 0x0000FF);
    AddCustomColor(request, 0x123456); // there already
    // Clearing the log first leaves exactly one line, from the colour request, to check.
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_DIALOG_ANSWER", "65280", 1);
    EXPECT_EQ(qvos::AskColor(request), 0x00FF00u);
    ::unsetenv("QUORVEL_DIALOG_ANSWER");
    const auto lines = qvtest::MessageLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "dialog-color\t\tinitial=255;custom=1193046,255");

    // The dialogs hold sixteen custom colours: the oldest goes.
    for (TColor c = 1; c <= 16; ++c)
        AddCustomColor(request, c);
    // Sixteen more adds fill every slot, which pushes out the two earlier colours, so 1 is first
    // and 16 is last.
    ASSERT_EQ(request.custom.size(), qvos::kCustomColorSlots);
    EXPECT_EQ(request.custom.front(), 1u);
    EXPECT_EQ(request.custom.back(), 16u);
}

} // namespace

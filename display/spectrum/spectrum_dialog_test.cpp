// The spectrum editor driven as a user would: keys, clicks and the colour request answered
// through the layer, with the beeps counted in the message log.
#include "display/spectrum/spectrum_dialog.h"

#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <cstdlib>
#include <functional>

using qvcomptest::BeepCount;

namespace
{

// SpectToStr text of a default-constructed spectrum; comparing against it shows that nothing was
// changed.
const std::string kDefaultText = "0,0-65280,333333-32768,666666-16711935,1000000-8388736";

// The comparison of rfind at position 0 with 0 is a prefix test: each colour request the layer
// logs starts with "dialog-color".
std::vector<std::string> ColorRequests()
{
    std::vector<std::string> lines;
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.rfind("dialog-color", 0) == 0)
            lines.push_back(line);
    return lines;
}

class SpectrumDialogTest : public ::testing::Test
{
  protected:
    // Clearing the log makes BeepCount and ColorRequests count only this test. Unsetting the
    // answer stops a leftover value from answering a colour request. The owner is shown at a fixed
    // geometry so centring can be measured.
    void SetUp() override
    {
        qvtest::ClearMessageLog();
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        qvcomptest::App();
        owner = std::make_unique<QWidget>();
        owner->setGeometry(60, 40, 600, 500);
        owner->show();
    }
    // Unset again so a later test does not find this test's answer.
    void TearDown() override { ::unsetenv("QUORVEL_DIALOG_ANSWER"); }

    // A shown editor on a copy of s.
    std::unique_ptr<TMSpectDlg> Open(const TCSpectrum& s, bool editValues = true)
    {
        // Shown but not modal, so the view lays out and visualRect and key clicks work at once.
        auto d = std::make_unique<TMSpectDlg>(owner.get());
        d->Init(s, editValues, 0);
        d->show();
        return d;
    }

    // Runs DisplaySpectrum with act applied to the dialog once it runs modally.
    bool RunModal(TCSpectrum& s, bool editValues, const std::function<void(TMSpectDlg*)>& act)
    {
        // acted proves the callback really ran; without it a dialog that never became modal would
        // pass unnoticed. 20503 is just a nonzero help context.
        bool acted = false;
        qvcomptest::WhenModal<TMSpectDlg>([&](TMSpectDlg* d) {
            acted = true;
            act(d);
        });
        const bool result = DisplaySpectrum(owner.get(), &s, editValues, 20503);
        EXPECT_TRUE(acted);
        return result;
    }

    // The open in-place editor; closed editors are deleted first.
    static TSEdit* Editor(TMSpectDlg* d)
    {
        // Closed editors are deleted later. Flushing the deferred deletes keeps findChild from
        // returning one that is already closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return d->mp_lvSpect->findChild<TSEdit*>();
    }

    // Gives a row's centre in viewport coordinates, where mouse and context-menu events are sent.
    static QPoint RowCentre(TMSpectDlg* d, int row)
    {
        return d->mp_lvSpect->visualRect(d->mp_lvSpect->model()->index(row, 0)).center();
    }

    std::unique_ptr<QWidget> owner;
};

// The default spectrum has four base points. The centre check allows 1 pixel for rounding, and
// clicking OK ends the modal run.
TEST_F(SpectrumDialogTest, ShowsTheBasePointsCentredOnItsOwner)
{
    TCSpectrum s;
    s.Caption = "Velocity";
    RunModal(s, true, [](TMSpectDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Spectrum");
        EXPECT_EQ(d->width(), 120);
        EXPECT_EQ(d->minimumWidth(), 120);
        EXPECT_EQ(d->maximumWidth(), 120);
        EXPECT_EQ(d->mp_panCap->text(), "Velocity");
        EXPECT_EQ(d->mp_panCap->contextMenuPolicy(), Qt::PreventContextMenu);
        EXPECT_EQ(d->mp_lvSpect->toolTip(), "Right-click for menu");
        QAbstractItemModel* m = d->mp_lvSpect->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Color-Value");
        ASSERT_EQ(m->rowCount(), 4);
        const char* texts[] = {"0.00", "0.33", "0.67", "1.00"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m->index(i, 0).data().toString(), texts[i]);
        const QWidget* owner = d->parentWidget();
        const QPoint dc = d->frameGeometry().center(), oc = owner->frameGeometry().center();
        EXPECT_LE(std::abs(dc.x() - oc.x()), 1);
        EXPECT_LE(std::abs(dc.y() - oc.y()), 1);
        d->mp_bnOk->click();
    });
}

// The environment value answers the colour request, and an empty value acts as a cancel. The first
// run is rejected, so s keeps its default text. The second run is accepted and keeps the new
// colour. Each run asks for a colour once, so two requests are logged.
TEST_F(SpectrumDialogTest, CancelLeavesTheSpectrumAndOkTakesTheChosenColour)
{
    TCSpectrum s;
    const auto chooseRed = [](TMSpectDlg* d) {
        d->Select(1);
        ::setenv("QUORVEL_DIALOG_ANSWER", "255", 1);
        d->mp_pmiMain_Color->trigger();
        EXPECT_EQ(d->Spectrum().GetBaseClr(1), 255);
    };
    EXPECT_FALSE(RunModal(s, true, [&](TMSpectDlg* d) {
        chooseRed(d);
        d->reject();
    }));
    EXPECT_EQ(s.SpectToStr(), kDefaultText);

    EXPECT_TRUE(RunModal(s, true, [&](TMSpectDlg* d) {
        chooseRed(d);
        d->mp_bnOk->click();
    }));
    EXPECT_EQ(s.GetBaseClr(1), 255);
    EXPECT_EQ(s.GetColorsAsStr(), "65280,255,16711935,8388736");
    // Each request opened at the old colour and offered it first among the custom colours.
    const std::vector<std::string> requests = ColorRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "dialog-color\t\tinitial=32768;custom=32768");

    // A cancelled request changes nothing.
    EXPECT_TRUE(RunModal(s, true, [&](TMSpectDlg* d) {
        d->Select(2);
        ::setenv("QUORVEL_DIALOG_ANSWER", "", 1);
        d->ChangeColor();
        d->mp_bnOk->click();
    }));
    EXPECT_EQ(s.GetBaseClr(2), 16711935);
}

// The list may lay itself out again while the dialog goes (its owner's window closing, say):
// it must find the base points still there or no model at all, never a spectrum gone.
TEST_F(SpectrumDialogTest, AShownDialogGoesWhileItsListLaysOut)
{
    // The test runs both with and without an open value editor. modelGone confirms that the model
    // went with the dialog, so the list could not read a freed spectrum.
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        auto d = Open(TCSpectrum());
        d->Select(1);
        if (editing)
            d->EditValue();
        QApplication::processEvents();
        QAbstractItemModel* model = d->mp_lvSpect->model();
        ASSERT_EQ(model->rowCount(), 4);
        bool modelGone = false;
        QObject::connect(model, &QObject::destroyed, [&] { modelGone = true; });
        // A relayout asked for now runs while the dialog is taken down.
        d->mp_lvSpect->doItemsLayout();
        d->mp_lvSpect->updateGeometry();
        d.reset();
        EXPECT_TRUE(modelGone);
        QApplication::processEvents();
    }
}

// Three points refuse a delete (one beep). With the default four points, the two ends add two
// beeps and leave the count at 3. The interior delete beeps no more and keeps row 1 selected.
TEST_F(SpectrumDialogTest, DeleteKeepsTheEndsAndThreeBasePoints)
{
    TCSpectrum three;
    ASSERT_TRUE(three.SetSpectrum("0,0-1,500000-2,1000000-3", 0, 1));
    auto d = Open(three);
    d->Select(1);
    QTest::keyClick(d->mp_lvSpect, Qt::Key_Delete);
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(d->Spectrum().Points.size(), 3u);

    d = Open(TCSpectrum());
    for (int end : {0, 3}) {
        d->Select(end);
        QTest::keyClick(d->mp_lvSpect, Qt::Key_Delete);
    }
    EXPECT_EQ(BeepCount(), 3);
    d->Select(1);
    QTest::keyClick(d->mp_lvSpect, Qt::Key_Delete);
    EXPECT_EQ(BeepCount(), 3);
    EXPECT_EQ(d->Spectrum().SpectToStr(), "0,0-65280,666666-16711935,1000000-8388736");
    EXPECT_EQ(d->mp_lvSpect->model()->rowCount(), 3);
    EXPECT_EQ(d->Selected(), 1);
}

// Row 2's neighbours both print "0.33", and row 0 has none below it, so both inserts beep. Between
// rows 0 and 1 the new point sits at 165000, midway between 0 and 330000, and prints "0.17".
TEST_F(SpectrumDialogTest, InsertNeedsRoomBetweenThePrintedValues)
{
    TCSpectrum crowded;
    ASSERT_TRUE(crowded.SetSpectrum("0,0-1,330000-2,331000-3,1000000-4", 0, 1));
    auto d = Open(crowded);
    d->Select(2); // "0.33" and "0.33"
    QTest::keyClick(d->mp_lvSpect, Qt::Key_Insert);
    EXPECT_EQ(BeepCount(), 1);
    d->Select(0);
    QTest::keyClick(d->mp_lvSpect, Qt::Key_Insert);
    EXPECT_EQ(BeepCount(), 2);
    EXPECT_EQ(d->Spectrum().Points.size(), 4u);

    d->Select(1);
    QTest::keyClick(d->mp_lvSpect, Qt::Key_Insert);
    EXPECT_EQ(BeepCount(), 2);
    ASSERT_EQ(d->Spectrum().Points.size(), 5u);
    EXPECT_EQ(d->Spectrum().Points[1].Pos, 165000);
    EXPECT_EQ(d->Spectrum().GetBaseClr(1), 0xC8C8C8);
    EXPECT_EQ(d->mp_lvSpect->model()->rowCount(), 5);
    EXPECT_EQ(d->mp_lvSpect->model()->index(1, 0).data().toString(), "0.17");
    EXPECT_EQ(d->Selected(), 1);
}

TEST_F(SpectrumDialogTest, EditedValueMustPrintUnlikeItsNeighbours)
{
    auto d = Open(TCSpectrum());
    // Each call selects row 1, opens the editor with F2, replaces its text and commits with
    // Return.
    const auto type = [&](const char* keys) {
        d->Select(1);
        QTest::keyClick(d->mp_lvSpect, Qt::Key_F2);
        TSEdit* edit = Editor(d.get());
        EXPECT_NE(edit, nullptr);
        if (!edit)
            return;
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor's data is committed from the queue
    };
    // Between the neighbours, but "0.67" like the next one.
    type("0.665");
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(d->mp_lvSpect->model()->index(1, 0).data().toString(), "0.33");
    EXPECT_EQ(d->Spectrum().SpectToStr(), kDefaultText);
    // 0.9 lies above the next point's 0.67, so it is refused.
    type("0.9");
    EXPECT_EQ(BeepCount(), 2);
    // Letters cannot be typed.
    type("0.5x");
    // ValueEdited accepts "0.5" without a beep, so the third beep is the editor refusing the
    // letter.
    EXPECT_EQ(BeepCount(), 3);
    EXPECT_EQ(d->mp_lvSpect->model()->index(1, 0).data().toString(), "0.50");
    EXPECT_EQ(d->Spectrum().Points[1].Pos, 500000);

    // The ends cannot be edited.
    d->Select(0);
    QTest::keyClick(d->mp_lvSpect, Qt::Key_F2);
    EXPECT_EQ(BeepCount(), 4);
    EXPECT_EQ(Editor(d.get()), nullptr);
}

TEST_F(SpectrumDialogTest, MenuItemsFollowTheSelection)
{
    auto d = Open(TCSpectrum());
    struct Case {
        int row;
        bool edit, color, ins, del;
    };
    // Rows -1, 0, 1 and 3 of the four-point default cover no selection, the first end, an interior
    // point and the last end.
    const Case cases[] = {
        {-1, false, false, false, false},
        {0, false, true, false, false},
        {1, true, true, true, true},
        {3, false, true, true, false},
    };
    for (const Case& c : cases) {
        // Select(-1) leaves the old selection in place, so the selection is cleared first.
        d->mp_lvSpect->selectionModel()->clearSelection();
        d->Select(c.row);
        // Emitting the signal runs UpdateMenu without opening the menu.
        emit d->mp_pmMain->aboutToShow();
        EXPECT_EQ(d->mp_pmiMain_Edit->isEnabled(), c.edit) << c.row;
        EXPECT_EQ(d->mp_pmiMain_Color->isEnabled(), c.color) << c.row;
        EXPECT_EQ(d->mp_pmiMain_Ins->isEnabled(), c.ins) << c.row;
        EXPECT_EQ(d->mp_pmiMain_Del->isEnabled(), c.del) << c.row;
    }
    // With three base points nothing can be deleted.
    TCSpectrum three;
    ASSERT_TRUE(three.SetSpectrum("0,0-1,500000-2,1000000-3", 0, 1));
    d = Open(three);
    d->Select(1);
    emit d->mp_pmMain->aboutToShow();
    EXPECT_FALSE(d->mp_pmiMain_Del->isEnabled());

    // A right-click opens the menu.
    d->Select(1);
    const QPoint at = RowCentre(d.get(), 1);
    // With value editing on, the view turns this event into customContextMenuRequested, and
    // ShowMenu opens the menu.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, d->mp_lvSpect->viewport()->mapToGlobal(at));
    QApplication::sendEvent(d->mp_lvSpect->viewport(), &e);
    EXPECT_TRUE(d->mp_pmMain->isVisible());
    d->mp_pmMain->hide();
}

TEST_F(SpectrumDialogTest, WithoutValueEditingOnlyColoursChange)
{
    // With editing off, F2 beeps, no editor opens, and the context-menu policy blocks the menu.
    auto d = Open(TCSpectrum(), false);
    EXPECT_EQ(d->mp_lvSpect->toolTip(), "Double-click to change colors");
    d->Select(1);
    QTest::keyClick(d->mp_lvSpect, Qt::Key_F2);
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(Editor(d.get()), nullptr);

    const QPoint at = RowCentre(d.get(), 1);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, d->mp_lvSpect->viewport()->mapToGlobal(at));
    QApplication::sendEvent(d->mp_lvSpect->viewport(), &e);
    EXPECT_FALSE(d->mp_pmMain->isVisible());

    ::setenv("QUORVEL_DIALOG_ANSWER", "12345", 1);
    // A double-click comes after the press and release of its first click.
    QTest::mouseClick(d->mp_lvSpect->viewport(), Qt::LeftButton, {}, RowCentre(d.get(), 2));
    QTest::mouseDClick(d->mp_lvSpect->viewport(), Qt::LeftButton, {}, RowCentre(d.get(), 2));
    EXPECT_EQ(d->Spectrum().GetBaseClr(2), 12345);
    const std::vector<std::string> requests = ColorRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "dialog-color\t\tinitial=16711935;custom=16711935");

    // Insert and Delete work all the same.
    QTest::keyClick(d->mp_lvSpect, Qt::Key_Delete);
    EXPECT_EQ(d->Spectrum().Points.size(), 3u);
    QTest::keyClick(d->mp_lvSpect, Qt::Key_Insert);
    EXPECT_EQ(d->Spectrum().Points.size(), 4u);
    EXPECT_EQ(BeepCount(), 1);
}

} // namespace

// "Grid Properties" through TCGridManager::Display and on its own, driven as a user would;
// boxes, beeps and dialog answers go through the message log.
#include "display/gridmanager/grid_manager_dialog.h"

#include "display/gridmanager/color_set_dialog.h"
#include "display/gridmanager/color_shape.h"
#include "display/gridmanager/grid_manager.h"
#include "display/spectrum/spectrum_dialog.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "model/project/project.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>

using qvcomptest::MessageLogged;
using qvcomptest::WhenModal;

namespace
{

// The four label texts handed to Display; the OK test expects them in p_labAbsX, p_labRelX,
// p_labAbsZ and p_labRelZ in this order.
const std::array<std::string, 4> kTexts = {"12.5", "125000", "3.25", "32500"};
// The row count both Display and Open pass on, so a dialog built by Open is set up like the one
// Display shows.
constexpr int kRows = 10;

// Each test gets a project, three waves, one horizon and a manager over them, plus a shown owner
// widget to parent the dialog.
class GridDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The UI test app must exist before any widget is made; clearing the log makes every
        // MessageLogged check see only this test's boxes and answers.
        qvuitest::App();
        qvtest::ClearMessageLog();
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
        // These bounds and the "%7.1f" format are what the spectrum tests read back, e.g. the
        // bounds fields showing "1500.0" and "6000.0" and VMin staying 1500.
        project.VelBounds = FPoint(1500.0f, 6000.0f);
        ASSERT_TRUE(project.SetVarFormat('V', "%7.1f"));
        // Open hands project.Impex to Init, and the colour set test writes its spectrum.cs into
        // this folder.
        project.Impex = qvtest::MakeTempDir("impex");
        // Waves 10, 20 and 30: horizon id n goes with the n-th wave, so id 1 shows wave "10" and a
        // new id 2 shows "20".
        for (int id : {10, 20, 30})
            waves.Insert(id);
        BCHor h;
        h.hline = 3;
        h.id = 1;
        horizons.push_back(h);
        // Init must come before Load; the folder is new, so the manager starts from the defaults
        // the tests expect, e.g. Space 2 and Cell on.
        manager.Init(&project, &horizons, &waves);
        manager.Load(qvtest::MakeTempDir("node"));
        // The owner is shown at a fixed place and size so that both the modal and the non-modal
        // dialog have a visible parent.
        owner = std::make_unique<QWidget>();
        owner->setGeometry(60, 40, 640, 520);
        owner->show();
    }
    void TearDown() override
    {
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
    }

    // Registers act to run once a TGridMngDlg goes modal, then runs Display; act must end the
    // dialog with OK or reject, and acted fails a Display that never showed it.
    int Display(int page, const std::function<void(TGridMngDlg*)>& act)
    {
        bool acted = false;
        WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
            acted = true;
            act(d);
        });
        const int r = manager.Display(owner.get(), kRows, page, kTexts);
        EXPECT_TRUE(acted);
        return r;
    }

    // A shown dialog initialised as Display does it.
    std::unique_ptr<TGridMngDlg> Open(int page = 0)
    {
        // Builds the dialog directly with the arguments Display uses, and shows it without a modal
        // loop, so a test can call its slots and read its widgets in turn.
        auto d = std::make_unique<TGridMngDlg>(owner.get());
        d->Init(manager, manager.Spectrum.SpectToFullStr(), page, kRows, manager.Waves(),
                manager.Horizons(), project.Impex);
        d->show();
        return d;
    }

    TCQV2Project project;
    TCQV2Waves waves;
    HorVect horizons;
    TCGridManager manager;
    std::unique_ptr<QWidget> owner;
};

// ---- Display and its results ----

TEST_F(GridDialogTest, CancelReturnsZeroAndChangesNothingNotEvenTheHorizons)
{
    manager.HorEditing = true;
    const std::string spectrum = manager.Spectrum.SpectToFullStr();
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    // Every change made here (lines, space, horizon, spectrum, draw kind) is dropped by reject:
    // the result is 0 and the manager keeps Lines, Space 2 and its spectrum string.
    const int r = Display(1, [](TGridMngDlg* d) {
        d->p_chLines->setChecked(false);
        d->p_sedSpace->SetValue(5);
        d->p_pcGM->setCurrentIndex(TGridMngDlg::pgHorz);
        d->SelectHorizon(0);
        d->RemoveHorizon();
        EXPECT_TRUE(d->HorizonList().empty());
        d->DefaultSpectrum();
        d->SetDrawKind(1);
        d->reject();
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(manager.Lines);
    EXPECT_EQ(manager.Space, 2);
    ASSERT_EQ(horizons.size(), 1u);
    EXPECT_EQ(horizons[0].hline, 3);
    EXPECT_EQ(manager.Spectrum.SpectToFullStr(), spectrum);
}

// OK with Space left at 2 gives 1, and the cell flag, cell colour and draw kind come back to the
// manager as Cell, CColor and Spectrum.Mode.
TEST_F(GridDialogTest, OkWithTheSpaceUntouchedReturnsOneAndCopiesTheSettingsBack)
{
    const int r = Display(1, [](TGridMngDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Grid Properties");
        EXPECT_EQ(d->p_pcGM->currentIndex(), TGridMngDlg::pgGrid);
        EXPECT_EQ(d->p_labAbsX->text(), "12.5");
        EXPECT_EQ(d->p_labRelX->text(), "125000");
        EXPECT_EQ(d->p_labAbsZ->text(), "3.25");
        EXPECT_EQ(d->p_labRelZ->text(), "32500");
        EXPECT_TRUE(d->p_chCells->isChecked());
        EXPECT_EQ(d->p_shpLine->Color(), 8421504);
        EXPECT_EQ(d->p_sedSpace->Value(), 2);
        d->p_chCells->setChecked(false);
        d->p_shpCell->SetColor(255);
        d->SetDrawKind(1);
        d->p_bnOk->click();
    });
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(manager.Cell);
    EXPECT_EQ(manager.CColor, 255);
    EXPECT_EQ(manager.Space, 2);
    EXPECT_EQ(manager.Spectrum.Mode, 1);
    // The project's "%7.1f" comes back as "%-7.1f", as the manager tests also expect after Load.
    EXPECT_EQ(manager.Spectrum.FmtStr, "%-7.1f");
}

// Space going from 2 to 5 makes Display return 2 instead of 1, so a caller can tell a space change
// from other settings.
TEST_F(GridDialogTest, ChangingTheSpaceFromTwoToFiveReturnsTwo)
{
    const int r = Display(1, [](TGridMngDlg* d) {
        d->p_sedSpace->SetValue(5);
        d->p_bnOk->click();
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(manager.Space, 5);
}

// The stubbed colour dialog answers with this value; the log line shows it was asked with the
// shape's current colour as both the initial and the custom colour.
TEST_F(GridDialogTest, AColourShapeAsksWithItsColourAsTheCustomOne)
{
    ::setenv("QUORVEL_DIALOG_ANSWER", "65280", 1);
    auto d = Open(1);
    ChooseShapeColor(d->p_shpLine);
    EXPECT_EQ(d->p_shpLine->Color(), 65280);
    EXPECT_TRUE(MessageLogged("initial=8421504;custom=8421504"));
}

// ---- Spectrum page ----

TEST_F(GridDialogTest, BoundsOutsideTheInequalityAreRefusedAndThePanelStaysOpen)
{
    // Five refused pairs: a zero Vmin, equal bounds, reversed bounds, an empty Vmin and an empty
    // Vmax.
    const std::string kInequality = "Inequality 0 < Vmin < Vmax is not satisfied.";
    auto d = Open(2);
    const std::pair<const char*, const char*> cases[] = {
        {"0", "6000"}, {"3000", "3000"}, {"4000", "3000"}, {"", "6000"}, {"1500", ""}};
    for (const auto& [lo, hi] : cases) {
        // Cleared each round so the message check belongs to this pair alone.
        qvtest::ClearMessageLog();
        d->EditBounds();
        d->p_edVmin->SetText(lo);
        d->p_edVmax->SetText(hi);
        d->ApplyBounds();
        EXPECT_TRUE(MessageLogged(kInequality)) << lo << " " << hi;
        EXPECT_TRUE(d->RangeEditing());
        EXPECT_FALSE(d->p_panVel->isHidden());
        // A refused pair keeps the bounds panel open and OK disabled, and the working spectrum
        // keeps its old VMin of 1500.
        EXPECT_FALSE(d->p_bnOk->isEnabled());
        EXPECT_EQ(d->WorkSpectrum().VMin, 1500.0f);
    }
}

// A spectrum of 10 to 90 under the format "%3.0f"; both pairs below meet 0 < Vmin < Vmax, so the
// refusal comes from the format check alone.
TEST_F(GridDialogTest, BoundsTheFormatCannotShowAreRefused)
{
    manager.Spectrum.SetFmtStr("%3.0f");
    ASSERT_TRUE(manager.Spectrum.SetSpectrum(10.0f, 90.0f));
    auto d = Open(2);
    for (const auto& [lo, hi] : {std::pair{"1500", "6000"}, std::pair{"1", "5"}}) {
        qvtest::ClearMessageLog();
        d->EditBounds();
        d->p_edVmin->SetText(lo);
        d->p_edVmax->SetText(hi);
        d->ApplyBounds();
        EXPECT_TRUE(MessageLogged("Not all spectrum values can be represented by velocity format"))
            << lo;
        EXPECT_TRUE(d->RangeEditing());
        // VMax still 90 shows that nothing of the refused pair reached the working spectrum.
        EXPECT_EQ(d->WorkSpectrum().VMax, 90.0f);
    }
}

TEST_F(GridDialogTest, ApplyRebuildsTheSpectrumOverTheNewBoundsKeepingItsColours)
{
    auto d = Open(2);
    std::vector<int> before;
    d->WorkSpectrum().GetColors(before);
    d->EditBounds();
    // The bounds fields open filled with the current bounds in the velocity format.
    EXPECT_EQ(d->p_edVmin->Text(), "1500.0");
    EXPECT_EQ(d->p_edVmax->Text(), "6000.0");
    // The page cannot be left while the panel is open.
    d->p_pcGM->setCurrentIndex(TGridMngDlg::pgGrid);
    EXPECT_EQ(d->p_pcGM->currentIndex(), TGridMngDlg::pgVel);
    d->p_edVmin->SetText("2000");
    d->p_edVmax->SetText("5000.5");
    d->ApplyBounds();
    // An empty log means no message box was shown for 2000 and 5000.5.
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    EXPECT_FALSE(d->RangeEditing());
    EXPECT_TRUE(d->p_panVel->isHidden());
    EXPECT_TRUE(d->p_bnOk->isEnabled());
    EXPECT_EQ(d->WorkSpectrum().VMin, 2000.0f);
    EXPECT_EQ(d->WorkSpectrum().VMax, 5000.5f);
    std::vector<int> after;
    d->WorkSpectrum().GetColors(after);
    // The spectrum moves to the new bounds but keeps its colours one for one.
    EXPECT_EQ(after, before);

    // Undo restores the bounds the dialog opened with, and since the panel is closed the page can
    // now be left.
    d->UndoSpectrum();
    EXPECT_EQ(d->WorkSpectrum().VMin, 1500.0f);
    d->p_pcGM->setCurrentIndex(TGridMngDlg::pgGrid);
    EXPECT_EQ(d->p_pcGM->currentIndex(), TGridMngDlg::pgGrid);
}

TEST_F(GridDialogTest, UndoIsDisabledUntilTheFirstChange)
{
    using Step = std::function<void(TGridMngDlg*)>;
    // Each of these counts as a change for Undo, even opening and cancelling the bounds panel or
    // rejecting the spectrum editor.
    const std::pair<const char*, Step> changes[] = {
        {"bounds",
         [](TGridMngDlg* d) {
             d->EditBounds();
             d->CancelBounds();
         }},
        {"default", [](TGridMngDlg* d) { d->DefaultSpectrum(); }},
        {"editor",
         [](TGridMngDlg* d) {
             WhenModal<TMSpectDlg>([](TMSpectDlg* e) { e->reject(); });
             d->EditSpectrum();
         }},
    };
    // A fresh dialog for each change, so Undo state from one case never carries into the next.
    for (const auto& [name, change] : changes) {
        auto d = Open(2);
        d->UpdateSpectrumMenu();
        EXPECT_FALSE(d->p_pmiVSp_Undo->isEnabled()) << name;
        d->SetDrawKind(1); // a view switch is no change
        d->UpdateSpectrumMenu();
        EXPECT_FALSE(d->p_pmiVSp_Undo->isEnabled()) << name;
        // Draw kind 1 is the one the Cont menu item stands for.
        EXPECT_TRUE(d->p_pmiVSp_Cont->isChecked());
        change(d.get());
        d->UpdateSpectrumMenu();
        EXPECT_TRUE(d->p_pmiVSp_Undo->isEnabled()) << name;
    }
}

// Default uses the bounds the dialog opened with, 1500 to 6000, not the 2000 to 3000 applied
// since.
TEST_F(GridDialogTest, DefaultSpectrumSpreadsOverTheBoundsTheDialogOpenedWith)
{
    auto d = Open(2);
    d->EditBounds();
    d->p_edVmin->SetText("2000");
    d->p_edVmax->SetText("3000");
    d->ApplyBounds();
    d->DefaultSpectrum();
    EXPECT_EQ(d->WorkSpectrum().VMin, 1500.0f);
    EXPECT_EQ(d->WorkSpectrum().VMax, 6000.0f);
}

// The colour set line carries one value more than the spectrum has points, and only the first n
// are used.
TEST_F(GridDialogTest, AUserColourSetReplacesTheSpectrumsColours)
{
    const int n = static_cast<int>(manager.Spectrum.Points.size());
    std::string line = "mine=";
    for (int i = 0; i <= n; ++i)
        line += std::to_string(100 + i) + (i < n ? "," : "\r\n");
    qvtest::WriteFile(project.Impex + "/spectrum.cs", line);
    auto d = Open(2);
    // The colour set dialog loads the sets from the Impex folder, picks the first and applies it.
    WhenModal<TColorSetDlg>([](TColorSetDlg* c) {
        c->LoadPrivate();
        c->Select(0);
        c->UseSelected();
    });
    d->UserColorSets();
    std::vector<int> colors;
    d->WorkSpectrum().GetColors(colors);
    ASSERT_EQ(static_cast<int>(colors.size()), n);
    EXPECT_EQ(colors.front(), 100);
    EXPECT_EQ(colors.back(), 100 + n - 1);
    d->UpdateSpectrumMenu();
    // Applying a user colour set leaves Undo disabled, unlike the three changes in the test above.
    EXPECT_FALSE(d->p_pmiVSp_Undo->isEnabled());
}

// ---- Horizons page ----

TEST_F(GridDialogTest, WithOnlyTheFirstArrivalWaveTheHorizonsTabIsAbsent)
{
    // A wave list left as constructed, so the manager has no waves that horizons can go with.
    TCQV2Waves firstOnly;
    manager.Init(&project, &horizons, &firstOnly);
    manager.HorEditing = true;
    // The h-line request is dropped: no Horizons tab, the dialog opens on pgCover without adding,
    // and OK leaves the single horizon as it was.
    manager.AddHor(4);
    const int r = Display(3, [](TGridMngDlg* d) {
        EXPECT_FALSE(d->p_pcGM->isTabVisible(TGridMngDlg::pgHorz));
        EXPECT_FALSE(d->HorizonPageShown());
        EXPECT_EQ(d->p_pcGM->currentIndex(), TGridMngDlg::pgCover);
        EXPECT_FALSE(d->Adding());
        d->p_bnOk->click();
    });
    EXPECT_EQ(r, 1);
    ASSERT_EQ(horizons.size(), 1u);
    EXPECT_EQ(horizons[0].hline, 3);
}

TEST_F(GridDialogTest, ARequestedHLineOpensTheHorizonsPageInAddingMode)
{
    manager.HorEditing = true;
    manager.AddHor(5);
    const int r = Display(1, [](TGridMngDlg* d) {
        EXPECT_EQ(d->p_pcGM->currentIndex(), TGridMngDlg::pgHorz);
        EXPECT_TRUE(d->Adding());
        EXPECT_TRUE(d->p_bnAdd->isChecked());
        EXPECT_EQ(d->p_sedHLine->Value(), 6);
        EXPECT_EQ(d->p_cbWID->currentIndex(), -1);
        EXPECT_FALSE(d->p_bnOk->isEnabled());
        // The page cannot be left while adding.
        d->p_pcGM->setCurrentIndex(TGridMngDlg::pgGrid);
        EXPECT_EQ(d->p_pcGM->currentIndex(), TGridMngDlg::pgHorz);

        // With no wave chosen, accepting only beeps once and adding goes on.
        d->AcceptHorizon(); // no wave chosen yet
        EXPECT_EQ(qvcomptest::BeepCount(), 1);
        EXPECT_TRUE(d->Adding());
        d->p_cbWID->setCurrentIndex(1);
        EXPECT_EQ(d->p_cbWID->currentText(), "20");
        // Choosing wave 20 proposes id 2 for the new horizon.
        EXPECT_EQ(d->p_labHID->text(), " 2 ");
        d->AcceptHorizon();
        EXPECT_FALSE(d->Adding());
        EXPECT_TRUE(d->p_bnOk->isEnabled());
        EXPECT_EQ(d->SelectedHorizon(), 1);
        d->p_bnOk->click();
    });
    EXPECT_EQ(r, 1);
    ASSERT_EQ(horizons.size(), 2u);
    EXPECT_EQ(horizons[1].hline, 5);
    EXPECT_EQ(horizons[1].id, 2);
    EXPECT_EQ(horizons[1].width, 3);
    EXPECT_EQ(horizons[1].colour, 0x404080);
    EXPECT_EQ(horizons[1].origin, 0);
}

// Add works as a toggle: the first press inserts a provisional second entry and selects it, the
// second removes it and selects horizon 0 again.
TEST_F(GridDialogTest, PressingAddAgainCancelsAdding)
{
    manager.HorEditing = true;
    auto d = Open(3);
    d->AddHorizon();
    EXPECT_TRUE(d->Adding());
    EXPECT_EQ(d->HorizonList().size(), 2u);
    EXPECT_EQ(d->SelectedHorizon(), 1);
    EXPECT_FALSE(d->p_bnOk->isEnabled());
    d->AddHorizon();
    EXPECT_FALSE(d->Adding());
    EXPECT_EQ(d->HorizonList().size(), 1u);
    EXPECT_EQ(d->SelectedHorizon(), 0);
    EXPECT_TRUE(d->p_bnOk->isEnabled());
}

TEST_F(GridDialogTest, AddingOnAnOccupiedHLineShowsTheListsReasonAndChangesNothing)
{
    manager.HorEditing = true;
    auto d = Open(3);
    d->AddHorizon();
    d->p_sedHLine->SetValue(4); // h-line 3 holds horizon 1
    d->p_cbWID->setCurrentIndex(1);
    d->AcceptHorizon();
    // The refusal text comes from HorVect itself, and the dialog stays in adding mode.
    EXPECT_TRUE(MessageLogged(HorVect::GetAddErrorStr(1, 4, 2)));
    EXPECT_TRUE(d->Adding());
    d->AddHorizon();
    ASSERT_EQ(d->HorizonList().size(), 1u);
    EXPECT_EQ(d->HorizonList()[0].hline, 3);
    EXPECT_EQ(d->HorizonList()[0].id, 1);
}

TEST_F(GridDialogTest, AddingBeyondTheWaveListsHorizonsIsRefused)
{
    manager.HorEditing = true;
    for (int id : {2, 3}) {
        BCHor h;
        h.hline = 2 * id + 1;
        h.id = static_cast<std::int16_t>(id);
        horizons.push_back(h);
    }
    auto d = Open(3);
    d->AddHorizon();
    // Add is refused outright with a message, without entering adding mode or growing the list.
    EXPECT_TRUE(MessageLogged("All horizons suggested by Wave List has been added."));
    EXPECT_FALSE(d->Adding());
    EXPECT_EQ(d->HorizonList().size(), 3u);
}

TEST_F(GridDialogTest, SelectingAHorizonShowsItsWavesAndStatus)
{
    auto d = Open(3);
    EXPECT_EQ(d->SelectedHorizon(), 0);
    // The id column is padded to four characters and the h-line is shown counted from 1.
    EXPECT_EQ(d->p_lvHorz->topLevelItem(0)->text(0), "   1");
    EXPECT_EQ(d->p_lvHorz->topLevelItem(0)->text(1), "4");
    EXPECT_EQ(d->p_sedHLine->Value(), 4);
    EXPECT_EQ(d->p_cbWID->currentText(), "10");
    EXPECT_EQ(d->p_labHID->text(), " 1 ");
    EXPECT_EQ(d->p_labWA->text(), "10");
    EXPECT_EQ(d->p_labState->text(), "Defined as grid h-line");
    EXPECT_FALSE(d->p_panStatus->isHidden());
    // Without horizon editing only the list is offered.
    EXPECT_FALSE(d->p_bnAdd->isEnabled());
    EXPECT_FALSE(d->p_bnDel->isEnabled());
    EXPECT_FALSE(d->p_bnEdit->isEnabled());

    // Id 7 has no wave among the three, so opening the dialog reports the list as corrupted.
    horizons[0].id = 7;
    auto e = Open(3);
    EXPECT_TRUE(MessageLogged("Horizon list is corrupted: no wave is found for selected horizon."));
}

// The dialog opens on another page with focus elsewhere; the event processing lets the page switch
// fill in horizon 0's details.
TEST_F(GridDialogTest, TheFirstHorizonShowsWhenItsPageIsOpenedLater)
{
    auto d = Open(1);
    d->activateWindow();
    d->p_chLines->setFocus();
    QApplication::processEvents();
    d->p_pcGM->setCurrentIndex(TGridMngDlg::pgHorz);
    QApplication::processEvents();
    EXPECT_EQ(d->SelectedHorizon(), 0);
    EXPECT_EQ(d->p_sedHLine->Value(), 4);
    EXPECT_EQ(d->p_labHID->text(), " 1 ");
    EXPECT_EQ(d->p_labWA->text(), "10");
    EXPECT_EQ(d->p_labState->text(), "Defined as grid h-line");
}

TEST_F(GridDialogTest, EditingWidthAndColourIsTakenOnAccept)
{
    manager.HorEditing = true;
    auto d = Open(3);
    // Editing enables the width field and disables OK until accept or cancel.
    d->EditHorizon();
    EXPECT_TRUE(d->Editing());
    EXPECT_TRUE(d->p_sedWidth->isEnabled());
    EXPECT_FALSE(d->p_bnOk->isEnabled());
    d->p_sedWidth->SetValue(7);
    d->p_shpHorz->SetColor(255);
    d->AcceptHorizon();
    EXPECT_FALSE(d->Editing());
    // Width and colour reach the dialog's list only on accept.
    EXPECT_EQ(d->HorizonList()[0].width, 7);
    EXPECT_EQ(d->HorizonList()[0].colour, 255);
}

TEST_F(GridDialogTest, RemovingTheLastHorizonDisablesTheListAndHidesTheStatus)
{
    manager.HorEditing = true;
    auto d = Open(3);
    ::setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    d->RemoveHorizon();
    EXPECT_TRUE(MessageLogged("Confirm removing horizon from the list."));
    EXPECT_EQ(d->HorizonList().size(), 1u);
    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    d->RemoveHorizon();
    EXPECT_TRUE(d->HorizonList().empty());
    // With the list empty the list view is disabled, the status panel is hidden, the id label is
    // blank and no wave is chosen.
    EXPECT_FALSE(d->p_lvHorz->isEnabled());
    EXPECT_TRUE(d->p_panStatus->isHidden());
    EXPECT_EQ(d->p_labHID->text(), "    ");
    EXPECT_EQ(d->p_cbWID->currentIndex(), -1);
}

// The four pages as the user sees them; QV_GRID_DIALOG_SHOTS names a folder for pictures.
TEST_F(GridDialogTest, EveryPageDraws)
{
    // Horizon editing makes the horizon buttons enabled in the pictures; each of the four pages
    // must draw a non-empty pixmap.
    manager.HorEditing = true;
    auto d = Open(0);
    const char* shots = std::getenv("QV_GRID_DIALOG_SHOTS");
    for (int page = 0; page < 4; ++page) {
        d->p_pcGM->setCurrentIndex(page);
        QApplication::processEvents();
        const QPixmap picture = d->grab();
        EXPECT_FALSE(picture.isNull());
        if (shots)
            picture.save(QString("%1/page%2.png").arg(shots).arg(page));
    }
    // Page 2 is the spectrum page, drawn again with the bounds panel open.
    d->p_pcGM->setCurrentIndex(2);
    d->EditBounds();
    if (shots)
        d->grab().save(QString("%1/bounds.png").arg(shots));
}

} // namespace

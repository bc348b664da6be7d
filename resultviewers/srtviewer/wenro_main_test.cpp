// The SRT data viewer's window in the test process, offscreen: loading and its refusals, the
// recent files, the filter, curve selection and hiding, the hidden-curves dialog, the wave
// manager and zooming.
#include "resultviewers/srtviewer/wenro_dm.h"
#include "resultviewers/srtviewer/wenro_filt.h"
#include "resultviewers/srtviewer/wenro_main.h"

#include "foundation/base/string_list.h"
#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/settings.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/managerdialogs/wave_dialog.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

namespace
{

// Builds one data line in the field order source id, source x, 0, receiver id, receiver x, 0,
// time, wave, ending in CRLF; for example Line(1, 0, 1, 10, 0.1) gives "1 0 0 1 10 0 0.1 0".
std::string Line(int s, double xs, int r, double xr, double t, int w = 0)
{
    return fmt::format("{} {} 0 {} {} 0 {} {}\r\n", s, xs, r, xr, t, w);
}

// Each test gets fresh temporary folders, its own data manager and a shown window, so no loaded
// file, filter or recent list carries over between tests.
class WenroWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        // The window keeps its recent files in wenro.lst in the control folder; deleting it before
        // the window is built makes every test start with an empty recent list.
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::remove(S2_GetCtrlDir() + "/wenro.lst");
        folder = qvtest::MakeTempDir("srt");
        storage = qvtest::MakeTempDir("usrt");
        // The third folder is the storage that SaveForLaterProcessing copies uv_srt.db into, and
        // the tests read it back from there.
        dm = std::make_unique<wenro::TWenroDM>(qvtest::MakeTempDir("tmp"), S2_GetDBSampleDir(),
                                               storage);
        qvtest::ClearMessageLog();
        win = std::make_unique<TWenroMainWin>(*dm);
        // Stands in for the modal formats dialog so loads run without user input; returning true
        // is the OK answer that lets the load go on.
        win->AskFormats = [this] {
            dm->SetResolution(0.5);
            dm->SetFormats("9999.99", "99.999");
            return true;
        };
        // Keeps the delay before a failed load's message short; the tests that expect such a
        // message pump events with SpinUntil until it appears.
        win->LoadErrorPauseMs = 20;
        // The column and splitter checks measure widgets at this size, so changing it can change
        // what those tests see.
        win->resize(950, 640);
        win->show();
    }
    void TearDown() override { win.reset(); }
    // Texts of the boxes shown, and the beeps, from the message log.
    std::vector<std::string> Messages() const
    {
        // Keeps only the message box texts: lines starting with "beep" or "dialog" are skipped
        // (rfind at 0 is a prefix test), and each kept line is cut to the part after its last tab.
        std::vector<std::string> out;
        for (const auto& l : qvtest::MessageLogLines())
            if (l.rfind("beep", 0) != 0 && l.rfind("dialog", 0) != 0)
                out.push_back(l.substr(l.rfind('\t') + 1));
        return out;
    }
    int Beeps() const
    {
        int n = 0;
        // The comparison yields a bool, so each beep line adds exactly one.
        for (const auto& l : qvtest::MessageLogLines())
            n += l.rfind("beep", 0) == 0;
        return n;
    }
    std::string Write(const std::string& name, const std::string& body)
    {
        const std::string path = folder + "/" + name;
        qvtest::WriteFile(path, "header\r\n" + body);
        return path;
    }
    // Seven sources at 10, 20, ... 70, each with receivers at 0..80 on both sides.
    std::string SevenSources()
    {
        std::string body;
        // Receiver ids run 1..9 at x 0..80; the receiver at the source's own x is skipped, giving
        // 8 rays per source and 56 in all. Times grow by 0.004 per 10 of offset: source 1 to the
        // receiver at 80 is 0.01 + 7 * 0.004 = 0.038.
        for (int s = 1; s <= 7; ++s)
            for (int r = 0; r <= 8; ++r)
                if (r * 10 != s * 10)
                    body += Line(s, s * 10.0, r + 1, r * 10.0, 0.01 + std::abs(r - s) * 0.004);
        return Write("seven.srt", body);
    }
    std::vector<QAction*> VisibleTools()
    {
        std::vector<QAction*> out;
        // Separators are left out so the count only covers commands, which is 2 before any file is
        // loaded.
        for (QAction* a : win->p_tbarMain->actions())
            if (a->isVisible() && !a->isSeparator())
                out.push_back(a);
        return out;
    }

    // The log lines of the file dialogs asked for.
    std::vector<std::string> Dialogs() const
    {
        std::vector<std::string> out;
        // Only the open-file dialog requests are collected, each line holding the caption, the
        // start folder and the filter.
        for (const auto& l : qvtest::MessageLogLines())
            if (l.rfind("dialog-open", 0) == 0)
                out.push_back(l);
        return out;
    }

    std::string folder, storage;
    std::unique_ptr<wenro::TWenroDM> dm;
    std::unique_ptr<TWenroMainWin> win;
};

TEST_F(WenroWindow, StartsEmptyAndLoadsWithItsCaption)
{
    EXPECT_EQ(win->windowTitle(), TWenroMainWin::kCaption);
    EXPECT_EQ(VisibleTools().size(), 2u) << "only open and help";
    EXPECT_FALSE(win->p_mmiFile_Save->isEnabled());
    EXPECT_FALSE(win->p_mmiView_Filt->isEnabled());

    const std::string path = SevenSources();
    // Loading fills the source grid with one row per source and makes the file commands visible,
    // and the caption gets the path in brackets.
    win->LoadSrtFile(path);
    ASSERT_TRUE(win->Loaded());
    EXPECT_EQ(win->windowTitle().toStdString(),
              "SRT File Viewer for In-Line Observations  [" + path + "]");
    EXPECT_GT(VisibleTools().size(), 2u);
    EXPECT_EQ(win->p_dbgSrc->rowCount(), 7);
    EXPECT_GT(win->CurvesDrawn(), 0);

    // The same file by another spelling of its path; a name in other letter case is another
    // file (here none) and not the one loaded.
    const std::filesystem::path p(path);
    // The "." in the path must still be recognised as the file already shown, which gives the
    // message and leaves the data in place.
    win->LoadSrtFile((p.parent_path() / "." / p.filename()).string());
    ASSERT_EQ(Messages(), std::vector<std::string>{"File already opened."});
    EXPECT_TRUE(win->Loaded()) << "the data stay";
    std::string upper = p.filename().string();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Clearing the log means only the load of the upper-case name is checked below.
    qvtest::ClearMessageLog();
    win->LoadSrtFile((p.parent_path() / upper).string());
    for (const std::string& m : Messages())
        EXPECT_NE(m, "File already opened.");
}

TEST_F(WenroWindow, CancelAndFailureLeaveNoData)
{
    // A false answer stands for Cancel: nothing is loaded and no message is shown.
    win->AskFormats = [] { return false; };
    win->LoadSrtFile(SevenSources());
    EXPECT_FALSE(win->Loaded());
    EXPECT_TRUE(Messages().empty());

    win->AskFormats = [this] {
        dm->SetResolution(0.5);
        return true;
    };
    // The second data line has wave 14, which the load refuses.
    win->LoadSrtFile(Write("bad.srt", Line(1, 0, 1, 10, 0.1) + Line(1, 0, 2, 20, 0.1, 14)));
    EXPECT_TRUE(Messages().empty()) << "the message waits for the pause";
    // SpinUntil pumps the event loop, during which the load-error pause ends and the message is
    // shown.
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages().back(), "File format error: illegal wave ID in line 3.");
    EXPECT_FALSE(win->Loaded());
    EXPECT_EQ(VisibleTools().size(), 2u);
}

TEST_F(WenroWindow, RecentFilesKeepNineAndSurviveTheWindow)
{
    std::vector<std::string> files;
    for (int i = 1; i <= 10; ++i) {
        // Each file holds one ray whose receiver x differs, so the ten files are distinct.
        files.push_back(Write(fmt::format("f{}.srt", i), Line(1, 0, 1, 10 + i, 0.1)));
        win->LoadSrtFile(files.back());
        ASSERT_TRUE(win->Loaded());
    }
    // Nine entries are kept, newest first: files[9] is at the front and files[0] has been pushed
    // out.
    ASSERT_EQ(win->RecentFiles().size(), 9u);
    EXPECT_EQ(win->RecentFiles().front(), files[9]);
    EXPECT_EQ(win->RecentFiles().back(), files[1]) << "the oldest pushed out";
    const std::string third = win->RecentFiles()[2];
    // Before this, index 0 holds files[9] and index 2 holds files[7]; after it, files[7] is at the
    // front and files[9] at index 2, as the checks below expect.
    win->LoadSrtFile(third);
    EXPECT_EQ(win->RecentFiles()[0], third);
    EXPECT_EQ(win->RecentFiles()[2], files[9]);
    // Closing the window writes the list to wenro.lst, which is read back here and by a new
    // window.
    win->close();
    BCStringList saved;
    saved.LoadFromFile(S2_GetCtrlDir() + "/wenro.lst", true);
    EXPECT_EQ(static_cast<const StringVect&>(saved),
              static_cast<const StringVect&>(win->RecentFiles()));
    TWenroMainWin next(*dm);
    EXPECT_EQ(next.RecentFiles().size(), 9u);
}

TEST_F(WenroWindow, FilterDialogNarrowsPlotAndGrid)
{
    win->LoadSrtFile(SevenSources());
    ASSERT_TRUE(win->Loaded());
    {
        // This dialog is never accepted, so leaving the block leaves the plot unfiltered; that is
        // why allCurves is read afterwards.
        TFilterDlg dlg(*dm, win.get());
        // With seven sources, both the sampling start and the step are capped at 4.
        EXPECT_EQ(dlg.p_sedStart->maximum(), 4);
        EXPECT_EQ(dlg.p_sedStep->maximum(), 4);
        EXPECT_FALSE(dlg.p_bnOk->isEnabled());
        dlg.p_edL->clear();
        dlg.p_cbnShot->click();
        EXPECT_TRUE(dlg.p_bnOk->isEnabled());
        // TryAccept checks the fields, shows the first error as a message box and returns false.
        EXPECT_FALSE(dlg.TryAccept());
        EXPECT_EQ(Messages().back(), "No edit field can be empty.");
        dlg.p_edL->setText("-");
        EXPECT_FALSE(dlg.TryAccept());
        EXPECT_EQ(Messages().back(), "Edit field does not hold a number.");
        dlg.p_edL->setText("0");
        dlg.p_cbnWave->click();
        dlg.p_lbWave->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(dlg.TryAccept());
        EXPECT_EQ(Messages().back(), "No wave is checked.");
    }
    const int allCurves = win->CurvesDrawn();
    // DefineFilter runs its dialog modally, so the answer is queued with a zero timer, which fires
    // inside the modal loop once the dialog is active.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TFilterDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->p_cbnShot->click();
        dlg->p_cbnSmpl->click();
        // Start 2 with step 3 keeps sources 2 and 5; the next one, 8, is past the last of seven.
        dlg->p_sedStart->setValue(2);
        dlg->p_sedStep->setValue(3);
        dlg->TryAccept();
    });
    win->DefineFilter();
    // Status panel 3 marks that a filter is active.
    EXPECT_EQ(win->StatusText(3), "FILTER");
    ASSERT_EQ(win->p_dbgSrc->rowCount(), 2);
    EXPECT_EQ(win->p_dbgSrc->item(0, 0)->text(), "2");
    EXPECT_EQ(win->p_dbgSrc->item(1, 0)->text(), "5");
    EXPECT_EQ(win->CurvesDrawn() * 7, allCurves * 2) << "two sources of seven";
}

TEST_F(WenroWindow, SelectHideAndShowCurves)
{
    win->LoadSrtFile(SevenSources());
    ASSERT_TRUE(win->Loaded());
    win->UpdateControls();
    EXPECT_TRUE(win->p_pmRB_SelTX->isEnabled());
    // A narrow band around x 80, over times 0 to 1, which catches a curve through the receivers at
    // 80.
    win->SelectCurveIn(BCFRect(79, 1, 81, 0));
    ASSERT_NE(win->SelectedCurve(), 0);
    // Once a curve is selected, the select command is disabled.
    EXPECT_FALSE(win->p_pmRB_SelTX->isEnabled()) << "offered only while none is selected";
    EXPECT_TRUE(win->StatusText(4).startsWith("TX-Curve: "));
    EXPECT_TRUE(win->StatusText(5).startsWith("SID: "));
    EXPECT_TRUE(win->StatusText(6).startsWith("Xs: "));
    EXPECT_EQ(win->StatusText(7), "W: 0");
    EXPECT_GT(win->p_lvTX->topLevelItemCount(), 0);

    win->HideSelected();
    EXPECT_EQ(win->SelectedCurve(), 0);
    EXPECT_EQ(dm->Hidden().size(), 1u);
    EXPECT_TRUE(win->StatusText(4).isEmpty());
    // Every curve is hidden straight through the data manager; the redraw still draws one vertical
    // per source.
    for (int n = 1; n <= dm->LineCount(); ++n)
        dm->Hide(n);
    win->Redraw(0);
    EXPECT_EQ(win->CurvesDrawn(), 0);
    EXPECT_EQ(win->VerticalsDrawn(), 7) << "grid and verticals stay";

    dm->ShowAll();
    dm->Hide(1);
    dm->Hide(2);
    // The empty callback stands in for the window's redraw after curves are shown again.
    THiddenDlg dlg(
        *dm, [] {}, win.get());
    dlg.show();
    ASSERT_EQ(dlg.p_lvHidn->topLevelItemCount(), 2);
    dlg.p_lvHidn->clearSelection();
    // The second row is curve 2, since only curve 1 remains hidden afterwards.
    dlg.p_lvHidn->topLevelItem(1)->setSelected(true);
    dlg.ShowSelected();
    EXPECT_EQ(dm->Hidden(), std::vector<int>{1});
    EXPECT_TRUE(dlg.isVisible());
    dlg.ShowSelected();
    // When the dialog has only one row left, showing it also closes the dialog.
    EXPECT_FALSE(dlg.isVisible()) << "the last row closes the dialog";
    win->ShowAllCurves();
    EXPECT_FALSE(dm->IsHidden(0));
}

TEST_F(WenroWindow, WaveManagerHorizonTextAndColourRule)
{
    // Two waves: wave 0 from the first line and wave 21 from the second.
    win->LoadSrtFile(Write("w.srt", Line(1, 0, 1, 10, 0.1) + Line(1, 0, 2, 20, 0.2, 21)));
    ASSERT_TRUE(win->Loaded());
    TWaveDlg dlg(win.get());
    dlg.SetFlags(false, false, "");
    dlg.SetAttrVect(dm->Waves());
    dlg.show();
    dlg.SelectItem(1);
    EXPECT_EQ(dlg.p_labHrzn->text(), "Horizon  2");
    EXPECT_TRUE(dlg.p_labHrzn->isVisible());
    dlg.SelectItem(0);
    EXPECT_FALSE(dlg.p_labHrzn->isVisible());
    // The environment variable supplies the colour dialog's answer; it is given the colour of wave
    // 1, which the dialog must refuse.
    setenv("QUORVEL_DIALOG_ANSWER", std::to_string(dm->Waves()[1].NodeColor).c_str(), 1);
    dlg.ChooseWaveColor();
    unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_EQ(Messages().back(), "Chosen color is already in use or reserved.");
    const auto before = dm->Waves()[0].NodeColor;
    // Rejecting discards the dialog's copy of the waves, so the data manager keeps its colours.
    dlg.reject();
    EXPECT_EQ(dm->Waves()[0].NodeColor, before) << "cancel changes nothing";
}

TEST_F(WenroWindow, ZoomScrollAndMagnificationLimit)
{
    win->LoadSrtFile(SevenSources());
    ASSERT_TRUE(win->Loaded());
    // Before any zoom the whole data range is visible, so the horizontal bar has nothing to
    // scroll.
    EXPECT_FALSE(win->p_obarH->isEnabled());
    win->ZoomTo(BCFRect(20, 0.03f, 40, 0.0f));
    EXPECT_TRUE(win->p_mmiView_ZmOut->isEnabled());
    EXPECT_TRUE(win->p_obarH->isEnabled());
    // A rectangle about 0.001 wide and 0.0001 high is refused with a message instead of being
    // zoomed to.
    win->ZoomTo(BCFRect(30.001f, 0.0201f, 30.002f, 0.0200f));
    EXPECT_EQ(Messages().back(), "Too strong magnification.");
    win->ZoomOutAll();
    EXPECT_FALSE(win->p_obarH->isEnabled());
    EXPECT_FALSE(win->p_mmiView_ZmOut->isEnabled());
    const int before = Beeps();
    // At position 0 a step to the left has nowhere to go, and the window beeps instead.
    win->p_obarH->setValue(0);
    win->ScrollEvent(win->p_obarH, QAbstractSlider::SliderSingleStepSub, 0);
    EXPECT_EQ(Beeps(), before + 1);
}

TEST_F(WenroWindow, FileDialogStartsAtHomeThenWhereTheLastFileWas)
{
    // With no answer set, the dialog returns nothing, which counts as Cancel; it opens in the home
    // folder.
    unsetenv("QUORVEL_DIALOG_ANSWER");
    win->OpenFile();
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs().back(), "dialog-open\tSelect SRT File\t" + qvos::HomeDir() +
                                    "|Quorvel SRT files  (*.srt)|*.srt");
    EXPECT_FALSE(win->Loaded()) << "cancelled";

    const std::string path = SevenSources();
    setenv("QUORVEL_DIALOG_ANSWER", path.c_str(), 1);
    win->OpenFile();
    unsetenv("QUORVEL_DIALOG_ANSWER");
    ASSERT_TRUE(win->Loaded());
    win->OpenFile();
    // Three dialogs in all: the cancelled one, the one that loaded and this one, which starts in
    // the folder of the last loaded file.
    ASSERT_EQ(Dialogs().size(), 3u);
    EXPECT_EQ(Dialogs().back(),
              "dialog-open\tSelect SRT File\t" + folder + "|Quorvel SRT files  (*.srt)|*.srt");
}

TEST_F(WenroWindow, AFailedLoadClearsTheSelectionAndBlocksOpeningUntilItsMessage)
{
    win->LoadSrtFile(SevenSources());
    ASSERT_TRUE(win->Loaded());
    win->SelectCurveIn(BCFRect(79, 1, 81, 0));
    ASSERT_NE(win->SelectedCurve(), 0);
    // A longer pause keeps the window in its loading state during the checks below.
    win->LoadErrorPauseMs = 200;
    win->LoadSrtFile(Write("bad.srt", Line(1, 0, 1, 10, 0.1) + Line(1, 0, 2, 20, 0.1, 14)));
    EXPECT_FALSE(win->Loaded());
    // Panels 4 to 7 hold the selected curve's data and are cleared as soon as the load fails,
    // before the message.
    for (int i = 4; i <= 7; ++i)
        EXPECT_TRUE(win->StatusText(i).isEmpty()) << "panel " << i;
    EXPECT_FALSE(win->p_mmiFile_Open->isEnabled()) << "still loading during the pause";
    // This load is refused while the pause lasts, so good.srt is loaded again after the message.
    win->LoadSrtFile(Write("good.srt", Line(1, 0, 1, 10, 0.1)));
    EXPECT_FALSE(win->Loaded()) << "no second load during the pause";
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"File format error: illegal wave ID in line 3."});
    EXPECT_TRUE(win->p_mmiFile_Open->isEnabled());
    win->LoadSrtFile(folder + "/good.srt");
    EXPECT_TRUE(win->Loaded());
}

TEST_F(WenroWindow, ScrollingFollowsTheBarsOfAZoomedPlot)
{
    win->LoadSrtFile(SevenSources());
    ASSERT_TRUE(win->Loaded());
    const QString fullRight = win->p_labRight->text();
    // A view on the left edge of the data.
    win->ZoomTo(BCFRect(dm->Extent().left, 0.045f, 20, 0.0f));
    ASSERT_TRUE(win->p_obarH->isEnabled());
    const QString zoomedLeft = win->p_labLeft->text();
    EXPECT_NE(win->p_labRight->text(), fullRight);
    EXPECT_EQ(win->p_obarH->value(), 0);

    const int beeps = Beeps();
    win->ScrollEvent(win->p_obarH, QAbstractSlider::SliderSingleStepSub, 0);
    EXPECT_EQ(Beeps(), beeps + 1) << "line up at the start";
    EXPECT_EQ(win->p_labLeft->text(), zoomedLeft);

    // triggerAction sends the action through the bar's own signal, so the window handles it the
    // same way as a user's click.
    win->p_obarH->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_NE(win->p_labLeft->text(), zoomedLeft) << "a page to the right";
    win->p_obarH->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(win->p_labLeft->text(), zoomedLeft) << "back to the left edge";
    // Neither the page step nor the jump to the minimum beeps; only the blocked line step does.
    EXPECT_EQ(Beeps(), beeps + 1);
}

TEST_F(WenroWindow, SplitterLimitsAndTheTxListKeepsARowSelected)
{
    // Both panes keep minimum heights, so extreme sizes are clamped to them.
    win->p_splitSrc->setSizes({50, 2000});
    EXPECT_GE(win->p_splitSrc->sizes()[0], 171);
    win->p_splitSrc->setSizes({2000, 50});
    EXPECT_GE(win->p_splitSrc->sizes()[1], 121);

    win->LoadSrtFile(SevenSources());
    ASSERT_TRUE(win->Loaded());
    win->SelectCurveIn(BCFRect(79, 1, 81, 0));
    ASSERT_GT(win->p_lvTX->topLevelItemCount(), 1);
    QTreeWidgetItem* second = win->p_lvTX->topLevelItem(1);
    // Making a row current shows its receiver id, taken from its UserRole data, in p_labRcvID.
    win->p_lvTX->setCurrentItem(second);
    EXPECT_EQ(win->p_labRcvID->text(), second->data(0, Qt::UserRole).toString());
    second->setSelected(false);
    // The window selects the focused row again later, not at once, so the test pumps events until
    // that happens.
    EXPECT_TRUE(qvuitest::SpinUntil([&] { return second->isSelected(); }))
        << "the focused row is selected again";
    EXPECT_EQ(win->p_labRcvID->text(), second->data(0, Qt::UserRole).toString());
}

TEST_F(WenroWindow, SaveForLaterProcessingAndABusyStorage)
{
    win->LoadSrtFile(SevenSources());
    ASSERT_TRUE(win->Loaded());
    win->SaveForLaterProcessing();
    EXPECT_EQ(Messages().back(),
              "Temporary SRT database has been copied to Quorvel-RZ internal storage.");
    const auto rays = DBFileExistsAndFilled(storage, "uv_srt.db");
    // One record per ray: 7 sources times 8 receivers.
    EXPECT_EQ(rays, 7 * 8);

    win->LoadSrtFile(Write("small.srt", Line(1, 0, 1, 10, 0.1)));
    ASSERT_TRUE(win->Loaded());
    {
        // Holding the target table open makes the storage busy while the copy is tried; the block
        // closes it afterwards.
        qvdb::Table other(storage, "uv_srt.db");
        ASSERT_TRUE(OpenDBTable(&other, true));
        win->SaveForLaterProcessing();
    }
    EXPECT_EQ(Messages().back(),
              "Copying of temporary SRT database failed: the target storage is busy by another "
              "application or unknown error occured.");
    // A failed copy leaves the earlier file with its 56 rays untouched.
    EXPECT_EQ(DBFileExistsAndFilled(storage, "uv_srt.db"), rays) << "the previous copy stays";
}

TEST_F(WenroWindow, WaveManagerCancelKeepsTheWavesAndOkRedraws)
{
    win->LoadSrtFile(Write("w.srt", Line(1, 0, 1, 10, 0.1) + Line(1, 0, 2, 20, 0.2, 21)));
    ASSERT_TRUE(win->Loaded());
    const auto colour = dm->Waves()[0].NodeColor;
    // ManageWaves shows the dialog modally; the queued check runs inside that loop and rejects the
    // dialog.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TWaveDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), "Wave Manager");
        QAction* about = nullptr;
        for (QAction* a : dlg->findChildren<QAction*>())
            if (a->text() == "About Adding Waves...")
                about = a;
        ASSERT_TRUE(about);
        EXPECT_EQ(about->statusTip(), "Help on adding waves");
        dlg->reject();
    });
    win->ManageWaves();
    EXPECT_EQ(dm->Waves()[0].NodeColor, colour);
    EXPECT_EQ(dm->Waves().size(), 2u);
}

TEST_F(WenroWindow, TheLeftTablesShowTheirColumnsWholeAtTheDefaultSize)
{
    // Sources at the widest coordinates the format gives, and negative.
    std::string body;
    // Each of three sources sends to the two other receivers, with times 0.01 times the id
    // difference; the x values 9991 to 9993 fill the coordinate format.
    for (int s = 1; s <= 3; ++s)
        for (int r = 1; r <= 3; ++r)
            if (r != s)
                body += fmt::format("{} {} -{} {} {} 0 {} 0\r\n", s, 9990.0 + s, 9990.0 + s, r,
                                    9990.0 + r, 0.01 * std::abs(r - s));
    win->LoadSrtFile(Write("wide.srt", body));
    ASSERT_TRUE(win->Loaded());
    // The TX list under it holds the points of a chosen curve.
    win->SelectCurveIn(BCFRect(9992.5, 0.025, 9993.5, 0.015));
    ASSERT_GT(win->p_lvTX->topLevelItemCount(), 0);
    // Pending layout events are processed so the headers have their final sizes before they are
    // measured.
    QApplication::processEvents();
    for (const QAbstractItemView* items : {static_cast<QAbstractItemView*>(win->p_dbgSrc),
                                           static_cast<QAbstractItemView*>(win->p_lvTX)}) {
        SCOPED_TRACE(items == win->p_dbgSrc ? "sources" : "TX list");
        const QHeaderView* header =
            items == win->p_dbgSrc ? win->p_dbgSrc->horizontalHeader() : win->p_lvTX->header();
        for (int c = 0; c < header->count(); ++c) {
            SCOPED_TRACE(c);
            // Each column must end inside the viewport and be no narrower than both its content
            // and its header text, so nothing is clipped and no horizontal scroll bar is needed.
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                      items->viewport()->width());
            EXPECT_GE(header->sectionSize(c), items->sizeHintForColumn(c));
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        }
        EXPECT_EQ(items->horizontalScrollBar()->maximum(), 0);
    }
    qvuitest::SaveShot(win.get(), "wenro");
}

} // namespace

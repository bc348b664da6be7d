// The composer's window in the test process on storages written by the test: the start, the
// wave selector and the list building, the pair commands and the TXS file.
#include "impex/txscomposer/brom_main.h"

#include "foundation/components/sedit.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "foundation/settings/settings.h"
#include "impex/txscomposer/brom_dialogs.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace qvbrom;
using srtstoragetest::Pick;
namespace fs = std::filesystem;

namespace
{

// Speed of the synthetic picks: each 100 units of offset adds 0.05 to the start time of 0.02.
constexpr double kV = 2000.0;

// Adds picks from x0 to x1 in steps of dx, with both ends included; the 1e-9 slack keeps x1 when
// the running sum rounds just above it. From 0 to 1000 by 100 gives 11 picks. Times grow with the
// distance from the source xs, and the default wave 12 ends in 2, so it counts as a head wave.
void AddCurve(std::vector<Pick>& picks, int line, int source, double xs, double x0, double x1,
              double dx, int wave = 12)
{
    for (double x = x0; x <= x1 + 1e-9; x += dx)
        picks.push_back({line, wave, x, 0.0, 0.02 + std::fabs(x - xs) / kV, source, xs, 0.0});
}

// Sources at 0 and 1000 covering each other (a pair with Tr), and at 300 and 700 stopping
// short (a pair without).
std::vector<Pick> Survey()
{
    std::vector<Pick> picks;
    // 101 at 0 reads from 0 to 1000, so it is normal; 102 at 1000 also reads from 0, so it is
    // reversed.
    AddCurve(picks, 1, 101, 0.0, 0.0, 1000.0, 100.0);
    AddCurve(picks, 2, 102, 1000.0, 0.0, 1000.0, 100.0);
    // 103 at 300 reads from 300 to 500 (normal) and 104 at 700 reads from 500 to 700 (reversed),
    // so neither curve reaches the other's source.
    AddCurve(picks, 3, 103, 300.0, 300.0, 500.0, 50.0);
    AddCurve(picks, 4, 104, 700.0, 500.0, 700.0, 50.0);
    AddCurve(picks, 5, 105, 0.0, 0.0, 500.0, 100.0, 10);
    return picks;
}

std::vector<std::string> Told()
{
    std::vector<std::string> out;
    for (const auto& l : qvtest::MessageLogLines())
        if (l.rfind("dialog-", 0) != 0 && l.rfind("beep", 0) != 0)
            out.push_back(l);
    return out;
}

// Answers the next modal dialog of type D from inside its loop.
template <class D> void WhenModal(std::function<void(D*)> act)
{
    // The dialog's exec loop blocks the caller, so a timer polls every 5 ms for the dialog. The
    // timer stops and deletes itself before act runs, so act fires once even when act opens
    // another modal loop.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(d);
    });
    timer->start();
}

// Picks the wave, then closes the list window once it is done.
void ChooseWave(const QString& wave, bool* built = nullptr)
{
    // OK opens the list build dialog modally, so its answer is queued before the click. The poll
    // waits until Busy() clears, stores Succeeded() into built when asked, and then closes the
    // dialog.
    WhenModal<TWaveDlg>([wave, built](TWaveDlg* d) {
        d->p_cbID->setCurrentIndex(d->p_cbID->findText(wave));
        WhenModal<TListBuildDlg>([built](TListBuildDlg* l) {
            auto* poll = new QTimer(l);
            QObject::connect(poll, &QTimer::timeout, [l, built] {
                if (l->Busy())
                    return;
                if (built)
                    *built = l->Succeeded();
                l->close();
            });
            poll->start(5);
        });
        d->p_bnOk->click();
    });
}

struct Brom {
    Brom()
    {
        qvuitest::App();
        // The no-op pause hook makes Pause return at once, so list building runs without its
        // delays.
        SetPauseHook([](int) {});
        folder = qvtest::MakeTempDir("bromwin");
        qvtest::ClearMessageLog();
    }
    ~Brom()
    {
        if (w)
            w->close();
        // Clears the hook and the dialog answer variable so neither carries into the next test.
        SetPauseHook({});
        unsetenv("QUORVEL_DIALOG_ANSWER");
    }
    void Storage(const std::vector<Pick>& picks, const std::string& xfmt = "%7.3f")
    {
        srtstoragetest::WritePicks(folder, picks);
        // The SRT name /data/line1.srt gives the window title and the default TXS name
        // /data/line1#12.txs; only the X format varies, and T stays %6.3f.
        srtstoragetest::WriteInfo(folder, "/data/line1.srt", xfmt, "%6.3f");
    }
    void Start()
    {
        // The window holds a reference to dm, so dm is made first.
        dm = std::make_unique<TDorvDM>(folder);
        w = std::make_unique<TDorvMainWin>(*dm);
        w->show();
    }
    // The answer is queued before Start because the start opens the wave selector modally; the
    // spin ends once the window reports it has started and no dialog is open.
    bool StartWith(const QString& wave)
    {
        bool built = false;
        ChooseWave(wave, &built);
        Start();
        qvuitest::SpinUntil([&] { return w->Started() && !QApplication::activeModalWidget(); });
        return built;
    }
    std::string Cell(int row, int column) const
    {
        return w->p_lvRcp->topLevelItem(row)->text(column).toStdString();
    }

    std::string folder;
    // Members are destroyed in reverse order, so w goes before the dm it refers to.
    std::unique_ptr<TDorvDM> dm;
    std::unique_ptr<TDorvMainWin> w;
};

TEST(BromWindow, StartListsThePairsOfTheChosenWave)
{
    Brom b;
    b.Storage(Survey());
    ASSERT_TRUE(b.StartWith("12"));
    EXPECT_EQ(QApplication::applicationName().toStdString(), "BROM: Quorvel-RZ");
    EXPECT_EQ(b.w->windowTitle().toStdString(), "TXS File Composer [line1.srt]");
    EXPECT_EQ(b.w->p_panFile->toolTip().toStdString(), "/data/line1.srt");
    EXPECT_EQ(b.w->p_panWave->text().toStdString(), "Wave 12");
    // 101 with 104 and with 102, then 103 with 104 (neither reaches the other) and with 102.
    ASSERT_EQ(b.w->p_lvRcp->topLevelItemCount(), 4);
    // Row 2 is 103 with 104; with no time at either source, its Tr cell in column 6 stays blank.
    EXPECT_EQ(b.Cell(2, 6), "");
    EXPECT_EQ(b.Cell(0, 0), " 101");
    EXPECT_EQ(b.Cell(0, 1), "0.000");
    EXPECT_EQ(b.w->SelectedRow(), 0);
    EXPECT_TRUE(b.w->p_bnTXS->isEnabled());
    // A successful start shows no message.
    EXPECT_TRUE(Told().empty());
}

TEST(BromWindow, StartFailuresSayWhyAndClose)
{
    struct Case {
        std::string xfmt;
        bool picks;
        std::string message;
    };
    // With no storage the open fails. With %d and with %s%n, ReadSrtInfo rejects the X format
    // because it accepts only a single f conversion, so both cases give the description message.
    for (const Case& c : std::vector<Case>{
             {"%7.3f", false, "Error opening SRT temporary database. Utility terminates."},
             {"%d", true,
              "Cannot access information on temporary SRT database. Probably, system file is "
              "corrupted. Utility terminates."},
             {"%s%n", true,
              "Cannot access information on temporary SRT database. Probably, system file is "
              "corrupted. Utility terminates."}}) {
        Brom b;
        if (c.picks)
            b.Storage(Survey(), c.xfmt);
        b.Start();
        ASSERT_TRUE(qvuitest::SpinUntil([&] { return !b.w->isVisible(); }));
        EXPECT_EQ(Told(), std::vector<std::string>{"error\tError\t" + c.message});
    }

    // No head wave: the selector says so and the start ends.
    Brom b;
    // Only wave 10, which does not end in 2, so no head wave exists.
    std::vector<Pick> picks;
    AddCurve(picks, 1, 1, 0.0, 0.0, 100.0, 50.0, 10);
    b.Storage(picks);
    WhenModal<TWaveDlg>([](TWaveDlg* d) {
        EXPECT_EQ(d->p_labMes->text().toStdString(), "Head wave list is empty. ");
        EXPECT_FALSE(d->p_bnOk->isEnabled());
        // The message line is added below the explanation, which keeps its lines.
        QApplication::processEvents();
        EXPECT_EQ(qvuitest::CutTexts(d), std::vector<std::string>{});
        qvuitest::SaveShot(d, "brom-wave-selector-no-head-wave");
        d->reject();
    });
    b.Start();
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return !b.w->isVisible(); }));
    EXPECT_EQ(Told(),
              std::vector<std::string>{
                  "error\tError\tNo head wave found in SRT database.  Utility terminates."});
}

TEST(BromWindow, TheWaveSelectorOffersHeadWavesOnly)
{
    Brom b;
    std::vector<Pick> picks;
    int line = 0;
    // Each wave sits on its own line; only 12, 22 and 102 end in 2.
    for (int wave : {10, 11, 12, 13, 22, 102})
        AddCurve(picks, ++line, 1, 0.0, 0.0, 100.0, 50.0, wave);
    b.Storage(picks);
    QStringList offered;
    std::vector<std::string> cut{"not shown"};
    WhenModal<TWaveDlg>([&](TWaveDlg* d) {
        for (int i = 0; i < d->p_cbID->count(); ++i)
            offered << d->p_cbID->itemText(i);
        // No wave is preselected.
        EXPECT_EQ(d->p_cbID->currentIndex(), -1);
        QApplication::processEvents();
        cut = qvuitest::CutTexts(d);
        qvuitest::SaveShot(d, "brom-wave-selector");
        // Cancelling the selector keeps the window open with no pairs, as the checks below expect.
        d->reject();
    });
    b.Start();
    qvuitest::SpinUntil([&] { return b.w->Started() && !QApplication::activeModalWidget(); });
    EXPECT_EQ(offered, (QStringList{"12", "22", "102"}));
    EXPECT_EQ(cut, std::vector<std::string>{}) << "every line of the selector's text shows";
    // Cancelled: the window stays with an empty list.
    EXPECT_TRUE(b.w->isVisible());
    EXPECT_EQ(b.w->p_lvRcp->topLevelItemCount(), 0);
    EXPECT_FALSE(b.w->PreparePopup());
}

TEST(BromWindow, ListResultsAreShownAndAFailedBuildCloses)
{
    struct Case {
        std::vector<Pick> picks;
        std::string text;
    };
    std::vector<Case> cases(4);
    cases[0].picks = Survey();
    cases[0].text =
        "List of reciprocal TX curves has been successfully built. Please, close the window.";
    // A source at 300 with receivers from 0 is reversed, so the normal list stays empty.
    AddCurve(cases[1].picks, 1, 1, 300.0, 0.0, 300.0, 50.0); // a reversed curve only
    cases[1].text =
        "List of normal TX-curves is empty. Utility terminates after closing the window.";
    AddCurve(cases[2].picks, 1, 1, 0.0, 0.0, 300.0, 50.0); // a normal curve only
    cases[2].text =
        "List of reversed TX-curves is empty. Utility terminates after closing the window.";
    AddCurve(cases[3].picks, 1, 1, 200.0, 200.0, 300.0, 50.0); // reversed left of the normal
    AddCurve(cases[3].picks, 2, 2, 100.0, 0.0, 100.0, 50.0);
    cases[3].text = "No couple of normal and reversed TX-curves can be used for inversion. "
                    "Utility terminates after closing the window.";
    for (std::size_t r = 0; r < cases.size(); ++r) {
        Brom b;
        b.Storage(cases[r].picks);
        std::string shown;
        WhenModal<TWaveDlg>([&](TWaveDlg* d) {
            // Index 0 is wave 12, the only wave in each of these storages.
            d->p_cbID->setCurrentIndex(0);
            WhenModal<TListBuildDlg>([&](TListBuildDlg* l) {
                auto* poll = new QTimer(l);
                QObject::connect(poll, &QTimer::timeout, [l, &shown] {
                    if (l->Busy())
                        return;
                    shown = l->p_labMes->text().toStdString();
                    l->close();
                });
                poll->start(5);
            });
            d->p_bnOk->click();
        });
        b.Start();
        ASSERT_TRUE(qvuitest::SpinUntil([&] { return !shown.empty(); })) << r;
        EXPECT_EQ(shown, cases[r].text) << r;
        // Only the successful build keeps the window open; for the others the window closes after
        // the dialog is closed.
        if (r == 0) {
            ASSERT_TRUE(qvuitest::SpinUntil([&] { return b.w->p_lvRcp->topLevelItemCount() > 0; }));
            EXPECT_TRUE(b.w->isVisible());
            EXPECT_TRUE(b.w->p_bnTXS->isEnabled());
        } else {
            EXPECT_TRUE(qvuitest::SpinUntil([&] { return !b.w->isVisible(); })) << r;
        }
    }
}

TEST(BromWindow, PairCommandsFollowTheReciprocalTime)
{
    Brom b;
    b.Storage(Survey());
    ASSERT_TRUE(b.StartWith("12"));
    const auto& pairs = b.w->Pairs();
    // Row index equals pair index, so undefined ends as the last pair without Tr, which is 103
    // with 104 in this survey.
    int undefined = -1;
    for (int i = 0; i < static_cast<int>(pairs.size()); ++i)
        if (!pairs[static_cast<std::size_t>(i)].TrDefined())
            undefined = i;
    ASSERT_GE(undefined, 0);
    b.w->SelectRow(undefined);
    ASSERT_TRUE(b.w->PreparePopup());
    // For a pair without Tr, Include is off and the Tr submenu is on.
    EXPECT_FALSE(b.w->p_pmiMain_Incl->isEnabled());
    EXPECT_TRUE(b.w->p_pmiMain_Trcp->isEnabled());
    // Neither include command marks a pair without Tr, just as SetIncludedForDefined skips such
    // pairs.
    b.w->PairCommand(TDorvMainWin::pcInclude);
    EXPECT_FALSE(pairs[static_cast<std::size_t>(undefined)].included);
    b.w->PairCommand(TDorvMainWin::pcIncludeAll);
    EXPECT_FALSE(pairs[static_cast<std::size_t>(undefined)].included);

    // Extrapolating all defines the missing times; a second time there is nothing to do.
    qvtest::ClearMessageLog();
    // The first run fills the missing time; for 103 with 104 both fitted lines reach 0.22, so Tr
    // becomes 0.22. The second run finds nothing left to do and says so.
    b.w->PairCommand(TDorvMainWin::pcExtrapolateAll);
    b.w->PairCommand(TDorvMainWin::pcExtrapolateAll);
    int defined = 0;
    for (const TRcpPair& p : pairs)
        defined += p.TrDefined();
    EXPECT_EQ(defined, 4);
    const auto told = Told();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("Reciprocal time  calculated for "), std::string::npos);
    EXPECT_NE(told[1].find("Operation cancelled because reciprocal time is already defined for "
                           "all items."),
              std::string::npos);
    // Once Tr is known, Include is on and the Tr submenu is off.
    ASSERT_TRUE(b.w->PreparePopup());
    EXPECT_TRUE(b.w->p_pmiMain_Incl->isEnabled());
    EXPECT_FALSE(b.w->p_pmiMain_Trcp->isEnabled());

    // Tr typed by hand: Err only where both times at the other source are known.
    b.w->PairCommand(TDorvMainWin::pcEdit);
    EXPECT_TRUE(b.w->p_panEdit->isVisibleTo(b.w.get()));
    // 0 is the value the pairs use for an unknown time, and the apply button stays off for it.
    b.w->p_edTrcp->SetText("0");
    EXPECT_FALSE(b.w->p_bnTEd->isEnabled());
    b.w->p_edTrcp->SetText("0.4");
    ASSERT_TRUE(b.w->p_bnTEd->isEnabled());
    b.w->p_bnTEd->click();
    EXPECT_FLOAT_EQ(pairs[static_cast<std::size_t>(undefined)].Tr, 0.4f);
    // This pair has no time at either source, so SetTr sets Err to -1 and the box stays empty; 0.4
    // shows as 0.400 through the %6.3f T format.
    EXPECT_TRUE(b.w->p_edErr->text().isEmpty());
    EXPECT_EQ(b.Cell(undefined, 6), "0.400");

    // Nothing included: no file.
    b.w->PairCommand(TDorvMainWin::pcExcludeAll);
    EXPECT_FALSE(b.w->p_bnTXS->isEnabled());
    qvtest::ClearMessageLog();
    b.w->WriteTxsFile();
    EXPECT_EQ(Told(), std::vector<std::string>{
                          "error\tError\tNo item is marked as included. Operation cancelled."});
}

TEST(BromWindow, ChoosingAnotherRowClosesTheTrEdit)
{
    // A time typed for one pair must never land on the pair chosen after it.
    Brom b;
    b.Storage(Survey());
    ASSERT_TRUE(b.StartWith("12"));
    const auto& pairs = b.w->Pairs();
    ASSERT_GE(pairs.size(), 2u);
    // Pair 1's time before the edit, kept to show that the stale edit lands nowhere.
    const float before = pairs[1].Tr;
    b.w->SelectRow(0);
    b.w->PairCommand(TDorvMainWin::pcEdit);
    ASSERT_TRUE(b.w->p_panEdit->isVisibleTo(b.w.get()));
    b.w->p_edTrcp->SetText("0.777");
    b.w->SelectRow(1);
    EXPECT_FALSE(b.w->p_panEdit->isVisibleTo(b.w.get()));
    // The hidden panel's apply button is clicked anyway, and neither row may take 0.777.
    b.w->p_bnTEd->click();
    EXPECT_FLOAT_EQ(pairs[1].Tr, before);
    EXPECT_NE(pairs[0].Tr, 0.777f);

    // A click beside the rows keeps the row chosen and closes the edit too.
    b.w->PairCommand(TDorvMainWin::pcEdit);
    ASSERT_TRUE(b.w->p_panEdit->isVisibleTo(b.w.get()));
    b.w->p_lvRcp->clearSelection();
    EXPECT_EQ(b.w->SelectedRow(), 1);
    EXPECT_FALSE(b.w->p_panEdit->isVisibleTo(b.w.get()));
}

TEST(BromWindow, TheTxsFileGoesWhereTheUserSays)
{
    Brom b;
    b.Storage(Survey());
    ASSERT_TRUE(b.StartWith("12"));
    const std::string out = qvtest::MakeTempDir("txsout");
    // The dialog answer variable makes the save dialog return this path; the .txt ending is
    // replaced by .txs.
    setenv("QUORVEL_DIALOG_ANSWER", (out + "/chosen.txt").c_str(), 1);
    qvtest::ClearMessageLog();
    b.w->p_bnTXS->click();
    // The dialog starts beside the SRT file with the default name.
    const auto log = qvtest::MessageLogLines();
    ASSERT_FALSE(log.empty());
    // The logged dialog record holds the title and the starting path, which is the default name
    // beside the SRT file.
    EXPECT_EQ(log[0].rfind("dialog-save\tDefine or Select TXS File Name\t/data/line1#12.txs|", 0),
              0u)
        << log[0];
    EXPECT_EQ(b.w->TxsPath(), out + "/chosen.txs");
    const std::string text = qvtest::ReadFile(out + "/chosen.txs");
    // The header is 32 characters long, with a CRLF line end.
    EXPECT_EQ(text.substr(0, 32), "\"Src1_ID\",  \"Src2_ID\",  \"Trcp\"\r\n");
    // 101 reads 0.52 at x 1000 and 102 reads 0.52 at x 0, so Tr is 0.52; each field is
    // right-aligned to 10.
    EXPECT_NE(text.find("       101       102     0.520\r\n"), std::string::npos) << text;
    EXPECT_TRUE(b.w->p_bnView->isEnabled());
    // The next save starts where the last one went.
    qvtest::ClearMessageLog();
    b.w->p_bnTXS->click();
    ASSERT_FALSE(qvtest::MessageLogLines().empty());
    EXPECT_NE(qvtest::MessageLogLines()[0].find("\t" + out + "/line1#12.txs|"), std::string::npos);

    // The viewer is the desktop's; one that cannot start says so.
    std::vector<std::string> opened;
    // The opener records the path and reports failure, which must raise the TXS open error.
    qvos::SetDocumentOpener([&](const std::string& path) {
        opened.push_back(path);
        return false;
    });
    qvtest::ClearMessageLog();
    b.w->p_bnView->click();
    qvos::SetDocumentOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{out + "/chosen.txs"});
    EXPECT_EQ(Told(), std::vector<std::string>{"error\tError\tCannot open TXS file."});
}

TEST(BromWindow, TitlesAndColumnsShowWholeAtTheDefaultSize)
{
    for (const qvuitest::LayoutFont& font : qvuitest::kLayoutFonts) {
        SCOPED_TRACE(font.name);
        const qvuitest::ScopedAppFont use(font);
        Brom b;
        // Coordinates as wide as the format writes them.
        std::vector<Pick> picks;
        // 101 at 9000 (normal) and 102 at 9900 (reversed) give one pair, and %8.3f writes 9900.000
        // at its full width of 8.
        AddCurve(picks, 1, 101, 9000.0, 9000.0, 9900.0, 100.0);
        AddCurve(picks, 2, 102, 9900.0, 9000.0, 9900.0, 100.0);
        b.Storage(picks, "%8.3f");
        ASSERT_TRUE(b.StartWith("12"));
        QApplication::processEvents();
        ASSERT_GT(b.w->p_lvRcp->topLevelItemCount(), 0);
        EXPECT_EQ(qvuitest::CutTexts(b.w.get()), std::vector<std::string>{});
        const QTreeWidget* list = b.w->p_lvRcp;
        const QAbstractItemView* items = list;
        const QHeaderView* header = list->header();
        for (int c = 0; c < header->count(); ++c) {
            const QString title = list->headerItem()->text(c);
            SCOPED_TRACE(title.toStdString());
            // Each column must be wide enough for its trimmed title, its header hint and its
            // widest cell, and it must end inside the viewport.
            EXPECT_GE(header->sectionSize(c),
                      QFontMetrics(header->font()).horizontalAdvance(title.trimmed()));
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            EXPECT_GE(header->sectionSize(c), items->sizeHintForColumn(c));
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                      list->viewport()->width());
        }
        // The chosen pair's figures under the list.
        for (const QLineEdit* e : b.w->p_panMid->findChildren<QLineEdit*>()) {
            SCOPED_TRACE(e->text().toStdString());
            QStyleOptionFrame option;
            option.initFrom(e);
            const QRect text = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e);
            // Each figure box must show its whole text with 4 pixels to spare.
            EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), text.width() - 4);
        }
        qvuitest::SaveShot(b.w.get(), std::string("brom-") + font.name);
    }
}

} // namespace

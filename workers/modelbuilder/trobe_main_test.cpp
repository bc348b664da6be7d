// The main window in the test process, offscreen, on SRT work folders written here: start-up
// load, the list commands by tag, the build's refusals and ends, closing during a build and the
// velocity-column viewer. Boxes go to the message log.
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/dbtables/testing/srt_storage.h"
#include "foundation/dialogs/dialog_forms.h"
#include "workers/modelbuilder/trobe_dialogs.h"
#include "workers/modelbuilder/trobe_main.h"
#include "workers/modelbuilder/trobe_texts.h"
#include "workers/modelbuilder/vc_view_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

using srtstoragetest::Pick;

namespace
{

// Diving waves under v = 1000 + 0.5 d m/s, n receivers every 5 m right of the source at xs.
void AddLine(std::vector<Pick>& picks, int line, double xs, int n, int wave = 0)
{
    // Receivers sit at xs + 5, xs + 10, … xs + 5n; there is no zero-offset pick, so a line of n
    // receivers spans 5n − 5 m.
    for (int i = 1; i <= n; ++i) {
        const double offset = 5.0 * i;
        // The time is the diving-wave traveltime for a velocity of 1000 m/s at the surface that
        // grows by 0.5 per metre of depth: t = (2/k)·asinh(k·x/(2·v0)). For example, an offset of
        // 5 m gives 0.5·5/2000 = 0.00125, whose asinh is about 0.00125, so t ≈ 4·0.00125 = 0.005
        // s.
        picks.push_back({line, wave, xs + offset, 0.0,
                         2.0 / 0.5 * std::asinh(0.5 * offset / 2000.0), line, xs, 0.0});
    }
}

class TrobeMainTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The application must exist before any widget is built. The log is cleared so each test
        // counts only the boxes its own steps raise.
        qvcomptest::App();
        qvtest::ClearMessageLog();
        folder = qvtest::MakeTempDir("usrt");
        out = qvtest::MakeTempDir("out");
    }
    void TearDown() override
    {
        // The window is destroyed before the data module because the window keeps a reference to
        // it.
        window.reset();
        dm.reset();
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
    }

    // Lines 1 .. count, each 60 receivers; overlapping when spacing is small.
    void WriteLines(int count, double spacing = 1000.0, int receivers = 60)
    {
        // With the default spacing of 1000 m and 60 receivers, each line spans 300 m, so the lines
        // do not overlap. With a spacing of 10 m they all do.
        std::vector<Pick> picks;
        for (int line = 1; line <= count; ++line)
            AddLine(picks, line, spacing * line, receivers);
        srtstoragetest::WritePicks(folder, picks);
        srtstoragetest::WriteInfo(folder, "/data/survey.srt", "%8.2f", "%7.3f");
    }

    bool Open()
    {
        // Both pauses are zeroed so the progress box and the wait box do not hold the test for
        // seconds.
        dm = std::make_unique<TTrobeDM>(folder);
        dm->ProgressPauseMs = 0;
        window = std::make_unique<TTrobeMainWin>(*dm);
        window->WaitPauseMs = 0;
        // The window is shown before the load because a failed load must close it again; the
        // start-up test checks that it ends up hidden.
        window->show();
        return window->StartupLoad();
    }

    void IncludeAll(float vo = 1000.0f)
    {
        for (TCTXCurve& c : window->Curves()) {
            // This Vo equals the surface velocity used by AddLine and stays under the Vmax of 2000
            // set below, so the build's Vo check passes.
            c.Vo = vo;
        }
        window->p_lvTX->selectAll();
        // Tag 3 includes the selected rows; with everything selected, every curve goes into the
        // build.
        window->Command(3);
        window->BuildParams().Vmax = 2000.0f;
        window->BuildParams().VCFileName = out + "/model.vc";
    }

    // Runs the event loop until the build has ended.
    void WaitForBuild()
    {
        // The 60 s ceiling keeps a hung build from hanging the test run; the assertion below then
        // fails instead.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window->Running() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window->Running());
    }

    // Twelve lines built into columns, and the viewer of the columns opened.
    TVCviewDlg* BuildAndView()
    {
        WriteLines(12);
        // nullptr tells the caller that the start-up load failed before any viewer existed.
        if (!Open())
            return nullptr;
        IncludeAll();
        window->Build();
        WaitForBuild();
        // Tag 9 opens the column viewer. It is enabled only after a build that stored columns.
        window->Command(9);
        return window->Viewer();
    }

    void SelectRows(std::initializer_list<int> rows)
    {
        // The selection is cleared first so the given rows replace it rather than add to it.
        window->p_lvTX->clearSelection();
        for (const int r : rows)
            window->p_lvTX->selectionModel()->select(window->p_lvTX->model()->index(r, 0),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
    }

    std::string folder;
    std::string out;
    std::unique_ptr<TTrobeDM> dm;
    std::unique_ptr<TTrobeMainWin> window;
};

TEST_F(TrobeMainTest, StartUpFailuresShowTheirMessageAndClose)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        const char* text;
    };
    // Each case writes exactly one defect into a fresh folder and names the text of the single box
    // it must produce.
    const Case cases[] = {
        {"empty pick table", [](const std::string& f) { srtstoragetest::WritePicks(f, {}); },
         qvtrobe::kTextOpenSRT},
        {"no information file",
         [](const std::string& f) {
             std::vector<Pick> picks;
             AddLine(picks, 1, 0.0, 20);
             srtstoragetest::WritePicks(f, picks);
         },
         qvtrobe::kTextSRTInfo},
        {"secondary waves only",
         [](const std::string& f) {
             std::vector<Pick> picks;
             AddLine(picks, 1, 0.0, 20, 2);
             srtstoragetest::WritePicks(f, picks);
             srtstoragetest::WriteInfo(f, "/data/a.srt", "%8.2f", "%7.3f");
         },
         qvtrobe::kTextNoList},
    };
    for (const Case& c : cases) {
        // A new temporary folder per case keeps the files of one case out of the next.
        folder = qvtest::MakeTempDir("usrt");
        c.write(folder);
        qvtest::ClearMessageLog();
        EXPECT_FALSE(Open()) << c.name;
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // The box must be of the information kind, not an error, and it must be the only one
        // raised.
        EXPECT_EQ(lines[0].rfind("information\t", 0), 0u) << c.name;
        EXPECT_TRUE(qvcomptest::MessageLogged(c.text)) << c.name;
        EXPECT_FALSE(window->isVisible()) << c.name;
        // The window is dropped here, while dm still lives; the next Open replaces dm only after
        // that.
        window.reset();
    }
}

TEST_F(TrobeMainTest, StartUpListsTheCurvesAndReportsShortOnes)
{
    std::vector<Pick> picks;
    AddLine(picks, 1, 0.0, 40);
    AddLine(picks, 2, 500.0, 9);
    srtstoragetest::WritePicks(folder, picks);
    srtstoragetest::WriteInfo(folder, "/data/survey.srt", "%8.2f", "%7.3f");
    ASSERT_TRUE(Open());
    EXPECT_EQ(window->windowTitle(), "Primary Model Builder [survey.srt]");
    EXPECT_EQ(window->p_panSRT->toolTip(), "/data/survey.srt");
    EXPECT_EQ(window->p_labTotal->text(), "1");
    EXPECT_EQ(window->p_lvTX->model()->rowCount(), 1);
    ASSERT_EQ(qvtest::MessageLogLines().size(), 1u);
    EXPECT_EQ(qvtest::MessageLogLines()[0].rfind("information\t", 0), 0u);
    EXPECT_TRUE(qvcomptest::MessageLogged(qvtrobe::kTextTooShort));
    EXPECT_EQ(window->p_labIncl->text(), "Number of curves included in build: 0");
    const QAbstractItemModel* m = window->p_lvTX->model();
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "  1");
    EXPECT_EQ(m->data(m->index(0, 3)).toString(), "5.00");
    EXPECT_EQ(m->data(m->index(0, 6)).toString(), "");
    EXPECT_EQ(m->data(m->index(0, 7)).toInt(), 2);
}

TEST_F(TrobeMainTest, ListCommandsByTag)
{
    WriteLines(10, 10.0); // every curve overlaps the first
    ASSERT_TRUE(Open());
    // With nothing selected, tag 0 includes the first curve alone.
    window->Command(0);
    EXPECT_EQ(window->IncludedCount(), 1);
    EXPECT_TRUE(window->Curves()[0].Included);
    EXPECT_EQ(window->p_labIncl->text(), "Number of curves included in build: 1");
    // Tag 2 is offered once at least one curve is included.
    EXPECT_TRUE(window->Enabled(2));

    window->Command(4); // nothing selected: nothing changes
    EXPECT_EQ(window->IncludedCount(), 1);
    SelectRows({3, 7});
    EXPECT_TRUE(window->Enabled(3));
    // Tag 4 runs before tag 3 on rows 3 and 7, which are not yet included, so only tag 3 changes
    // anything; curve 0 stays included.
    window->Command(4);
    window->Command(3);
    for (std::size_t i = 0; i < window->Curves().size(); ++i)
        EXPECT_EQ(window->Curves()[i].Included, i == 0 || i == 3 || i == 7) << i;
    EXPECT_EQ(window->IncludedCount(), 3);

    // Tag 2 selects the included rows.
    window->Command(2);
    EXPECT_EQ(window->p_lvTX->selectionModel()->selectedRows().size(), 3);

    // A double click toggles the first selected row.
    SelectRows({5});
    window->ToggleCurrent();
    EXPECT_TRUE(window->Curves()[5].Included);
    EXPECT_EQ(window->p_labIncl->text(), "Number of curves included in build: 4");
    window->ToggleCurrent();
    EXPECT_EQ(window->IncludedCount(), 3);

    // Tag 5: the position ticked at 25 % on every selected row.
    SelectRows({2, 4});
    // The dialog runs modally, so its handler is registered before the command that opens it.
    qvcomptest::WhenModal<TVCIniDlg>([](TVCIniDlg* d) {
        d->p_cbnX->click();
        d->p_rbarMain->setValue(25);
        d->p_bnOk->click();
    });
    window->Command(5);
    for (const int row : {2, 4}) {
        const TCTXCurve& c = window->Curves()[std::size_t(row)];
        // The position is Xmin plus a quarter of the span. For example, Xmin 35 and Xmax 330 give
        // 35 + 295·0.25 = 108.75.
        EXPECT_FLOAT_EQ(c.Xvc, c.Xmin + (c.Xmax - c.Xmin) * 0.25f) << row;
    }
    // Row 3 was not selected, so it keeps the start-up position at the middle of its span.
    EXPECT_FLOAT_EQ(window->Curves()[3].Xvc,
                    (window->Curves()[3].Xmin + window->Curves()[3].Xmax) * 0.5f);
    // Tags 7 and 9 depend on a build having run, and none has.
    EXPECT_FALSE(window->Enabled(7));
    EXPECT_FALSE(window->Enabled(9));
}

TEST_F(TrobeMainTest, EditValuesOnACurveWithoutSpanStartsMidway)
{
    WriteLines(2);
    ASSERT_TRUE(Open());
    // A curve whose span is zero cannot place Xvc as a fraction of its span; the slider is
    // expected to open at 50 regardless.
    window->Curves()[0].Xmax = window->Curves()[0].Xmin;
    SelectRows({0});
    int shown = -1;
    qvcomptest::WhenModal<TVCIniDlg>([&shown](TVCIniDlg* d) {
        shown = d->p_rbarMain->value();
        d->close();
    });
    window->Command(5);
    EXPECT_EQ(shown, 50);
}

TEST_F(TrobeMainTest, BuildRefusalsComeInOrder)
{
    WriteLines(4);
    ASSERT_TRUE(Open());
    // The lambda returns "?" unless exactly one error box was logged, so a missing or extra box
    // shows up as a text mismatch. Otherwise it returns the text after the last tab.
    const auto refusal = [&]() {
        qvtest::ClearMessageLog();
        window->Build();
        EXPECT_FALSE(window->Running());
        const auto lines = qvtest::MessageLogLines();
        if (lines.size() != 1 || lines[0].rfind("error\t", 0) != 0)
            return std::string("?");
        return lines[0].substr(lines[0].rfind('\t') + 1);
    };
    // Each refusal is cured before the next assertion, so the checks prove the order: no curve,
    // then no Vmax, then no file, then a bad Vo.
    EXPECT_EQ(refusal(), qvtrobe::kTextNoCurve);
    window->p_lvTX->selectAll();
    window->Command(3);
    EXPECT_EQ(refusal(), qvtrobe::kTextNoVmax);
    window->BuildParams().Vmax = 2000.0f;
    EXPECT_EQ(refusal(), qvtrobe::kTextNoFile);
    window->BuildParams().VCFileName = out + "/model.vc";
    for (TCTXCurve& c : window->Curves())
        c.Vo = 1000.0f;
    window->Curves()[2].Vo = 0.0f;
    EXPECT_EQ(refusal(), qvtrobe::kTextBadVo);
    // A Vo refusal also selects the offending curve, here row 2, alone.
    const auto rows = window->p_lvTX->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), 2);
    window->Curves()[2].Vo = 2500.0f; // above Vmax
    EXPECT_EQ(refusal(), qvtrobe::kTextBadVo);
}

TEST_F(TrobeMainTest, BuildEndsAreShownAndTheFilesKeptOrDeleted)
{
    WriteLines(4);
    ASSERT_TRUE(Open());
    IncludeAll();
    window->Build();
    // The build runs on its own thread, so Running is already true when Build returns. Build is
    // disabled and Stop enabled until the posted end arrives.
    EXPECT_TRUE(window->Running());
    EXPECT_FALSE(window->p_bnBuild->isEnabled());
    EXPECT_TRUE(window->p_bnStop->isEnabled());
    WaitForBuild();
    EXPECT_TRUE(qvcomptest::MessageLogged(
        "Build  performed with 4 velocity column(s) stored in default VC file."));
    EXPECT_EQ(window->State(), 1);
    for (const int tag : {7, 8, 9})
        EXPECT_TRUE(window->Enabled(tag)) << tag;
    EXPECT_TRUE(std::filesystem::exists(out + "/model.vc"));
    EXPECT_TRUE(window->p_bnBuild->isEnabled());
    EXPECT_FALSE(window->p_bnStop->isEnabled());

    // Nothing invertible: the VC file goes, the log stays.
    qvtest::ClearMessageLog();
    // With R at 16 on every curve, nothing is inverted. That gives state 3, only tag 7 offered,
    // the VC file deleted and the log kept.
    for (TCTXCurve& c : window->Curves())
        c.R = 16;
    window->Build();
    WaitForBuild();
    EXPECT_TRUE(qvcomptest::MessageLogged(qvtrobe::kTextBuildNothing));
    EXPECT_EQ(window->State(), 3);
    EXPECT_TRUE(window->Enabled(7));
    EXPECT_FALSE(window->Enabled(8));
    EXPECT_FALSE(window->Enabled(9));
    EXPECT_FALSE(std::filesystem::exists(out + "/model.vc"));
    EXPECT_TRUE(std::filesystem::exists(out + "/model.log"));

    // A file error: both files go.
    qvtest::WriteFile(out + "/other.log", "old");
    // A directory under the VC file's name cannot be opened as a file. The build then ends in
    // state 2 and deletes both files, including the log written beforehand.
    std::filesystem::create_directory(out + "/other.vc"); // not a file: cannot be opened
    window->BuildParams().VCFileName = out + "/other.vc";
    for (TCTXCurve& c : window->Curves())
        c.R = 2;
    window->Build();
    WaitForBuild();
    EXPECT_TRUE(qvcomptest::MessageLogged(qvtrobe::kTextBuildFileError));
    EXPECT_EQ(window->State(), 2);
    EXPECT_FALSE(std::filesystem::exists(out + "/other.log"));
}

TEST_F(TrobeMainTest, ClosingDuringABuildStopsItFirst)
{
    // Thirty lines make the build long enough to still be running when the window is closed.
    WriteLines(30);
    ASSERT_TRUE(Open());
    IncludeAll();
    window->Build();
    window->close();
    // close() must end the build before returning: the thread is gone, and the log already holds
    // the interruption line without any event processing.
    EXPECT_EQ(window->Thread(), nullptr);
    const std::string log = qvtest::ReadFile(out + "/model.log");
    EXPECT_NE(log.find("   Building interrupted by the user."), std::string::npos);
}

TEST_F(TrobeMainTest, ViewerWalksMarksAndSaves)
{
    TVCviewDlg* v = BuildAndView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->Listed);
    // Twelve lines gave twelve columns. The viewer starts on column 1 with the backward buttons
    // off.
    ASSERT_EQ(v->p_cbNum->count(), 12);
    EXPECT_EQ(v->CurrentVC, 1);
    EXPECT_FALSE(v->p_bnPrev->isEnabled());
    EXPECT_FALSE(v->p_bnFirst->isEnabled());
    EXPECT_TRUE(v->p_bnNext->isEnabled());
    EXPECT_GE(v->p_dgdVC->rowCount(), 3);
    // Button 1 jumps to the last column, 12, which turns the forward buttons off.
    v->ButtonClick(1);
    EXPECT_EQ(v->CurrentVC, 12);
    EXPECT_FALSE(v->p_bnNext->isEnabled());
    EXPECT_FALSE(v->p_bnLast->isEnabled());

    // Mark 12, then 3; saved in marking order to a name given without ".vc".
    v->p_cbnMark->click();
    // A move shows the mark state of the target column: column 3 is unmarked, and column 12 still
    // shows its mark after returning.
    v->ShowVC(-3);
    EXPECT_FALSE(v->p_cbnMark->isChecked());
    v->p_cbnMark->click();
    EXPECT_EQ(v->Marked, (std::vector<std::int32_t>{12, 3}));
    v->ShowVC(-12);
    EXPECT_TRUE(v->p_cbnMark->isChecked()) << "moving shows the mark";
    EXPECT_EQ(v->Marked.size(), 2u);
    ::setenv("QUORVEL_DIALOG_ANSWER", (out + "/picked").c_str(), 1);
    // The save dialog takes its answer from the environment variable. The name lacks ".vc", and
    // the written file has it appended.
    v->ButtonClick(6);
    const std::string saved = qvtest::ReadFile(out + "/picked.vc");
    const auto first = saved.find("X = ");
    ASSERT_NE(first, std::string::npos);
    float x12 = 0.0f, x3 = 0.0f;
    dm->SelectVC(12, x12);
    dm->SelectVC(3, x3);
    // The saved file starts with column 12's X and has column 3's further on, so columns are
    // written in marking order, not by number.
    EXPECT_EQ(saved.find("X = " + dm->FormatValue('X', x12)), 0u);
    EXPECT_GT(saved.find("X = " + dm->FormatValue('X', x3)), 0u);

    // Mark all: ascending order, and the button is off.
    v->ButtonClick(4);
    EXPECT_FALSE(v->p_bnMarkAll->isEnabled());
    EXPECT_EQ(v->Marked.front(), 1);
    EXPECT_EQ(v->Marked.back(), 12);

    // A save that fails says so.
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_DIALOG_ANSWER", (out + "/no/such/folder/x.vc").c_str(), 1);
    // A path in a folder that does not exist makes the write fail, which must raise the VC-write
    // box.
    v->ButtonClick(6);
    EXPECT_TRUE(qvcomptest::MessageLogged(qvtrobe::kTextVCWrite));

    // A taller form halves the vertical grid step.
    EXPECT_EQ(v->GridStepZ(), 10);
    // At a form height of 560, the vertical grid step drops from 10 to 5.
    v->resize(v->width(), 560);
    EXPECT_EQ(v->GridStepZ(), 5);
}

TEST_F(TrobeMainTest, TheViewerDrawsEachRowAtItsVelocityAcrossAndElevationDown)
{
    TVCviewDlg* v = BuildAndView();
    ASSERT_NE(v, nullptr);
    v->show();
    v->ShowVC(-6);
    QApplication::processEvents();

    // The pointer readout tells which velocity and elevation stand under a pixel.
    auto under = [v](int x, int y) {
        emit v->p_imgVC->OnMouseMove(TShiftState(), x, y);
        return v->PointerPos;
    };
    const BCFPoint o = under(0, 0);
    const BCFPoint d = under(100, 100);
    // Two probe points 100 pixels apart give a linear scale per axis. The loop below inverts it.
    // For example, o.x = 1000 and 10 m/s per pixel put 1500 m/s at x = 50.
    const double perPixelV = (d.x - o.x) / 100.0;
    const double perPixelZ = (d.y - o.y) / 100.0;
    ASSERT_GT(perPixelV, 0.0) << "velocity grows to the right";
    ASSERT_LT(perPixelZ, 0.0) << "elevation falls downward";

    const TCanvas& picture = *v->p_imgVC->GetMemCanvas();
    auto dark = [&picture](int x, int y) {
        const TColor c = picture.Pixel(x, y);
        // TColor keeps red in the low byte and blue in the third, so the bytes are reordered for
        // qRgb. Negative values are not plain colours and count as not drawn.
        return c >= 0 && qGray(qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) < 150;
    };
    const int w = v->p_imgVC->width();
    const int h = v->p_imgVC->height();
    ASSERT_GE(v->p_dgdVC->rowCount(), 3);
    for (int row = 0; row < v->p_dgdVC->rowCount(); ++row) {
        const double z = v->p_dgdVC->item(row, 0)->text().toDouble();
        const double vel = v->p_dgdVC->item(row, 1)->text().toDouble();
        const int x = static_cast<int>(std::lround((vel - o.x) / perPixelV));
        const int y = static_cast<int>(std::lround((z - o.y) / perPixelZ));
        bool drawn = false;
        // A 5 × 5 search around the expected pixel absorbs rounding of the scale and the width of
        // the drawn line.
        for (int dy = -2; dy <= 2 && !drawn; ++dy)
            for (int dx = -2; dx <= 2 && !drawn; ++dx)
                drawn = dark(x + dx, y + dy);
        EXPECT_TRUE(drawn) << "row " << row << ": V " << vel << ", Z " << z << " at " << x << ","
                           << y << " of " << w << " x " << h;
    }
}

} // namespace

namespace
{

TEST_F(TrobeMainTest, AboutShowsTheProgramsVersionStrings)
{
    WriteLines(2);
    ASSERT_TRUE(Open());
    bool seen = false;
    // The About box is modal, so it is closed from the handler once it has been seen.
    qvcomptest::WhenModal<TAboutDlg>([&seen](TAboutDlg* d) {
        seen = true;
        d->close();
    });
    window->p_bnAbout->click();
    EXPECT_TRUE(seen);
    // The rows are read from the built program's binary. There must be nine, and the module name
    // sits at index 2.
    const BCStringList rows = AboutRows(qvtest::BinDir() + "/Trobe");
    ASSERT_EQ(rows.GetCount(), 9);
    EXPECT_EQ(rows[2], " Module Name / Short Name^TROBE : Primary Model Builder");
    EXPECT_EQ(rows[1].rfind(" Product, version^Quorvel-RZ,  ", 0), 0u) << rows[1];
}

} // namespace

// What the viewer's window draws over the model and the commands on fixed cells, on traced
// forward nodes: rays in their waves' attributes, markers, the ray popup, fixing and releasing
// cells with the marks kept at close, the fixed-cell list and the ray-error distribution.
#include "resultviewers/forwardviewer/fix_list_dlg.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/kelvo_test_window.h"
#include "resultviewers/forwardviewer/ray_err_dlg.h"
#include "resultviewers/forwardviewer/ray_sample_dlg.h"

#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{

using kelvotest::LogCount;
using kelvotest::LogHas;

// The answer the logged message boxes give until the guard goes.
struct Answer {
    explicit Answer(const char* a) { setenv("QUORVEL_MESSAGE_ANSWER", a, 1); }
    ~Answer() { unsetenv("QUORVEL_MESSAGE_ANSWER"); }
};

const auto kSources = nazlitest::SurfaceStations(50, 950, 300, 1);
const auto kReceivers = nazlitest::SurfaceStations(0, 1000, 100, 101);

std::unique_ptr<nazlitest::TestProject> Node()
{
    return kelvotest::TracedNode(pkFATomography, kSources, kReceivers);
}

struct KelvoStart : kelvotest::KelvoStart {
    using kelvotest::KelvoStart::KelvoStart;
    // Every inner cell selected and fixed through the selection popup's command.
    void FixAll()
    {
        w->Model.SetSelectedAll();
        w->p_pmiSel_Fix->trigger();
    }
};

// The data records (code, bytes) a window receives.
struct RecordSink {
    RecordSink()
    {
        port = std::make_unique<QWidget>();
        auto* p = new qvui::WindowPort(port.get(), [this](const qvos::Message& m) -> std::int64_t {
            TCInterProcMes r;
            if (r.CrackMessage(m) && r.DataSize() > 0) {
                const auto* b = static_cast<const char*>(r.Data());
                records.emplace_back(r.Code(), std::string(b, b + r.DataSize()));
            }
            return 1;
        });
        handle = p->handle();
    }
    std::unique_ptr<QWidget> port;
    qvos::WindowHandle handle = 0;
    std::vector<std::pair<int, std::string>> records;
};

} // namespace

// ---- Rays and markers ----

TEST(KelvoOverlays, RaysKeepTheirWavesAttributesUntilTheWaveChanges)
{
    nazlitest::ModelLayout m;
    m.nx = 21;
    m.nz = 5;
    auto p = std::make_unique<nazlitest::TestProject>(pkFATomography, m, std::vector<int>{0, 1});
    p->SetSpread(kSources, kReceivers);
    p->AddAllCouples(0, kSources, kReceivers, [](const auto& s, const auto& r) {
        return std::fabs(double(r.x) - double(s.x)) / 2000.0 + 0.001;
    });
    ASSERT_EQ(nazlitest::RunForward(p->fpNode).startUp, 0);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.SampleAllRays());
    s.w->Node.RayPix = 3;

    // The second half of the sample becomes wave 1, in the order the rays are served.
    std::vector<int> waves;
    {
        // Every ray is sampled: the catalogue itself is the current set.
        qvdb::Table& t = s.dm->HasSample() ? s.dm->p_tabTmp : s.dm->p_tabCat;
        qvdb::Query q(t);
        q.SetSql("UPDATE  \"" + t.TableName() + "\" SET FW = 1 WHERE FR > 12");
        q.ExecSql();
        for (t.First(); !t.Eof(); t.Next())
            waves.push_back(static_cast<int>(t.FieldByName("FW").AsInteger()));
    }
    ASSERT_GT(std::count(waves.begin(), waves.end(), 1), 0);
    ASSERT_EQ(waves.front(), 0);
    TCBaseAttr1 wave0;
    TCBaseAttr1 wave1;
    ASSERT_GE(s.w->Waves.GetBaseDA(0, wave0), 0);
    ASSERT_GE(s.w->Waves.GetBaseDA(1, wave1), 0);
    ASSERT_NE(wave0.Color, wave1.Color);

    constexpr std::int32_t kMarked = 0x123456;
    TCurvePlotter1& plotter = s.w->RayPlotter;
    TCBaseAttr1 attr;
    plotter.First = true;
    for (std::size_t i = 0; i < waves.size(); ++i) {
        ASSERT_TRUE(s.w->NextRayCurve(&plotter, attr)) << i;
        plotter.First = false;
        if (i == 0 || waves[i] != waves[i - 1]) {
            EXPECT_EQ(attr.Color, (waves[i] == 0 ? wave0 : wave1).Color) << i;
            EXPECT_EQ(attr.LineWidth, 3) << i;
        } else {
            // Untouched for a ray of the same wave: what the plotter left stays.
            EXPECT_EQ(attr.Color, kMarked) << i;
        }
        attr.Color = kMarked;
    }
    EXPECT_FALSE(s.w->NextRayCurve(&plotter, attr));
}

TEST(KelvoOverlays, ShowFlagsRaysMarkersAndTheRayPopup)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.SampleAllRays());
    TKelvoMainWin& w = *s.w;
    EXPECT_GT(w.LastRayPass.rays, 0);
    EXPECT_EQ(w.LastSources, static_cast<int>(kSources.size()));
    EXPECT_EQ(w.LastReceivers, static_cast<int>(kReceivers.size()));

    // With show flag 0 clear the markers are still drawn.
    w.p_pmiRay_Ray->trigger();
    const TCQueryData& plan = s.dm->GetQueryData();
    EXPECT_FALSE(plan.Show[TCQueryData::sfRays]);
    EXPECT_FALSE(w.SmplDlg->p_cbnRay->isChecked());
    EXPECT_EQ(w.LastRayPass.rays, 0);
    EXPECT_EQ(w.LastSources, static_cast<int>(kSources.size()));
    EXPECT_EQ(w.LastReceivers, static_cast<int>(kReceivers.size()));
    w.p_pmiRay_Src->trigger();
    EXPECT_EQ(w.LastSources, 0);
    EXPECT_EQ(w.LastReceivers, static_cast<int>(kReceivers.size()));

    // The popup ticks what is shown; the inversion items are there.
    w.p_pmRayPopup();
    EXPECT_FALSE(w.p_pmiRay_Ray->isChecked());
    EXPECT_FALSE(w.p_pmiRay_Src->isChecked());
    EXPECT_TRUE(w.p_pmiRay_Rcv->isChecked());
    EXPECT_TRUE(w.p_pmiRay_TXo->isChecked());
    EXPECT_FALSE(w.p_pmiRay_Over->isChecked());
    w.p_pmiRay_Over->trigger();
    EXPECT_TRUE(plan.ComputedOverObserved);

    // "Show &All Listed Above" turns every flag on, and with every flag on only beeps.
    qvtest::ClearMessageLog();
    w.p_pmiRay_All->trigger();
    EXPECT_EQ(plan.GetShowFlags(), 31);
    EXPECT_GT(w.LastRayPass.rays, 0);
    EXPECT_EQ(w.LastSources, static_cast<int>(kSources.size()));
    EXPECT_FALSE(LogHas("beep"));
    w.p_pmiRay_All->trigger();
    EXPECT_EQ(LogCount("beep"), 1);
    s.Close();
}

// ---- Fixed cells ----

TEST(KelvoOverlays, FixedCellCommandsWithoutAndWithFixes)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    TKelvoMainWin& w = *s.w;
    ASSERT_EQ(w.Model.GetNumOfFixes(), 0);
    const std::string none = "No cell with velocity fixed is found.";

    qvtest::ClearMessageLog();
    w.p_mmiFix_Show->trigger();
    EXPECT_EQ(LogCount(none), 1);
    EXPECT_FALSE(w.ViewState[vsFixShown]);
    EXPECT_FALSE(w.p_mmiFix_Show->isChecked());
    w.p_mmiFix_All->trigger();
    EXPECT_EQ(LogCount(none), 2);
    w.p_mmiFix_List->trigger();
    EXPECT_EQ(LogCount(none), 3);

    // Fixing the selection tells how many cells changed and drops the selection.
    const TPoint size = w.Model.GetGridSize();
    const int inner = (size.x - 1) * (size.y - 1);
    qvtest::ClearMessageLog();
    s.FixAll();
    EXPECT_TRUE(LogHas(std::to_string(inner) + "  cells is marked as having fixed velocity."));
    EXPECT_FALSE(w.Model.IsSelected());
    EXPECT_EQ(w.Model.GetNumOfFixes(), inner);

    // Releasing all asks first; refused, nothing changes.
    {
        Answer no("no");
        qvtest::ClearMessageLog();
        w.p_mmiFix_All->trigger();
        EXPECT_TRUE(LogHas("Confirm releasing all cells with velocity fixed !"));
        EXPECT_EQ(w.Model.GetNumOfFixes(), inner);
    }
    // Accepted while the fixes are not shown: the count is told.
    qvtest::ClearMessageLog();
    w.p_mmiFix_All->trigger();
    EXPECT_TRUE(LogHas(std::to_string(inner) + "  cells lost their fix marker."));
    EXPECT_EQ(w.Model.GetNumOfFixes(), 0);

    // Accepted while shown: only the display follows, and it ends with the last fix.
    s.FixAll();
    w.p_mmiFix_Show->trigger();
    ASSERT_TRUE(w.ViewState[vsFixShown]);
    EXPECT_TRUE(w.p_mmiFix_Show->isChecked());
    EXPECT_FALSE(w.p_mmRay->isEnabled());
    BCDrawCell fixedCell;
    fixedCell.fixed = true;
    EXPECT_TRUE(w.IsCellMarked(fixedCell));
    qvtest::ClearMessageLog();
    w.p_mmiFix_All->trigger();
    EXPECT_FALSE(LogHas("cells lost their fix marker."));
    EXPECT_FALSE(w.ViewState[vsFixShown]);
    EXPECT_FALSE(w.IsCellMarked(fixedCell));
    s.Close();
}

TEST(KelvoOverlays, TheRubberBandFixesAndReleasesAndTheLastReleaseEndsTheDisplay)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    TKelvoMainWin& w = *s.w;
    const BCFRect domain = w.Model.GetDomainRect();
    w.RBRect = domain;
    w.p_pmRBgd_Fix->trigger();
    const int fixes = w.Model.GetNumOfFixes();
    ASSERT_GT(fixes, 0);
    w.p_mmiFix_Show->trigger();
    ASSERT_TRUE(w.ViewState[vsFixShown]);

    // While shown, the band offers the fix commands instead of the selections.
    w.PrepareRBPopup();
    EXPECT_TRUE(w.p_pmRBgd_Fix->isVisible());
    EXPECT_FALSE(w.p_pmiRB_SelSub->isVisible());
    // A double click selects nothing while the fixes are shown.
    emit w.p_imgMain->OnDblClick();
    EXPECT_FALSE(w.Model.IsSelected());

    w.RBRect = domain;
    w.p_pmRBgd_Free->trigger();
    EXPECT_EQ(w.Model.GetNumOfFixes(), 0);
    EXPECT_FALSE(w.ViewState[vsFixShown]);
    w.PrepareRBPopup();
    EXPECT_FALSE(w.p_pmRBgd_Fix->isVisible());
    EXPECT_TRUE(w.p_pmiRB_SelSub->isVisible());
    s.Close();
}

TEST(KelvoOverlays, MarksReachTheModelTableEvenWhenTheSettingsCannotBeSaved)
{
    const auto p = Node();
    int fixes = 0;
    {
        KelvoStart s(p->fpNode);
        ASSERT_TRUE(s.Load());
        s.FixAll();
        fixes = s.w->Model.GetNumOfFixes();
        ASSERT_GT(fixes, 0);
        // The node's settings file cannot be replaced: a folder stands in its place.
        const std::string settings = qvos::JoinPath(p->fpNode, SharedNames::kLocalSettingsFile);
        std::filesystem::remove(settings);
        std::filesystem::create_directories(settings);
        qvtest::ClearMessageLog();
        ASSERT_TRUE(s.Close());
        EXPECT_TRUE(LogHas("Error saving program's data."));
        std::filesystem::remove_all(settings);
    }
    BCEQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p->fpNode, false, 5, false));
    EXPECT_EQ(back.GetNumOfFixes(), fixes);
}

// ---- The fixed-cell list ----

namespace
{

// A model with the fixed cells (column, row) given.
struct FixedModel {
    explicit FixedModel(const std::vector<TPoint>& cells)
    {
        qvuitest::App();
        node = Node();
        project = node->LoadProject();
        EXPECT_TRUE(model.LoadModelDb(node->modelNode, false, 5, false));
        model.SetFixCells(cells);
    }
    std::unique_ptr<nazlitest::TestProject> node;
    TCQV2Project project;
    BCEQuasiGrid model;
};

} // namespace

TEST(FixListDlg, NoDialogWithoutFixedCells)
{
    FixedModel f({});
    EXPECT_EQ(ShowFixList(nullptr, 0, f.model, f.project, nullptr), -1);
}

TEST(FixListDlg, HeaderRowsAndColumnMoves)
{
    FixedModel f({{7, 2}, {5, 3}, {5, 1}, {9, 4}});
    RecordSink sink;
    TFixListDlg dlg(f.model, f.project, nullptr);
    dlg.Fill(sink.handle, f.model.GetNumOfFixes());
    const TPoint size = f.model.GetGridSize();
    EXPECT_EQ(dlg.p_labHeader->text().toStdString(),
              "4 cells of " + std::to_string((size.x - 1) * (size.y - 1)) + " are fixed");
    auto* rows = dlg.p_lvCell->model();
    ASSERT_EQ(rows->rowCount(), 4);
    const char* want[][2] = {{"  5", "1"}, {"  5", "3"}, {"  7", "2"}, {"  9", "4"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows->index(i, 0).data().toString().toStdString(), want[i][0]);
        EXPECT_EQ(rows->index(i, 1).data().toString().toStdString(), want[i][1]);
        EXPECT_EQ(rows->index(i, 2).data().toString().toStdString(),
                  f.project.GetVarStr(2000.0f, 'V'));
    }
    // The first row is selected and its cell goes to the owner as two int32.
    EXPECT_EQ(dlg.SelectedRow(), 0);
    ASSERT_FALSE(sink.records.empty());
    EXPECT_EQ(sink.records.back().first, 502);
    ASSERT_EQ(sink.records.back().second.size(), 8u);
    std::int32_t cell[2];
    std::memcpy(cell, sink.records.back().second.data(), 8);
    EXPECT_EQ(cell[0], 5);
    EXPECT_EQ(cell[1], 1);
    EXPECT_FALSE(dlg.p_bnPrev->isEnabled());
    EXPECT_TRUE(dlg.p_bnNext->isEnabled());

    // Next from column 5: column 6 has no cell, though 7 has.
    qvtest::ClearMessageLog();
    dlg.p_bnNext->click();
    EXPECT_TRUE(LogHas("Not found !"));
    EXPECT_EQ(dlg.SelectedRow(), 0);

    // Go beyond the largest column lands on it.
    dlg.p_edCol->setText("99");
    dlg.p_bnGoClick();
    EXPECT_EQ(dlg.SelectedRow(), 3);
    EXPECT_EQ(dlg.CurrentColumn(), 9);
    EXPECT_FALSE(dlg.p_bnNext->isEnabled());
    std::memcpy(cell, sink.records.back().second.data(), 8);
    EXPECT_EQ(cell[0], 9);
    EXPECT_EQ(cell[1], 4);
}

TEST(FixListDlg, ClosingAfterChanges)
{
    const std::vector<TPoint> cells = {{3, 1}, {3, 2}, {4, 2}};
    {
        // Yes: every cell released reaches the model.
        FixedModel f(cells);
        TFixListDlg dlg(f.model, f.project, nullptr);
        dlg.Fill(0, 3);
        dlg.p_pmMain_All->trigger();
        Answer yes("yes");
        qvtest::ClearMessageLog();
        dlg.reject();
        EXPECT_TRUE(LogHas("Do you wish to save changes?"));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.Modified());
        EXPECT_EQ(f.model.GetNumOfFixes(), 0);
    }
    {
        // No: the model is untouched.
        FixedModel f(cells);
        TFixListDlg dlg(f.model, f.project, nullptr);
        dlg.Fill(0, 3);
        dlg.MarkColumn(false);
        Answer no("no");
        dlg.reject();
        EXPECT_FALSE(dlg.Modified());
        EXPECT_EQ(f.model.GetNumOfFixes(), 3);
    }
    {
        // Cancel keeps the dialog; a release of one row then yes keeps the others.
        FixedModel f(cells);
        TFixListDlg dlg(f.model, f.project, nullptr);
        dlg.show();
        dlg.Fill(0, 3);
        dlg.MarkSelected(false);
        {
            Answer cancel("cancel");
            dlg.reject();
            EXPECT_TRUE(dlg.isVisible());
        }
        Answer yes("yes");
        dlg.reject();
        EXPECT_FALSE(dlg.isVisible());
        std::vector<TPoint> kept;
        f.model.GetFixCells(kept);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_FALSE(kept[0].x == 3 && kept[0].y == 1);
    }
}

TEST(FixListDlg, TheWindowRefreshesAfterAcceptedChanges)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    s.FixAll();
    s.w->p_mmiFix_Show->trigger();
    ASSERT_TRUE(s.w->ViewState[vsFixShown]);
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TFixListDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->p_pmMain_All->trigger();
        d->reject();
    });
    s.w->p_mmiFix_List->trigger();
    EXPECT_EQ(s.w->Model.GetNumOfFixes(), 0);
    EXPECT_FALSE(s.w->ViewState[vsFixShown]);
    s.Close();
}

// ---- Ray-error distribution dialog ----

TEST(RayErrDistrDlg, WidthsZoomMeansColoursAndTheSavedAttributes)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.SampleAllRays());
    TRayErrDistrDlg dlg(s.w.get());
    dlg.Setup(*s.dm, p->fpNode);
    dlg.show();
    const TCRayErrDstr& d = dlg.Distribution();
    EXPECT_EQ(dlg.p_labTotal->text().toInt(), s.dm->GetCurrentCount());
    EXPECT_EQ(d.Rec[0].Count, s.dm->GetCurrentCount());
    EXPECT_EQ(dlg.p_cbGI->currentText().toStdString(), "20");

    // Width boxes: up with wrap from 9, down with Ctrl and wrap from 1.
    EXPECT_EQ(dlg.p_labWidth[0]->text().toStdString(), "  2 ");
    for (int i = 0; i < 7; ++i)
        dlg.WidthClick(0, false);
    EXPECT_EQ(dlg.p_labWidth[0]->text().toStdString(), "  9 ");
    dlg.WidthClick(0, false);
    EXPECT_EQ(dlg.p_labWidth[0]->text().toStdString(), "  1 ");
    dlg.WidthClick(0, true);
    EXPECT_EQ(dlg.p_labWidth[0]->text().toStdString(), "  9 ");

    // Zoom to level 9 brings the maximum down to 0.1; unzoom disabled at level 0.
    EXPECT_FALSE(dlg.p_bnUnzoom->isEnabled());
    for (int i = 0; i < 12; ++i)
        if (dlg.p_bnZoom->isEnabled())
            dlg.p_bnZoom->click();
    EXPECT_EQ(dlg.ZoomLevel(), 9);
    EXPECT_EQ(dlg.p_labFMax->text().toStdString(), " 0.1");
    EXPECT_FALSE(dlg.p_bnZoom->isEnabled());
    dlg.p_bnUnzoom->click();
    EXPECT_EQ(dlg.p_labFMax->text().toStdString(), " 0.2");

    // A mean marker only for a visible record with the mean ticked.
    EXPECT_FALSE(dlg.p_shMean[0]->isVisibleTo(&dlg));
    dlg.p_chMean->setChecked(true);
    EXPECT_TRUE(dlg.p_shMean[0]->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.p_shMean[1]->isVisibleTo(&dlg));
    dlg.p_chRec[1]->setChecked(true);
    EXPECT_TRUE(dlg.p_shMean[1]->isVisibleTo(&dlg));
    // Each marker stands under the plot at its mean E on the plot's E axis (0 to the range).
    ASSERT_GT(d.Range(), 0.0);
    for (std::size_t i : {0u, 1u}) {
        const QPoint at =
            dlg.p_shMean[i]->mapTo(&dlg, QPoint(0, 0)) - dlg.p_imgPlot->mapTo(&dlg, QPoint(0, 0));
        const double expected = d.Rec[i].Mean / d.Range() * (dlg.p_imgPlot->width() - 1);
        EXPECT_NEAR(at.x(), expected, 2.0) << i;
        EXPECT_GE(at.y(), dlg.p_imgPlot->height()) << i;
    }

    // Read-outs: E and N(E) under the pointer on the plot, emptied over the panels around it.
    const int px = dlg.p_imgPlot->width() / 2;
    dlg.ShowReadout(nullptr);
    {
        const TPoint at{px, dlg.p_imgPlot->height() - 1};
        dlg.ShowReadout(&at);
    }
    // The middle of the plot is half the range, written "%4.2E".
    EXPECT_TRUE(dlg.p_labE->text().contains('E')) << dlg.p_labE->text().toStdString();
    EXPECT_NEAR(dlg.p_labE->text().toDouble(), d.Range() / 2, d.Range() * 0.02);
    EXPECT_EQ(dlg.p_labN->text().toStdString(), "0");
    qvcomptest::SendMouse(dlg.p_labTotal, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton,
                          Qt::NoButton);
    EXPECT_TRUE(dlg.p_labE->text().isEmpty());
    EXPECT_TRUE(dlg.p_labN->text().isEmpty());

    // A swatch takes the colour the dialog answers.
    setenv("QUORVEL_DIALOG_ANSWER", "4660", 1);
    dlg.ColorClick(2);
    unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_EQ(d.Rec[2].Color, 4660);

    // Fewer classes: counted again.
    dlg.p_cbGI->setCurrentIndex(dlg.p_cbGI->findText("10"));
    EXPECT_EQ(d.Classes(), 10);
    EXPECT_EQ(d.Rec[0].Classes.size(), 10u);

    dlg.accept();
    const qvset::IniFile ini(qvos::JoinPath(p->fpNode, SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadString("KELVO_RED", "REDAttr", ""), "10,128,9,1,16711680,2,1,4660,2,0");
    s.Close();
}

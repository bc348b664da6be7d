// The TX panel of the viewer's window on a traced forward node: the linked zoom of both views
// and its history, the band popup, readouts, scrolling, the curve passes, the TX grid dialog,
// and the picture and ray exports with the stand-in children.
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/kelvo_test_window.h"
#include "resultviewers/forwardviewer/ray_sample_dlg.h"
#include "resultviewers/forwardviewer/stat_dlg.h"
#include "resultviewers/forwardviewer/tx_grid_dlg.h"

#include "display/gridmanager/color_shape.h"
#include "display/gridmanager/grid_manager_dialog.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/components/spin_edit.h"
#include "foundation/dialogs/dialog_forms.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"
#include "viewers/framework/picture_task.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

std::unique_ptr<nazlitest::TestProject> Node()
{
    return kelvotest::TracedNode(pkFATomography, nazlitest::SurfaceStations(50, 950, 300, 1),
                                 nazlitest::SurfaceStations(0, 1000, 100, 101));
}

using kelvotest::KelvoStart;
using kelvotest::LogHas;

// The middle part of a rectangle, shrunk by the share on every side.
BCFRect Inner(const BCFRect& r, float share)
{
    const float w = r.right - r.left;
    const float h = r.top - r.bottom;
    return BCFRect(r.left + share * w, r.top - share * h, r.right - share * w,
                   r.bottom + share * h);
}

// The stand-in children and their log, reset when the test ends.
struct StandIns {
    std::string log;
    StandIns()
    {
        log = qvtest::MakeTempDir("children") + "/log";
        setenv("QV_CHILD_LOG", log.c_str(), 1);
    }
    ~StandIns()
    {
        qvos::SetProgramDirForTesting("");
        for (const char* v : {"QV_CHILD_LOG", "QV_CHILD_GORSE_MODE", "QV_CHILD_XKELVO_END"})
            unsetenv(v);
    }
    // The sample tables are found beside the programs: the stand-ins' folder lacks them.
    static void Off() { qvos::SetProgramDirForTesting(""); }
    static void On() { qvos::SetProgramDirForTesting(QV_CHILD_DIR); }
    bool Has(const std::string& line) const
    {
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);)
            if (l == line)
                return true;
        return false;
    }
};

} // namespace

TEST(KelvoTX, TheTimeLabelsShowWholeAtTheDefaultSize)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;
    w.show();
    QApplication::processEvents();
    ASSERT_FALSE(w.p_labTTop->text().isEmpty());
    ASSERT_FALSE(w.p_labTBot->text().isEmpty());
    EXPECT_EQ(qvuitest::CutTexts(w.p_panTX), std::vector<std::string>{});
    qvuitest::SaveShot(&w, "kelvo-tx-panel");
}

TEST(KelvoTX, LinkedZoomAndItsHistory)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;
    const BCFRect m0 = w.GridPlotter().GetZClip();
    const BCFRect t0 = w.TXPlotter.GetZClip();
    EXPECT_FLOAT_EQ(t0.left, m0.left);
    EXPECT_FLOAT_EQ(t0.right, m0.right);
    EXPECT_FLOAT_EQ(t0.bottom, 0.0f);
    EXPECT_FLOAT_EQ(t0.top, w.GetRoundedTMax());

    // Horizontally on the TX band: both X ranges narrow; the model keeps its depth.
    w.TXBand = Inner(t0, 0.25f);
    w.ZoomCommand(51);
    BCFRect m = w.GridPlotter().GetZClip();
    BCFRect t = w.TXPlotter.GetZClip();
    EXPECT_FLOAT_EQ(m.left, w.TXBand.left);
    EXPECT_FLOAT_EQ(m.right, w.TXBand.right);
    EXPECT_FLOAT_EQ(m.top, m0.top);
    EXPECT_FLOAT_EQ(t.left, w.TXBand.left);
    EXPECT_FLOAT_EQ(t.top, t0.top);
    // The rays follow the model's view.
    EXPECT_FLOAT_EQ(w.RayPlotter.GetZClip().left, m.left);
    // One step back on the TX panel restores both.
    w.p_mmiView_ZmOutTx1->trigger();
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 0);
    EXPECT_EQ(w.TXPlotter.GetZoomLevel(), 0);
    EXPECT_TRUE(w.ZoomHistM.empty());

    // The same from the model's side.
    w.TXBand = Inner(t0, 0.25f);
    w.ZoomCommand(51);
    w.p_mmiView_Unzoom1->trigger();
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 0);
    EXPECT_EQ(w.TXPlotter.GetZoomLevel(), 0);

    // Vertically on the TX band: the model stays.
    w.TXBand = Inner(t0, 0.25f);
    w.ZoomCommand(52);
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 0);
    EXPECT_EQ(w.TXPlotter.GetZoomLevel(), 1);
    EXPECT_FLOAT_EQ(w.TXPlotter.GetZClip().top, w.TXBand.top);
    EXPECT_FLOAT_EQ(w.TXPlotter.GetZClip().left, t0.left);

    // Then vertically on the model, then the model back completely: the TX panel stays
    // magnified and both histories are empty.
    w.RBRect = Inner(m0, 0.25f);
    w.ZoomCommand(62);
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 1);
    EXPECT_EQ(w.TXPlotter.GetZoomLevel(), 1);
    w.p_mmiView_Unzoom->trigger();
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 0);
    EXPECT_EQ(w.TXPlotter.GetZoomLevel(), 1);
    EXPECT_TRUE(w.ZoomHistM.empty());
    EXPECT_TRUE(w.ZoomHistT.empty());
    EXPECT_TRUE(w.p_mmiView_ZmOutTx1->isEnabled());
    // The TX panel then steps back alone.
    w.p_mmiView_ZmOutTx1->trigger();
    EXPECT_EQ(w.TXPlotter.GetZoomLevel(), 0);
    EXPECT_EQ(w.GridPlotter().GetZoomLevel(), 0);

    // A band without height zooms nothing.
    w.TXBand = BCFRect(t0.left, 0.1f, t0.right, 0.1f);
    qvtest::ClearMessageLog();
    w.ZoomCommand(52);
    EXPECT_TRUE(LogHas("Too strong magnification."));
    EXPECT_EQ(w.TXPlotter.GetZoomLevel(), 0);
    EXPECT_TRUE(w.ZoomHistT.empty());
    s.Close();
}

TEST(KelvoTX, BandPopupAndLocalStatistics)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;
    // Unzoomed, any band may magnify; the edges' texts decide once zoomed.
    w.TXBand = BCFRect(0.0f, 0.2f, 0.0f, 0.2f);
    w.p_pmRBtxPopup();
    EXPECT_TRUE(w.p_pmiRBtx_Zoom->isEnabled());
    w.TXBand = Inner(w.TXPlotter.GetZClip(), 0.1f);
    w.ZoomCommand(50);
    const BCFRect t0 = w.TXPlotter.GetZClip();
    struct Case {
        const char* what;
        BCFRect band;
        bool both, horizontal, vertical;
    };
    const float mid = 0.5f * (t0.top + t0.bottom);
    const float x = 0.5f * (t0.left + t0.right);
    const Case cases[] = {
        {"a band of both sizes", Inner(t0, 0.25f), true, true, true},
        {"no height", BCFRect(t0.left + 100, mid, t0.right - 100, mid), false, true, false},
        {"no width", BCFRect(x, t0.top * 0.8f, x, t0.top * 0.2f), false, false, true},
    };
    for (const Case& c : cases) {
        w.TXBand = c.band;
        w.p_pmRBtxPopup();
        EXPECT_EQ(w.p_pmiRBtx_Zoom->isEnabled(), c.both) << c.what;
        EXPECT_EQ(w.p_pmiRBtx_ZoomH->isEnabled(), c.horizontal) << c.what;
        EXPECT_EQ(w.p_pmiRBtx_ZoomV->isEnabled(), c.vertical) << c.what;
    }

    // The band's statistics: the local title, the domain line in the report.
    w.TXBand = Inner(t0, 0.1f);
    w.TXBandScr = TRect(10, 10, 60, 40);
    std::string title;
    std::vector<std::string> report;
    QRect shade;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TStatDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle().toStdString();
        report.assign(d->Report().begin(), d->Report().end());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* sh = qobject_cast<TShadeDlg*>(top); sh && sh->isVisible())
                shade = sh->geometry();
        d->reject();
    });
    const std::size_t lines = w.SmplDlg->Description().size();
    w.p_pmRBtx_Error->trigger();
    EXPECT_EQ(title, "'Local' Error Statistics");
    // The shade lies on the band where the screen shows it.
    EXPECT_EQ(shade, QRect(w.p_imgTX->mapToGlobal(QPoint(10, 10)), QSize(50, 30)));
    bool domain = false;
    for (const std::string& l : report)
        domain = domain || l.find(w.Project.GetVarStr(w.TXBand.left, 'X')) != std::string::npos;
    EXPECT_TRUE(domain);
    EXPECT_EQ(w.SmplDlg->Description().size(), lines);
    s.Close();
}

TEST(KelvoTX, ReadoutsScrollingAndCurvePasses)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;

    // Status panel 2 and the hint show the time under the pointer.
    w.p_imgTXMouseMove(w.p_imgTX, 20, 20);
    const BCFPoint at = w.TXPlotter.ScreenToReal(TPoint(20, 20));
    EXPECT_EQ(w.p_sbarMain[2]->text().toStdString(), "T: " + w.Project.GetVarStr(at.y, 'T'));
    THintInfo info;
    info.HintControl = w.p_imgTX;
    info.CursorPos = TPoint(20, 20);
    w.AdjustHint(info);
    EXPECT_EQ(info.HintStr,
              "T: " + w.Project.GetVarStr(at.y, 'T') + "\nX: " + w.Project.GetVarStr(at.x, 'X'));
    EXPECT_EQ(info.HintColor, 0xF1F1FE);

    // Passes: observed first unless computed over observed; the observed only with flag 4.
    w.Redraw(rpTXPanel, 0);
    EXPECT_EQ(w.LastTXModes, "OC");
    EXPECT_GT(w.LastTXCurves, 0);
    w.p_pmiRay_Over->trigger();
    EXPECT_EQ(w.LastTXModes, "CO");
    s.dm->GetQueryData().SetShowFlags(false, false, false, false, true);
    w.Redraw(rpTXPanel, 0);
    EXPECT_EQ(w.LastTXModes, "O");

    // The horizontal bar moves the model, the rays and the TX curves together.
    s.dm->GetQueryData().SetShowFlags(true, true, true, true, true);
    const BCFRect m0 = w.GridPlotter().GetZClip();
    w.RBRect = Inner(m0, 0.3f);
    w.ZoomCommand(61);
    ASSERT_TRUE(w.p_obarH->isEnabled());
    const float before = w.GridPlotter().GetZClip().left;
    w.p_obarH->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const float after = w.GridPlotter().GetZClip().left;
    EXPECT_GT(after, before);
    EXPECT_FLOAT_EQ(w.TXPlotter.GetZClip().left, after);
    EXPECT_FLOAT_EQ(w.RayPlotter.GetZClip().left, after);
    s.Close();
}

// Pixels of the TX image in a colour (0x00BBGGRR).
int PixelsOf(TMemImage* image, std::int32_t color)
{
    const QImage& img = image->ScreenImage();
    const QRgb want = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF) ? 1 : 0;
    return n;
}

TEST(KelvoTX, EachCurveKindInItsOwnAttributes)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;
    ASSERT_GT(w.Attr.size(), 2u);
    constexpr std::int32_t kObserved = 0xFF00FF;
    w.Attr[kAttrObserved].NodeColor = kObserved;
    ASSERT_FALSE(w.WaveColors.empty());
    const auto waveColor = [&] {
        TCBaseAttr1 a;
        w.Waves.GetBaseDA(w.WaveColors.front().first, a);
        return a.Color;
    }();
    ASSERT_NE(waveColor, kObserved);

    // Only flag 4: observed curves, every one in the observed-times colour.
    s.dm->GetQueryData().SetShowFlags(false, false, false, false, true);
    w.Redraw(rpTXPanel, 0);
    EXPECT_GT(PixelsOf(w.p_imgTX, kObserved), 0);
    EXPECT_EQ(PixelsOf(w.p_imgTX, waveColor), 0);
    // Only flag 3: computed curves in the wave's colour.
    s.dm->GetQueryData().SetShowFlags(false, false, false, true, false);
    w.Redraw(rpTXPanel, 0);
    EXPECT_EQ(PixelsOf(w.p_imgTX, kObserved), 0);
    EXPECT_GT(PixelsOf(w.p_imgTX, waveColor), 0);
    s.Close();
}

TEST(KelvoTX, TheLargestPickIsOnThePanel)
{
    // One source at 0 m, receivers up to 182 m: the largest pick, 182 / 2000 + 0.001 s, lies a
    // fifth of a step above 0.090 s, where a top rounded to the nearest step would cut it off.
    const auto p = kelvotest::TracedNode(pkFATomography, nazlitest::SurfaceStations(0, 0, 1, 1),
                                         nazlitest::SurfaceStations(20, 182, 18, 101));
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;
    const BCFPoint pick(182.0f, 0.092f, 0.0f);
    ASSERT_FLOAT_EQ(w.Node.TMax, pick.y);
    constexpr std::int32_t kObserved = 0xFF00FF;
    w.Attr[kAttrObserved].NodeColor = kObserved;
    s.dm->GetQueryData().SetShowFlags(false, false, false, false, true);
    w.Redraw(rpTXPanel | rpTXLabels, 0);
    EXPECT_GE(w.TXPlotter.GetZClip().top, pick.y);
    EXPECT_EQ(w.p_labTTop->text().toStdString(), w.Project.GetVarStr(0.1f, 'T'));

    // The pick's marker is drawn where the pick is, inside the panel.
    const QImage& img = w.p_imgTX->ScreenImage();
    const TPoint at = w.TXPlotter.RealToScreen(pick);
    ASSERT_TRUE(img.rect().contains(at.x, at.y)) << at.x << "," << at.y;
    const QRgb want = qRgb(0xFF, 0x00, 0xFF);
    int marked = 0;
    for (int y = at.y - 2; y <= at.y + 2; ++y)
        for (int x = at.x - 2; x <= at.x + 2; ++x)
            marked +=
                img.rect().contains(x, y) && (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    EXPECT_GT(marked, 0);
    s.Close();
}

TEST(KelvoTX, TheBandsPropertiesAreThePanelsOwn)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    TKelvoMainWin& w = *s.w;
    qvcomptest::WhenModal<TRBPropDlg>([](TRBPropDlg* d) {
        d->mp_sedWidth->SetValue(3);
        d->mp_shDraw->SetBrushColor(0x00FF00);
        d->accept();
    });
    w.p_pmiRBtx_RB->trigger();
    EXPECT_EQ(w.p_imgTX->RBWidth, 3);
    EXPECT_EQ(w.p_imgTX->RBDrawColor, 0x00FF00);
    // The model's band keeps its own.
    EXPECT_NE(w.p_imgMain->RBDrawColor, 0x00FF00);
    s.Close();
}

TEST(KelvoTX, TheModelGridDialogKeepsItsOwnSwatches)
{
    // The TX grid dialog's swatch is the grid manager's: one class of that name in the
    // program, so the model's grid dialog still works in this viewer.
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    setenv("QUORVEL_DIALOG_ANSWER", "65280", 1);
    int clickedSignal = -1;
    std::optional<TColor> after;
    qvcomptest::WhenModal<TGridMngDlg>([&](TGridMngDlg* d) {
        clickedSignal = d->p_shpLine->metaObject()->indexOfSignal("Clicked()");
        const QPoint mid = d->p_shpLine->rect().center();
        qvcomptest::SendMouse(d->p_shpLine, QEvent::MouseButtonPress, mid, Qt::LeftButton,
                              Qt::LeftButton);
        qvcomptest::SendMouse(d->p_shpLine, QEvent::MouseButtonRelease, mid, Qt::LeftButton,
                              Qt::NoButton);
        after = d->p_shpLine->Color();
        d->reject();
    });
    s.w->p_mmiSet_GridClick(1);
    unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_NE(clickedSignal, -1);
    EXPECT_EQ(after, TColor(65280));
    s.Close();
}

TEST(KelvoTX, GridDialogAndItsSetting)
{
    const auto p = Node();
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    TKelvoMainWin& w = *s.w;

    {
        TTXCoordGridDlg dlg;
        TCXZGrid g;
        g.XStep = 30;
        g.ZStep = 1;
        dlg.SetFromGrid(g);
        dlg.p_sedH->stepBy(1);
        dlg.p_sedV->stepBy(-1);
        EXPECT_EQ(dlg.p_sedH->Value(), 30);
        EXPECT_EQ(dlg.p_sedV->Value(), 1);
        dlg.p_sedH->stepBy(-3);
        EXPECT_EQ(dlg.p_sedH->Value(), 27);
        EXPECT_FALSE(dlg.p_sedH->EditorEnabled());
        dlg.p_cbnGrd->setChecked(false);
        EXPECT_FALSE(dlg.p_sedV->isEnabled());
        EXPECT_FALSE(dlg.p_shClr->isEnabled());
        // The swatch takes the colour the colour dialog answers.
        setenv("QUORVEL_DIALOG_ANSWER", "255", 1);
        dlg.p_shClrMouseDown();
        unsetenv("QUORVEL_DIALOG_ANSWER");
        TCXZGrid back;
        dlg.GetToGrid(back);
        EXPECT_EQ(back.Color, 255);
        EXPECT_FALSE(back.Show);
        EXPECT_EQ(back.XStep, 27);
    }

    TCXZGrid before;
    w.TXPlotter.GetBaseParamCopy(before);
    // Cancel: nothing changes.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TTXCoordGridDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->p_sedH->stepBy(5);
        d->reject();
    });
    w.p_mmiSet_Cord->trigger();
    EXPECT_EQ(w.TXPlotter.GetBaseParamsAsStr(), [&] {
        TCurvePlotter1 other;
        other.SetBaseParams(before.Show, before.Color, before.BkColor, before.XStep, before.ZStep);
        return other.GetBaseParamsAsStr();
    }());

    // OK: the plotter takes it, and it is kept at close.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TTXCoordGridDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->SetFromGrid(TCXZGrid{true, 0x0000FF, 20, 5, 0xFFFFFF});
        d->p_bnOk->click();
    });
    w.p_mmiSet_Cord->trigger();
    TCXZGrid now;
    w.TXPlotter.GetBaseParamCopy(now);
    EXPECT_EQ(now.XStep, 20);
    EXPECT_EQ(now.ZStep, 5);
    EXPECT_EQ(now.Color, 0x0000FF);
    const std::string kept = w.TXPlotter.GetBaseParamsAsStr();
    ASSERT_TRUE(s.Close());
    const qvset::IniFile ini(qvos::JoinPath(p->fpNode, SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadString("KELVO", "TXGrid", ""), kept);
}

TEST(KelvoTX, TImageThenMImageExport)
{
    const auto p = Node();
    StandIns stand;
    setenv("QV_CHILD_GORSE_MODE", "exporter", 1);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;

    // The task of the TX picture.
    w.ViewState.set(vsTXExport);
    TCImageExpPrn task;
    w.FillExportTask(task);
    w.ViewState.reset(vsTXExport);
    EXPECT_EQ(task.ImageSize, TPoint(w.p_imgTX->width(), w.p_imgTX->height()));
    EXPECT_EQ(task.HAxis.Side, asBottom);
    EXPECT_EQ(task.VAxis.Title, "Traveltime");
    EXPECT_EQ(task.VAxis.Format, w.Project.GetVarFormat('T'));
    EXPECT_EQ(task.Domain, w.TXPlotter.GetZClip());
    EXPECT_FALSE(task.AuxShown);

    // The exporter asks for the T-image and ends: the flag goes with the export.
    StandIns::On();
    w.p_mmiFile_ExpTx->trigger();
    EXPECT_TRUE(w.ViewState[vsTXExport]);
    EXPECT_TRUE(viewertest::Spin([&] { return w.isEnabled() && stand.Has("Gorse\tanswer\t0"); }));
    EXPECT_FALSE(w.ViewState[vsTXExport]);
    QImage tx(QString::fromStdString(w.GetExportBmpName()), "BMP");
    ASSERT_FALSE(tx.isNull());
    EXPECT_GT(tx.width(), w.p_imgTX->width());

    // The M-image export that follows renders the model.
    TCImageExpPrn model;
    w.FillExportTask(model);
    EXPECT_EQ(model.ImageSize, TPoint(w.p_imgMain->width(), w.p_imgMain->height()));
    EXPECT_EQ(model.Domain, w.GridPlotter().GetZClip());
    std::string reason;
    ASSERT_TRUE(w.RenderExportPicture(model, reason)) << reason;
    QImage m(QString::fromStdString(w.GetExportBmpName()), "BMP");
    ASSERT_FALSE(m.isNull());
    EXPECT_GT(m.height(), w.p_imgMain->height());
    s.Close();
}

TEST(KelvoTX, AsciiRayExport)
{
    const auto p = Node();
    StandIns stand;
    // The stand-in posts the exporter's closing record (channel 8, sender 226, code 142).
    setenv("QV_CHILD_XKELVO_END", "8,226,142,0", 1);
    KelvoStart s(p->fpNode);
    ASSERT_TRUE(s.Load());
    ASSERT_NO_FATAL_FAILURE(s.Sample());
    TKelvoMainWin& w = *s.w;

    qvtest::ClearMessageLog();
    w.p_mmiFile_AsciiExp->trigger();
    EXPECT_TRUE(LogHas("ASCII Export not allowed until ray coverage is computed. "));
    EXPECT_FALSE(
        stand.Has("xkelvo\tstart\t" + p->fpNode + "\t" + std::to_string(w.Handle()) + "\t0"));

    w.p_mmiRay_RC->trigger();
    ASSERT_TRUE(s.dm->CoverageValid) << s.dm->LastError();
    StandIns::On();
    w.p_mmiFile_AsciiExp->trigger();
    EXPECT_FALSE(w.isEnabled());
    EXPECT_TRUE(viewertest::Spin([&] { return w.isEnabled(); }));
    StandIns::Off();
    EXPECT_TRUE(
        stand.Has("xkelvo\tstart\t" + p->fpNode + "\t" + std::to_string(w.Handle()) + "\t0"));

    // A narrower sample: "1".
    ASSERT_NO_FATAL_FAILURE(s.Sample(false));
    ASSERT_LT(s.dm->GetCurrentCount(), s.dm->CatalogueCount());
    w.p_mmiRay_RC->trigger();
    ASSERT_TRUE(s.dm->CoverageValid) << s.dm->LastError();
    StandIns::On();
    w.p_mmiFile_AsciiExp->trigger();
    EXPECT_TRUE(viewertest::Spin([&] { return w.isEnabled(); }));
    EXPECT_TRUE(
        stand.Has("xkelvo\tstart\t" + p->fpNode + "\t" + std::to_string(w.Handle()) + "\t1"));
    s.Close();
}

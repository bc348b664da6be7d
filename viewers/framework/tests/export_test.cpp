// The viewer's side of the picture export in this process, with the stand-in exporter: the
// task the view fills, its shared block and the exporter's start, the render request and the
// picture file, and the window given back when the exporter ends.
#include "display/plot/frame_layout.h"
#include "foundation/base/shared_memory.h"
#include "foundation/components/mem_image.h"
#include "model/project/project.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/canvas.h"
#include "tests/support/test_support.h"
#include "viewers/framework/picture_task.h"
#include "viewers/framework/tests/viewer_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace viewertest;

namespace
{

constexpr TColor kLeftCells = 0xFF0000;  // blue
constexpr TColor kRightCells = 0x0000FF; // red

// A window whose task a test may alter after the view filled it.
class TExportWin : public TCountingWin
{
  public:
    using TCountingWin::TCountingWin;
    std::function<void(TCImageExpPrn&)> alter;
    void FillExportTask(TCImageExpPrn& task) override
    {
        TCountingWin::FillExportTask(task);
        if (alter)
            alter(task);
    }
};

using ExportStart = TViewerStartOf<TMavDM, TExportWin>;

// The stand-ins are the programs started; their settings go when the test ends.
struct StandIns {
    std::string log;
    StandIns()
    {
        qvos::SetProgramDirForTesting(QV_CHILD_DIR);
        log = qvtest::MakeTempDir("children") + "/log";
        setenv("QV_CHILD_LOG", log.c_str(), 1);
    }
    ~StandIns()
    {
        qvos::SetProgramDirForTesting("");
        for (const char* v : {"QV_CHILD_LOG", "QV_CHILD_GORSE_MODE"})
            unsetenv(v);
    }
    bool Has(const std::string& line) const
    {
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);)
            if (l == line)
                return true;
        return false;
    }
};

void Zoom(TGridBaseWin& w, const BCFRect& band)
{
    w.RBRect = band;
    w.p_pmiRB_ZoomClick(60);
    ASSERT_EQ(w.GridPlotter().GetZoomLevel(), 1);
}

TColor PixelOf(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return static_cast<TColor>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
}

struct Layout {
    TRect plot;
    TPoint total;
};

// What the frame layout gives the task's records on a canvas of its own.
Layout FrameLayoutOf(const TCImageExpPrn& task)
{
    QImage image(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&image);
    TCFrameLayout layout(task.HAxis, task.VAxis, task.Captions, task.ImageSize);
    layout.SetData(&canvas, task.Domain);
    Layout out;
    layout.CalcLayout(out.plot, out.total);
    return out;
}

// The view's picture without the colour scale beside it, as the exporter writes it; a null image
// when it could not be made.
QImage PictureWithoutScale(TCountingWin& w, TCImageExpPrn& task)
{
    w.FillExportTask(task);
    task.AuxShown = false;
    std::string reason;
    if (!w.RenderExportPicture(task, reason)) {
        ADD_FAILURE() << reason;
        return {};
    }
    return QImage(QString::fromStdString(w.GetExportBmpName()), "BMP");
}

} // namespace

TEST(PictureExport, TaskOfAZoomedViewDescribesWhatIsShown)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TCountingWin& w = *s.w;
    const BCFRect band(20.0f, -5.0f, 60.0f, -15.0f);
    Zoom(w, band);
    w.Project.Impex = "/data/обмен";

    TCImageExpPrn t;
    w.FillExportTask(t);
    EXPECT_EQ(t.ImageSize, TPoint(w.p_imgMain->width(), w.p_imgMain->height()));
    EXPECT_GT(t.ImageSize.x, 0);
    EXPECT_TRUE(t.AuxShown);
    EXPECT_EQ(t.AuxSize, TPoint(17, 160));
    EXPECT_EQ(t.AuxCaption, "(Velocity Spectrum)");
    EXPECT_EQ(t.Domain, band);
    EXPECT_EQ(t.Domain, w.GridPlotter().GetZClip());
    EXPECT_EQ(t.HAxis.Title, "Distance");
    EXPECT_EQ(t.HAxis.Side, asTop);
    EXPECT_EQ(t.HAxis.Labels, 21);
    EXPECT_EQ(t.HAxis.Format, w.Project.GetVarFormat('X'));
    EXPECT_EQ(t.VAxis.Title, "Elevation");
    EXPECT_EQ(t.VAxis.Side, asLeft);
    EXPECT_EQ(t.VAxis.Labels, 11);
    EXPECT_EQ(t.VAxis.Format, w.Project.GetVarFormat('Z'));
    EXPECT_FALSE(t.Captions.Credit.empty());
    EXPECT_EQ(t.ExportFolder, "/data/обмен");
    // The exporter's own settings keep their defaults.
    EXPECT_EQ(t.GraphicFormat, -1);
    EXPECT_EQ(t.PrintMode, -1);
}

TEST(PictureExport, CommandPublishesTheTaskAndStartsTheExporter)
{
    const auto p = SmallProject();
    StandIns stand;
    ExportStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TExportWin& w = *s.w;
    ASSERT_EQ(w.Project.GetVarFormat('X'), "%7.3f");
    ASSERT_EQ(w.Project.GetVarFormat('Z'), "%6.3f");

    // The task as the window filled it for the export.
    TCImageExpPrn filled;
    w.alter = [&](TCImageExpPrn& t) { filled = t; };
    auto block = [] {
        std::vector<unsigned char> bytes(
            std::size_t(std::max(M_GetSharedBlockSize("MAVV1211"), 0)));
        EXPECT_TRUE(
            M_ReadSharedBlock("MAVV1211", bytes.data(), static_cast<unsigned>(bytes.size())));
        return bytes;
    };

    // The stand-in starts and exits without its closing record: the window comes back.
    w.p_mmiFile_ImgExp->trigger();
    EXPECT_FALSE(w.isEnabled());
    EXPECT_TRUE(w.ViewState[vsExporting]);
    const std::string bmp = w.Project.NodeDir + "/MAVVgorse.bmp";
    EXPECT_EQ(w.GetExportBmpName(), bmp);
    const std::string started =
        "Gorse\tstart\t" + std::to_string(w.Handle()) + "\tMAVV1211\t" + bmp + "\t3";
    EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));
    EXPECT_TRUE(stand.Has(started));
    EXPECT_FALSE(w.ViewState[vsExporting]);
    EXPECT_EQ(w.afterExport, 1);

    // The block stays until the exporter asks for the picture: it holds the view's task.
    EXPECT_EQ(filled.Domain, w.GridPlotter().GetZClip());
    EXPECT_EQ(block(), filled.SaveToStream());

    // A second export replaces the block with the task of the view as it is now.
    Zoom(w, BCFRect(10.0f, -2.0f, 50.0f, -12.0f));
    w.p_mmiFile_ImgExp->trigger();
    EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));
    EXPECT_EQ(filled.Domain, BCFRect(10.0f, -2.0f, 50.0f, -12.0f));
    EXPECT_EQ(block(), filled.SaveToStream());
    EXPECT_EQ(w.afterExport, 2);

    // No exporter to start: the box, and the window stays enabled.
    qvos::SetProgramDirForTesting(qvtest::MakeTempDir("nothing"));
    w.p_mmiFile_ImgExp->trigger();
    EXPECT_TRUE(Logged("Internal error, launching the Vire application."));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.ViewState[vsExporting]);
}

TEST(PictureExport, BlockThatCannotBeMadeIsTold)
{
    const auto p = SmallProject();
    StandIns stand;
    ExportStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TExportWin& w = *s.w;
    w.AppInfo.Acronym = "MA/VV"; // no block takes a name with a slash
    EXPECT_EQ(w.ExportPicture(), 9);
    w.p_mmiFile_ImgExp->trigger();
    EXPECT_TRUE(Logged("Internal error, starting Vire: memory file."));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(stand.Has("Gorse\tstart"));
    std::ifstream in(stand.log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("Gorse"), std::string::npos);
}

TEST(PictureExport, RenderRequestOfTheStartedExporterWritesThePicture)
{
    const auto p = SmallProject();
    StandIns stand;
    setenv("QV_CHILD_GORSE_MODE", "exporter", 1);
    ExportStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TExportWin& w = *s.w;
    const std::string bmp = w.GetExportBmpName();

    w.p_mmiFile_ImgExp->trigger();
    EXPECT_FALSE(w.isEnabled());
    // The stand-in sends 61, records the answer, posts 62 and exits: one end of the export.
    EXPECT_TRUE(Spin([&] { return w.isEnabled() && stand.Has("Gorse\tanswer\t0"); }));
    EXPECT_EQ(w.afterExport, 1);
    EXPECT_FALSE(w.PictureBlock);
    EXPECT_EQ(M_GetSharedBlockSize("MAVV1211"), 0);
    QImage picture(QString::fromStdString(bmp), "BMP");
    ASSERT_FALSE(picture.isNull());
    TCImageExpPrn t;
    w.FillExportTask(t);
    EXPECT_GT(picture.width(), t.ImageSize.x);
    EXPECT_GT(picture.height(), t.ImageSize.y);

    // A task without a domain: the answer tells of the failure and no older picture stays.
    ASSERT_TRUE(std::filesystem::exists(bmp));
    w.alter = [](TCImageExpPrn& task) { task.Domain.right = task.Domain.left; };
    w.p_mmiFile_ImgExp->trigger();
    EXPECT_TRUE(Spin([&] { return w.isEnabled() && stand.Has("Gorse\tanswer\t1"); }));
    EXPECT_FALSE(std::filesystem::exists(bmp));
    EXPECT_EQ(w.afterExport, 2);
}

TEST(PictureExport, RequestsFromOtherProcessesOrWithOtherCodesAreIgnored)
{
    const auto p = SmallProject();
    StandIns stand;
    setenv("QV_CHILD_GORSE_MODE", "window", 1);
    ExportStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TExportWin& w = *s.w;
    const std::string bmp = w.GetExportBmpName();

    // The exporter runs (and waits); the same request from this process is not its.
    w.p_mmiFile_ImgExp->trigger();
    ASSERT_FALSE(w.isEnabled());
    TCImageExpPrn t;
    w.FillExportTask(t);
    const std::vector<unsigned char> stream = t.SaveToStream();
    for (std::uint16_t code : {std::uint16_t(61), std::uint16_t(60)}) {
        const std::int64_t answer =
            TCInterProcMes(w.Handle(), stream.data(), static_cast<std::uint32_t>(stream.size()),
                           TCIpmSenderId::GraphicExporter, code)
                .Send(w.Handle(), ipcLocal);
        EXPECT_EQ(answer, 0) << code;
    }
    EXPECT_FALSE(std::filesystem::exists(bmp));
    EXPECT_TRUE(w.PictureBlock);
    // An exporter that ends without its closing record gives the window back all the same.
    ASSERT_NE(w.ExporterPid(), 0);
    ASSERT_EQ(::kill(w.ExporterPid(), SIGTERM), 0);
    EXPECT_TRUE(Spin([&] { return w.isEnabled(); }));
    EXPECT_FALSE(w.ViewState[vsExporting]);
    EXPECT_EQ(w.ExporterPid(), 0);
    EXPECT_EQ(w.afterExport, 1);
}

TEST(PictureExport, AuxiliaryScaleWidensThePictureBesideThePlot)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TCountingWin& w = *s.w;
    const std::string bmp = w.GetExportBmpName();

    TCImageExpPrn off;
    w.FillExportTask(off);
    off.AuxShown = false;
    std::string reason;
    ASSERT_TRUE(w.RenderExportPicture(off, reason)) << reason;
    const Layout frame = FrameLayoutOf(off);
    QImage picture(QString::fromStdString(bmp), "BMP");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), frame.total.x);
    EXPECT_EQ(picture.height(), frame.total.y);

    TCImageExpPrn on;
    w.FillExportTask(on);
    ASSERT_TRUE(w.RenderExportPicture(on, reason)) << reason;
    QImage measure(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&measure); // the default font: Tahoma 8, as the system substitutes it
    const int text = canvas.TextWidth(w.Project.GetVarStr(w.GridManager().GetVMax(), 'V'));
    picture.load(QString::fromStdString(bmp), "BMP");
    EXPECT_EQ(picture.width(), frame.total.x + text + 17 + 16);
    EXPECT_EQ(picture.height(), frame.total.y);

    // The scale's frame spans (right + 10, top) to (right + 27, top + 161), right and bottom
    // edges outside; its bands lie inside.
    const TRect& plot = frame.plot;
    const int l = plot.right + 10;
    const int r = plot.right + 17 + 11;
    const int b = plot.top + 160 + 1;
    EXPECT_EQ(PixelOf(picture, l, plot.top), clBlack);
    EXPECT_EQ(PixelOf(picture, r - 1, b - 1), clBlack);
    EXPECT_EQ(PixelOf(picture, l - 1, plot.top + 5), clWhite);
    EXPECT_EQ(PixelOf(picture, l + 3, b), clWhite);
    const TColor band = PixelOf(picture, l + 3, plot.top + 5);
    EXPECT_NE(band, clWhite);
    EXPECT_NE(band, clBlack);
}

// The project's velocity bounds bound the colour scale: the picture draws a cell slower than
// Vmin, and one faster than Vmax, black, as the viewer does, never in the scale's end colours.
TEST(PictureExport, CellsOutsideTheProjectsVelocityBoundsAreBlack)
{
    struct Case {
        const char* what;
        float vmin, vmax;
        TColor upper, lower; // the 1500 m/s cells above -10 m, the 2500 m/s cells below
    };
    const TColor inside = 1; // any colour but black
    for (const Case& c : {Case{"the top slower than Vmin", 2000.0f, 3000.0f, clBlack, inside},
                          Case{"the bottom faster than Vmax", 1000.0f, 2000.0f, inside, clBlack}}) {
        SCOPED_TRACE(c.what);
        const auto p = SmallProject();
        {
            TCQV2Project project;
            ASSERT_TRUE(project.Load(p.project));
            project.VelBounds.x = c.vmin;
            project.VelBounds.y = c.vmax;
            ASSERT_TRUE(project.Save());
        }
        ViewerStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        TCountingWin& w = *s.w;
        TCImageExpPrn task;
        const QImage picture = PictureWithoutScale(w, task);
        ASSERT_FALSE(picture.isNull());
        const TRect plot = FrameLayoutOf(task).plot;
        // The middle of a cell: x = 56.25 m between the verticals at 50 and 62.5 m, z = -5 m and
        // -15 m in the middle of their rows.
        const auto pixel = [&](float x, float z) {
            const BCFRect& d = task.Domain;
            const int px =
                plot.left + int((x - d.left) / (d.right - d.left) * float(plot.right - plot.left));
            const int py =
                plot.top + int((d.top - z) / (d.top - d.bottom) * float(plot.bottom - plot.top));
            return PixelOf(picture, px, py);
        };
        for (const auto& [z, expected] : {std::pair{-5.0f, c.upper}, std::pair{-15.0f, c.lower}}) {
            if (expected == clBlack) {
                EXPECT_EQ(pixel(56.25f, z), clBlack) << z;
            } else {
                EXPECT_NE(pixel(56.25f, z), clBlack) << z;
                EXPECT_NE(pixel(56.25f, z), clWhite) << z;
            }
        }
    }
}

TEST(PictureExport, ZoomedPictureShowsTheDomainClippedToThePlot)
{
    const auto p = SmallProject();
    ViewerStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TCountingWin& w = *s.w;
    // Cells left of x = 50 blue, right of it red.
    w.ownColour = [](const BCDrawCell& cell, TColor& c) {
        c = cell.tl.x < 50.0f ? kLeftCells : kRightCells;
        return true;
    };
    // The domain's edges cut the cells 12.5..25 and 50..62.5 and the rows around -5 and -15.
    Zoom(w, BCFRect(20.0f, -5.0f, 60.0f, -15.0f));
    TCImageExpPrn task;
    const QImage picture = PictureWithoutScale(w, task);
    ASSERT_FALSE(picture.isNull());
    const TRect plot = FrameLayoutOf(task).plot;
    const int mid = (plot.top + plot.bottom) / 2;

    // x = 50 lies three quarters across the zoomed domain (half across the whole model).
    int change = -1;
    for (int x = plot.left + 3; x < plot.right - 3 && change < 0; ++x)
        if (PixelOf(picture, x, mid) == kRightCells)
            change = x;
    const int expected = plot.left + (plot.right - plot.left) * 3 / 4;
    EXPECT_NEAR(change, expected, 3);
    EXPECT_EQ(PixelOf(picture, plot.left + 4, mid), kLeftCells);
    // The straddling cells stop at the plot's frame: the right margin stays blank.
    EXPECT_EQ(PixelOf(picture, plot.right - 4, mid), kRightCells);
    for (int x = plot.right + 2; x < picture.width(); ++x)
        EXPECT_EQ(PixelOf(picture, x, mid), clWhite) << x;
    for (int y = plot.bottom + 2; y < plot.bottom + 6 && y < picture.height(); ++y)
        EXPECT_NE(PixelOf(picture, (plot.left + plot.right) / 2, y), kLeftCells) << y;
}

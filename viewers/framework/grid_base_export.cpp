// The viewer's side of the picture export: the task that describes the view, its shared
// block and the start of the graphic exporter, the exporter's render request and the picture
// file rendered from the task.
#include "display/plot/frame_layout.h"
#include "foundation/base/number_formats.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/components/mem_image.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/process.h"
#include "platform/ui/child_watch.h"
#include "platform/ui/image_writers.h"
#include "platform/ui/wait_cursor.h"
#include "viewers/framework/framework_strings.h"
#include "viewers/framework/grid_base_win.h"
#include "viewers/framework/picture_task.h"

#include <fmt/format.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

using namespace viewerfw;

namespace
{

constexpr std::uint16_t kRenderRequest = 61;
constexpr std::uint16_t kExporterClosed = 62;
// Room between the plot and the velocity scale, and around the scale's values.
constexpr int kAuxGap = 10;
constexpr int kAuxExtra = 16;

int Decimals(const std::string& format)
{
    int width = 0;
    int decimals = 0;
    FM_GetFormatParams(format, width, decimals);
    return decimals;
}

// The export clip holds only while a picture is rendered, whatever ends the render.
class ExportClipScope
{
  public:
    ExportClipScope(BCFRect& clip, const BCFRect& domain) : clip_(clip) { clip_ = domain; }
    ~ExportClipScope() { clip_.Empty(); }
    ExportClipScope(const ExportClipScope&) = delete;
    ExportClipScope& operator=(const ExportClipScope&) = delete;

  private:
    BCFRect& clip_;
};

} // namespace

std::string TGridBaseWin::GetExportBmpName() const
{
    return qvos::JoinPath(Project.NodeDir, "\\" + AppInfo.Acronym + "gorse.bmp");
}

std::string TGridBaseWin::ExportBlockName() const
{
    return AppInfo.Acronym + std::to_string(AppInfo.ProgId + 1000);
}

void TGridBaseWin::FillExportTask(TCImageExpPrn& task)
{
    task.ImageSize = TPoint(p_imgMain->width(), p_imgMain->height());
    task.AuxSize = TPoint(17, 160);
    task.AuxShown = true;
    task.AuxCaption = LoadStr(sidSpectrumCaption);
    // A zoomed view exports what it shows.
    task.Domain = gridPlotter_.GetZClip();
    task.HAxis.Title = LoadStr(sidDistance);
    task.HAxis.Format = Project.GetVarFormat('X');
    task.HAxis.Side = asTop;
    task.HAxis.Labels = 21;
    task.VAxis.Title = LoadStr(sidElevation);
    task.VAxis.Format = Project.GetVarFormat('Z');
    task.VAxis.Side = asLeft;
    task.VAxis.Labels = 11;
    task.Captions.Credit = LoadStr(sidCredit);
    task.ExportFolder = Project.Impex;
}

int TGridBaseWin::ExportPicture()
{
    TCImageExpPrn task;
    FillExportTask(task);
    // The old block goes first: the new one takes the same name.
    PictureBlock.reset();
    const std::string name = ExportBlockName();
    PictureBlock = task.PublishShared(name);
    if (!PictureBlock)
        return sidExportMemory;

    int decimals = 0;
    try {
        decimals =
            std::max(Decimals(Project.GetVarFormat('X')), Decimals(Project.GetVarFormat('Z')));
    } catch (const qvbase::EConvertError& e) {
        // The exporter then shows whole numbers in its domain edits; the picture is unaffected.
        std::fprintf(stderr, "%s: %s\n", AppInfo.Acronym.c_str(), e.what());
    }
    std::unique_ptr<qvos::Process> child =
        qvos::StartProcess({"gorse.exe", std::to_string(Handle()), name, GetExportBmpName(),
                            std::to_string(decimals)});
    if (!child)
        return sidExportLaunch;
    // The closing record and the exporter's end share one routine, so an exporter that dies
    // without its record still gives the window back.
    exporterPid_ = children_->Watch(std::move(child), [this](const qvui::ChildEnd&) {
        exporterPid_ = 0;
        EndPictureExport();
    });
    return 0;
}

void TGridBaseWin::ExportFinished(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message))
        return;
    if (record.SenderId() != TCIpmSenderId::GraphicExporter || record.Code() != kExporterClosed)
        return;
    // The started exporter's record runs its watch routine, which its exit then does not
    // run a second time.
    if (message.senderPid != 0 && exporterPid_ == message.senderPid &&
        children_->Finish(message.senderPid))
        return;
    EndPictureExport();
}

void TGridBaseWin::EndPictureExport()
{
    if (!ViewState[vsExporting])
        return;
    ViewState.reset(vsExporting);
    AfterExport();
    UpdateControls();
}

std::int64_t TGridBaseWin::WMCopyData(const qvos::Message& message)
{
    TCInterProcMes record;
    if (!record.CrackMessage(message))
        return 0;
    if (record.SenderId() != TCIpmSenderId::GraphicExporter || record.Code() != kRenderRequest)
        return 0;
    // Only the exporter this window started may have a file written in the node folder.
    if (exporterPid_ == 0 || message.senderPid != exporterPid_)
        return 0;
    // The exporter has read the block by now.
    PictureBlock.reset();

    std::string reason;
    TCImageExpPrn task;
    bool done = task.LoadFromBuffer(record.Data(), record.DataSize(), &reason);
    if (done) {
        qvui::WaitCursor busy;
        done = RenderExportPicture(task, reason);
    } else {
        // An older picture must not pass for the one asked for.
        std::error_code ec;
        std::filesystem::remove(GetExportBmpName(), ec);
    }
    if (done)
        return 0;
    // The exporter tells the user that no picture came; the reason stays in the viewer's log.
    std::fprintf(stderr, "%s: the picture was not rendered: %s\n", AppInfo.Acronym.c_str(),
                 reason.c_str());
    return 1;
}

bool TGridBaseWin::RenderExportPicture(TCImageExpPrn& task, std::string& reason)
{
    return WritePictureFile(task, reason, [&](TCanvas& canvas, const TRect& plot) {
        TCGridPlotter1 plotter;
        plotter.OnNextCell = [this](TCGridPlotter1* p, bool flag, TColor& line, TColor& fill) {
            return RenderCell(p, flag, line, fill);
        };
        plotter.OnNextHorizon = [this](TCGridPlotter1* p, int&, int&) { return RenderHorizon(p); };
        plotter.Init(&canvas);
        plotter.SetIniClip(task.Domain);
        plotter.SizeDrawingPad(&plot);
        {
            ExportClipScope clip(ExportClip, task.Domain);
            plotter.RenderGrid(false);
            plotter.RenderHorizons();
            DrawExportOverlay(&canvas, task.Domain, plot);
            // Cells that straddle the domain's edge were drawn whole: the plot frame cuts them.
            plotter.ClipImage();
            plotter.DrawMargins(task.HAxis, task.VAxis, task.Captions);
        }
        if (task.AuxShown) {
            canvas.Brush = TBrush{};
            canvas.Brush.Color = clWhite;
            gridManager_.Spectrum.DrawVertSpect(&canvas,
                                                TRect(plot.right + kAuxGap, plot.top,
                                                      plot.right + task.AuxSize.x + kAuxGap + 1,
                                                      plot.top + task.AuxSize.y + 1));
        }
    });
}

bool TGridBaseWin::WritePictureFile(const TCImageExpPrn& task, std::string& reason,
                                    const std::function<void(TCanvas&, const TRect&)>& draw)
{
    const std::string file = GetExportBmpName();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (!task.Domain.IsNormal()) {
        reason = fmt::format("the domain ({}, {}) to ({}, {}) has no size", task.Domain.left,
                             task.Domain.top, task.Domain.right, task.Domain.bottom);
        return false;
    }
    if (task.ImageSize.x <= 0 || task.ImageSize.y <= 0 ||
        (task.AuxShown && (task.AuxSize.x <= 0 || task.AuxSize.y <= 0))) {
        reason = fmt::format("the image size {} x {} or the auxiliary size {} x {} is empty",
                             task.ImageSize.x, task.ImageSize.y, task.AuxSize.x, task.AuxSize.y);
        return false;
    }

    try {
        QImage bitmap(1, 1, QImage::Format_RGB32);
        TCanvas canvas(&bitmap);
        TRect plot;
        TPoint total;
        LayoutExportPicture(task, canvas, plot, total);
        bitmap = QImage(total.x, total.y, QImage::Format_RGB32);
        if (bitmap.isNull()) {
            reason = fmt::format("a bitmap of {} x {} pixels cannot be made", total.x, total.y);
            return false;
        }
        bitmap.fill(Qt::white);
        draw(canvas, plot);
        if (!qvui::WriteBmp(bitmap, file, &reason))
            return false;
    } catch (const BasePlotError& e) {
        reason = e.GetErrorMes();
        return false;
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    return true;
}

void TGridBaseWin::LayoutExportPicture(const TCImageExpPrn& task, TCanvas& canvas, TRect& plot,
                                       TPoint& total)
{
    // The labels of the task's domain decide the margins: the picture shows that domain.
    TCFrameLayout layout(task.HAxis, task.VAxis, task.Captions, task.ImageSize);
    layout.SetData(&canvas, task.Domain);
    layout.CalcLayout(plot, total);
    if (task.AuxShown) {
        // The scale's values are written in the default font of the stored records.
        canvas.Font = TFont{};
        total.x += canvas.TextWidth(Project.GetVarStr(gridManager_.GetVMax(), 'V')) +
                   task.AuxSize.x + kAuxExtra;
    }
}

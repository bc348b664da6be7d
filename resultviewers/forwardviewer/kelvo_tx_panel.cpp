// The TX panel of the forward-problem result viewer: travel-time curves of the current ray set
// over the model's X axis, its readouts and rubber band, the zoom linked with the model view and
// its history, scrolling of both views, and the picture and ray exports.
#include "foundation/components/mem_image.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/ui/wait_cursor.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_strings.h"
#include "resultviewers/forwardviewer/ray_sample_dlg.h"
#include "resultviewers/forwardviewer/stat_dlg.h"
#include "resultviewers/forwardviewer/tx_grid_dlg.h"
#include "resultviewers/forwardviewer/tx_scale.h"
#include "viewers/framework/framework_strings.h"
#include "viewers/framework/picture_task.h"

#include <QLabel>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <cfloat>
#include <stdexcept>

namespace
{

// First argument of MesBoxC in this file: 0 for the error boxes, 1 for the information boxes.
constexpr int kMbError = 0;
constexpr int kMbInformation = 1;
// Render parts of a zoom: the model view with its axis labels, the TX panel with its labels.
constexpr int kModelParts = 3;
// The TX curves together with the T labels. ZoomToBand adds these parts only while the panel is
// shown.
constexpr int kTXParts = rpTXPanel | rpTXLabels;
// Background of the TX image's pointer hint, set in AdjustHint.
constexpr std::int32_t kTXHintColor = 0xF1F1FE;

} // namespace

// ---- Scale and drawing ----

float TKelvoMainWin::GetRoundedTMax() const
{
    // The panel's clip and top label are built on this value, so it must not fall below Node.TMax.
    // The tests expect a TMax of 0.092 s to get a top label of 0.1.
    return RoundedTMax(Node.TMax, Project.GetVarFormat('T'));
}

// Sets the initial clip to the model's whole X range and to times from 0 up to the rounded
// maximum. It then empties both zoom histories, so ZoomOutView finds no earlier steps to pair with
// the new clip.
void TKelvoMainWin::InitTXPanel()
{
    const BCFRect domain = Model.GetDomainRect();
    try {
        TXPlotter.SizeDrawingPad(nullptr);
        TXPlotter.SetIniClip(BCFRect(domain.left, GetRoundedTMax(), domain.right, 0.0f));
    } catch (const std::exception&) {
        // A panel without size: the clip is set when the panel is drawn with a size.
    }
    ZoomHistM.clear();
    ZoomHistT.clear();
    p_labT->setVisible(true);
    p_imgT->setVisible(true);
}

// Redraws the parts asked for: rpTXResize resizes the pad, and rpTXLabels rewrites the top and
// bottom time labels from the zoomed clip. The curves are drawn only once a ray set exists.
// LastTXModes and LastTXCurves are reset first, so a hidden panel or a failed scale reports no
// passes.
void TKelvoMainWin::DrawTXPanel(int parts)
{
    LastTXModes.clear();
    LastTXCurves = 0;
    if (!IsTXPanelShown())
        return;
    try {
        if (parts & rpTXResize)
            TXPlotter.SizeDrawingPad(nullptr);
        // A panel that got its size only now takes its clip.
        if (TXPlotter.GetIClip().Width() <= 0.0f)
            InitTXPanel();
        // If scaling throws, the panel is left as it was.
        TXPlotter.CalcScaleCoefs();
    } catch (const std::exception&) {
        return;
    }
    if (parts & rpTXLabels) {
        const BCFRect clip = TXPlotter.GetZClip();
        p_labTTop->setText(QString::fromStdString(Project.GetVarStr(clip.top, 'T')));
        p_labTBot->setText(QString::fromStdString(Project.GetVarStr(clip.bottom, 'T')));
    }
    TXPlotter.Clear();
    TXPlotter.DrawXZGrid();
    if (!ViewState[vsRaySet])
        return;
    // Screen drawing uses the margins' TimeDilate, while both export plotters set ExMargin to -1.
    TXPlotter.ExMargin = Margins.TimeDilate;
    DrawTXCurves(TXPlotter);
}

// Tells whether the pass in TXMode draws. 'C' follows the computed show flag; the observed pass
// also needs an inversion project.
bool TKelvoMainWin::IsTXModeShown() const
{
    const TCQueryData& plan = kdm_.GetQueryData();
    if (TXMode == 'C')
        return plan.Show[TCQueryData::sfComputed];
    // Only an inversion project has observed times.
    return Project.IsInvProj() && plan.Show[TCQueryData::sfObserved];
}

// Draws up to two passes of the same ray set, one per curve kind. NextTXCurve feeds the curves
// through OnNextCurve and reads TXMode to tell the kinds apart. LastTXModes records the passes in
// their order: "OC" by default, "CO" with computed over observed, and "O" with only the observed
// flag on. The callback is cleared at the end, so the plotter keeps no call into this window.
void TKelvoMainWin::DrawTXCurves(TCurvePlotter1& plotter)
{
    LastTXModes.clear();
    LastTXCurves = 0;
    plotter.OnNextCurve = [this](TCurvePlotter1* p, TCBaseAttr1& attr) {
        return NextTXCurve(p, attr);
    };
    // The kind drawn second lies on top: computed over observed puts the observed on top.
    const bool over = kdm_.GetQueryData().ComputedOverObserved;
    for (const char mode : {over ? 'C' : 'O', over ? 'O' : 'C'}) {
        TXMode = mode;
        if (!IsTXModeShown())
            continue;
        LastTXModes += mode;
        plotter.DrawAll(false);
    }
    plotter.OnNextCurve = nullptr;
}

// Returning false when FirstTXCurve has no more curves ends DrawAll. On the first curve, an
// observed pass takes the observed-times attributes for all of its curves. A computed pass instead
// resets the remembered wave, so its first curve loads that wave's attributes and later curves
// reload them only when the wave changes.
bool TKelvoMainWin::NextTXCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr)
{
    const bool computed = TXMode == 'C';
    if (plotter->First) {
        if (computed) {
            txWave_ = -1;
        } else if (Attr.size() > static_cast<std::size_t>(kAttrObserved)) {
            attr = TCBaseAttr1();
            Attr[kAttrObserved].GetBaseAttr(attr);
        }
    }
    int wave = 0;
    if (!kdm_.FirstTXCurve(plotter->First, wave))
        return false;
    if (computed && wave != txWave_) {
        attr = TCBaseAttr1();
        Waves.GetBaseDA(wave, attr);
        txWave_ = wave;
    }
    // The whole curve is read, so the next one starts at its own first record.
    std::vector<BCFPoint> curve;
    BCFPoint p(FLT_MAX, 0.0f, 0.0f);
    while (kdm_.NextTXPoint(computed, p))
        curve.push_back(p);
    // One slot more than the curve is needed for the leading pen-up point; a curve of 11 points
    // needs a capacity of 12.
    if (static_cast<int>(curve.size()) + 1 > plotter->Capacity)
        plotter->SetBuffer(static_cast<int>(curve.size()) + 1);
    // Last is reset before the pen-up point, so this curve starts lifted instead of joined to the
    // one before.
    plotter->Last = -1;
    plotter->AddToBuf(BCFPoint(TCurvePlotter1::kPenUp, 0.0f, 0.0f));
    for (const BCFPoint& q : curve)
        if (!plotter->AddToBuf(q))
            break;
    // Counted even when AddToBuf stopped the fill early. The tests read LastTXCurves to see that
    // curves were drawn.
    ++LastTXCurves;
    return true;
}

// ---- Readouts and the TX rubber band ----

void TKelvoMainWin::p_imgTXMouseMove(QObject* sender, int x, int y)
{
    // Moves from any other control clear the status panels. Over the TX image, the panels are
    // cleared only when panel 3 holds text; then panel 1 shows the X and panel 2 the time under
    // the pointer.
    if (!ViewState[vsLoaded])
        return;
    if (sender != p_imgTX) {
        ClearStatusPanels();
        return;
    }
    if (!p_sbarMain[3]->text().isEmpty())
        ClearStatusPanels();
    // If ScreenToReal throws, the readouts stay as they are and TXCursor keeps its last value.
    try {
        TXCursor = TXPlotter.ScreenToReal(TPoint(x, y));
    } catch (const std::exception&) {
        return;
    }
    ShowStatusPanel(1, Project.GetVarStr(TXCursor.x, 'X'));
    ShowStatusPanel(2, Project.GetVarStr(TXCursor.y, 'T'), "T: ");
}

// Only the TX image's hint is changed, and only while main-image hints are on. It shows the time
// on one line and the X on the next.
void TKelvoMainWin::AdjustHint(THintInfo& info)
{
    if (info.HintControl != p_imgTX || !MainImageHints)
        return;
    const BCFPoint p = TXPlotter.ScreenToReal(info.CursorPos);
    info.HintStr = "T: " + Project.GetVarStr(p.y, 'T') + "\nX: " + Project.GetVarStr(p.x, 'X');
    info.HintColor = kTXHintColor;
}

// An unshifted left release that ends a non-empty rubber band opens the band popup at the pointer.
// TXBand keeps the band in real units, combined with the zoomed clip by operator *. TXBandScr
// keeps it in pixels for placing the statistics box.
void TKelvoMainWin::p_imgTXMouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (!ViewState[vsLoaded] || shift != 0 || button != mbLeft || !p_imgTX->RubberBand ||
        p_imgTX->GetRBEmpty())
        return;
    TXBandScr = p_imgTX->GetRBRect();
    TXBand = TXPlotter.ScrRectToReal(TXBandScr) * TXPlotter.GetZClip();
    p_pmRBtx->popup(p_imgTX->mapToGlobal(QPoint(x, y)));
    p_imgTX->RBDestroy(true);
}

void TKelvoMainWin::p_pmRBtxPopup()
{
    // The code gives the directions the band may magnify: 3 enables all three items, 1 only the
    // horizontal one, and 2 only the vertical one. A band without height gives 1.
    const int k = TXPlotter.CanZoomIn(TXBand, Project.GetVarFormat('X'), Project.GetVarFormat('T'));
    p_pmiRBtx_Zoom->setEnabled(k == 3);
    p_pmiRBtx_ZoomH->setEnabled(k == 1 || k == 3);
    p_pmiRBtx_ZoomV->setEnabled(k >= 2);
    MI_SetPopMenuImages(p_pmRBtx, GetDM()->p_imlMain);
}

// The wait cursor lasts only for the computation. The band is added to the sample description
// while the report is shown, then removed, so the description keeps its length. The report box is
// placed over the band's screen rectangle.
void TKelvoMainWin::p_pmRBtx_ErrorClick()
{
    {
        qvui::WaitCursor busy;
        kdm_.ComputeStatistics(TXBand);
    }
    SmplDlg->AddDomainLine(TXBand);
    const QPoint corner = p_imgTX->mapToGlobal(QPoint(TXBandScr.left, TXBandScr.top));
    ShowStatistics(this, kdm_.GetStatsAccumulator(), Project.Impex, SmplDlg->Description(),
                   QRect(corner.x(), corner.y(), TXBandScr.right - TXBandScr.left,
                         TXBandScr.bottom - TXBandScr.top));
    SmplDlg->RemoveLastLine();
}

// ---- Linked zoom ----

int TKelvoMainWin::ZoomToBand(int tag)
{
    // The tag picks the band and the kind. A tens digit of 6 takes the model's rubber band, any
    // other the TX band. A units digit of 0 zooms both ways, 1 horizontally and 2 vertically. So
    // 51 narrows both X ranges to the TX band, and 62 narrows only the model's depth.
    const bool modelBand = tag / 10 == 6;
    const int kind = tag % 10;
    const BCFRect band = modelBand ? RBRect : TXBand;
    BCFRect m = GridPlotter().GetZClip();
    BCFRect t = TXPlotter.GetZClip();
    if (kind == 0) {
        // Both ways: the band's own view takes the whole band, the other view only its X range,
        // since the two views share the X axis.
        BCFRect& own = modelBand ? m : t;
        BCFRect& other = modelBand ? t : m;
        own = band;
        other.left = band.left;
        other.right = band.right;
    } else if (kind == 1) {
        m.left = t.left = band.left;
        m.right = t.right = band.right;
    } else {
        (modelBand ? m : t).top = band.top;
        (modelBand ? m : t).bottom = band.bottom;
    }
    // parts collects the render parts to redraw; 0 tells ZoomCommand that no view was scaled.
    int parts = 0;
    bool modelZoomed = false;
    bool txZoomed = false;
    // A view whose rectangle has no size cannot be scaled: it keeps its view.
    if (modelBand || kind < 2) {
        try {
            GridPlotter().IncZoom(m);
            modelZoomed = true;
            parts |= kModelParts;
        } catch (const BasePlotError&) {
        }
    }
    if (!modelBand || kind < 2) {
        try {
            TXPlotter.IncZoom(t);
            txZoomed = true;
            if (IsTXPanelShown())
                parts |= kTXParts;
        } catch (const BasePlotError&) {
        }
    }
    // One history entry per step records which views took it, so ZoomOutView can step them back
    // together. A step that zoomed neither view adds no entry.
    if (modelZoomed || txZoomed) {
        ZoomHistM.push_back(modelZoomed);
        ZoomHistT.push_back(txZoomed);
    }
    SyncRayPlotter();
    UpdateTXScrollBar(false);
    UpdateScrollBars(false);
    return parts;
}

// Steps back or fully unzooms the view asked for. The other view goes too when the latest history
// entry shows it took part in that step. If the asked view is not zoomed, it returns 0 and leaves
// the histories untouched. A full unzoom clears both histories, so a view left zoomed can then
// only step back on its own.
int TKelvoMainWin::ZoomOutView(bool model, bool oneStep)
{
    auto zoomOut = [this, oneStep](bool onModel) {
        if (onModel) {
            if (GridPlotter().GetZoomLevel() == 0)
                return 0;
            ZoomOut(oneStep);
            SyncRayPlotter();
            UpdateScrollBars(false);
            return kModelParts;
        }
        if (TXPlotter.GetZoomLevel() == 0)
            return 0;
        if (oneStep)
            TXPlotter.DecZoom();
        else
            TXPlotter.UnZoom();
        UpdateTXScrollBar(false);
        return kTXParts;
    };
    int parts = zoomOut(model);
    if (parts == 0)
        return 0;
    const std::vector<bool>& other = model ? ZoomHistT : ZoomHistM;
    if (!other.empty() && other.back())
        parts |= zoomOut(!model);
    // One step drops the latest entry of both histories, matching ZoomToBand pushing to both
    // together.
    if (oneStep) {
        if (!ZoomHistM.empty())
            ZoomHistM.pop_back();
        if (!ZoomHistT.empty())
            ZoomHistT.pop_back();
    } else {
        ZoomHistM.clear();
        ZoomHistT.clear();
    }
    return parts;
}

void TKelvoMainWin::ZoomCommand(int tag)
{
    // If no view could be scaled, the magnification message is shown and nothing is redrawn.
    const int parts = ZoomToBand(tag);
    if (parts == 0) {
        MesBoxC(kMbInformation, Handle(), Str(viewerfw::sidMagnification), "");
        return;
    }
    Redraw(parts, 0);
    ViewState.reset(vsUndo);
    UpdateControls();
}

void TKelvoMainWin::ZoomOutCommand(bool model, bool oneStep)
{
    int parts = 0;
    // A plotter error is reported, and parts stays 0, so nothing is redrawn.
    try {
        parts = ZoomOutView(model, oneStep);
    } catch (const BasePlotError& e) {
        ShowPlotError("The view cannot be reduced.", e);
    }
    if (parts == 0)
        return;
    Redraw(parts, 0);
    ViewState.reset(vsUndo);
    UpdateControls();
}

// ---- Scrolling ----

bool TKelvoMainWin::ScrollView(QScrollBar* bar, int oldPos, int newPos)
{
    // Only the horizontal model bar moves the TX curves; every other bar goes to the base class
    // unchanged.
    if (bar != p_obarH)
        return TGridBaseWin::ScrollView(bar, oldPos, newPos);
    // The TX curves follow the model by the distance the model moved.
    const BCFRect before = GridPlotter().GetZClip();
    const bool moved = TGridBaseWin::ScrollView(bar, oldPos, newPos);
    if (moved) {
        const BCFRect after = GridPlotter().GetZClip();
        // The shift is the change in the model's left edge. A move from 200 to 350 shifts the
        // curves by 150, so both X ranges stay equal.
        TXPlotter.ScrollTo(BCFPoint(after.left - before.left, 0.0f, 0.0f));
        Redraw(rpTXPanel, 0);
    }
    return moved;
}

// Sets the vertical TX bar from the plotter's range, page and position. With keep false, the bar
// is first enabled only if the panel is zoomed and the range allows a single step. The page is at
// least 7, and the maximum is range minus page, never below 0: a range of 100 with a page of 20
// gives 80. Signals are blocked, so p_obarTVScroll does not run while the bar is set.
void TKelvoMainWin::UpdateTXScrollBar(bool keep)
{
    if (!ViewState[vsLoaded])
        return;
    int range = 0;
    int page = 0;
    int pos = 0;
    TXPlotter.SetScrollBarV(range, page, pos);
    if (!keep)
        p_obarTV->setEnabled(TXPlotter.GetZoomLevel() != 0 &&
                             TXPlotter.CanScrollV(range, p_obarTV->singleStep()));
    if (!p_obarTV->isEnabled())
        return;
    const QSignalBlocker quiet(p_obarTV);
    p_obarTV->setPageStep(std::max(7, page));
    p_obarTV->setRange(0, std::max(0, range - page));
    p_obarTV->setValue(pos);
    txBarLast_ = p_obarTV->value();
}

void TKelvoMainWin::p_obarTVScroll(int newPos)
{
    int range = 0;
    int page = 0;
    int pos = 0;
    TXPlotter.SetScrollBarV(range, page, pos);
    int to = newPos;
    // ScrollTo may change the target. The bar is then moved to that target without sending a new
    // signal. txBarLast_ keeps the bar's real value, so the next move is measured from it.
    if (TXPlotter.ScrollTo('V', range, p_obarTV->singleStep(), txBarLast_, to)) {
        Redraw(rpTXPanel, 0);
        if (to != newPos) {
            const QSignalBlocker quiet(p_obarTV);
            p_obarTV->setValue(to);
        }
    }
    txBarLast_ = p_obarTV->value();
}

// ---- TX grid ----

void TKelvoMainWin::p_mmiSet_CordClick()
{
    // The dialog edits a copy of the grid, and only OK passes it on. The plotter gets the show
    // flag, colour and steps, with -1 for the background argument.
    TCXZGrid grid;
    TXPlotter.GetBaseParamCopy(grid);
    if (!ShowTXGridDlg(this, grid))
        return;
    TXPlotter.SetBaseParams(grid.Show ? 1 : 0, grid.Color, -1, grid.XStep, grid.ZStep);
    Redraw(rpTXPanel, 0);
}

// ---- Exports ----

void TKelvoMainWin::p_mmiFile_ExpTxClick()
{
    // vsTXExport is set first, so FillExportTask and RenderExportPicture take the TX panel. A
    // nonzero result is a string id for the error box, and the flag is then dropped. On success
    // the flag stays until AfterExport.
    ViewState.set(vsTXExport);
    const int id = ExportPicture();
    if (id != 0) {
        ViewState.reset(vsTXExport);
        MesBoxC(kMbError, Handle(), Str(id), "");
        return;
    }
    ViewState.set(vsExporting);
    UpdateControls();
}

// For a TX export, the size, domain and axes come from the panel instead: the zoomed clip, the X
// axis at the bottom, and a time axis in the T format.
void TKelvoMainWin::FillExportTask(TCImageExpPrn& task)
{
    TGridBaseWin::FillExportTask(task);
    if (!ViewState[vsTXExport])
        return;
    task.ImageSize = TPoint(p_imgTX->width(), p_imgTX->height());
    task.AuxShown = false;
    task.AuxCaption.clear();
    task.Domain = TXPlotter.GetZClip();
    task.HAxis.Side = asBottom;
    task.VAxis.Title = "Traveltime";
    task.VAxis.Format = Project.GetVarFormat('T');
}

bool TKelvoMainWin::RenderExportPicture(TCImageExpPrn& task, std::string& reason)
{
    if (ViewState[vsTXExport])
        return RenderTXPicture(task, reason);
    return TGridBaseWin::RenderExportPicture(task, reason);
}

void TKelvoMainWin::AfterExport()
{
    // Only the TX flag is cleared, so the next export renders the model again.
    ViewState.reset(vsTXExport);
}

// Uses a plotter of its own, so the screen's ray plotter and its clip are untouched. Rays are
// drawn if shown, then sources before receivers, each only if shown. SpreadMode tells
// NextSpreadMarker which set to give.
void TKelvoMainWin::DrawExportOverlay(TCanvas* canvas, const BCFRect& domain, const TRect& plot)
{
    if (!ViewState[vsRaySet])
        return;
    // The rays of the picture are clipped to its whole domain, not to the screen's view.
    TCurvePlotter1 plotter;
    // At least 2 points, even when the node's first buffer size is smaller.
    plotter.Init(canvas, std::max(2, Node.FirstBufferSize()));
    plotter.SetIniClip(domain);
    plotter.SizeDrawingPad(&plot);
    plotter.ExMargin = -1;
    plotter.OnNextCurve = [this](TCurvePlotter1* p, TCBaseAttr1& attr) {
        return NextRayCurve(p, attr);
    };
    plotter.OnNextPoint = [this](TCurvePlotter1* p, TCBaseAttr1& attr, BCFPoint& at) {
        return NextSpreadMarker(p, attr, at);
    };
    const TCQueryData& plan = kdm_.GetQueryData();
    if (plan.Show[TCQueryData::sfRays])
        plotter.DrawAll(false);
    for (const char kind : {'S', 'R'}) {
        if (!plan.Show[kind == 'S' ? TCQueryData::sfSources : TCQueryData::sfReceivers])
            continue;
        SpreadMode = kind;
        plotter.DrawPointSet(false);
    }
}

// A new plotter copies the screen panel's grid settings, including its background, and takes the
// task's domain. The curves come from the same passes as on screen, so LastTXModes and
// LastTXCurves are rewritten too. The margins and axes are drawn after the image is clipped.
bool TKelvoMainWin::RenderTXPicture(TCImageExpPrn& task, std::string& reason)
{
    task.AuxShown = false;
    return WritePictureFile(task, reason, [&](TCanvas& canvas, const TRect& plot) {
        TCurvePlotter1 plotter;
        plotter.Init(&canvas, std::max(2, Node.FirstBufferSize()));
        TCXZGrid grid;
        TXPlotter.GetBaseParamCopy(grid);
        plotter.SetBaseParams(grid.Show ? 1 : 0, grid.Color, grid.BkColor, grid.XStep, grid.ZStep);
        plotter.SetIniClip(task.Domain);
        plotter.SizeDrawingPad(&plot);
        plotter.ExMargin = -1;
        plotter.Clear();
        plotter.DrawXZGrid();
        if (ViewState[vsRaySet])
            DrawTXCurves(plotter);
        plotter.ClipImage();
        plotter.DrawMargins(task.HAxis, task.VAxis, task.Captions);
    });
}

void TKelvoMainWin::p_mmiFile_AsciiExpKelvoClick()
{
    // The export needs a valid ray coverage; until then only the message is shown. Once the
    // exporter has started, the window is disabled.
    if (!kdm_.CoverageValid) {
        MesBoxC(kMbInformation, Handle(), Str(kelvo::sidAsciiNeedsCoverage), "");
        return;
    }
    if (StartRayExport())
        setEnabled(false);
}

bool TKelvoMainWin::StartRayExport()
{
    // "0": the current set holds every ray of the catalogue; "1": a sample.
    const bool every = kdm_.GetCurrentCount() == kdm_.CatalogueCount();
    // The arguments are the program, the node folder, this window's handle as text, and the set
    // flag.
    return StartTextExporter(
        {"xkelvo.exe", Project.NodeDir, std::to_string(Handle()), every ? "0" : "1"});
}

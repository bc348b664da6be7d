// What the forward-problem result viewer draws over the model: the rays of the current set in
// their waves' attributes, the sampled sources and receivers, the show switches of the ray
// popup, and the commands on the cells whose velocity the inversion keeps.
#include "foundation/base/programs.h"
#include "foundation/components/mem_image.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "resultviewers/forwardviewer/fix_list_dlg.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_strings.h"
#include "resultviewers/forwardviewer/ray_err_dlg.h"
#include "resultviewers/forwardviewer/ray_sample_dlg.h"

#include <fmt/printf.h>

#include <QMenu>

#include <algorithm>
#include <cfloat>
#include <stdexcept>

namespace
{

// MesBoxC kinds.
constexpr int kMbInformation = 1;
constexpr int kMbConfirmation = 2;

// The show flags a redraw of the model (rays, sources, receivers) or of the TX panel follows.
constexpr int kModelFlags = 0b00111;
constexpr int kTXFlags = 0b11000;

} // namespace

// ---- Rays and markers ----

bool TKelvoMainWin::NextRayCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr)
{
    if (plotter->First)
        rayWave_ = -1;
    // A new pass forgets the last pass's wave, so the first ray served compares against -1 rather
    // than a stale wave.
    int wave = 0;
    if (!kdm_.NextRay(plotter->First, wave))
        return false;
    // Attributes are rebuilt only when the wave changes; otherwise `attr` keeps whatever the
    // plotter left in it. For waves 0, 0, 1 the loads happen at the first and third rays.
    if (wave != rayWave_) {
        attr = TCBaseAttr1();
        Waves.GetBaseDA(wave, attr);
        // The width comes from the node settings, not from the wave, so it is set again after
        // every reload.
        attr.LineWidth = static_cast<std::int16_t>(Node.RayPix);
        rayWave_ = wave;
    }
    std::vector<BCFPoint> ray;
    BCFPoint p(FLT_MAX, 0.0f, 0.0f);
    while (kdm_.NextRayPoint(p))
        ray.push_back(p);
    // A ray longer than the buffer grows it rather than being cut.
    if (static_cast<int>(ray.size()) > plotter->Capacity)
        plotter->SetBuffer(static_cast<int>(ray.size()));
    // The buffer is restarted with a pen-up point so this ray is not joined to the end of the
    // previous one.
    plotter->Last = -1;
    plotter->AddToBuf(BCFPoint(TCurvePlotter1::kPenUp, 0.0f, 0.0f));
    // The loop stops at the first point the plotter refuses, so the ray is drawn up to that point.
    for (const BCFPoint& q : ray)
        if (!plotter->AddToBuf(q))
            break;
    ++LastRayPass.rays;
    // `longest` counts the ray's own points; the leading pen-up point is not included.
    LastRayPass.longest = std::max(LastRayPass.longest, static_cast<int>(ray.size()));
    return true;
}

bool TKelvoMainWin::NextSpreadMarker(TCurvePlotter1*, TCBaseAttr1& attr, BCFPoint& p)
{
    // Attributes are set only at a pen-up point. If `Attr` is too short for the entry, `attr` is
    // left unchanged.
    if (p.x == TCurvePlotter1::kPenUp) {
        const std::size_t entry = SpreadMode == 'S' ? kAttrSources : kAttrReceivers;
        if (entry < Attr.size())
            Attr[entry].GetBaseAttr(attr);
    }
    // `SpreadMode` is set by `DrawSpreadMarkers` before the draw. 'S' gives sources and anything
    // else gives receivers.
    return kdm_.NextSampledSR(SpreadMode, p, nullptr);
}

void TKelvoMainWin::DrawRays()
{
    // The statistics are cleared before the show checks, so a hidden or missing ray set reports
    // zero rays.
    LastRayPass = TRayPass();
    if (!ViewState[vsRaySet] || !kdm_.GetQueryData().Show[TCQueryData::sfRays])
        return;
    SyncRayPlotter();
    RayPlotter.ExMargin = Margins.RayDilate;
    // The callback exists only for this draw and is removed afterwards. Any other drawing with
    // `RayPlotter` therefore never reaches `NextRayCurve`.
    RayPlotter.OnNextCurve = [this](TCurvePlotter1* plotter, TCBaseAttr1& attr) {
        return NextRayCurve(plotter, attr);
    };
    LastRayPass.whole = RayPlotter.DrawAll(false);
    RayPlotter.OnNextCurve = nullptr;
}

int TKelvoMainWin::DrawSpreadMarkers(char kind)
{
    const int flag = kind == 'S' ? TCQueryData::sfSources : TCQueryData::sfReceivers;
    if (!ViewState[vsRaySet] || !kdm_.GetQueryData().Show[static_cast<std::size_t>(flag)])
        return 0;
    SyncRayPlotter();
    SpreadMode = kind;
    int placed = 0;
    // `placed` is captured by reference, so the callback must be cleared before this function
    // returns.
    RayPlotter.OnNextPoint = [&](TCurvePlotter1* plotter, TCBaseAttr1& attr, BCFPoint& p) {
        const bool more = NextSpreadMarker(plotter, attr, p);
        // Only points actually served are counted. The count is 0 when the markers are hidden.
        placed += more ? 1 : 0;
        return more;
    };
    RayPlotter.DrawPointSet(false);
    RayPlotter.OnNextPoint = nullptr;
    return placed;
}

void TKelvoMainWin::DrawSources()
{
    LastSources = DrawSpreadMarkers('S');
}

void TKelvoMainWin::DrawReceivers()
{
    LastReceivers = DrawSpreadMarkers('R');
}

// ---- The ray popup ----

void TKelvoMainWin::p_pmRayPopup()
{
    const TCQueryData& plan = kdm_.GetQueryData();
    p_pmiRay_Ray->setChecked(plan.Show[TCQueryData::sfRays]);
    p_pmiRay_Src->setChecked(plan.Show[TCQueryData::sfSources]);
    p_pmiRay_Rcv->setChecked(plan.Show[TCQueryData::sfReceivers]);
    p_pmiRay_TXc->setChecked(plan.Show[TCQueryData::sfComputed]);
    // The observed and computed-over-observed items are refreshed only while the separator that
    // precedes them is visible.
    if (p_pmiSep1->isVisible()) {
        p_pmiRay_TXo->setChecked(plan.Show[TCQueryData::sfObserved]);
        p_pmiRay_Over->setChecked(plan.ComputedOverObserved);
    }
    MI_SetPopMenuImages(p_pmRay, GetDM()->p_imlMain);
}

void TKelvoMainWin::p_pmiRay_Click(int tag)
{
    TCQueryData& plan = kdm_.GetQueryData();
    int parts = 0;
    // Tags below `sfCount` toggle one show flag, `sfCount` turns every flag on, and `sfCount + 1`
    // toggles computed-over-observed. Any other tag does nothing.
    if (tag >= 0 && tag < TCQueryData::sfCount) {
        auto& flag = plan.Show[static_cast<std::size_t>(tag)];
        flag = !flag;
        SmplDlg->ApplyShowFlags(plan.GetShowFlags());
        // Ray and marker flags redraw the model (part 1); the rest redraw only the TX panel.
        parts = tag <= TCQueryData::sfReceivers ? 1 : rpTXPanel;
    } else if (tag == TCQueryData::sfCount) {
        const int before = plan.GetShowFlags();
        // With five flags, `all` is 0b11111 = 31. If `before` is 0b00110, `turnedOn` is 0b11001,
        // so both the model and the TX panel are redrawn.
        const int all = (1 << TCQueryData::sfCount) - 1;
        const int turnedOn = all & ~before;
        // When every flag is already on, the command only beeps and nothing is redrawn.
        if (turnedOn == 0) {
            qvos::Beep();
            return;
        }
        plan.SetShowFlags(all);
        SmplDlg->ApplyShowFlags(plan.GetShowFlags());
        parts = ((turnedOn & kModelFlags) ? 1 : 0) | ((turnedOn & kTXFlags) ? rpTXPanel : 0);
    } else if (tag == TCQueryData::sfCount + 1) {
        plan.ComputedOverObserved = !plan.ComputedOverObserved;
        parts = rpTXPanel;
    }
    if (parts != 0)
        Redraw(parts, 0);
}

// ---- Error distribution ----

void TKelvoMainWin::p_mmiRay_ErrorClick()
{
    TRayErrDistrDlg dialog(this);
    W_PosCreatedForm(this, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    ShowBusyStatus(Str(kelvo::sidComputingErrDistr));
    // If `Setup` throws, the busy status is cleared, the error text is shown and the dialog never
    // opens.
    try {
        dialog.Setup(kdm_, Project.NodeDir);
    } catch (const std::exception& e) {
        ShowBusyStatus("");
        MesBoxC(0, Handle(), e.what(), "");
        return;
    }
    ShowBusyStatus("");
    dialog.exec();
}

// ---- Fixed cells ----

void TKelvoMainWin::p_mmiFix_ListClick()
{
    const int result = ShowFixList(this, Handle(), Model, Project, &GetDM()->p_imlMain);
    repaint();
    // A negative result means there are no fixed cells. A positive result means changes were
    // accepted, and 0 leaves the display as it is.
    if (result < 0)
        MesBoxC(kMbInformation, Handle(), Str(kelvo::sidNoFixedCell), "");
    else if (result > 0)
        RefreshFixDisplay();
    PtrImage.MoveTo();
}

void TKelvoMainWin::p_mmiFix_ShowClick()
{
    // With no fixes, the show switch is left untouched and only the menus are updated.
    if (Model.GetNumOfFixes() == 0) {
        MesBoxC(kMbInformation, Handle(), Str(kelvo::sidNoFixedCell), "");
        UpdateMenus(false);
        return;
    }
    ViewState.flip(vsFixShown);
    Redraw(1, 0);
    UpdateControls();
}

void TKelvoMainWin::p_mmiFix_AllClick()
{
    if (Model.GetNumOfFixes() == 0) {
        MesBoxC(kMbInformation, Handle(), Str(kelvo::sidNoFixedCell), "");
        return;
    }
    // Only answer 1 releases the cells; any other answer returns with the fixes kept.
    if (MesBoxC(kMbConfirmation, Handle(), Str(kelvo::sidConfirmFreeAll), "") != 1)
        return;
    repaint();
    const int n = Model.FreeAllCells();
    // While the fixes are shown, the refresh replaces the count message. Since no fix remains,
    // that refresh also ends the fix display.
    if (ViewState[vsFixShown])
        RefreshFixDisplay();
    else
        MesBoxC(kMbInformation, Handle(), fmt::sprintf(Str(kelvo::sidCellsFreed), n), "");
}

void TKelvoMainWin::p_pmiSel_FixClick(bool fix)
{
    // A null band fixes or releases the current selection. After fixing, the selection is dropped;
    // after releasing, the display is refreshed in case no fix is left.
    const int n = Model.FixSelectedSubgrid(fix, nullptr);
    MesBoxC(kMbInformation, Handle(),
            fmt::sprintf(Str(fix ? kelvo::sidCellsFixed : kelvo::sidCellsFreed), n), "");
    repaint();
    if (fix)
        p_pmiSel_UnselectClick();
    else
        RefreshFixDisplay();
}

void TKelvoMainWin::p_pmRBgd_FixClick(bool fix)
{
    // The band is passed as a copy of `RBRect`.
    BCFRect band = RBRect;
    Model.FixSelectedSubgrid(fix, &band);
    if (fix)
        Redraw(1, 0);
    else
        RefreshFixDisplay();
}

void TKelvoMainWin::RefreshFixDisplay()
{
    // The fix display is never left on once the model holds no fixed cell.
    if (ViewState[vsFixShown] && Model.GetNumOfFixes() == 0) {
        ViewState.reset(vsFixShown);
        UpdateControls();
    }
    Redraw(1, 0);
}

void TKelvoMainWin::p_imgMainDblClickKelvo()
{
    // Double clicks are ignored while fixes are shown, so nothing is selected then.
    if (ViewState[vsFixShown])
        return;
    p_imgMainDblClick();
}

void TKelvoMainWin::PrepareRBPopup()
{
    TGridBaseWin::PrepareRBPopup();
    const bool shown = ViewState[vsFixShown];
    const bool free = !CanSelectSubgrid() && !CoverageShown();
    // While fixes are shown, the selection items are hidden in favour of the fix commands. They
    // are enabled only when no subgrid can be selected and coverage is not shown.
    for (QAction* a : {p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer}) {
        a->setVisible(!shown);
        a->setEnabled(free);
    }
    // Fix and free commands appear only outside modelling projects, and only while the fixes are
    // shown.
    const bool fixes = Project.Kind != pkModelling && shown;
    p_pmRBgd_Fix->setVisible(fixes);
    p_pmRBgd_Free->setVisible(fixes);
}

void TKelvoMainWin::PrepareSelPopup()
{
    TGridBaseWin::PrepareSelPopup();
    // Modelling projects never offer fixing from the selection popup.
    const bool fixes = Project.Kind != pkModelling;
    p_pmiSel_Fix->setVisible(fixes);
    p_pmiSel_Free->setVisible(fixes);
}

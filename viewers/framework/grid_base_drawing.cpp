// The viewer base window's drawing and interaction: the plotters with their cell, horizon and
// profile sources, the cursor readouts, the mouse on the main image, the popups, zoom,
// scrolling and hints.
#include "display/plot/plot_records.h"
#include "foundation/components/mem_image.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/wait_cursor.h"
#include "viewers/framework/framework_strings.h"
#include "viewers/framework/grid_base_win.h"
#include "viewers/framework/mav_dm.h"

#include <fmt/format.h>

#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>

#include <cfloat>

using namespace viewerfw;

namespace
{

// An x below every vertical restarts a walk of the model's drawing iterators.
constexpr float kRestartWalk = -FLT_MAX;
// The velocity profile plot's background colour, handed to the curve plotter in SetupPlotters.
constexpr TColor kProfileBackground = 0xD0D8DB;
// Box kinds passed as the first argument of MesBoxC: this one for failures, the next for plain
// reports.
constexpr int kMbError = 0;
constexpr int kMbInformation = 1;

// The scroll code of a scroll bar's action.
int ScrollCodeOf(const QScrollBar* bar, int action)
{
    // The action is passed on together with whether the thumb is being held, so ScrollCodeOfAction
    // can tell a drag apart from a click on the track or an arrow.
    return ScrollCodeOfAction(action, bar->isSliderDown());
}

// Moves the bar's thumb without the bar reporting the move as the user's: a report would run
// the scroll handler again from inside itself.
void PlaceThumb(QScrollBar* bar, int pos)
{
    // The blocker lasts until the function returns, so only this one thumb move is silenced.
    const QSignalBlocker quiet(bar);
    bar->setSliderPosition(pos);
}

} // namespace

// Wires the three images' mouse moves, the main image's clicks, the two context menus, every
// popup's refresh and item actions, and both scroll bars to the handlers below. Qt adds a further
// connection on each connect call, so calling this twice would run every handler twice.
void TGridBaseWin::ConnectInteraction()
{
    // All three images share one move handler; the image itself is passed along so the handler can
    // pick its readout by the image's tag (990, 991 or 992).
    for (TMemImage* image : {p_imgMain, p_imgSp, p_imgVP})
        connect(image, &TMemImage::OnMouseMove, this,
                [this, image](TShiftState s, int x, int y) { p_imgMainMouseMove(image, s, x, y); });
    connect(p_imgMain, &TMemImage::OnMouseDown, this, &TGridBaseWin::p_imgMainMouseDown);
    connect(p_imgMain, &TMemImage::OnMouseUp, this, &TGridBaseWin::p_imgMainMouseUp);
    connect(p_imgMain, &TMemImage::OnDblClick, this, &TGridBaseWin::p_imgMainDblClick);
    // A right click on the spectrum or profile image opens its own menu at the click, mapped from
    // image to screen coordinates.
    connect(p_imgSp, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { p_pmSP->popup(p_imgSp->mapToGlobal(at)); });
    connect(p_imgVP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { p_pmVP->popup(p_imgVP->mapToGlobal(at)); });

    // Each popup refreshes its items' enabled and checked states just before it shows, so they
    // reflect the view at that moment.
    for (QMenu* m : {p_pmFlags, p_pmRBgd, p_pmGrid, p_pmSel, p_pmSP, p_pmVP})
        connect(m, &QMenu::aboutToShow, this, [this, m] { UpdatePopupItems(m); });
    // The zoom target is kept; the band goes when its popup closes.
    connect(p_pmRBgd, &QMenu::aboutToHide, this, [this] {
        if (!p_imgMain->GetRBEmpty())
            p_imgMain->RBDestroy(true);
    });

    // Binds an action's triggered signal to a handler with this window as context, so the
    // connection goes away with the window.
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    // The tag is read when the item fires; p_pmiFlags_Click knows 10, 20, 30 and 40 and ignores
    // any other.
    for (QAction* a : {p_pmiFlags_Lines, p_pmiFlags_Cells, p_pmiFlags_Horzn, p_pmiFlags_Spect})
        on(a, [this, a] { p_pmiFlags_Click(Tag(a)); });
    // p_pmiRB_ZoomClick uses the tag modulo 10 as the zoom kind: 1 narrows only the horizontal
    // extent, 2 only the vertical, any other value both.
    for (QAction* a : {p_pmiRB_Zoom, p_pmiRB_ZoomH, p_pmiRB_ZoomV})
        on(a, [this, a] { p_pmiRB_ZoomClick(Tag(a)); });
    // These tags index the shape table in p_pmiRB_SelClick, so they must be 0, 1 and 2.
    for (QAction* a : {p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer})
        on(a, [this, a] { p_pmiRB_SelClick(Tag(a)); });
    on(p_pmiRB_Props, [this] { EditRubberBand(); });
    // This unzoom item passes its own tag, while the selection popup's unzoom item passes 0.
    on(p_pmiGrid_Zoom, [this] { p_mmiView_UnzoomClick(Tag(p_pmiGrid_Zoom)); });
    for (QAction* a : {p_pmiGrid_SelCell, p_pmiGrid_SelRow, p_pmiGrid_SelCol, p_pmiGrid_SelLayer,
                       p_pmiGrid_SelAll})
        on(a, [this, a] { p_pmiGrid_SelClick(a); });
    on(p_pmiSel_Unselect, [this] { p_pmiSel_UnselectClick(); });
    on(p_pmiSel_Zoom, [this] { p_mmiView_UnzoomClick(0); });
    on(p_pmiSP_Assign, [this] { p_pmiSP_AssignClick(); });
    for (QAction* a : {p_pmiSP_Line, p_pmiSP_Cont})
        on(a, [this, a] { p_pmiSP_KindClick(Tag(a)); });
    on(p_pmiSP_Edit, [this] { p_mmiSet_GridClick(2); });
    // false checks the profile's column only; true checks the whole model, which p_pmiVP_ColClick
    // sends as column 0.
    on(p_pmiVP_Col, [this] { p_pmiVP_ColClick(false); });
    on(p_pmiVP_Model, [this] { p_pmiVP_ColClick(true); });

    for (QScrollBar* bar : {p_obarH, p_obarV}) {
        // When actionTriggered fires, Qt has already moved sliderPosition but not value, so
        // HandleScroll gets the old place from value() and the new one from newPos.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            HandleScroll(bar, ScrollCodeOf(bar, action), bar->sliderPosition());
        });
        // On release a position code and then an end code are sent, so a drag lands at its final
        // place before the scroll sequence is closed.
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar] {
            HandleScroll(bar, scPosition, bar->sliderPosition());
            HandleScroll(bar, scEndScroll, bar->sliderPosition());
        });
    }
}

// ---- Plotters ----

void TGridBaseWin::SetupPlotters()
{
    // Space is divided by 100 before the model's upper bound is corrected; for example, a Space of
    // 5 is passed as 0.05.
    Model.CorrectUpperBound(static_cast<float>(gridManager_.Space) / 100.0f);
    // The plotter calls back into this window for each cell and horizon; RenderCell and
    // RenderHorizon keep the walk state between calls.
    gridPlotter_.OnNextCell = [this](TCGridPlotter1* p, bool flag, TColor& line, TColor& fill) {
        return RenderCell(p, flag, line, fill);
    };
    gridPlotter_.OnNextHorizon = [this](TCGridPlotter1* p, int&, int&) { return RenderHorizon(p); };
    gridPlotter_.Init(p_imgMain->GetMemCanvas());
    // A failing initial clip is reported, but setup goes on so the rest of the window is still
    // laid out.
    try {
        gridPlotter_.SetIniClip(Model.GetDomainRect());
    } catch (const BasePlotError& e) {
        ShowPlotError("The model cannot be drawn.", e);
    }

    curvePlotter_.OnNextCurve = [this](TCurvePlotter1* p, TCBaseAttr1& attr) {
        return RenderVelocityProfile(p, attr);
    };
    // The curve plotter is sized by the grid's count of rows, Model.GetGridSize().y.
    curvePlotter_.Init(p_imgVP->GetMemCanvas(), Model.GetGridSize().y);
    curvePlotter_.SetBaseParams(-1, -1, kProfileBackground, 20, 10);
    // The profile starts at the domain's top; SetProfileClip also decides whether the profile may
    // be drawn at all.
    SetProfileClip(Model.GetDomainRect().top);

    // The right panel takes three fifths of the pad's width and the top panel half its height; a
    // pad 500 wide gives a panel 300 wide.
    p_panBRight->setFixedWidth(p_panPad->width() * 3 / 5);
    p_panLTop->setFixedHeight(p_panPad->height() / 2);
    for (QWidget* w : std::initializer_list<QWidget*>{p_labX, p_imgX, p_labZ, p_imgZ, p_imgSp})
        w->setVisible(true);
    p_splitSp->update();
    p_imgVP->Clear(clBtnFace);
    p_imgVP->ShowMem();
}

// The clip runs across the spectrum's velocity range and down from top to the domain's bottom.
// profileDrawable_ is cleared first, so on either failure Render clears the profile image instead
// of drawing it.
bool TGridBaseWin::SetProfileClip(float top)
{
    const BCFRect r(gridManager_.GetVMin(), top, gridManager_.GetVMax(),
                    Model.GetDomainRect().bottom);
    profileDrawable_ = false;
    // A velocity range without width or a depth without height is refused up front, with the two
    // velocity bounds shown to the user.
    if (!PlotRectHasSize(r)) {
        MesBoxC(kMbError, Handle(),
                fmt::format("The velocity profile cannot be drawn: the velocity range of the "
                            "spectrum ({} to {}) is empty.\nSet other bounds under Grid "
                            "Properties.",
                            Project.GetVarStr(r.left, 'V'), Project.GetVarStr(r.right, 'V')),
                "");
        return false;
    }
    try {
        curvePlotter_.SetIniClip(r);
    } catch (const BasePlotError& e) {
        ShowPlotError("The velocity profile cannot be drawn.", e);
        return false;
    }
    profileDrawable_ = true;
    return true;
}

// Repeats the grid half of SetupPlotters: it corrects the model's upper bound from Space and
// resets the grid plotter's initial clip, reporting a failure instead of letting it escape.
void TGridBaseWin::ResetPlotBounds()
{
    Model.CorrectUpperBound(static_cast<float>(gridManager_.Space) / 100.0f);
    try {
        gridPlotter_.SetIniClip(Model.GetDomainRect());
    } catch (const BasePlotError& e) {
        ShowPlotError("The model cannot be drawn.", e);
    }
}

void TGridBaseWin::ShowPlotError(const std::string& what, const std::exception& e)
{
    // A plot error's own message is preferred; any other exception falls back to what().
    const auto* plot = dynamic_cast<const BasePlotError*>(&e);
    MesBoxC(kMbError, Handle(), what + "\n" + (plot ? plot->GetErrorMes() : e.what()), "");
}

// ---- Drawing ----

void TGridBaseWin::Redraw(int parts, int flag)
{
    // While vsNoRedraw is set, nothing is drawn and the main image is left as it is.
    if (ViewState[vsNoRedraw])
        return;
    // The wait cursor lasts until Redraw returns, so it covers both rendering and showing the main
    // image.
    qvui::WaitCursor busy;
    RenderParts(parts, flag);
    p_imgMain->ShowMem();
}

// Unlike Redraw, this ignores vsNoRedraw and does not show the main image; the Alt+click on the
// grid uses it to refresh only the profile.
void TGridBaseWin::RenderParts(int parts, int flag)
{
    try {
        Render(parts, flag);
    } catch (const BasePlotError& e) {
        ShowPlotError("The view cannot be drawn.", e);
    }
}

// parts is a bit mask and each bit is handled on its own, in this order: clear the main image,
// grid and horizons, axis labels, spectrum, profile. A flag other than 0 makes the grid walk only
// the selected cells, which RenderCell turns into sgkSelected.
void TGridBaseWin::Render(int parts, int flag)
{
    if (parts == 0)
        return;
    if (parts & rpClearMain) {
        p_imgMain->Clear(clBtnFace);
        p_imgMain->ShowMem();
        gridPlotter_.SizeDrawingPad(nullptr);
    }
    if (parts & rpGrid) {
        gridPlotter_.RenderGrid(flag != 0);
        p_imgSp->ShowMem();
        gridPlotter_.RenderHorizons();
    }
    if (parts & rpAxisLabels) {
        // The labels show the current zoom clip, so they must be refreshed together with every
        // zoom or scroll.
        const BCFRect clip = gridPlotter_.GetZClip();
        p_labXLeft->setText(QString::fromStdString(Project.GetVarStr(clip.left, 'X')));
        p_labXRight->setText(QString::fromStdString(Project.GetVarStr(clip.right, 'X')));
        p_labZTop->setText(QString::fromStdString(Project.GetVarStr(clip.top, 'Z')));
        p_labZBot->setText(QString::fromStdString(Project.GetVarStr(clip.bottom, 'Z')));
    }
    if (parts & rpSpectrum) {
        gridManager_.Spectrum.DefaultDraw(p_imgSp->GetMemCanvas(), skKeep);
        p_imgSp->ShowMem();
    }
    if ((parts & rpProfile) && !p_panVProf->isHidden()) {
        // The height check also keeps the division below from dividing by zero when the profile
        // image is collapsed.
        if ((parts & rpClearProfile) && p_imgVP->height() != 0) {
            p_imgVP->Clear(clBtnFace);
            p_imgVP->ShowMem();
            // The horizontal lines keep about the same pixel distance whatever the height.
            curvePlotter_.SetBaseParams(-1, -1, -1, -1, height() * 2 / p_imgVP->height());
            curvePlotter_.SizeDrawingPad(nullptr);
        }
        // profileDrawable_ is set only by a successful SetProfileClip.
        if (profileDrawable_)
            curvePlotter_.DrawAll(true);
        else
            p_imgVP->Clear(clBtnFace);
        p_imgVP->ShowMem();
    }
}

bool TGridBaseWin::IsCellVisible(const BCDrawCell& cell) const
{
    // A non-empty ExportClip takes the place of the zoom clip, so an export decides visibility by
    // its own area.
    const BCFRect clip = ExportClip.IsEmpty() ? gridPlotter_.GetZClip() : ExportClip;
    return viewerfw::IsCellVisible(cell, clip);
}

// Builds the colour rule from the grid manager's current settings. Marks and own colours are
// looked up only when cells are painted, and a cell's own colour is used only when it is not
// marked and GetCellColor supplies one.
viewerfw::TCellPaint TGridBaseWin::CellPaint(const BCDrawCell& cell)
{
    const TCGridManager& gm = gridManager_;
    TCellColorRule rule;
    rule.cells = gm.Cell;
    rule.lines = gm.Lines;
    rule.lineColor = gm.LColor;
    rule.markColor = gm.CColor;
    rule.vmin = gm.GetVMin();
    rule.vmax = gm.GetVMax();
    rule.spectrum = &gm.Spectrum;
    bool marked = false;
    std::optional<TColor> own;
    if (gm.Cell) {
        marked = IsCellMarked(cell);
        TColor c = 0;
        if (!marked && GetCellColor(cell, c))
            own = c;
    }
    return PaintCell(rule, cell.v, marked, own);
}

// The plotter calls this once per cell until it returns false. On the first call the walk
// restarts, with a flag of true walking only the selected cells; cells outside the clip are
// skipped, so each true return hands over one visible cell's corners and colours.
bool TGridBaseWin::RenderCell(TCGridPlotter1* plotter, bool flag, TColor& lineColor,
                              TColor& fillColor)
{
    if (plotter->First) {
        cellKind_ = flag ? sgkSelected : sgkWhole;
        cellWalk_ = BCDrawCell();
        cellWalk_.tl.x = kRestartWalk;
    }
    do {
        if (!Model.GetNextCell(cellWalk_, cellKind_))
            return false;
    } while (!IsCellVisible(cellWalk_));
    // Corners are listed around the cell, top left, top right, bottom right, bottom left, so the
    // filled outline does not cross itself.
    const BCFPoint corners[4] = {cellWalk_.tl, cellWalk_.tr, cellWalk_.br, cellWalk_.bl};
    plotter->FillCellBuf(corners);
    const TCellPaint paint = CellPaint(cellWalk_);
    fillColor = paint.fill;
    lineColor = paint.border;
    return true;
}

bool TGridBaseWin::RenderHorizon(TCGridPlotter1* plotter)
{
    // With horizons switched off, the first call returns false and no horizon is drawn.
    if (!gridManager_.Horzn)
        return false;
    bool first = plotter->First;
    BCHor h;
    if (!Model.GetNextHorizon(first, h))
        return false;
    plotter->StartHorizon(h.colour, h.width);
    // Starting the point at kRestartWalk makes the model begin the horizon's line from its first
    // point; the points come from the zoomed walk, sgkZoom.
    BCFPoint p(kRestartWalk, 0.0f, 0.0f);
    while (Model.GetNextHLinePoint(h.hline, p, sgkZoom))
        plotter->AddToBuf(p);
    plotter->EndHorizon();
    return true;
}

bool TGridBaseWin::RenderVelocityProfile(TCurvePlotter1* plotter, TCBaseAttr1& attr)
{
    // Only one curve exists: the first call fills it and every later call ends the walk.
    if (!plotter->First)
        return false;
    // Points are (velocity, z) down the column; the lowest cell's velocity reaches the bottom.
    BCFPoint p(TCurvePlotter1::kPenUp, 0.0f, 0.0f);
    plotter->AddToBuf(p);
    for (int i = 0; Model.GetVelColPoint(ProfileColumn, i, p); ++i)
        plotter->AddToBuf(p);
    p.y = Model.GetDomainRect().bottom;
    plotter->AddToBuf(p);
    // attr is reset before the curve's own settings, so nothing from an earlier curve carries
    // over.
    attr = TCBaseAttr1();
    attr.Shape = shCircle;
    attr.NodeSize = 0;
    attr.Color = 0;
    attr.BorderColor = -1;
    attr.LineWidth = 2;
    return true;
}

// ---- Zoom and scrolling ----

BCFRect TGridBaseWin::ZoomIn(int kind)
{
    // Starts from the rubber band's rectangle in model units. For example, a band x 10 to 20, z 5
    // to 8 with a clip z 0 to 100 and kind 1 zooms to x 10 to 20, z 0 to 100; IncZoom may throw,
    // which p_pmiRB_ZoomClick catches.
    BCFRect r = RBRect;
    const BCFRect clip = gridPlotter_.GetZClip();
    if (kind == 1) {
        r.top = clip.top;
        r.bottom = clip.bottom;
    } else if (kind == 2) {
        r.left = clip.left;
        r.right = clip.right;
    }
    gridPlotter_.IncZoom(r);
    return r;
}

// A single step goes back one zoom level; otherwise every level is dropped. The band's rectangle
// is emptied only while some zoom level remains.
void TGridBaseWin::ZoomOut(bool oneStep)
{
    if (oneStep)
        gridPlotter_.DecZoom();
    else
        gridPlotter_.UnZoom();
    if (gridPlotter_.GetZoomLevel() != 0)
        RBRect.Empty();
}

void TGridBaseWin::UpdateScrollEnable()
{
    // The bars are judged by the figures they are about to get, not by what they show now.
    const bool zoomed = gridPlotter_.GetZoomLevel() != 0;
    int range = 0;
    int page = 0;
    int pos = 0;
    // Only range is used here; page and pos are filled but judged by UpdateScrollBars.
    gridPlotter_.SetScrollBarH(range, page, pos);
    p_obarH->setEnabled(zoomed && gridPlotter_.CanScrollH(range, p_obarH->singleStep()));
    gridPlotter_.SetScrollBarV(range, page, pos);
    p_obarV->setEnabled(zoomed && gridPlotter_.CanScrollV(range, p_obarV->singleStep()));
}

// With keep set, the bars' enabled states are not judged again. A disabled bar is left untouched,
// and each enabled bar's plotter range is stored in scroll_ for ScrollView.
void TGridBaseWin::UpdateScrollBars(bool keep)
{
    if (!ViewState[vsLoaded])
        return;
    if (!keep)
        UpdateScrollEnable();
    for (QScrollBar* bar : {p_obarH, p_obarV}) {
        if (!bar->isEnabled())
            continue;
        int range = 0;
        int page = 0;
        int pos = 0;
        if (bar == p_obarH)
            gridPlotter_.SetScrollBarH(range, page, pos);
        else
            gridPlotter_.SetScrollBarV(range, page, pos);
        // The plotter counts positions up to range with a view page wide; the bar's thumb is the
        // page, so the bar's own positions end where the view meets the far edge.
        const std::size_t index = Tag(bar) == 0 ? 0 : 1;
        scroll_.range[index] = range;
        // The page step never falls below 7, although the bar's range uses the plotter's own page.
        // For example, a range of 1000 with a page of 250 gives a bar from 0 to 750 with steps of
        // 250.
        bar->setPageStep(std::max(page, 7));
        bar->setRange(0, std::max(0, range - page));
        bar->setValue(pos);
        // The next move starts from where the bar now stands.
        scroll_.last[index] = bar->value();
    }
}

// TakeScrollCode decides from the code and both positions whether the move is merely absorbed,
// absorbed with a beep, or taken as a real scroll.
void TGridBaseWin::HandleScroll(QScrollBar* bar, int code, int newPos)
{
    if (!ViewState[vsLoaded] || !bar)
        return;
    const int index = Tag(bar) == 0 ? 0 : 1;
    switch (TakeScrollCode(scroll_, index, code, bar->value(), newPos)) {
    case TScrollTake::Handled:
        return;
    case TScrollTake::HandledBeep:
        qvos::Beep();
        return;
    case TScrollTake::Scroll:
        break;
    }
    int& last = scroll_.last[static_cast<std::size_t>(index)];
    // The thumb is moved silently if it does not stand at newPos yet, so it matches the position
    // about to be scrolled to.
    if (bar->sliderPosition() != newPos)
        PlaceThumb(bar, newPos);
    // The move starts from the last position this handler recorded, not from the bar's value.
    if (!ScrollView(bar, last, newPos))
        qvos::Beep();
    // Where the bar stands now: the plotter may have stopped the view at an edge.
    last = bar->sliderPosition();
}

bool TGridBaseWin::ScrollView(QScrollBar* bar, int oldPos, int newPos)
{
    // The plotter is told which axis to move by 'V' or 'H', from the bar's orientation; it may
    // change pos to the place where the view really stopped.
    const char kind = bar->orientation() == Qt::Vertical ? 'V' : 'H';
    int pos = newPos;
    const int range = scroll_.range[Tag(bar) == 0 ? 0 : 1];
    const bool moved = gridPlotter_.ScrollTo(kind, range, bar->singleStep(), oldPos, pos);
    if (moved) {
        // The plotter may stop at an edge: the thumb shows where the view went.
        if (pos != newPos)
            PlaceThumb(bar, pos);
        // Only the grid and the axis labels depend on the view's position, so nothing else is
        // redrawn.
        Redraw(rpGrid | rpAxisLabels, 0);
    }
    return moved;
}

// ---- Cursor readouts ----

void TGridBaseWin::p_imgMainMouseMove(QObject* sender, TShiftState, int x, int y)
{
    if (!ViewState[vsLoaded])
        return;
    // The tag names the image under the pointer: 990 the main grid, 991 the spectrum, 992 the
    // velocity profile. Status panels 1 to 5 hold x, z, velocity, row and column.
    switch (Tag(sender)) {
    case 990:
        CursorXZ = gridPlotter_.ScreenToReal(TPoint(x, y));
        CursorCell.x = CursorXZ.x;
        CursorCell.z = CursorXZ.y;
        // A column of 0 marks a pointer outside every cell; the menus, hints and selection
        // handlers all test for it.
        if (!Model.GetCellInfo(CursorCell, false))
            CursorCell.column = 0;
        ShowCursorInfo();
        break;
    case 991: {
        float v = 0.0f;
        gridManager_.Spectrum.GetCursorVal(TPoint(x, y), v);
        CursorSpV = v;
        // A velocity of exactly 0 is shown as an empty panel.
        ShowStatusPanel(3, v != 0.0f ? Project.GetVarStr(v, 'V') : std::string());
        break;
    }
    case 992:
        CursorVZ = curvePlotter_.ScreenToReal(TPoint(x, y));
        // ProfileColumn counts from 1 while GetXXValue counts from 0, so column 3 shows the x of
        // index 2.
        if (ProfileColumn >= 1 && ProfileColumn <= Model.GetNx())
            ShowStatusPanel(1, Project.GetVarStr(Model.GetXXValue(ProfileColumn - 1), 'X'));
        ShowStatusPanel(2, Project.GetVarStr(CursorVZ.y, 'Z'));
        ShowStatusPanel(3, Project.GetVarStr(CursorVZ.x, 'V'));
        ShowStatusPanel(5, std::to_string(ProfileColumn));
        break;
    default:
        ClearStatusPanels();
        break;
    }
}

void TGridBaseWin::ShowCursorInfo()
{
    ShowStatusPanel(1, Project.GetVarStr(CursorXZ.x, 'X'));
    ShowStatusPanel(2, Project.GetVarStr(CursorXZ.y, 'Z'));
    if (CursorCell.column != 0) {
        ShowStatusPanel(3, Project.GetVarStr(CursorCell.v, 'V'));
        ShowStatusPanel(4, std::to_string(CursorCell.row));
        ShowStatusPanel(5, std::to_string(CursorCell.column));
    } else {
        // Outside a cell, the velocity, row and column panels are blanked rather than keeping
        // values from the last cell.
        for (int i = 3; i <= 5; ++i)
            ShowStatusPanel(i, "");
    }
}

// ---- Mouse on the main image ----

void TGridBaseWin::p_imgMainMouseDown(TMouseButton, TShiftState shift, int, int)
{
    if (!ViewState[vsLoaded])
        return;
    // Only these exact key and button sets act: Alt with left picks the profile column, and Shift,
    // Ctrl and left extends a block from the anchor cell. Any other combination does nothing.
    if (shift == (ssAlt | ssLeft)) {
        // The profile column changes only over a cell and only while both the margin and the
        // profile panel are shown.
        if (CursorCell.column != 0 && !p_panRMarg->isHidden() && !p_panVProf->isHidden()) {
            ProfileColumn = CursorCell.column;
            RenderParts(rpProfile, 0);
        }
    } else if (shift == (ssShift | ssCtrl | ssLeft)) {
        // Both ends must be cells: a point beside the grid gives no block.
        if (AnchorCell.column != 0 && CursorCell.column != 0) {
            // A block that shrinks leaves cells that must lose their mark on the screen too.
            const bool before = Model.IsSelected();
            Model.SelectSubgrid(AnchorCell, CursorCell);
            // With no earlier selection, only the new selected cells need painting (flag 1);
            // otherwise the whole grid is redrawn.
            Redraw(rpGrid, before ? 0 : 1);
            ShowSelectionLabel(true);
            UpdateControls();
        }
    }
}

void TGridBaseWin::p_imgMainMouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // A release with any modifier key held is ignored.
    if (!ViewState[vsLoaded] || shift != 0)
        return;
    const QPoint at = p_imgMain->mapToGlobal(QPoint(x, y));
    if (button == mbLeft && p_imgMain->RubberBand && !p_imgMain->GetRBEmpty()) {
        // The band's screen rectangle is turned into model units and combined with the current
        // clip before the magnify popup uses it.
        RBRect = gridPlotter_.ScrRectToReal(p_imgMain->GetRBRect()) * gridPlotter_.GetZClip();
        p_pmRBgd->popup(at);
    } else if (button == mbRight) {
        (CanSelectSubgrid() ? p_pmSel : p_pmGrid)->popup(at);
    }
}

void TGridBaseWin::p_imgMainDblClick()
{
    if (!ViewState[vsLoaded])
        return;
    // A double click toggles: it clears an existing selection, or else selects the cell under the
    // pointer, which does nothing outside the grid.
    if (Model.IsSelected())
        p_pmiSel_UnselectClick();
    else
        p_pmiGrid_SelClick(p_pmiGrid_SelCell);
}

// ---- Popups ----

void TGridBaseWin::UpdatePopupItems(QMenu* popup)
{
    const TCGridManager& gm = gridManager_;
    const bool zoomed = gridPlotter_.GetZoomLevel() != 0;
    if (popup == p_pmFlags) {
        // Lines and cells cannot both be switched off.
        p_pmiFlags_Lines->setEnabled(gm.Cell);
        p_pmiFlags_Lines->setChecked(gm.Lines);
        p_pmiFlags_Cells->setEnabled(gm.Lines);
        // This item is checked when cells are off.
        p_pmiFlags_Cells->setChecked(!gm.Cell);
        p_pmiFlags_Horzn->setEnabled(Model.GetHors() > 0);
        p_pmiFlags_Horzn->setChecked(gm.Horzn);
        p_pmiFlags_Spect->setChecked(gm.Spectrum.Mode == 1);
    } else if (popup == p_pmRBgd) {
        // A band without width or height is nothing to magnify.
        const int can = PlotRectHasSize(RBRect)
                            ? gridPlotter_.CanZoomIn(RBRect, Project.GetVarFormat('X'),
                                                     Project.GetVarFormat('Z'))
                            : 0;
        // MagnifyItems turns the plotter's answer into the three zoom items; an answer of 0
        // disables all of them.
        const TMagnifyItems items = MagnifyItems(can);
        p_pmiRB_Zoom->setEnabled(items.both);
        p_pmiRB_ZoomH->setEnabled(items.horizontal);
        p_pmiRB_ZoomV->setEnabled(items.vertical);
        const bool free = !CanSelectSubgrid();
        for (QAction* a : {p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer})
            a->setEnabled(free);
        PrepareRBPopup();
    } else if (popup == p_pmGrid) {
        p_pmiGrid_Zoom->setEnabled(zoomed);
        // Outside the grid there is no cell to start from.
        const bool onCell = CursorCell.column != 0;
        // Select all stays enabled off the grid because it needs no starting cell.
        for (QAction* a :
             {p_pmiGrid_SelCell, p_pmiGrid_SelRow, p_pmiGrid_SelCol, p_pmiGrid_SelLayer})
            a->setEnabled(onCell);
        PrepareGridPopup();
    } else if (popup == p_pmSel) {
        p_pmiSel_Unselect->setEnabled(CanSelectSubgrid());
        p_pmiSel_Zoom->setEnabled(zoomed);
        PrepareSelPopup();
    } else if (popup == p_pmSP) {
        p_pmiSP_Assign->setEnabled(CanSelectSubgrid());
        p_pmiSP_Line->setChecked(gm.Spectrum.Mode == 0);
        p_pmiSP_Cont->setChecked(gm.Spectrum.Mode == 1);
        MI_SetPopMenuImages(p_pmSP, GetDM()->p_imlMain);
    } else if (popup == p_pmVP) {
        MI_SetPopMenuImages(p_pmVP, GetDM()->p_imlMain);
    }
}

void TGridBaseWin::p_pmiFlags_Click(int tag)
{
    TCGridManager& gm = gridManager_;
    // Every change needs the grid redrawn; only the spectrum mode also needs the spectrum drawn
    // again.
    int parts = rpGrid;
    switch (tag) {
    case 10:
        gm.Lines = !gm.Lines;
        break;
    case 20:
        gm.Cell = !gm.Cell;
        break;
    case 30:
        gm.Horzn = !gm.Horzn;
        break;
    case 40:
        // Mode 1 toggles to 0, and any other mode, 0 included, becomes 1.
        gm.Spectrum.Mode = gm.Spectrum.Mode == 1 ? 0 : 1;
        parts = rpGrid | rpSpectrum;
        break;
    default:
        return;
    }
    Redraw(parts, 0);
    UpdateControls();
}

void TGridBaseWin::p_pmiRB_ZoomClick(int tag)
{
    try {
        // A tag of 12, for example, gives kind 2, which narrows only the vertical extent.
        ZoomIn(tag % 10);
    } catch (const BasePlotError&) {
        MesBoxC(kMbError, Handle(), LoadStr(sidMagnification), "");
        return;
    }
    // The bars' range and enabled states change with the zoom level, so they are rebuilt before
    // the grid is redrawn.
    UpdateScrollBars(false);
    Redraw(rpGrid | rpAxisLabels, 0);
    // vsUndo is cleared after a zoom and set after a velocity is assigned.
    ViewState.reset(vsUndo);
    UpdateControls();
}

void TGridBaseWin::p_pmiRB_SelClick(int tag)
{
    static constexpr SubGridShape kShapes[] = {sgsBlock, sgsRows, sgsColumns};
    if (tag < 0 || tag > 2)
        return;
    // A band that yields no cells beeps and leaves the selection and the view as they were.
    if (!Model.SelectRBsubgrids(RBRect, kShapes[tag])) {
        qvos::Beep();
        return;
    }
    Redraw(rpGrid, 1);
    ShowSelectionLabel(true);
    UpdateControls();
}

void TGridBaseWin::p_pmiGrid_SelClick(QAction* item)
{
    // Every item except select all needs a cell under the pointer.
    if (item != p_pmiGrid_SelAll && CursorCell.column == 0)
        return;
    if (item == p_pmiGrid_SelCell) {
        Model.SetSelectedCell(CursorCell);
        // Only a single selected cell becomes the anchor for a later Shift+Ctrl click that extends
        // a block.
        AnchorCell = CursorCell;
    } else if (item == p_pmiGrid_SelRow) {
        Model.SetSelectedRow(CursorCell);
    } else if (item == p_pmiGrid_SelCol) {
        Model.SetSelectedColumn(CursorCell);
    } else if (item == p_pmiGrid_SelLayer) {
        Model.SetSelectedLayer(CursorCell);
    } else if (item == p_pmiGrid_SelAll) {
        Model.SetSelectedAll();
    } else {
        return;
    }
    Redraw(rpGrid, 1);
    ShowSelectionLabel(true);
    UpdateControls();
}

void TGridBaseWin::p_pmiSel_UnselectClick()
{
    if (!Model.IsSelected())
        return;
    Model.UnselectCells();
    // Clearing the anchor means a later block must start again from a newly selected cell.
    AnchorCell.column = 0;
    Redraw(rpGrid, 0);
    ShowSelectionLabel(false);
    UpdateControls();
}

void TGridBaseWin::p_pmiSP_AssignClick()
{
    if (!Model.IsSelected())
        return;
    // The velocity given is the last one read under the pointer on the spectrum. The selection is
    // cleared afterwards, so the grid and the profile are redrawn without marks.
    Model.SetVSelSubgrid(CursorSpV);
    Model.UnselectCells();
    AnchorCell.column = 0;
    ViewState.set(vsUndo);
    Redraw(rpGrid | rpProfile, 0);
    UpdateControls();
}

void TGridBaseWin::p_pmiSP_KindClick(int kind)
{
    // Kind 1 selects mode 1; any other kind selects mode 0.
    gridManager_.Spectrum.Mode = static_cast<std::int8_t>(kind == 1 ? 1 : 0);
    Redraw(rpGrid | rpSpectrum, 0);
    UpdateControls();
}

void TGridBaseWin::p_pmiVP_ColClick(bool wholeModel)
{
    // Column 0 asks CheckVelocityIncrease about every column; bad receives the column and row of
    // the first failing cell shown in the report.
    const int column = wholeModel ? 0 : ProfileColumn;
    BCCellInfo bad;
    std::string text;
    if (Model.CheckVelocityIncrease(bad, column))
        text = column != 0 ? FillVarHint(LoadStr(sidColumnIncreases), {double(column)})
                           : LoadStr(sidAllColumnsIncrease);
    else
        text = FillVarHint(LoadStr(sidNegativeGradient), {double(bad.column), double(bad.row)});
    MesBoxC(kMbInformation, Handle(), text, "");
}

void TGridBaseWin::EditRubberBand(TMemImage* image)
{
    // Without an image the main image's band is edited; its values change only when the dialog is
    // accepted.
    TMemImage* target = image ? image : p_imgMain;
    TColor drag = target->RBMoveColor;
    TColor draw = target->RBDrawColor;
    int width = target->RBWidth;
    if (!DisplayRBProps(this, drag, draw, width))
        return;
    target->RBMoveColor = drag;
    target->RBDrawColor = draw;
    target->RBWidth = width;
}

// ---- Hints ----

void TGridBaseWin::GetPointHint(std::string& hint)
{
    // Off the grid the hint is empty, so FillHint shows none.
    hint = CursorCell.column == 0 ? std::string()
                                  : Project.GetHintXZV(CursorXZ.x, CursorXZ.y, CursorCell.v);
}

std::string TGridBaseWin::GetProfileHint() const
{
    return "V: " + Project.GetVarStr(CursorVZ.x, 'V') +
           "\nZ: " + Project.GetVarStr(CursorVZ.y, 'Z');
}

bool TGridBaseWin::FillHint(THintInfo& info)
{
    // The text is cleared first, so every path that shows no hint leaves it empty.
    info.HintStr.clear();
    if (!ViewState[vsLoaded] || !info.HintControl)
        return false;
    const int tag = Tag(info.HintControl);
    // The tags match the cursor readouts: 990 main grid, 991 spectrum, 992 profile; tags 1000 to
    // 1002 go to AdjustHint.
    if (tag == 990) {
        if (MainImageHints)
            GetPointHint(info.HintStr);
    } else if (tag == 991) {
        float v = 0.0f;
        if (gridManager_.Spectrum.GetCursorVal(info.CursorPos, v))
            info.HintStr = Project.GetVarStr(v, 'V');
    } else if (tag == 992) {
        info.HintStr = GetProfileHint();
        // Beside the pointer, so that the curve under it stays in sight.
        info.HintPos.x -= 63;
        info.HintPos.y -= 10;
    } else if (tag >= 1000 && tag <= 1002) {
        AdjustHint(info);
    }
    // A hint is shown only when some text was produced.
    return !info.HintStr.empty();
}

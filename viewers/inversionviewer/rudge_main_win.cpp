/*
 * Adds the compare commands, their menu, grid popup items and a legend to the base grid window,
 * and joins the menu item, tool button and popup item of one operation to the same handler. At
 * start-up LoadData fills Deviations and reads Compare from the common settings, and AfterDataLoad
 * passes the ranges and root-mean-square values to the compare dialog. The operations change
 * ViewState's map and category flags, MapVect and Compare, then redraw. The cell overrides
 * IsCellMarked and GetCellColor read that state, and UpdateMenus ticks the commands from the
 * flags. Closing writes Compare back to the common settings.
 */
#include "viewers/inversionviewer/rudge_main_win.h"

#include "foundation/components/mem_image.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "platform/os/messages.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/inversionviewer/compare_dlg.h"
#include "viewers/inversionviewer/rudge_dm.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>

#include <initializer_list>

using namespace rudge;

namespace
{

// Makes a command owned by owner, with its Tag and image index. The hint splits at the first '|':
// "Compare map|Allows setting..." puts "Compare map" in the tool tip and everything after the bar
// in the status tip.
QAction* Item(QObject* owner, const char* name, const char* text, int tag = 0, int image = -1,
              const char* hint = nullptr)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    SetTag(a, tag);
    MI_SetImageIndex(a, image);
    if (hint) {
        // "short|long": the short part on the button, the long one on the status bar.
        const QString h = QString::fromUtf8(hint);
        a->setToolTip(h.section('|', 0, 0));
        a->setStatusTip(h.section('|', 1));
    }
    return a;
}

// A text of the legend, as high as the 16-pixel colour squares so that the row lines up.
QLabel* LegendLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedHeight(16);
    l->setContextMenuPolicy(Qt::PreventContextMenu);
    return l;
}

// A colour square of the legend: it shows a colour and offers no change of it.
TColorShape* LegendShape(QWidget* parent, const char* name)
{
    auto* s = new TColorShape(parent);
    s->setObjectName(name);
    s->setFixedSize(24, 16);
    s->setToolTip(QString());
    s->unsetCursor();
    s->setContextMenuPolicy(Qt::PreventContextMenu);
    return s;
}

// Hides the items and, with separatorBefore, the separator in front of the first.
void HideItems(QMenu* menu, std::initializer_list<QAction*> items, bool separatorBefore)
{
    const QList<QAction*> all = menu->actions();
    for (QAction* a : items) {
        a->setVisible(false);
        const auto at = all.indexOf(a);
        if (separatorBefore && at > 0 && all[at - 1]->isSeparator())
            all[at - 1]->setVisible(false);
        separatorBefore = false;
    }
}

} // namespace

// The components must exist before ConnectCompareCommands connects them. The dialog is made last,
// once, and reused by every DefineCompareMap.
TRudgeMainWin::TRudgeMainWin(TRudgeDM& dm, TCModuleSession& session, QWidget* parent)
    : TGridBaseWin(dm, session, parent), rudgeDM_(dm)
{
    setObjectName("TRudgeMainWin");
    BuildCompareComponents();
    ConnectCompareCommands();
    compareDlg_ = new TCompareDlg(this);
}

TRudgeMainWin::~TRudgeMainWin() = default;

void TRudgeMainWin::BuildCompareComponents()
{
    using I = TRudgeDM::TRudgeImage;
    p_bnHelpTopic->setVisible(false);
    p_bnCmpDlg = Item(this, "p_bnCmpDlg", "Compare map", 0, I::imgCompareMap,
                      "Compare map|Allows setting compare condition and build compare map");
    p_bnCmpEsc = Item(this, "p_bnCmpEsc", "Cancel map", 0, I::imgCancelMap,
                      "Cancel map|Cancels compare map");
    // The category commands carry the Tags 85 to 88 in the order of the flags 8 to 11.
    // SelectCategory finds the flag from that Tag, so the tool button and the menu item of one
    // category must share it.
    p_bnCmpRc = Item(this, "p_bnCmpRc", "Ray-crossed cells", 85, I::imgRayCrossed,
                     "Ray-crossed cells|Selects cells with non-zero ray coverage");
    p_bnCmpNoRc = Item(this, "p_bnCmpNoRc", "Ray-free cells", 86, I::imgRayFree,
                       "Ray-free cells|Selects cells with zero ray coverage");
    p_bnCmpFixed = Item(this, "p_bnCmpFixed", "Fixed cells", 87, I::imgFixed,
                        "Fixed cells|Selects cells with velocity fixed at inversion time");
    p_bnCmpFree = Item(this, "p_bnCmpFree", "Free cells", 88, I::imgFree,
                       "Free cells|Selects cells free of constraint ");
    p_bnCmpUnsel = Item(this, "p_bnCmpUnsel", "Deselect", 0, I::imgDeselect,
                        "Deselect|Cancels last cell  selection");
    p_bnHelpTopic2 = Item(this, "p_bnHelpTopic2", "Help", 41, TMavDM::imgHelpTopic);
    // Checkable so that the pressed state can show the marked category; UpdateMenus sets it from
    // ViewState after each change.
    for (QAction* a : {p_bnCmpRc, p_bnCmpNoRc, p_bnCmpFixed, p_bnCmpFree})
        a->setCheckable(true);
    p_tbarMain->addSeparator();
    p_tbarMain->addActions({p_bnCmpDlg, p_bnCmpEsc});
    p_tbarMain->addSeparator();
    p_tbarMain->addActions({p_bnCmpRc, p_bnCmpNoRc, p_bnCmpFixed, p_bnCmpFree, p_bnCmpUnsel});
    p_tbarMain->addSeparator();
    p_tbarMain->addAction(p_bnHelpTopic2);
    p_bnHelpTopic2->setVisible(false);
    BuildLegend();

    p_mmiCmp_Dlg = Item(this, "p_mmiCmp_Dlg", "&Define Compare Map...", 0, I::imgCompareMap);
    p_mmiCmp_Esc = Item(this, "p_mmiCmp_Esc", "&Cancel Compare Map", 0, I::imgCancelMap);
    p_mmiCmp_Rc = Item(this, "p_mmiCmp_Rc", "&Select Ray-Crossed Cells", 85);
    p_mmiCmp_NoRc = Item(this, "p_mmiCmp_NoRc", "Select &Ray-Free Cells", 86);
    p_mmiCmp_Fixed = Item(this, "p_mmiCmp_Fixed", "Select &Fixed Cells", 87);
    p_mmiCmp_Free = Item(this, "p_mmiCmp_Free", "Select Fr&ee Cells", 88);
    p_mmiCmp_Unsel = Item(this, "p_mmiCmp_Unsel", "C&ancel Selection", 0, I::imgDeselect);
    // Radio items of which none may be ticked: the window ticks them from its flags.
    auto* radios = new QActionGroup(this);
    radios->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* a : {p_mmiCmp_Rc, p_mmiCmp_NoRc, p_mmiCmp_Fixed, p_mmiCmp_Free}) {
        a->setCheckable(true);
        radios->addAction(a);
    }
    p_mmCmp = new QMenu("&Compare", this);
    p_mmCmp->setObjectName("p_mmCmp");
    p_mmCmp->menuAction()->setStatusTip("Campares refined and initial velocity");
    p_mmCmp->addActions({p_mmiCmp_Dlg, p_mmiCmp_Esc});
    p_mmCmp->addSeparator();
    p_mmCmp->addActions({p_mmiCmp_Rc, p_mmiCmp_NoRc, p_mmiCmp_Fixed, p_mmiCmp_Free});
    p_mmCmp->addSeparator();
    p_mmCmp->addAction(p_mmiCmp_Unsel);
    // Before the Help menu.
    QAction* help = nullptr;
    // The Help menu is the one holding p_mmiHelp_Contents. When none holds it, help stays null and
    // insertMenu puts the Compare menu at the end of the bar.
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->menu()->actions().contains(p_mmiHelp_Contents))
            help = a;
    menuBar()->insertMenu(help, p_mmCmp);
    p_mmiHelp_Topic->setText("&Inverse Problem Viewer...");

    // Cells are marked by category here, never selected.
    HideItems(p_pmRBgd, {p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer}, true);
    // The grid popup gets no separator hidden; the compare items added below follow a separator of
    // their own.
    HideItems(p_pmGrid,
              {p_pmiGrid_SelCell, p_pmiGrid_SelRow, p_pmiGrid_SelCol, p_pmiGrid_SelLayer,
               p_pmiGrid_SelAll},
              false);
    p_pmiGrid_Map = Item(this, "p_pmiGrid_Map", "&Define Compare Map...", 0, I::imgCompareMap);
    p_pmiGrid_Esc = Item(this, "p_pmiGrid_Esc", "&Cancel Compare Map", 0, I::imgCancelMap);
    p_pmiGrid_Desel = Item(this, "p_pmiGrid_Desel", "C&ancel Selection", 0, I::imgDeselect);
    p_pmGrid->addSeparator();
    p_pmGrid->addActions({p_pmiGrid_Map, p_pmiGrid_Esc, p_pmiGrid_Desel});

    // Panel 6 shows the deviation under the cursor.
    const int widths[8] = {330, 75, 70, 65, 65, 65, 100, 50};
    // Panel i takes widths[i], so the status bar may have no more than eight panels.
    for (std::size_t i = 0; i < p_sbarMain.size(); ++i)
        p_sbarMain[i]->setFixedWidth(widths[i]);
    p_sbarMain[6]->setAlignment(Qt::AlignCenter);
}

void TRudgeMainWin::BuildLegend()
{
    // The legend stands in a holder that the tool bar always shows, so that the legend itself
    // can come and go.
    auto* holder = new QWidget(p_tbarMain);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(8, 0, 0, 0);
    p_panLeg = new QWidget(holder);
    p_panLeg->setObjectName("p_panLeg");
    holderRow->addWidget(p_panLeg);
    auto* row = new QHBoxLayout(p_panLeg);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    p_shLE = LegendShape(p_panLeg, "p_shLE");
    p_shLT = LegendShape(p_panLeg, "p_shLT");
    p_shGT = LegendShape(p_panLeg, "p_shGT");
    p_labLE = LegendLabel(p_panLeg, "p_labLE");
    p_labLT = LegendLabel(p_panLeg, "p_labLT");
    p_lanGT = LegendLabel(p_panLeg, "p_lanGT");
    p_labEps = LegendLabel(p_panLeg, "p_labEps");
    // p_panLE is a child of p_labLE, not a row item. It carries the less-or-equal sign, and
    // ShowLegend lays it over the blank in that label's text, such as the spaces in "|dV|     e".
    p_panLE = LegendLabel(p_labLE, "p_panLE");
    p_panLE->setText(QString::fromUtf8("\u2264"));
    row->addWidget(p_shLE);
    row->addWidget(p_labLE);
    row->addSpacing(6);
    row->addWidget(p_shLT);
    row->addWidget(p_labLT);
    row->addSpacing(6);
    row->addWidget(p_shGT);
    row->addWidget(p_lanGT);
    row->addSpacing(10);
    row->addWidget(p_labEps);
    p_tbarMain->addWidget(holder);
    // The legend stays hidden until a compare map is defined.
    p_panLeg->setVisible(false);
}

void TRudgeMainWin::ConnectCompareCommands()
{
    // Each operation is reached from its menu item and tool button, and the map and selection
    // commands also from their grid popup item.
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    for (QAction* a : {p_mmiCmp_Dlg, p_pmiGrid_Map, p_bnCmpDlg})
        on(a, [this] { DefineCompareMap(); });
    for (QAction* a : {p_mmiCmp_Esc, p_pmiGrid_Esc, p_bnCmpEsc})
        on(a, [this] { CancelCompareMap(); });
    for (QAction* a : {p_mmiCmp_Rc, p_mmiCmp_NoRc, p_mmiCmp_Fixed, p_mmiCmp_Free, p_bnCmpRc,
                       p_bnCmpNoRc, p_bnCmpFixed, p_bnCmpFree})
        on(a, [this, a] { SelectCategory(Tag(a)); });
    for (QAction* a : {p_mmiCmp_Unsel, p_pmiGrid_Desel, p_bnCmpUnsel})
        on(a, [this] { CancelSelection(); });

    // The help topic of this window is its own, from the menu, the button and F1.
    auto topic = [this] { p_ApEventHelp(0, kHelpContext); };
    // Disconnecting every handler this window has on the item first keeps the base's help from
    // running alongside the window's own topic.
    disconnect(p_mmiHelp_Topic, &QAction::triggered, this, nullptr);
    on(p_mmiHelp_Topic, topic);
    on(p_bnHelpTopic2, topic);
    // The F1 shortcut, found among the window's children by its key sequence, is rebound the same
    // way.
    for (QShortcut* s : findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(QKeySequence::HelpContents)) {
            disconnect(s, &QShortcut::activated, this, nullptr);
            connect(s, &QShortcut::activated, this, topic);
        }
    }
}

// ---- Overrides ----

TMavDM* TRudgeMainWin::GetDM()
{
    return &rudgeDM_;
}

void TRudgeMainWin::SetAppInfo()
{
    TGridBaseWin::SetAppInfo();
    // The picture block and the caption carry this id and acronym; the manager's module table
    // knows the viewer by another id, and its records carry the launch number anyway.
    AppInfo.ProgId = 224;
    AppInfo.Name = "Tomography Inversion Viewer";
    AppInfo.Acronym = "RUDGEV";
    AppInfo.LaunchNo = Session().Serial();
    AppInfo.ModelFromNode = 1;
    AppInfo.LoadMask = 7;
    AppInfo.AuxMask = 0;
}

// The reason is cleared first, so that a reason left from an earlier load cannot be shown with a
// later failure. On failure the id (sidAdditionalInfo, or 1 from ComputeDeviations) goes back to
// the base, and the compare settings are not read.
int TRudgeMainWin::LoadData()
{
    loadReason_.clear();
    const int id = LoadDeviations(Model, Project.NodeDir, Deviations, &loadReason_);
    if (id != 0) {
        // The base's start-up shows the id's text with the reason under it.
        SetLoadReason(loadReason_);
        return id;
    }
    const qvset::IniFile ini(S2_GetCmnInifFile());
    // The V precision is the default of the absolute tolerance: with 0.005 and no RUDGE section,
    // EpsilonA reads as 0.005.
    LoadCompareSettings(Compare, ini, Project.GetPrecision('V'));
    return 0;
}

// The program's own text when it holds the id, else the base's; sidAdditionalInfo (51) resolves
// here.
std::string TRudgeMainWin::LoadStr(int id) const
{
    const std::string own = rudge::LoadStr(id);
    return own.empty() ? TGridBaseWin::LoadStr(id) : own;
}

// A range is empty for an empty list, and a root-mean-square value is empty when no node, or no
// ray-crossed node, gives one; the dialog gets them as they are.
void TRudgeMainWin::AfterDataLoad()
{
    compareDlg_->ShowStatistics(Range(Deviations.dV), Range(Deviations.rV), Deviations.rmsAll,
                                Deviations.rmsCovered, VFormat());
    UpdateControls();
}

// Null for a null list (MapVect before any map), a negative node or one past the end: with ten
// entries, node 10 has none.
const float* TRudgeMainWin::EntryOf(const std::vector<float>* list, int node)
{
    if (!list || node < 0 || static_cast<std::size_t>(node) >= list->size())
        return nullptr;
    return &(*list)[static_cast<std::size_t>(node)];
}

bool TRudgeMainWin::IsCellMarked(const BCDrawCell& cell)
{
    // With no category marked, no cell is marked. A node without a coverage entry is never marked
    // either.
    if (!AnyCategory(ViewState))
        return false;
    const float* coverage = EntryOf(&Deviations.coverage, cell.node);
    return coverage && IsCategoryCell(ViewState, *coverage, cell.fixed);
}

// Colours a cell only while the map flag is set. The colour comes from the value's domain around
// the tolerance: with ε 0.1 for dV, -0.2 gives ClrLT, 0.05 gives ClrLE and 0.3 gives ClrGT.
bool TRudgeMainWin::GetCellColor(const BCDrawCell& cell, TColor& color)
{
    if (!ViewState[vsCompareMap])
        return false;
    const float* d = EntryOf(MapVect, cell.node);
    if (!d)
        return false;
    color = CompareColor(Compare, *d);
    return true;
}

// Written in the V format with one more decimal: with "%5.2f", EpsilonA 0.25 is kept as "0.250".
void TRudgeMainWin::BeforeClose()
{
    qvset::IniFile ini(S2_GetCmnInifFile());
    SaveCompareSettings(Compare, ini, VFormat());
}

void TRudgeMainWin::UpdateMenus(bool withImages)
{
    // Cancel map is enabled only with a map, and Deselect only with a marked category.
    const bool map = ViewState[vsCompareMap];
    const bool any = AnyCategory(ViewState);
    p_mmiCmp_Esc->setEnabled(map);
    p_bnCmpEsc->setEnabled(map);
    p_mmiCmp_Unsel->setEnabled(any);
    p_bnCmpUnsel->setEnabled(any);
    QAction* items[] = {p_mmiCmp_Rc, p_mmiCmp_NoRc, p_mmiCmp_Fixed, p_mmiCmp_Free};
    QAction* buttons[] = {p_bnCmpRc, p_bnCmpNoRc, p_bnCmpFixed, p_bnCmpFree};
    // Entry i of both arrays stands for flag vsRayCrossed + i, so the arrays keep the order of the
    // flags 8 to 11.
    for (std::size_t i = 0; i < 4; ++i) {
        const bool marked = ViewState[static_cast<std::size_t>(vsRayCrossed) + i];
        items[i]->setChecked(marked);
        buttons[i]->setChecked(marked);
    }
    TGridBaseWin::UpdateMenus(withImages);
}

void TRudgeMainWin::PrepareGridPopup()
{
    // Zoom is enabled only at a zoom level other than 0. The compare items follow the same flags
    // as the menus.
    p_pmiGrid_Zoom->setEnabled(GridPlotter().GetZoomLevel() != 0);
    p_pmiGrid_Esc->setEnabled(ViewState[vsCompareMap]);
    p_pmiGrid_Desel->setEnabled(AnyCategory(ViewState));
    TGridBaseWin::PrepareGridPopup();
}

void TRudgeMainWin::ShowCursorInfo()
{
    TGridBaseWin::ShowCursorInfo();
    // A cursor cell with column 0 looks nothing up, and panel 6 is then cleared, as it is while
    // there is no map. With rV shown, -0.2 is written "-0.20", with MapPrefix passed along.
    const float* d = CursorCell.column != 0 ? EntryOf(MapVect, CursorCell.node) : nullptr;
    ShowStatusPanel(
        6, ViewState[vsCompareMap] && d ? FormatDeviation(Compare, VFormat(), *d) : std::string(),
        MapPrefix);
}

void TRudgeMainWin::GetPointHint(std::string& hint)
{
    TGridBaseWin::GetPointHint(hint);
    // No cell under the pointer, no hint to add to.
    if (hint.empty())
        return;
    // The hint always adds dV, whether the map shows dV or rV, in the project's V form.
    if (const float* d = EntryOf(&Deviations.dV, CursorCell.node))
        hint += "\ndV = " + Project.GetVarStr(*d, 'V');
}

bool TRudgeMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // A double click on the model selects nothing here.
    if (watched == p_imgMain && e->type() == QEvent::MouseButtonDblClick)
        return true;
    return TGridBaseWin::eventFilter(watched, e);
}

void TRudgeMainWin::closeEvent(QCloseEvent* e)
{
    // reject ends the dialog's exec in DefineCompareMap as a cancel, so nothing of it is applied.
    if (compareDlg_ && compareDlg_->isVisible())
        compareDlg_->reject();
    TGridBaseWin::closeEvent(e);
}

// ---- Operations ----

void TRudgeMainWin::DefineCompareMap()
{
    // The dialog starts from Compare; a cancel leaves Compare, the map and the flags as they were.
    compareDlg_->SetFromParams(Compare, VFormat());
    if (compareDlg_->exec() != QDialog::Accepted)
        return;
    repaint();
    compareDlg_->GetToParams(Compare);
    // MapVect points into Deviations: rV for a relative map, dV otherwise. The prefix names the
    // same measure.
    MapVect = Compare.Relative ? &Deviations.rV : &Deviations.dV;
    MapPrefix = Compare.Relative ? "rV: " : "dV: ";
    ViewState.set(vsCompareMap);
    Redraw(1, 0);
    // The legend is rebuilt from the new colours and tolerance on each definition.
    ShowLegend(true);
    UpdateControls();
}

void TRudgeMainWin::CancelCompareMap()
{
    // MapVect is left as it is; the cleared flag alone stops GetCellColor and the cursor panel
    // from using it.
    ViewState.reset(vsCompareMap);
    ShowLegend(false);
    Redraw(1, 0);
    UpdateMenus(true);
}

// Marking replaces any other category: with ray-crossed cells marked, Tag 87 sets vsFixed and
// clears vsRayCrossed.
void TRudgeMainWin::SelectCategory(int tag)
{
    if (!rudge::SelectCategory(ViewState, tag)) {
        // Puts the button that was clicked up again back down.
        UpdateControls();
        qvos::Beep();
        return;
    }
    Redraw(1, 0);
    UpdateControls();
}

void TRudgeMainWin::CancelSelection()
{
    rudge::CancelSelection(ViewState);
    Redraw(1, 0);
    UpdateControls();
}

void TRudgeMainWin::ShowLegend(bool show)
{
    if (!show) {
        p_panLeg->setVisible(false);
        return;
    }
    p_shLE->SetBrushColor(Compare.ClrLE);
    p_shLT->SetBrushColor(Compare.ClrLT);
    p_shGT->SetBrushColor(Compare.ClrGT);
    const TLegendTexts texts = LegendTexts(Compare, VFormat());
    p_labLE->setText(QString::fromStdString(texts.LE));
    p_labLT->setText(QString::fromStdString(texts.LT));
    p_lanGT->setText(QString::fromStdString(texts.GT));
    p_labEps->setText(QString::fromStdString(texts.Eps));
    // The label is fixed to its text width plus 2 before PlaceOverText lays p_panLE over it.
    p_labLE->setFixedWidth(p_labLE->fontMetrics().horizontalAdvance(p_labLE->text()) + 2);
    PlaceOverText(p_panLE, p_labLE, 0, QString::fromStdString("|" + MeasureName(Compare) + "| "),
                  "   ");
    p_panLeg->setVisible(true);
}

std::string TRudgeMainWin::VFormat() const
{
    // A printf-like format such as "%5.2f"; the absolute texts take one more place and decimal
    // than it.
    return Project.GetVarFormat('V');
}

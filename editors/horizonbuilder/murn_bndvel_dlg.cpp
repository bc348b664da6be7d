/*
 * Runs the boundary velocity dialog. Initialize reads the velocities through TMurnData into one
 * curve, fills the two-column list and sets the plotter's clip from the given X range and the
 * spread of the velocities. DrawGraph then paints that curve through NextCurve, the plotter's
 * callback. Smoothing, reloading and saving all act on that curve, and afterwards FillList,
 * DrawGraph and RepeatSelection rebuild the list, the picture and the marker, in that order.
 * Selecting a row posts the row and its scaled velocity to the owner window on the ipcBndVel
 * channel and moves the pointer hint onto the point. changed_, parameter_ and exhausted_ decide
 * through UpdateControls which controls work.
 */
#include "editors/horizonbuilder/murn_bndvel_dlg.h"

#include "editors/horizonbuilder/murn_data.h"
#include "foundation/base/number_formats.h"
#include "foundation/base/programs.h"
#include "foundation/base/text_utils.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/project/shared_functions.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/atomic_file.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/hint_window.h"
#include "viewers/framework/grid_base_win.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace
{

constexpr int kMbError = 0;
constexpr int kHelpContext = 34501;

// A label whose context menu is switched off, so a right click on it shows nothing.
QLabel* Label(QWidget* parent, const char* name, const char* text = "")
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    l->setContextMenuPolicy(Qt::PreventContextMenu);
    return l;
}

// A flat button whose tooltip repeats its text, so a text cut off by a narrow column can still be
// read.
QToolButton* SpeedButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(text));
    b->setAutoRaise(true);
    return b;
}

// An axis arrow pointing right (x) or up (v): the direction in which the axis grows.
QLabel* Arrow(QWidget* parent, const char* name, bool up)
{
    // The pixmap is 24 pixels long along the arrow and 9 across it; the shaft ends 5 pixels short
    // of the tip, where the triangular head begins.
    QPixmap pix(up ? QSize(9, 24) : QSize(24, 9));
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    if (up) {
        p.drawLine(QPointF(4.5, 23), QPointF(4.5, 5));
        p.drawPolygon(QPolygonF({QPointF(4.5, 0), QPointF(1, 7), QPointF(8, 7)}));
    } else {
        p.drawLine(QPointF(0, 4.5), QPointF(18, 4.5));
        p.drawPolygon(QPolygonF({QPointF(23, 4.5), QPointF(16, 1), QPointF(16, 8)}));
    }
    p.end();
    QLabel* l = Label(parent, name);
    l->setPixmap(pix);
    return l;
}

} // namespace

// Only the decimals are returned; the width that FM_GetFormatParams also fills is dropped.
int VelocityDecimals(const TCQV2Project& project)
{
    int width = 0;
    int decimals = 0;
    FM_GetFormatParams(project.GetVarFormat('V'), width, decimals);
    return decimals;
}

// Adding 0.4 before truncation rounds up only a fraction of 0.6 or more: 12.345 with 2 decimals
// gives 1234.5 + 0.4 = 1234.9, which truncates to 1234.
std::uint32_t ScaleVelocity(double v, int decimals)
{
    return static_cast<std::uint32_t>(v * std::pow(10.0, decimals) + 0.4);
}

// Undoes ScaleVelocity with the same decimals: 1234 with 2 decimals gives 12.34.
float UnscaleVelocity(std::uint32_t scaled, int decimals)
{
    return static_cast<float>(scaled * std::pow(10.0, -decimals));
}

std::string BndVelText(const TCQV2Curve& curve, const TCQV2Project& project)
{
    // The header line comes first, so even an empty curve gives one line of text.
    std::string text = "\"X\", \"V\"\r\n";
    for (const TCFCrvPoint& p : curve)
        text += S_LeftPad(project.GetVarStr(p.x, 'X'), 12) +
                S_LeftPad(project.GetVarStr(p.y, 'V'), 12) + "\r\n";
    return text;
}

// data_ and project_ are kept as references, so both must outlive the dialog.
TBndVelDlg::TBndVelDlg(TMurnData& data, const TCQV2Project& project, QWidget* parent)
    : QDialog(parent), data_(data), project_(project)
{
    setWindowTitle("Boundary Velocity as Function of X");
    // A tool window without the context help button; help comes from the "?" button on the graph
    // panel instead.
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildComponents();
    // The hint is parented to the graph panel, so every position handed to it must be in the
    // panel's coordinates, which is why p_lvVelBSelectItem maps through p_panGraph.
    ptrHint_.SetParent(p_panGraph);
    resize(600, 360);
    // The height stays the design height; the width grows from 550.
    setFixedHeight(360);
    setMinimumWidth(550);
}

void TBndVelDlg::BuildComponents()
{
    auto* list = new QWidget(this);
    list->setObjectName("p_panList");
    // Two rows of two: the four texts side by side would need the width of the graph, and the
    // dialog keeps its height.
    auto* buttons = new QGridLayout;
    p_bnSmoo = SpeedButton(list, "p_bnSmoo", "Smooth");
    p_bnLoad = SpeedButton(list, "p_bnLoad", "Load anew");
    p_bnSave = SpeedButton(list, "p_bnSave", "Save and Exit");
    p_bnAsci = SpeedButton(list, "p_bnAsci", "Save to ASCII file");
    // Save stays off until a smoothing sets changed_ and UpdateControls enables it.
    p_bnSave->setEnabled(false);
    int at = 0;
    for (QToolButton* b : {p_bnSmoo, p_bnLoad, p_bnSave, p_bnAsci}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // at / 2 gives the row and at % 2 the column, so Smooth and Load fill the first row and
        // Save and ASCII the second.
        buttons->addWidget(b, at / 2, at % 2);
        ++at;
    }
    p_lvVelB = new QTreeWidget(list);
    p_lvVelB->setObjectName("p_lvVelB");
    p_lvVelB->setColumnCount(2);
    // Column 0 gets a fixed width of 64, and the header cannot be clicked, so rows are never
    // re-sorted away from the curve's order.
    p_lvVelB->setHeaderLabels({"   X", "Vb   "});
    p_lvVelB->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    p_lvVelB->setColumnWidth(0, 64);
    p_lvVelB->setRootIsDecorated(false);
    p_lvVelB->setUniformRowHeights(true);
    // Rows cannot be edited; a row's index is used as the curve index throughout.
    p_lvVelB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_lvVelB->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvVelB->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvVelB->header()->setSectionsClickable(false);
    p_sedPrm = new TMSpinEdit(list);
    p_sedPrm->setObjectName("p_sedPrm");
    p_sedPrm->setToolTip("Smoothing parameter");
    SetTag(p_sedPrm, kTagSpin);
    p_sedPrm->SetEditorEnabled(false);
    // The smoothing parameter runs from 1 to kMaxParameter; Initialize raises the minimum to the
    // incoming parameter.
    p_sedPrm->SetMinValue(1);
    p_sedPrm->SetMaxValue(kMaxParameter);
    p_sedPrm->SetValue(1);
    auto* left = new QVBoxLayout(list);
    left->setContentsMargins(2, 2, 2, 2);
    left->addLayout(buttons);
    left->addWidget(p_lvVelB, 1);
    left->addWidget(p_sedPrm);
    // The design width, or what the buttons' texts need in the font in use.
    list->setFixedWidth(std::max(200, left->totalMinimumSize().width()));

    p_panGraph = new QWidget(this);
    p_panGraph->setObjectName("p_panGraph");
    p_imgVB = new TMemImage(p_panGraph);
    p_imgVB->setObjectName("p_imgVB");
    // A non-empty tooltip is set so that the hint handler is asked for the graph at all; the text
    // itself comes from p_ApEventShowHint.
    p_imgVB->setToolTip(" ");
    SetTag(p_imgVB, kTagGraph);
    p_labXmin = Label(p_panGraph, "p_labXmin");
    p_labXmax = Label(p_panGraph, "p_labXmax");
    p_labVmin = Label(p_panGraph, "p_labVmin");
    p_labVmax = Label(p_panGraph, "p_labVmax");
    p_bnHelp = SpeedButton(p_panGraph, "p_bnHelp", "?");
    auto* grid = new QGridLayout(p_panGraph);
    grid->setContentsMargins(2, 2, 2, 2);
    auto* vlabels = new QVBoxLayout;
    vlabels->addWidget(p_labVmax);
    vlabels->addStretch(1);
    vlabels->addWidget(Arrow(p_panGraph, "p_imgV", true), 0, Qt::AlignHCenter);
    vlabels->addWidget(Label(p_panGraph, "p_labV", "    V"));
    vlabels->addStretch(1);
    vlabels->addWidget(p_labVmin);
    grid->addLayout(vlabels, 0, 0);
    grid->addWidget(p_imgVB, 0, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(p_labXmin);
    bottom->addStretch(1);
    bottom->addWidget(Label(p_panGraph, "p_labX", "X"));
    bottom->addWidget(Arrow(p_panGraph, "p_imgX", false));
    bottom->addStretch(1);
    bottom->addWidget(p_labXmax);
    bottom->addWidget(p_bnHelp);
    grid->addLayout(bottom, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    p_panGraph->setContextMenuPolicy(Qt::PreventContextMenu);
    p_imgVB->setContextMenuPolicy(Qt::PreventContextMenu);

    auto* all = new QHBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(list);
    all->addWidget(p_panGraph, 1);
    setFocusProxy(p_lvVelB);

    // Only a single selected row posts a record; selection changes with no row, or with signals
    // blocked, are ignored.
    connect(p_lvVelB, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> rows = p_lvVelB->selectedItems();
        if (rows.size() == 1)
            p_lvVelBSelectItem(p_lvVelB->indexOfTopLevelItem(rows.front()));
    });
    connect(p_sedPrm, &TCSpinEdit::OnChange, this, [this] { p_sedPrmChange(); });
    connect(p_bnSmoo, &QToolButton::clicked, this, [this] { p_bnSmooClick(); });
    connect(p_bnLoad, &QToolButton::clicked, this, [this] { p_bnLoadClick(); });
    connect(p_bnSave, &QToolButton::clicked, this, [this] { p_bnSaveClick(); });
    connect(p_bnAsci, &QToolButton::clicked, this, [this] { p_bnAsciClick(); });
    connect(p_bnHelp, &QToolButton::clicked, this,
            [this] { S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext); });
    connect(p_imgVB, &TMemImage::OnMouseMove, this,
            [this](TShiftState, int x, int y) { p_imgVBMouseMove(x, y); });
    // A resize changes the screen position of each point, so the graph is redrawn and the marker
    // placed again.
    connect(p_imgVB, &TMemImage::OnResize, this, [this] {
        DrawGraph();
        RepeatSelection();
    });
    // Both the image and the spin edit get their hint styles from p_ApEventShowHint, which tells
    // them apart by their tags.
    for (QWidget* w : {static_cast<QWidget*>(p_imgVB), static_cast<QWidget*>(p_sedPrm)})
        qvui::SetHintHandler(w, [this](QWidget* control, qvui::HintRequest& hint) {
            return p_ApEventShowHint(control, hint);
        });
}

// On a read failure the box is shown against the owner window and nothing is set up; the caller
// must not show the dialog.
bool TBndVelDlg::Initialize(qvos::WindowHandle owner, float xFirst, float xSecond, int parameter)
{
    float vmin = 0.0f;
    float vmax = 0.0f;
    // vmin and vmax come back from LoadBndVel as the range of the velocities read.
    if (!data_.LoadBndVel(curve_, vmin, vmax)) {
        MesBoxC(kMbError, owner, MurnMessage(sidBndVelReadFailed) + "\n" + data_.LastError(), "");
        return false;
    }
    owner_ = owner;
    FillList();
    parameter_ = parameter;
    initialParameter_ = parameter;
    // The minimum is raised to the incoming parameter, so a smoothing can never go below the level
    // already stored.
    p_sedPrm->SetMaxValue(kMaxParameter);
    p_sedPrm->SetMinValue(parameter);
    p_sedPrm->SetValue(parameter);
    // The velocity axis gets margins: with velocities from 2000 to 4000 the graph runs from 1500
    // at the bottom to 5000 at the top.
    graph_ = BCFRect(xFirst, vmax * 1.25f, xSecond, vmin * 0.75f);
    plotter_.Init(p_imgVB->GetMemCanvas(), static_cast<int>(curve_.size() + 2));
    // The plotter pulls its curves through this callback; NextCurve feeds the whole curve on the
    // first call.
    plotter_.OnNextCurve = [this](TCurvePlotter1* p, TCBaseAttr1& attr) {
        return NextCurve(p, attr);
    };
    try {
        plotter_.SizeDrawingPad(nullptr);
        plotter_.SetIniClip(graph_);
    } catch (const BasePlotError&) {
        // A graph without extent (a single velocity of 0) stays blank.
    }
    // ExMargin is set after the initial clip, so SetIniClip above runs with the plotter's default
    // margin.
    plotter_.ExMargin = -2;
    p_labXmin->setText(QString::fromStdString(project_.GetVarStr(graph_.left, 'X')));
    p_labXmax->setText(QString::fromStdString(project_.GetVarStr(graph_.right, 'X')));
    p_labVmin->setText(QString::fromStdString(" " + project_.GetVarStr(graph_.bottom, 'V')));
    p_labVmax->setText(QString::fromStdString(" " + project_.GetVarStr(graph_.top, 'V')));
    if (p_lvVelB->topLevelItemCount() > 0) {
        // Signals are blocked so that selecting the first row at start-up posts no record to the
        // owner before the dialog is shown.
        const QSignalBlocker quiet(p_lvVelB);
        p_lvVelB->setCurrentItem(p_lvVelB->topLevelItem(0));
    }
    p_lvVelB->setFocus();
    UpdateControls();
    return true;
}

void TBndVelDlg::FillList()
{
    // Blocked so that rebuilding the rows posts no records; callers follow with RepeatSelection to
    // post once for the kept row.
    const QSignalBlocker quiet(p_lvVelB);
    const int selected =
        p_lvVelB->currentItem() ? p_lvVelB->indexOfTopLevelItem(p_lvVelB->currentItem()) : 0;
    p_lvVelB->clear();
    for (const TCFCrvPoint& p : curve_) {
        auto* row = new QTreeWidgetItem(p_lvVelB);
        row->setText(0, QString::fromStdString(project_.GetVarStr(p.x, 'X')));
        row->setText(1, QString::fromStdString(project_.GetVarStr(p.y, 'V')));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (QTreeWidgetItem* row = p_lvVelB->topLevelItem(selected))
        p_lvVelB->setCurrentItem(row);
}

bool TBndVelDlg::NextCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr)
{
    // Only the first call of a drawing pass supplies a curve; returning false on later calls ends
    // the pass.
    if (!plotter->First)
        return false;
    // A point at kCurveRestartX goes first, ahead of the curve's points, so the curve starts
    // afresh and is not joined to anything drawn before it.
    BCFPoint p(kCurveRestartX, 0.0f, 0.0f);
    plotter->AddToBuf(p);
    for (const TCFCrvPoint& c : curve_)
        plotter->AddToBuf(c.GetAsFPoint());
    // Each point is drawn as a circle of node size 5, with colour 0 for fill and border.
    attr.Shape = shCircle;
    attr.NodeSize = 5;
    attr.Color = 0;
    attr.BorderColor = 0;
    attr.LineWidth = 1;
    return true;
}

void TBndVelDlg::DrawGraph()
{
    // Before Initialize the plotter has no canvas, so a show or resize at that stage draws
    // nothing.
    if (!plotter_.GetCanvas())
        return;
    p_imgVB->Clear(clBtnFace);
    try {
        plotter_.SizeDrawingPad(nullptr);
        plotter_.SetIniClip(graph_);
        plotter_.DrawAll(false);
        plotter_.DrawXZGrid();
    } catch (const BasePlotError&) {
        // An image without size yet: drawn on its next resize.
    }
    p_imgVB->ShowMem();
}

void TBndVelDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Drawn once the dialog is shown, because before that the image may have no size.
    DrawGraph();
}

void TBndVelDlg::p_lvVelBSelectItem(int row)
{
    // Guards against rows outside the curve, including -1 from an item that is not in the list.
    if (row < 0 || row >= static_cast<int>(curve_.size()))
        return;
    const QTreeWidgetItem* item = p_lvVelB->topLevelItem(row);
    const std::string text = item->text(1).toStdString();
    // The velocity is parsed back from the row's text, so the record carries the value as the 'V'
    // format shows it; text that does not parse sends 0.
    const double v = qvos::ParseDouble(qvos::Trim(text)).value_or(0.0);
    // The scaled velocity goes as the record's first number and the row as its value;
    // HandleBndVelPoint in the main window unscales it with the same project decimals.
    TCInterProcMes(0, ScaleVelocity(v, VelocityDecimals(project_)), static_cast<std::uint32_t>(row))
        .Post(owner_, ipcBndVel);
    if (!plotter_.GetCanvas())
        return;
    const TPoint s = plotter_.RealToScreen(curve_[static_cast<std::size_t>(row)].GetAsFPoint());
    // The point's screen position on the image is mapped into the graph panel, which is the hint's
    // parent, and the velocity text is shown there.
    ptrHint_.MoveTo(p_imgVB->mapTo(p_panGraph, QPoint(s.x, s.y)), QString::fromStdString(text));
}

// Posts the current row once more after a refill, redraw or resize, so the owner's marker and the
// hint follow the new positions.
void TBndVelDlg::RepeatSelection()
{
    if (QTreeWidgetItem* row = p_lvVelB->currentItem())
        p_lvVelBSelectItem(p_lvVelB->indexOfTopLevelItem(row));
}

void TBndVelDlg::p_sedPrmChange()
{
    // Taking the maximum keeps the parameter from ever going down, even when the spin edit shows a
    // lower value.
    parameter_ = std::max(parameter_, p_sedPrm->Value());
    UpdateControls();
}

void TBndVelDlg::p_bnSmooClick()
{
    // When SmoothMedian reports true, the list, graph and marker are rebuilt. Otherwise the
    // parameter goes up by one for the next try, or, once the spin edit is at its maximum,
    // smoothing is marked exhausted.
    if (curve_.SmoothMedian(parameter_)) {
        FillList();
        DrawGraph();
        RepeatSelection();
    } else if (p_sedPrm->Value() < p_sedPrm->MaxValue()) {
        ++parameter_;
        // SetValue may fire OnChange, whose handler keeps the larger of parameter_ and the value,
        // so the two stay equal.
        p_sedPrm->SetValue(parameter_);
    } else {
        exhausted_ = true;
    }
    // Any press counts as a change, even one that only raised the parameter, which enables Load
    // and Save.
    changed_ = true;
    if (p_sedPrm->Value() < p_sedPrm->MaxValue())
        p_sedPrm->SetMinValue(p_sedPrm->Value());
    if (!p_lvVelB->hasFocus())
        p_lvVelB->setFocus();
    UpdateControls();
}

void TBndVelDlg::p_bnLoadClick()
{
    float vmin = 0.0f;
    float vmax = 0.0f;
    // A failed reload leaves the curve, flags and parameter as they were, after the box.
    if (!data_.LoadBndVel(curve_, vmin, vmax)) {
        MesBoxC(kMbError, owner_, MurnMessage(sidBndVelReadFailed) + "\n" + data_.LastError(), "");
        return;
    }
    FillList();
    DrawGraph();
    changed_ = false;
    // A reload undoes every smoothing, so the parameter, its minimum and the exhausted flag go
    // back to how Initialize set them.
    parameter_ = initialParameter_;
    exhausted_ = false;
    p_sedPrm->SetMinValue(parameter_);
    p_sedPrm->SetValue(parameter_);
    RepeatSelection();
    UpdateControls();
}

void TBndVelDlg::p_bnSaveClick()
{
    // The dialog closes only after a successful save; on failure it stays open with the smoothed
    // curve.
    if (data_.SaveBndVel(curve_)) {
        accept();
        return;
    }
    MesBoxC(kMbError, owner_, MurnMessage(sidBndVelSaveFailed) + "\n" + data_.LastError(), "");
}

void TBndVelDlg::p_bnAsciClick()
{
    // The first save starts in the project's Impex folder; later saves start in the folder chosen
    // last.
    const std::string start = saveFolder_.empty() ? project_.Impex : saveFolder_;
    const auto chosen =
        qvos::AskPath("save", "Select Text File", start, "Text files (*.txt)|*.txt");
    if (!chosen)
        return;
    // Whatever extension the user typed is replaced by ".txt".
    const std::filesystem::path name = std::filesystem::path(*chosen).replace_extension(".txt");
    saveFolder_ = name.parent_path().string();
    // The folder is remembered even when there is nothing to write; an empty curve writes no file.
    if (curve_.empty())
        return;
    // Written whole or not at all: no part of a file is left behind.
    std::string why;
    if (!qvos::WriteFileAtomic(name.string(), BndVelText(curve_, project_), &why))
        MesBoxC(kMbError, owner_, why, "");
}

void TBndVelDlg::p_imgVBMouseMove(int x, int y)
{
    // Only the real position is kept; the graph's hint text reads it when it is next shown.
    if (plotter_.GetCanvas())
        mouse_ = plotter_.ScreenToReal(TPoint{x, y});
}

bool TBndVelDlg::p_ApEventShowHint(QWidget* control, qvui::HintRequest& hint)
{
    const int screen =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->size().width() : 1024;
    TCHintInfo info;
    const int tag = control ? Tag(control) : 0;
    if (tag == kTagGraph) {
        SetHintProperties(info, 150, screen, qvui::kAppHintHidePause);
        // The graph's hint shows the X of the last mouse position, in the project's 'X' format, in
        // the hint colour.
        hint.text = QString::fromStdString("X: " + project_.GetVarStr(mouse_.x, 'X'));
        hint.style.color = kHintColor;
    } else if (tag == kTagSpin) {
        SetHintProperties(info, 50, screen, qvui::kAppHintHidePause);
    } else {
        SetHintProperties(info, 0, screen, qvui::kAppHintHidePause);
    }
    hint.style.maxWidth = info.HintMaxWidth;
    hint.style.reshowMs = info.ReshowTimeout;
    hint.style.hideMs = info.HideTimeout;
    // Every control gets a hint; only its style depends on the tag.
    return true;
}

void TBndVelDlg::UpdateControls()
{
    // Once exhausted, both the spin edit and Smooth stay off until Load clears the flag.
    p_sedPrm->setEnabled(!exhausted_);
    p_bnSmoo->setEnabled(!exhausted_);
    p_bnLoad->setEnabled(changed_);
    p_bnSave->setEnabled(changed_);
}

bool DisplayBndVelDlg(QWidget* owner, qvos::WindowHandle ownerWnd, TMurnData& data,
                      const TCQV2Project& project, float xFirst, float xSecond,
                      std::int16_t& parameter)
{
    // The dialog lives on the stack for the duration of exec; nothing of it outlasts the call but
    // the parameter.
    TBndVelDlg dialog(data, project, owner);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // A dialog whose velocities cannot be read is never shown and leaves the parameter untouched.
    if (!dialog.Initialize(ownerWnd, xFirst, xSecond, parameter))
        return false;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The parameter is written back only on "Save and Exit"; a cancel keeps the caller's value.
    parameter = static_cast<std::int16_t>(dialog.Parameter());
    return dialog.Changed();
}

/*
 * Shows, in a dialog, how the residuals of the current ray set spread over E = |Er|. Setup gives
 * the distribution a feeder over the data, loads the node's curve attributes and computes the
 * counts. Redraw sets the plot domain from the range and zoom, draws the grid, hands each visible
 * record's points to the plotter through a callback and places the mean markers. The check boxes,
 * colour swatches and width labels edit the same records in dstr_ that the plot reads, and a
 * change to them, the kind, the classes or the zoom ends in Redraw. Closing copies the controls
 * into the records and writes them to the node's settings.
 */
#include "resultviewers/forwardviewer/ray_err_dlg.h"

#include "foundation/components/mem_image.h"
#include "foundation/settings/settings.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/wait_cursor.h"
#include "resultviewers/forwardviewer/kelvo_data.h"

#include <fmt/printf.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{

// Turns a colour kept as 0x00BBGGRR into a style sheet: red is the low byte and blue the third, so
// 0x0000FF gives rgb(255,0,0).
QString Swatch(std::int32_t color)
{
    const int r = color & 0xFF;
    const int g = (color >> 8) & 0xFF;
    const int b = (color >> 16) & 0xFF;
    return QString("background: rgb(%1,%2,%3); border: 1px solid black;").arg(r).arg(g).arg(b);
}

} // namespace

// Emits before passing the press on, so the handler sees the modifiers of this very press;
// WidthClick reads Ctrl from them to lessen the width.
void TClickLabel::mousePressEvent(QMouseEvent* e)
{
    emit Clicked(e->modifiers());
    QLabel::mousePressEvent(e);
}

TRayErrDistrDlg::TRayErrDistrDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Distributions of Number of Rays against Relative Error");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    auto* subsets = new QGroupBox("Ray subset", this);
    auto* grid = new QGridLayout(subsets);
    static constexpr const char* kNames[] = {"All Rays ", "P-Rays", "N-Rays"};
    static constexpr const char* kHints[] = {"All rays forming the sample",
                                             "Rays with positive or zero error.",
                                             "Rays with negative error."};
    // Row i holds the controls of record i, in the distribution's order rAll, rPositive,
    // rNegative; the colour and width handlers get the row number as the record.
    for (int i = 0; i < 3; ++i) {
        const auto at = static_cast<std::size_t>(i);
        p_chRec[at] = new QCheckBox(kNames[i], subsets);
        p_chRec[at]->setObjectName(QString("p_chRec%1").arg(i));
        p_chRec[at]->setToolTip(kHints[i]);
        p_shColor[at] = new TClickLabel(subsets);
        p_shColor[at]->setObjectName(QString("p_shColor%1").arg(i));
        p_shColor[at]->setFixedSize(24, 16);
        p_shColor[at]->setToolTip("Color|Click to change curve color");
        p_labWidth[at] = new TClickLabel(subsets);
        p_labWidth[at]->setObjectName(QString("p_labWidth%1").arg(i));
        p_labWidth[at]->setToolTip(
            i == 1 ? "Width|Click to change curve width"
                   : "Width|Click to increase curve width or click+Ctrl -- to lessen");
        grid->addWidget(p_chRec[at], i, 0);
        grid->addWidget(p_shColor[at], i, 1);
        grid->addWidget(p_labWidth[at], i, 2);
        // Toggling writes visibility straight into the record, so the next Redraw skips or draws
        // that curve; Setup and ShowRecordControls block this signal while they set the box.
        connect(p_chRec[at], &QCheckBox::toggled, this, [this, at](bool on) {
            dstr_.Rec[at].Visible = on;
            Redraw();
        });
        connect(p_shColor[at], &TClickLabel::Clicked, this,
                [this, i](Qt::KeyboardModifiers) { ColorClick(i); });
        connect(p_labWidth[at], &TClickLabel::Clicked, this, [this, i](Qt::KeyboardModifiers m) {
            WidthClick(i, m.testFlag(Qt::ControlModifier));
        });
    }

    auto* kindBox = new QGroupBox("Kind of Distribution", this);
    auto* kindLayout = new QVBoxLayout(kindBox);
    p_cbKind = new QComboBox(kindBox);
    p_cbKind->setObjectName("p_cbKind");
    p_cbKind->addItems({"Density Function", "Cumulative Function"});
    kindLayout->addWidget(p_cbKind);
    auto* giBox = new QGroupBox("Number of intervals", this);
    auto* giLayout = new QVBoxLayout(giBox);
    p_cbGI = new QComboBox(giBox);
    p_cbGI->setObjectName("p_cbGI");
    // Each item carries its number of classes as data; Setup looks it up with findData and the
    // index handler reads it back.
    for (int n : kClassChoices)
        p_cbGI->addItem(QString::number(n), n);
    giLayout->addWidget(p_cbGI);
    p_chMean = new QCheckBox("Show Mean Value", this);
    p_chMean->setObjectName("p_chMean");
    auto* readout = new QGroupBox("Number of rays", this);
    auto* readoutLayout = new QGridLayout(readout);
    readoutLayout->addWidget(new QLabel("E  =", readout), 0, 0);
    p_labE = new QLabel(readout);
    p_labE->setObjectName("p_labE");
    readoutLayout->addWidget(p_labE, 0, 1);
    readoutLayout->addWidget(new QLabel("N  =", readout), 1, 0);
    p_labN = new QLabel(readout);
    p_labN->setObjectName("p_labN");
    readoutLayout->addWidget(p_labN, 1, 1);
    readoutLayout->addWidget(new QLabel("N(E)", readout), 2, 0, 1, 2);

    auto* left = new QVBoxLayout;
    left->addWidget(subsets);
    left->addWidget(kindBox);
    left->addWidget(giBox);
    left->addWidget(p_chMean);
    left->addWidget(readout);
    left->addStretch(1);

    auto* top = new QGroupBox(" Number of Rays in Sample ", this);
    auto* topLayout = new QHBoxLayout(top);
    p_labTotal = new QLabel(top);
    p_labTotal->setObjectName("p_labTotal");
    topLayout->addWidget(p_labTotal);
    auto* text = new QLabel(
        "The dialog presents density functions and complementary distribution functions for 3 "
        "quantities listed on the left panel. The functions have the form  G = G(E),  where  E "
        "= | Er |,  Er  is  relative time error,  G is frequency  (0  \u2264  G  \u2264  1).",
        top);
    text->setWordWrap(true);
    topLayout->addWidget(text, 1);

    p_imgPlot = new TMemImage(this);
    p_imgPlot->setObjectName("p_imgPlot");
    p_imgPlot->setMinimumSize(300, 200);
    p_imgPlot->setMouseTracking(true);
    // A strip under the plot holds the three mean markers; PlaceMeanMarkers moves them along it in
    // the strip's own coordinates.
    auto* markers = new QWidget(this);
    markers->setFixedHeight(12);
    for (std::size_t i = 0; i < 3; ++i) {
        p_shMean[i] = new QLabel(markers);
        p_shMean[i]->setObjectName(QString("p_shMean%1").arg(i));
        p_shMean[i]->setFixedSize(4, 12);
        p_shMean[i]->setVisible(false);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("0.0", this));
    bottom->addStretch(1);
    bottom->addWidget(new QLabel("E", this));
    bottom->addStretch(1);
    p_labRange = new QLabel(this);
    p_labRange->setObjectName("p_labRange");
    bottom->addWidget(p_labRange);

    auto* right = new QVBoxLayout;
    p_labFMax = new QLabel(" 1.0", this);
    p_labFMax->setObjectName("p_labFMax");
    right->addWidget(p_labFMax);
    right->addStretch(1);
    p_bnZoom = new QPushButton("+", this);
    p_bnZoom->setObjectName("p_bnZoom");
    p_bnZoom->setToolTip("Zoom|Stretches/Srinks image vertically");
    p_bnZoom->setAutoDefault(false);
    p_bnUnzoom = new QPushButton("-", this);
    p_bnUnzoom->setObjectName("p_bnUnzoom");
    p_bnUnzoom->setAutoDefault(false);
    p_bnUnzoom->setEnabled(false);
    right->addWidget(p_bnZoom);
    right->addWidget(p_bnUnzoom);
    right->addStretch(1);
    right->addWidget(new QLabel(" 0.0", this));

    auto* plotRow = new QHBoxLayout;
    auto* plotColumn = new QVBoxLayout;
    plotColumn->addWidget(p_imgPlot, 1);
    plotColumn->addWidget(markers);
    plotColumn->addLayout(bottom);
    plotRow->addLayout(plotColumn, 1);
    plotRow->addLayout(right);
    auto* body = new QVBoxLayout;
    body->addWidget(top);
    body->addLayout(plotRow, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(body, 1);
    resize(720, 460);
    setMinimumSize(720, 460);

    plotter_.Init(p_imgPlot->GetMemCanvas(), 64);
    plotter_.ExMargin = -2;
    // OnNextCurve stays null outside Redraw, which sets a callback bound to a local counter only
    // for the length of DrawAll.
    plotter_.OnNextCurve = nullptr;

    // Changing the kind only switches which records CurvePoints reads (densities 0..2 or
    // cumulative 3..5), so no recount is needed.
    connect(p_cbKind, &QComboBox::currentIndexChanged, this, [this](int k) {
        if (k != kind_) {
            kind_ = k;
            Redraw();
        }
    });
    // The index picks the item and its data gives the number of classes; ClassesChosen recounts
    // only when that number differs.
    connect(p_cbGI, &QComboBox::currentIndexChanged, this,
            [this](int i) { ClassesChosen(p_cbGI->itemData(i).toInt()); });
    connect(p_chMean, &QCheckBox::toggled, this, [this] { PlaceMeanMarkers(); });
    connect(p_bnZoom, &QPushButton::clicked, this, [this] { SetZoom(zoom_ + 1); });
    connect(p_bnUnzoom, &QPushButton::clicked, this, [this] { SetZoom(zoom_ - 1); });
    connect(p_imgPlot, &TMemImage::OnMouseMove, this, [this](TShiftState, int x, int y) {
        const TPoint at{x, y};
        ShowReadout(&at);
    });
    // A new image size changes the pixel mapping, so the domain is set again and everything is
    // redrawn.
    connect(p_imgPlot, &TMemImage::OnResize, this, [this] { Redraw(); });
    // Moves over the panels around the plot reach the dialog: they empty the read-outs.
    setMouseTracking(true);
    for (QWidget* w : findChildren<QWidget*>())
        if (w != p_imgPlot)
            w->setMouseTracking(true);
}

// Only moves outside the plot arrive here; emptying the read-outs keeps them from showing a point
// the pointer has left.
void TRayErrDistrDlg::mouseMoveEvent(QMouseEvent* e)
{
    ShowReadout(nullptr);
    QDialog::mouseMoveEvent(e);
}

// Fill captures data by reference and ClassesChosen calls Compute again later, so data must
// outlive every recount the dialog may do. Attributes are loaded first so the stored number of
// classes is the one the first count uses; the range, the largest |Er|, then sets the class width.
void TRayErrDistrDlg::Setup(TKelvoData& data, const std::string& nodeDir)
{
    nodeDir_ = nodeDir;
    dstr_.LoadAttr(nodeDir);
    dstr_.Fill = [&data](TCRayErrDstr& d) {
        data.FillErrorDistribution([&d](double er) { d.Add(er); });
    };
    {
        qvui::WaitCursor busy;
        dstr_.SetRange(data.GetMaxAbsRelError());
        dstr_.Compute();
    }
    // CurvePoints divides each class by this whole-set count, so the P and N curves show their
    // share of all rays, not of their own subset.
    total_ = data.GetCurrentCount();
    p_labTotal->setText(QString::number(total_));
    ShowRecordControls();
    kind_ = 0;
    {
        // Signals are blocked so setting the combos neither recounts nor redraws before the
        // controls and zoom are set; SetZoom(0) at the end draws once.
        const QSignalBlocker quiet(p_cbKind);
        p_cbKind->setCurrentIndex(0);
    }
    {
        const QSignalBlocker quiet(p_cbGI);
        // When the number of classes is not one of kClassChoices, findData gives -1 and the combo
        // shows no selection.
        p_cbGI->setCurrentIndex(p_cbGI->findData(dstr_.Classes()));
    }
    p_labRange->setText(QString::fromStdString(fmt::sprintf("%4.2E", dstr_.Range())));
    SetZoom(0);
}

// The colour is also kept as a widget property, which StoreAttrFromControls reads back instead of
// parsing the style sheet.
void TRayErrDistrDlg::ShowRecordControls()
{
    for (std::size_t i = 0; i < 3; ++i) {
        const TCREDRec& r = dstr_.Rec[i];
        const QSignalBlocker quiet(p_chRec[i]);
        p_chRec[i]->setChecked(r.Visible);
        p_shColor[i]->setStyleSheet(Swatch(r.Color));
        p_shColor[i]->setProperty("color", r.Color);
        p_labWidth[i]->setText(QString::fromStdString(fmt::sprintf("  %d ", int(r.Width))));
    }
}

void TRayErrDistrDlg::SetPlotDomain()
{
    // A sample whose residuals are all 0 still gets an axis: one unit wide.
    const double range = dstr_.Range() > 0.0 ? dstr_.Range() : 1.0;
    // Each zoom step lowers the top frequency by 0.1: zoom 3 shows 0 to 0.7, so small frequencies
    // fill more of the height.
    const double top = 1.0 - 0.1 * zoom_;
    try {
        // The pad is sized before the clip so the domain maps onto the image's current size.
        plotter_.SizeDrawingPad(nullptr);
        plotter_.SetIniClip(
            BCFRect(0.0f, static_cast<float>(top), static_cast<float>(range), 0.0f));
    } catch (const std::exception&) {
        // A plot without size: drawn when it gets one.
    }
}

void TRayErrDistrDlg::SetZoom(int level)
{
    // At level 9 the top is 0.1; the buttons are disabled at the ends and the label shows the new
    // top, " 0.7" at level 3.
    zoom_ = std::clamp(level, 0, kMaxZoom);
    p_labFMax->setText(QString::fromStdString(fmt::sprintf(" %3.1f", 1.0 - 0.1 * zoom_)));
    p_bnZoom->setEnabled(zoom_ < kMaxZoom);
    p_bnUnzoom->setEnabled(zoom_ > 0);
    Redraw();
}

void TRayErrDistrDlg::ClassesChosen(int classes)
{
    // Choosing the number in force does nothing, and a value below 1 is refused here.
    if (classes == dstr_.Classes() || classes < 1)
        return;
    dstr_.SetClasses(classes);
    {
        qvui::WaitCursor busy;
        dstr_.Compute();
    }
    Redraw();
}

void TRayErrDistrDlg::Redraw()
{
    // The domain is set before clearing and drawing, as the grid and every curve map through it.
    SetPlotDomain();
    p_imgPlot->Clear(clWhite);
    // The grid's first step is the class width, one line per class; a negative width is passed as
    // 0.
    const double width = dstr_.ClassWidth() > 0.0 ? dstr_.ClassWidth() : 0.0;
    try {
        plotter_.DrawXZGrid(width, 0.1);
    } catch (const std::exception&) {
    }
    int next = 0;
    // DrawAll calls this once per curve until it returns false; next walks the three records and
    // skips hidden ones, so with P-rays alone visible the first call draws record 1 and the second
    // returns false.
    plotter_.OnNextCurve = [this, &next](TCurvePlotter1* plotter, TCBaseAttr1& attr) {
        while (next < 3 && !dstr_.Rec[static_cast<std::size_t>(next)].Visible)
            ++next;
        if (next >= 3)
            return false;
        const TCREDRec& r = dstr_.Rec[static_cast<std::size_t>(next)];
        const auto points = dstr_.CurvePoints(next, kind_, total_);
        // A curve has classes plus two points; the buffer is enlarged when they exceed its
        // capacity.
        if (static_cast<int>(points.size()) > plotter->Capacity)
            plotter->SetBuffer(static_cast<int>(points.size()));
        plotter->Last = -1;
        for (const BCFPoint& p : points)
            plotter->AddToBuf(p);
        attr = TCBaseAttr1();
        attr.Color = r.Color;
        attr.LineWidth = r.Width;
        ++next;
        return true;
    };
    plotter_.DrawAll(false);
    // The callback refers to the local counter next, so it is removed before the function returns.
    plotter_.OnNextCurve = nullptr;
    p_imgPlot->ShowMem();
    // Markers are placed after the drawing, as they use the mapping just set.
    PlaceMeanMarkers();
}

void TRayErrDistrDlg::PlaceMeanMarkers()
{
    for (std::size_t i = 0; i < 3; ++i) {
        const TCREDRec& r = dstr_.Rec[i];
        const bool show = r.Visible && p_chMean->isChecked();
        p_shMean[i]->setVisible(show);
        if (!show)
            continue;
        p_shMean[i]->setStyleSheet(Swatch(r.Color));
        // The mean E is mapped to a pixel column of the plot; adding the plot's x and subtracting
        // the strip's x, both children of the dialog, moves that column into the strip's
        // coordinates.
        const TPoint s = plotter_.RealToScreen(BCFPoint(static_cast<float>(r.Mean), 0.0f, 0.0f));
        p_shMean[i]->move(p_imgPlot->x() - p_shMean[i]->parentWidget()->x() + s.x, 0);
    }
}

void TRayErrDistrDlg::WidthClick(int record, bool lower)
{
    TCREDRec& r = dstr_.Rec[static_cast<std::size_t>(record)];
    // Widths cycle through 1..9: a click at 9 gives 1, and Ctrl+click at 1 gives 9.
    int w = r.Width + (lower ? -1 : 1);
    if (w > 9)
        w = 1;
    if (w < 1)
        w = 9;
    r.Width = static_cast<std::int8_t>(w);
    p_labWidth[static_cast<std::size_t>(record)]->setText(
        QString::fromStdString(fmt::sprintf("  %d ", w)));
    Redraw();
}

void TRayErrDistrDlg::ColorClick(int record)
{
    TCREDRec& r = dstr_.Rec[static_cast<std::size_t>(record)];
    // Nothing changes when no colour comes back; the chosen one is cut to 24 bits to fit
    // 0x00BBGGRR.
    const auto chosen = qvos::AskColor(static_cast<std::uint32_t>(r.Color), {});
    if (!chosen)
        return;
    r.Color = static_cast<std::int32_t>(*chosen & 0xFFFFFF);
    ShowRecordControls();
    Redraw();
}

void TRayErrDistrDlg::StoreAttrFromControls()
{
    for (std::size_t i = 0; i < 3; ++i) {
        TCREDRec& r = dstr_.Rec[i];
        r.Visible = p_chRec[i]->isChecked();
        r.Color = p_shColor[i]->property("color").toInt();
        bool ok = false;
        // The width is parsed from the label, which WidthClick and ShowRecordControls write padded
        // with spaces; a label that is no number leaves the width as it is.
        const int w = p_labWidth[i]->text().trimmed().toInt(&ok);
        if (ok)
            r.Width = static_cast<std::int8_t>(std::clamp(w, 1, 9));
    }
}

void TRayErrDistrDlg::ShowReadout(const TPoint* at)
{
    if (!at) {
        p_labE->clear();
        p_labN->clear();
        return;
    }
    // N is the frequency under the pointer times the set's count, truncated: y 0.25 with 200 rays
    // gives 50.
    const BCFPoint p = plotter_.ScreenToReal(*at);
    p_labE->setText(QString::fromStdString(fmt::sprintf("%4.2E", double(p.x))));
    p_labN->setText(QString::number(static_cast<int>(p.y * total_)));
}

void TRayErrDistrDlg::done(int r)
{
    // Controls are copied into the records before saving; without a node directory, as before
    // Setup, nothing is written, and a failed save shows a message while the dialog still closes.
    StoreAttrFromControls();
    if (!nodeDir_.empty()) {
        try {
            dstr_.SaveAttr(nodeDir_);
        } catch (const std::exception& e) {
            MesBoxC(0, 0, std::string("The curve attributes were not saved.\n") + e.what(), "");
        }
    }
    QDialog::done(r);
}

void TRayErrDistrDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Each showing refreshes the controls and draws the plot at its current size.
    ShowRecordControls();
    Redraw();
}

void TRayErrDistrDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The markers live in a separate strip, so a dialog resize places them anew; the plot itself
    // is redrawn by the image's OnResize.
    PlaceMeanMarkers();
}

void TRayErrDistrDlg::keyPressEvent(QKeyEvent* e)
{
    // F1 opens the dialog's help topic and is not passed on.
    if (e->key() == Qt::Key_F1) {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        return;
    }
    QDialog::keyPressEvent(e);
}

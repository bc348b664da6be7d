/*
 * Dialog for stepping through the velocity columns held in the data module, showing each one as a
 * Z/V table and a plotted curve, and saving the marked columns to a VC file. On first show it
 * loads the column numbers into the combo box. ShowVC then selects a column and reads its points
 * into points_, and FillRows and Redraw build the table and the plot from those points. Signal
 * blockers keep changes made in code from firing the combo and table handlers. Marked keeps column
 * numbers in the order they were marked, and UpdateButtons enables the buttons from Marked and the
 * combo position.
 */
#include "workers/modelbuilder/vc_view_dlg.h"

#include "foundation/components/mem_image.h"
#include "foundation/settings/settings.h"
#include "model/project/shared_functions.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/hint_window.h"
#include "platform/ui/wait_cursor.h"
#include "workers/modelbuilder/trobe_dm.h"
#include "workers/modelbuilder/trobe_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace
{
constexpr unsigned kHelpContext = 39002;
constexpr int kWidth = 405;
constexpr int kHeight = 420;
// The colour value is stored as a signed 32-bit number in curveAttr_.
constexpr std::uint32_t kCurveColour = 0x3F5967;
constexpr char kSaveTitle[] = "Ovewrite the Default or Define a New VC File";
constexpr char kSaveFilter[] = "VC Files (*.vc)|*.vc";
} // namespace

TVCviewDlg::TVCviewDlg(QWidget* owner, TTrobeDM& dm) : QDialog(owner), dm_(dm)
{
    setWindowTitle("Velocity Column Viewer");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto* top = new QLabel("The user can look  through the set of computed velocity columns (VC), "
                           "mark those he or she finds appropriate and export them to the default "
                           "or another VC file.",
                           this);
    top->setWordWrap(true);
    top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(top);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel("VC #", this));
    p_cbNum = new QComboBox(this);
    p_cbNum->setMinimumWidth(60);
    bar->addWidget(p_cbNum);
    bar->addStretch();
    // The position of each entry in this array is the tag that ButtonClick switches on. The loop
    // after this one adds the buttons to the bar in a different order without changing their tags.
    const struct {
        QToolButton** button;
        const char* text;
        const char* hint;
    } buttons[] = {{&p_bnNext, ">", "Next VC"},
                   {&p_bnLast, ">|", "Last VC"},
                   {&p_bnPrev, "<", "Previous VC"},
                   {&p_bnFirst, "|<", "First VC"},
                   {&p_bnMarkAll, "+", "Marks all to add to file"},
                   {&p_bnUMarkAll, "-", "Unmark all"},
                   {&p_bnSave, "S", "Save"},
                   {&p_bnHelp, "?", "Help"}};
    for (int tag = 0; tag < 8; ++tag) {
        auto* b = new QToolButton(this);
        b->setText(buttons[tag].text);
        b->setToolTip(buttons[tag].hint);
        b->setAutoRaise(true);
        *buttons[tag].button = b;
        connect(b, &QToolButton::clicked, this, [this, tag] { ButtonClick(tag); });
    }
    for (QToolButton* b :
         {p_bnFirst, p_bnPrev, p_bnNext, p_bnLast, p_bnMarkAll, p_bnUMarkAll, p_bnSave, p_bnHelp})
        bar->addWidget(b);
    outer->addLayout(bar);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    p_labXvc = new QLabel("Xvc = ", this);
    left->addWidget(p_labXvc);
    p_cbnMark = new QCheckBox("Add to File", this);
    left->addWidget(p_cbnMark);
    p_dgdVC = new QTableWidget(0, 2, this);
    p_dgdVC->setHorizontalHeaderLabels({"Z", "V"});
    p_dgdVC->verticalHeader()->hide();
    p_dgdVC->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_dgdVC->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_dgdVC->setSelectionMode(QAbstractItemView::SingleSelection);
    p_dgdVC->verticalHeader()->setDefaultSectionSize(18);
    p_dgdVC->setColumnWidth(0, 72);
    p_dgdVC->setColumnWidth(1, 72);
    p_dgdVC->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p_dgdVC->setFixedWidth(166);
    left->addWidget(p_dgdVC, 1);
    body->addLayout(left);

    auto* plot = new QGridLayout;
    p_labXL = new QLabel(this);
    p_labXR = new QLabel(this);
    p_labXR->setAlignment(Qt::AlignRight);
    auto* vAxis = new QHBoxLayout;
    vAxis->addWidget(p_labXL);
    vAxis->addWidget(new QLabel("V", this), 1, Qt::AlignHCenter);
    vAxis->addWidget(p_labXR);
    plot->addLayout(vAxis, 0, 1);
    auto* zAxis = new QVBoxLayout;
    p_labZT = new QLabel(this);
    p_labZB = new QLabel(this);
    zAxis->addWidget(p_labZT);
    zAxis->addWidget(new QLabel("Z", this), 1, Qt::AlignVCenter);
    zAxis->addWidget(p_labZB);
    plot->addLayout(zAxis, 1, 0);
    p_imgVC = new TMemImage(this);
    p_imgVC->setMinimumSize(120, 120);
    p_imgVC->setMouseTracking(true);
    plot->addWidget(p_imgVC, 1, 1);
    plot->setColumnStretch(1, 1);
    plot->setRowStretch(1, 1);
    body->addLayout(plot, 1);
    outer->addLayout(body, 1);

    p_imgPoint = new QLabel;
    QPixmap dot(8, 8);
    dot.fill(Qt::red);
    p_imgPoint->setPixmap(dot);
    p_imgPoint->setFixedSize(8, 8);
    marker_.Init(p_imgPoint, p_imgVC, TCPtrImage::kCentred, QString());

    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    // Only the height can change. GridStepZ compares the current height with InitHeight to pick
    // the Z grid step.
    setMaximumWidth(kWidth);
    InitHeight = kHeight;

    // The buffer holds at least two points. Redraw grows it with SetBuffer whenever a column has
    // more points than Capacity.
    plotter_.Init(p_imgVC->GetMemCanvas(), std::max(dm_.MaxVCLength, 2));
    plotter_.ExMargin = -2;
    plotter_.SetBaseParams(1, 0xC0C0C1, 0xFFFFFF, 10, 10);
    const BCFRect& e = dm_.VZExtent;
    // The velocity range of VZExtent labels the left and right ends of the top axis. Its top and
    // bottom give the elevation labels, which are formatted with the 'X' format.
    p_labXL->setText(QString::fromStdString(dm_.FormatValue('V', e.left)));
    p_labXR->setText(QString::fromStdString(dm_.FormatValue('V', e.right)));
    p_labZT->setText(QString::fromStdString(dm_.FormatValue('X', e.top)));
    p_labZB->setText(QString::fromStdString(dm_.FormatValue('X', e.bottom)));
    curveAttr_.Shape = static_cast<TCShapes>(0);
    curveAttr_.NodeSize = 0;
    curveAttr_.Color = static_cast<std::int32_t>(kCurveColour);
    curveAttr_.BorderColor = -1;
    curveAttr_.LineWidth = 3;

    connect(p_cbNum, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        const int number = p_cbNum->itemText(i).toInt();
        // A negative code asks ShowVC for a column by its number. Picking the column already shown
        // does nothing.
        if (number != CurrentVC)
            ShowVC(-number);
        p_dgdVC->setFocus();
    });
    connect(p_cbnMark, &QCheckBox::clicked, this, [this](bool on) { MarkClicked(on); });
    connect(p_dgdVC, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { MoveMarker(row); });
    connect(p_imgVC, &TMemImage::OnMouseMove, this, [this](TShiftState, int x, int y) {
        // PointerPos is kept in plot coordinates: x is velocity and y is elevation, the same order
        // the hint text below uses.
        PointerPos = plotter_.ScreenToReal(TPoint{x, y});
    });
    // The readout over the plot follows the pointer quickly and stays up.
    TCHintInfo hints;
    SetHintProperties(hints, 200, 0, qvui::kAppHintHidePause);
    qvui::HintStyle plotHints;
    plotHints.maxWidth = hints.HintMaxWidth;
    plotHints.reshowMs = hints.ReshowTimeout;
    plotHints.hideMs = hints.HideTimeout;
    qvui::SetHintStyle(p_imgVC, plotHints);
    qvui::SetHintHandler(p_imgVC, [this](QWidget*, qvui::HintRequest& hint) {
        PointerPos = plotter_.ScreenToReal(TPoint{hint.pointer.x(), hint.pointer.y()});
        hint.text = QString::fromStdString("Z = " + dm_.FormatValue('X', PointerPos.y) +
                                           "\nV = " + dm_.FormatValue('V', PointerPos.x));
        return true;
    });
    connect(p_imgVC, &TMemImage::OnResize, this, [this] {
        if (isVisible())
            Redraw(true);
    });
}

// The marker picture became a child of the plot surface and goes with it.
TVCviewDlg::~TVCviewDlg() = default;

void TVCviewDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The list is built only on the first show, so marks and the current column survive when the
    // dialog is hidden and shown again.
    if (Listed)
        return;
    qvui::WaitCursor busy;
    std::vector<std::string> numbers;
    dm_.ListVCNumbers(numbers);
    {
        // Without the blocker, every addItem could fire currentIndexChanged and show a column
        // while the list is only half built.
        const QSignalBlocker quiet(p_cbNum);
        p_cbNum->clear();
        for (const std::string& n : numbers)
            p_cbNum->addItem(QString::fromStdString(n));
        // Setting the index to -1 makes the following ShowVC(0), which means "next", land on index
        // 0, the first column. With an empty list the target 0 is not below count 0, so nothing is
        // shown.
        p_cbNum->setCurrentIndex(-1);
    }
    ShowVC(0);
    Listed = true;
    UpdateButtons();
}

void TVCviewDlg::ShowVC(int code)
{
    int target = -1;
    // Code values: a negative code means the column numbered -code, 0 means next, 1 last, 2
    // previous, and any other value first. For example, with 3 entries at index 2, code 0 gives
    // target 3, which is out of range, so the call returns.
    if (code < 0) {
        target = p_cbNum->findText(QString::number(-code));
    } else {
        const int current = p_cbNum->currentIndex();
        const int count = p_cbNum->count();
        switch (code) {
        case 0:
            target = current + 1;
            break;
        case 1:
            target = count - 1;
            break;
        case 2:
            target = current - 1;
            break;
        default:
            target = 0;
            break;
        }
        if (target < 0 || target >= count)
            return;
    }
    // findText returns -1 when no entry has that number.
    if (target < 0)
        return;
    const int number = p_cbNum->itemText(target).toInt();
    dm_.EnableVCControls(false);
    float x = 0.0f;
    dm_.SelectVC(number, x);
    p_labXvc->setText(QString::fromStdString("Xvc = " + dm_.FormatValue('X', x)));
    {
        // Setting the index in code must not fire the combo handler, which would call ShowVC
        // again.
        const QSignalBlocker quiet(p_cbNum);
        p_cbNum->setCurrentIndex(target);
    }
    CurrentVC = number;
    // The check box is set without emitting clicked, so MarkClicked does not run here.
    p_cbnMark->setChecked(IndexOfMarked(number) >= 0);
    FillRows();
    Redraw(true);
    dm_.EnableVCControls(true);
    UpdateButtons();
}

void TVCviewDlg::FillRows()
{
    points_.clear();
    // The seed point carries TrobeRewind() in x, the same seed the table tests use before walking
    // a column's points.
    BCFPoint p(TrobeRewind(), 0.0f, 0.0f);
    while (dm_.NextVCPoint(p))
        points_.push_back(p);
    float x = 0.0f;
    dm_.SelectVC(CurrentVC, x); // the table's current record back at the column's top
    const QSignalBlocker quiet(p_dgdVC);
    p_dgdVC->setRowCount(static_cast<int>(points_.size()));
    for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
        const BCFPoint& q = points_[static_cast<std::size_t>(i)];
        auto* z = new QTableWidgetItem(QString::fromStdString(dm_.FormatValue('X', q.y)));
        auto* v = new QTableWidgetItem(QString::fromStdString(dm_.FormatValue('V', q.x)));
        z->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        p_dgdVC->setItem(i, 0, z);
        p_dgdVC->setItem(i, 1, v);
    }
    // Selecting row 0 fires currentCellChanged, since only the table's own signals were blocked
    // above, and that positions the marker on the first point.
    p_dgdVC->setCurrentCell(points_.empty() ? -1 : 0, 0);
}

int TVCviewDlg::IndexOfMarked(std::int32_t number) const
{
    const auto it = std::find(Marked.begin(), Marked.end(), number);
    return it == Marked.end() ? -1 : static_cast<int>(it - Marked.begin());
}

void TVCviewDlg::MarkClicked(bool checked)
{
    const int at = IndexOfMarked(CurrentVC);
    // Marked never holds a number twice, and numbers keep the order they were marked in.
    // WriteVCFile writes columns in the order given, so Save produces the file in marking order.
    if (checked && at < 0)
        Marked.push_back(CurrentVC);
    else if (!checked && at >= 0)
        Marked.erase(Marked.begin() + at);
    p_dgdVC->setFocus();
    UpdateButtons();
}

void TVCviewDlg::MarkAll()
{
    Marked.clear();
    // The combo box holds numbers in ascending order, so Save after Mark All writes the columns in
    // ascending order.
    for (int i = 0; i < p_cbNum->count(); ++i)
        Marked.push_back(p_cbNum->itemText(i).toInt());
    p_cbnMark->setChecked(true);
}

void TVCviewDlg::ButtonClick(int tag)
{
    switch (tag) {
    case 0:
    case 1:
    case 2:
    case 3:
        // ShowVC calls UpdateButtons itself after it moves, so this case returns instead of
        // breaking out.
        ShowVC(tag);
        return;
    case 4:
        MarkAll();
        break;
    case 5:
        Marked.clear();
        p_cbnMark->setChecked(false);
        break;
    case 6: {
        const auto chosen = qvos::AskPath("save", kSaveTitle, VCFileName, kSaveFilter);
        if (chosen && !chosen->empty()) {
            // The chosen name always ends in ".vc": "a.txt" becomes "a.vc" and "a" becomes "a.vc".
            const std::string name =
                std::filesystem::path(*chosen).replace_extension(".vc").string();
            if (!dm_.WriteVCFile(Marked, name))
                MesBoxC(0, 0, qvtrobe::kTextVCWrite, "");
        }
        break;
    }
    case 7:
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        break;
    default:
        break;
    }
    UpdateButtons();
}

void TVCviewDlg::UpdateButtons()
{
    const int index = p_cbNum->currentIndex();
    const int count = p_cbNum->count();
    // With count 0 and index -1, Next and Last stay disabled, because -1 is not less than -1, and
    // Previous and First stay disabled too.
    p_bnNext->setEnabled(index < count - 1);
    p_bnLast->setEnabled(index < count - 1);
    p_bnPrev->setEnabled(index > 0);
    p_bnFirst->setEnabled(index > 0);
    p_bnSave->setEnabled(!Marked.empty());
    p_bnUMarkAll->setEnabled(!Marked.empty());
    p_bnMarkAll->setEnabled(static_cast<int>(Marked.size()) != count);
}

int TVCviewDlg::GridStepZ() const
{
    // With InitHeight 420, the threshold is 546 pixels. A taller dialog uses a Z step of 5, and
    // any other height uses 10.
    return height() > 1.3 * InitHeight ? 5 : 10;
}

void TVCviewDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    plotter_.SetBaseParams(-1, -1, -1, 10, GridStepZ());
}

void TVCviewDlg::Redraw(bool resize)
{
    dm_.EnableVCControls(false);
    // The pad is sized and the clip set from VZExtent only when the size may have changed.
    // Otherwise the existing scale is reused.
    if (resize) {
        p_imgVC->Clear(0xF0F0F0);
        try {
            plotter_.SizeDrawingPad(nullptr);
            const BCFRect& e = dm_.VZExtent;
            plotter_.SetIniClip(BCFRect(e.left, e.top, e.right, e.bottom));
        } catch (const std::exception&) {
            // An extent or a surface without size: drawn once both have one.
        }
    }
    p_imgVC->Clear(0xFFFFFF);
    try {
        plotter_.DrawXZGrid();
    } catch (const std::exception&) {
        // no grid on a plot without scale
    }
    bool delivered = false;
    // The callback hands over exactly one curve: the first call fills the buffer and returns true,
    // and the second returns false. The buffer starts with a pen-up point, and the column's points
    // follow.
    plotter_.OnNextCurve = [this, &delivered](TCurvePlotter1* plotter, TCBaseAttr1& attr) {
        if (delivered)
            return false;
        delivered = true;
        if (static_cast<int>(points_.size()) > plotter->Capacity)
            plotter->SetBuffer(static_cast<int>(points_.size()));
        plotter->Last = -1;
        plotter->AddToBuf(BCFPoint(TCurvePlotter1::kPenUp, 0.0f, 0.0f));
        for (const BCFPoint& p : points_)
            plotter->AddToBuf(p);
        attr = curveAttr_;
        return true;
    };
    plotter_.First = true;
    plotter_.DrawAll(false);
    // The callback captures the local delivered by reference, so it is cleared before delivered
    // goes out of scope.
    plotter_.OnNextCurve = nullptr;
    p_imgVC->ShowMem();
    MoveMarker(p_dgdVC->currentRow());
    dm_.EnableVCControls(true);
}

void TVCviewDlg::MoveMarker(int row)
{
    // The marker is moved with no position when the dialog is hidden or the row has no point,
    // including row -1 from an empty table.
    if (!isVisible() || row < 0 || row >= static_cast<int>(points_.size())) {
        marker_.MoveTo();
        return;
    }
    const TPoint at = plotter_.RealToScreen(points_[static_cast<std::size_t>(row)]);
    marker_.MoveTo(QPoint(at.x, at.y));
}

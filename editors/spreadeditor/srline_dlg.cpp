/*
 * Creates an in-line array of sources or receivers, as the DM's mode selects. The user picks one
 * of five layouts of a line across a rectangular domain and edits the domain, the count, the first
 * ID and the increment. Create checks the edits into a TArrayRequest, pilk::GenerateArray fills
 * points_ within the quasi-grid at the project's resolution, and the DM's AddPoints adds the free
 * ones. A box then reports how many were added of how many, and the dialog ends with 1 only when
 * at least one was added. Run builds, places and runs it modally.
 */
#include "editors/spreadeditor/srline_dlg.h"

#include "editors/spreadeditor/pilk_dm.h"
#include "editors/spreadeditor/pilk_strings.h"
#include "foundation/base/programs.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "outside/messagebox/mesbox.h"
#include "platform/ui/platform_ui.h"

#include <fmt/printf.h>

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

constexpr int kMbError = 0;
constexpr int kMbInformation = 1;

// A text's index here is its radio button's id and the value Layout() returns, so "1. Upper RB
// edge" is layout 0.
const char* const kLayouts[] = {"1. Upper RB edge   ", "2. Left RB edge       ",
                                "3. Top h-line inside RB ", "4. Top-left to  bottom-right",
                                "5. Bottom-left  to  top-right"};

// A maxLength of 0 leaves the edit's length limit unchanged.
TSEdit* Edit(QWidget* parent, const char* name, TEditKind kind, int maxLength = 0)
{
    auto* e = new TSEdit(parent);
    e->setObjectName(name);
    e->EditKind = kind;
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// A domain with its five layouts, each a dotted line with its number.
QPixmap LayoutPicture()
{
    QImage img(150, 100, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF d(15, 15, 120, 70);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(d);
    // The lines follow the order of kLayouts; the third slants from 20 below the top on the left
    // to 30 below it on the right. Each line takes the colour at the same index.
    const QLineF lines[] = {
        {d.topLeft(), d.topRight()},
        {d.topLeft(), d.bottomLeft()},
        {QPointF(d.left(), d.top() + 20), QPointF(d.right(), d.top() + 30)},
        {d.topLeft(), d.bottomRight()},
        {d.bottomLeft(), d.topRight()},
    };
    const QColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta, Qt::darkCyan};
    for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(colours[i], 2, Qt::DotLine));
        p.drawLine(lines[i]);
        p.setPen(colours[i]);
        // Each number is drawn just right of and above its line's centre.
        p.drawText(lines[i].center() + QPointF(3, -3), QString::number(i + 1));
    }
    return QPixmap::fromImage(img);
}

QLabel* ArrowPanel(QWidget* parent, const char* name, const char* arrow)
{
    auto* l = new QLabel(QString::fromUtf8("[") + QString::fromUtf8(arrow) + "]", parent);
    l->setObjectName(name);
    return l;
}

} // namespace

TArrayDlg::TArrayDlg(TPilkDM& dm, const BCFRect& domain, const BCQuasiGrid& grid, QWidget* parent)
    : QDialog(parent), dm_(dm), domain_(domain), grid_(grid)
{
    setWindowTitle("Creating In-Line Array ");
    // The window port answers every message with 0; it exists to give Handle() a window for the
    // message boxes.
    port_ = std::make_unique<qvui::WindowPort>(
        this, [](const qvos::Message&) { return std::int64_t{0}; });
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setContextMenuPolicy(Qt::PreventContextMenu);

    p_labMain =
        new QLabel("A rectangle domain defines 5 options of in-line array  location:", this);
    auto* kinds = new QGroupBox(this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    p_rgKind = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(kLayouts[i], kinds);
        b->setObjectName(QString("p_rgKind%1").arg(i));
        p_rgKind->addButton(b, i);
        kindsLayout->addWidget(b);
    }
    // Layout 0 starts checked, so Layout() has an answer before any click.
    p_rgKind->button(0)->setChecked(true);

    p_imgRB = new QLabel(this);
    p_imgRB->setObjectName("p_imgRB");
    p_imgRB->setPixmap(LayoutPicture());
    p_imgRB->setToolTip("Double-click to restore initial coordinates");
    p_imgRB->setFocusPolicy(Qt::StrongFocus);
    p_imgRB->installEventFilter(this);
    // Picking a layout moves focus to the picture.
    connect(p_rgKind, &QButtonGroup::idClicked, this, [this] { p_imgRB->setFocus(); });

    p_panDn = ArrowPanel(this, "p_panDn", "\u2193");
    p_panRt = ArrowPanel(this, "p_panRt", "\u2192");
    p_panRt1 = ArrowPanel(this, "p_panRt1", "\u2192");

    auto* coords = new QGroupBox("Domain coordinates", this);
    auto* cl = new QGridLayout(coords);
    p_edXL = Edit(coords, "p_edXL", ekFloat);
    p_edXR = Edit(coords, "p_edXR", ekFloat);
    p_edZB = Edit(coords, "p_edZB", ekFloat);
    p_edZT = Edit(coords, "p_edZT", ekFloat);
    cl->addWidget(new QLabel("X", coords), 1, 0);
    cl->addWidget(new QLabel("left", coords), 0, 1);
    cl->addWidget(new QLabel("right", coords), 0, 3);
    cl->addWidget(p_edXL, 1, 1);
    cl->addWidget(p_panRt, 1, 2);
    cl->addWidget(p_edXR, 1, 3);
    cl->addWidget(new QLabel("Z", coords), 3, 0);
    cl->addWidget(new QLabel("bottom", coords), 2, 1);
    cl->addWidget(new QLabel("top", coords), 2, 3);
    cl->addWidget(p_edZB, 3, 1);
    cl->addWidget(p_panDn, 3, 2);
    cl->addWidget(p_edZT, 3, 3);

    // The count defaults to 2, the smallest that Validate accepts, and the increment to 1; the
    // first ID takes up to 7 digits.
    p_edNum = Edit(this, "p_edNum", ekUInt, 5);
    p_edNum->setText("2");
    p_edFirst = Edit(this, "p_edFirst", ekUInt, 7);
    p_edIncr = Edit(this, "p_edIncr", ekUInt, 5);
    p_edIncr->setText("1");
    p_labObj = new QLabel(this);
    p_labIDs = new QLabel(" IDs", this);
    auto* counts = new QGridLayout;
    counts->addWidget(p_labObj, 0, 0);
    counts->addWidget(p_edNum, 0, 1);
    counts->addWidget(new QLabel("First ID", this), 1, 0);
    counts->addWidget(p_edFirst, 1, 1);
    counts->addWidget(new QLabel("ID increment", this), 2, 0);
    counts->addWidget(p_edIncr, 2, 1);
    counts->addWidget(p_panRt1, 2, 2);
    counts->addWidget(p_labIDs, 2, 3);

    p_bnOk = new QPushButton("Create", this);
    p_bnEsc = new QPushButton("Cancel", this);
    p_bnHelp = new QPushButton("Help", this);
    for (QPushButton* b : {p_bnOk, p_bnEsc, p_bnHelp})
        b->setAutoDefault(false);
    connect(p_bnOk, &QPushButton::clicked, this, [this] { p_bnOkClick(); });
    connect(p_bnEsc, &QPushButton::clicked, this, [this] { done(2); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        p_imgRB->setFocus();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(kinds);
    top->addWidget(p_imgRB);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(p_bnOk);
    buttons->addWidget(p_bnEsc);
    buttons->addWidget(p_bnHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(p_labMain);
    main->addLayout(top);
    main->addWidget(coords);
    main->addLayout(counts);
    main->addLayout(buttons);

    p_labObj->setText(QString::fromStdString(
        pilk::LoadStr(dm.GetMode() == 'R' ? pilk::sidNumReceivers : pilk::sidNumSources)));
    // Fills the domain edits from the domain passed in.
    p_imgRBDblClick();
    // A next id longer than the edit takes would be cut to another id: the user types one.
    const std::int64_t next = static_cast<std::int64_t>(dm.LastID()) + 1;
    if (next <= 9999999)
        p_edFirst->setText(QString::number(next));
    p_imgRB->setFocus();
}

TArrayDlg::~TArrayDlg() = default;

qvos::WindowHandle TArrayDlg::Handle() const
{
    return port_ ? port_->handle() : 0;
}

// exec returns 1 only through done(1), after p_bnOkClick added a point; Cancel gives 2, and both
// that and closing the window give false.
bool TArrayDlg::Run(TPilkDM& dm, QWidget* owner, const BCFRect& domain, const BCQuasiGrid& grid)
{
    TArrayDlg dialog(dm, domain, grid, owner);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    return dialog.exec() == 1;
}

void TArrayDlg::SetLayout(int layout)
{
    // button() gives null for an id outside 0–4, so such a layout is ignored.
    if (QAbstractButton* b = p_rgKind->button(layout))
        b->setChecked(true);
}

int TArrayDlg::Layout() const
{
    return p_rgKind->checkedId();
}

void TArrayDlg::p_imgRBDblClick()
{
    const TCQV2Project* project = dm_.Project;
    // With a project, each coordinate is formatted for its letter; without one, std::to_string is
    // used, so 1.5f shows as "1.500000".
    auto text = [project](float v, char letter) {
        return QString::fromStdString(project ? project->GetVarStr(v, letter) : std::to_string(v));
    };
    p_edXL->setText(text(domain_.left, 'X'));
    p_edXR->setText(text(domain_.right, 'X'));
    p_edZB->setText(text(domain_.bottom, 'Z'));
    p_edZT->setText(text(domain_.top, 'Z'));
}

bool TArrayDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Only a double-click on the picture is consumed; every other event goes on to QDialog.
    if (watched == p_imgRB && e->type() == QEvent::MouseButtonDblClick) {
        p_imgRBDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TArrayDlg::Refuse(int textId, QWidget* focus)
{
    // Drops the wait cursor that p_bnOkClick sets before GenerateArray, so the box is not shown
    // under it.
    QApplication::restoreOverrideCursor();
    MesBoxC(kMbError, Handle(), pilk::LoadStr(textId), "");
    if (focus)
        focus->setFocus();
}

bool TArrayDlg::Validate(pilk::TArrayRequest& request)
{
    // Empty edits are refused first; then a zero count, first ID or increment is refused with the
    // same empty-field text. GetAsInt64 and GetAsFloat can raise EConvertError, which p_bnOkClick
    // reports.
    for (TSEdit* e : {p_edXL, p_edXR, p_edZB, p_edZT, p_edNum, p_edFirst, p_edIncr})
        if (e->IsEditEmpty()) {
            Refuse(pilk::sidEmptyField, e);
            return false;
        }
    for (TSEdit* e : {p_edNum, p_edFirst, p_edIncr})
        if (e->GetAsInt64() == 0) {
            Refuse(pilk::sidEmptyField, e);
            return false;
        }
    // The edits go in as left, top, right, bottom.
    request.domain = BCFRect(p_edXL->GetAsFloat(), p_edZT->GetAsFloat(), p_edXR->GetAsFloat(),
                             p_edZB->GetAsFloat());
    if (!request.domain.IsNormal()) {
        Refuse(pilk::sidBadDomain, p_edXL);
        return false;
    }
    // A count of at most 5 digits fits in int before the check for at least two devices.
    request.count = static_cast<int>(p_edNum->GetAsInt64());
    if (request.count < 2) {
        Refuse(pilk::sidTooFewDevices, p_edNum);
        return false;
    }
    request.first = p_edFirst->GetAsInt64();
    request.increment = p_edIncr->GetAsInt64();
    request.layout = Layout();
    return true;
}

void TArrayDlg::p_bnOkClick()
{
    // Emptied first so that a refused attempt leaves no points from an earlier one.
    points_.clear();
    pilk::TArrayRequest request;
    try {
        if (!Validate(request))
            return;
    } catch (const qvbase::EConvertError& e) {
        MesBoxC(kMbError, Handle(), e.what(), "");
        return;
    }
    p_imgRB->setFocus();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Without a project, the resolution passed on is zero in every axis.
    const BCFPoint res = dm_.Project ? dm_.Project->Resolution : BCFPoint(0.0f, 0.0f, 0.0f);
    // A non-zero answer is the id of the text that explains the refusal.
    if (const int refusal = pilk::GenerateArray(request, grid_, res, points_)) {
        Refuse(refusal);
        return;
    }
    int added = 0;
    try {
        added = dm_.AddPoints(points_);
    } catch (const qvdb::TableError& e) {
        QApplication::restoreOverrideCursor();
        MesBoxC(kMbError, Handle(), e.what(), "");
        return;
    }
    QApplication::restoreOverrideCursor();
    const int text = dm_.GetMode() == 'R' ? pilk::sidAddedReceivers : pilk::sidAddedSources;
    // For example, "3  of  5  sources has been added to spread." is shown when AddPoints takes 3
    // of 5 generated points.
    MesBoxC(kMbInformation, Handle(),
            fmt::sprintf(pilk::LoadStr(text), added, static_cast<int>(points_.size())), "");
    // When nothing was added the dialog stays open so the values can be changed.
    if (added > 0)
        done(1);
}

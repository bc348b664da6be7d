/*
 * Builds the Qt forms behind the common dialogs: the about box, the rubber-band properties with
 * their clickable colour swatches, and the scroll-increment form in a plain and a three-group
 * layout. AboutRows produces "caption^value" text rows. TAboutDlg rebuilds its two-column list
 * from those rows each time it is shown, splitting each row at '^'. Each dialog's constructor lays
 * out its widgets and calls FinishForm last, because FinishForm only reaches the children that
 * exist at that moment. TKelvoScrollIncDlg reuses the base form through a protected constructor,
 * and the base hands back the extra third field in vertTx_.
 */
#include "foundation/dialogs/dialog_forms.h"

#include "foundation/base/text_utils.h"
#include "foundation/base/version_info.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/settings.h"
#include "platform/os/messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Defined outside the anonymous namespace because the header declares it extern. The tests look
// for the same text in the link label.
const char* const kAboutGuideText = "Quorvel-RZ User Guide";

namespace
{

// Rows 5 to 7 are the notice rows.
const char* const kNoticeRows[] = {
    " Notice^Seismic travel-time tomography along a survey line.",
    " ^Check inverted models against the field records.",
    " ^See the help files installed with the suite.",
};

// Version strings in the order VI_GetVersionInfoStrings gives them.
enum { kFileDescription = 1, kFileVersion = 2, kProductName = 7, kProductVersion = 8 };

// The about box's picture: rays bending through a layered section from a source on top.
QPixmap AboutPicture()
{
    // The picture is a 56 by 56 pixmap. Three horizontal layer boundaries are drawn across its
    // full width at y 20, 34 and 46.
    QPixmap pm(56, 56);
    pm.fill(QColor(0x1f, 0x3a, 0x5f));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5f, 0x8f, 0xbf), 1));
    for (int y : {20, 34, 46})
        p.drawLine(0, y, 56, y);
    p.setPen(QPen(QColor(0xff, 0xc8, 0x40), 1.5));
    // Each ray is a cubic curve from the source at (6,8) back up to the surface at x = 6 + reach.
    // Both control points sit at depth 8 + 0.8·reach, at 0.3 and 0.7 of the reach. For example,
    // reach 30 gives control points (15,32) and (27,32) and an end at (36,8). The reach of 54 ends
    // at x 60, past the 56-pixel edge, so that ray is clipped.
    for (int reach : {18, 30, 44, 54}) {
        QPainterPath ray(QPointF(6, 8));
        ray.cubicTo(QPointF(6 + reach * 0.3, 8 + reach * 0.8),
                    QPointF(6 + reach * 0.7, 8 + reach * 0.8), QPointF(6 + reach, 8));
        p.drawPath(ray);
    }
    // The filled triangle marks the source. Its lower tip at (6,9) sits just under the rays' start
    // point.
    p.setBrush(QColor(0xe0, 0x40, 0x40));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(2, 2), QPointF(10, 2), QPointF(6, 9)}));
    return pm;
}

// A fixed-size dialog with a title and a close button; right-clicks on it show nothing.
void FinishForm(QDialog* dialog)
{
    // CustomizeWindowHint with only the title and close hints leaves the frame with a close button
    // and no minimise, maximise or help buttons.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setContextMenuPolicy(Qt::PreventContextMenu);
    // Only widgets that already exist get the policy. This is why every dialog calls this last,
    // and why the tests check every descendant.
    for (QWidget* w : dialog->findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::PreventContextMenu);
}

// Fills the caller's two button pointers through the reference parameters and returns a row with a
// leading stretch, so both buttons sit at the right. Making OK the default lets Enter accept the
// dialog.
QHBoxLayout* ButtonRow(QPushButton*& ok, QPushButton*& cancel, QDialog* dialog)
{
    ok = new QPushButton("OK", dialog);
    cancel = new QPushButton("Cancel", dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace

// Always gives nine rows: five captions, the three notice rows and a blank " ^ " row. Row 3 always
// carries the file name. Rows 1, 2 and 4 get values only when the version lookup succeeds;
// otherwise they end at '^'. For example, "no-such-program" leaves row 1 as " Product, version^".
BCStringList AboutRows(const std::string& programFileName)
{
    BCStringList rows;
    rows.Add(" Product Line^Dravik-Quorvel (2006 - 2010)");
    rows.Add(" Product, version^");
    rows.Add(" Module Name / Short Name^");
    rows.Add(" Module Executable File^" + programFileName);
    rows.Add(" Module File Version^");
    for (const char* notice : kNoticeRows)
        rows.Add(notice);
    rows.Add(" ^ ");
    BCStringList vi;
    if (VI_GetVersionInfoStrings(programFileName, vi)) {
        // The lookup's strings are indexed by the enum above. Product name and version are joined
        // by a comma and two spaces, giving "Quorvel-RZ,  " followed by the version.
        rows[1] += vi[kProductName] + ",  " + vi[kProductVersion];
        rows[2] += vi[kFileDescription];
        rows[4] += vi[kFileVersion];
    }
    return rows;
}

// ---- TAboutDlg ----

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About the program");

    p_panTop = new QFrame(this);
    p_panTop->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // StrongFocus lets showEvent put the focus on this panel rather than on the list, which
    // refuses focus.
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    auto* picture = new QLabel(p_panTop);
    picture->setPixmap(AboutPicture());
    auto* product = new QLabel("Quorvel-RZ", p_panTop);
    QFont big = product->font();
    // The product name is drawn at 1.6 times the label's default point size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    product->setFont(big);
    auto* system = new QLabel("Dalmere Seismic Tomography System", p_panTop);
    auto* heading = new QLabel(" About the Program", p_panTop);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    p_bnClose = new QPushButton("Close", p_panTop);
    p_bnClose->setDefault(true);
    // Close accepts the dialog, so the modal exec returns.
    connect(p_bnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* names = new QVBoxLayout;
    names->addWidget(product);
    names->addWidget(system);
    names->addSpacing(6);
    names->addWidget(heading);
    auto* top = new QHBoxLayout(p_panTop);
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(names, 1);
    top->addWidget(p_bnClose, 0, Qt::AlignTop);

    // Column 0 holds the captions and column 1 the values. There is no header, no tree decoration
    // and no selection, so the list reads as plain text.
    p_lvAbout = new QTreeWidget(this);
    p_lvAbout->setColumnCount(2);
    p_lvAbout->setHeaderHidden(true);
    p_lvAbout->setRootIsDecorated(false);
    p_lvAbout->setSelectionMode(QAbstractItemView::NoSelection);
    // The list never keeps the focus; the top panel has it.
    p_lvAbout->setFocusPolicy(Qt::NoFocus);
    p_lvAbout->setMinimumSize(500, 190);

    auto* bottom = new QFrame(this);
    bottom->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The link leads to the guide installed with the suite; without one there is no link.
    p_labURL = new QLabel(bottom);
    // The href "contents" is never opened by the label itself, since openExternalLinks is false.
    // The linkActivated handler ignores the href and opens the help contents instead.
    p_labURL->setText(QString("<a href=\"contents\">%1</a>").arg(kAboutGuideText));
    p_labURL->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    p_labURL->setOpenExternalLinks(false);
    // Whether the link is visible is decided once, when the dialog is built, from whether a help
    // file is known.
    p_labURL->setVisible(!S2_GetHelpFile().empty());
    connect(p_labURL, &QLabel::linkActivated, this,
            [] { S2_DisplayHelpTopic(0, S2_GetConHelpType(), 0xFFFFFFFFu); });
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(8, 4, 8, 4);
    bottomRow->addWidget(p_labURL);

    auto* base = new QVBoxLayout(this);
    base->addWidget(p_panTop);
    base->addWidget(p_lvAbout, 1);
    base->addWidget(bottom);
    // SetFixedSize sizes the dialog to its layout's size hint and stops the user from resizing it.
    base->setSizeConstraint(QLayout::SetFixedSize);
    FinishForm(this);
}

// Uses only the file name of the running executable, without its directory. The list is cleared
// first so that showing the box again does not duplicate the rows. Afterwards column 0 is widened
// to fit the longest caption.
void TAboutDlg::FillRows()
{
    const std::string file =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const BCStringList rows = AboutRows(file);
    p_lvAbout->clear();
    for (const std::string& row : rows) {
        auto* item = new QTreeWidgetItem(p_lvAbout);
        item->setText(0, QString::fromStdString(S_Before(row, '^')));
        item->setText(1, QString::fromStdString(S_After(row, '^')));
    }
    p_lvAbout->resizeColumnToContents(0);
}

// The rows are filled before the base showEvent runs, so the list is complete when the box
// appears. The focus then moves to the top panel.
void TAboutDlg::showEvent(QShowEvent* e)
{
    FillRows();
    p_panTop->setFocus();
    QDialog::showEvent(e);
}

// ---- TRBPropDlg ----

TColorShape::TColorShape(QWidget* parent) : QFrame(parent)
{
    // A fixed 41 by 25 swatch. Its colour starts as the header's default until SetBrushColor is
    // called.
    setFixedSize(41, 25);
    setToolTip("Click to change");
    setCursor(Qt::PointingHandCursor);
}

void TColorShape::SetBrushColor(TColor c)
{
    // update() only schedules a repaint, and paintEvent then draws the new colour.
    color_ = c;
    update();
}

void TColorShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The swatch is filled with its colour, then given a 1-pixel black border. The rectangle is
    // shrunk by one pixel on the right and bottom so that edge falls inside the widget.
    p.fillRect(rect(), ToQColor(color_));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorShape::mousePressEvent(QMouseEvent* e)
{
    // Only a left-button press emits Pressed; other buttons do nothing.
    if (e->button() == Qt::LeftButton)
        emit Pressed();
}

TRBPropDlg::TRBPropDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Rubber band properties");
    auto* note = new QLabel("Drag Color is used  when  RB is being dragged. It is supposed to give "
                            "best visibility against background. After dragging is over, RB is "
                            "redrawn in Draw Color.",
                            this);
    note->setWordWrap(true);
    note->setFixedWidth(260);

    // Both swatches start at their default colour. DisplayRBProps sets the caller's colours before
    // showing the dialog.
    mp_shDrag = new TColorShape(this);
    mp_shDraw = new TColorShape(this);
    mp_sedWidth = new TMSpinEdit(this);
    // Width is limited to 1 through 6, with typing disabled so only the arrows change it. The
    // tests show an incoming width of 9 displayed as 6.
    mp_sedWidth->SetMinValue(1);
    mp_sedWidth->SetMaxValue(6);
    mp_sedWidth->SetEditorEnabled(false);
    mp_sedWidth->SetValue(1);
    mp_sedWidth->setFixedWidth(56);
    // Each swatch's press asks for a colour for that swatch alone.
    connect(mp_shDrag, &TColorShape::Pressed, this, [this] { ChooseColor(mp_shDrag); });
    connect(mp_shDraw, &TColorShape::Pressed, this, [this] { ChooseColor(mp_shDraw); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Drag", this), 0, 0);
    fields->addWidget(mp_shDrag, 0, 1);
    fields->addWidget(new QLabel("Draw", this), 1, 0);
    fields->addWidget(mp_shDraw, 1, 1);
    fields->addWidget(new QLabel("Width", this), 2, 0);
    fields->addWidget(mp_sedWidth, 2, 1);
    // Stretching the empty third column keeps the labels and fields packed to the left.
    fields->setColumnStretch(2, 1);

    auto* base = new QVBoxLayout(this);
    base->addWidget(note);
    base->addSpacing(6);
    base->addLayout(fields);
    base->addSpacing(6);
    base->addLayout(ButtonRow(mp_bnOK, mp_bnCancel, this));
    base->setSizeConstraint(QLayout::SetFixedSize);
    FinishForm(this);
}

void TRBPropDlg::ChooseColor(TColorShape* shape)
{
    // The shape's colour is offered as the first custom colour.
    const auto current = static_cast<std::uint32_t>(ColorToRGB(shape->BrushColor()));
    // AskColor returns an empty optional when the request is cancelled; the swatch then keeps its
    // colour. For example, a swatch at 0x123456 opens the request with initial and custom colour
    // both 1193046.
    if (const auto chosen = qvos::AskColor(current, {current}))
        shape->SetBrushColor(static_cast<TColor>(*chosen));
}

void TRBPropDlg::keyPressEvent(QKeyEvent* e)
{
    // F1 opens this dialog's help topic and is consumed. All other keys go to QDialog, which
    // handles Esc and Enter.
    if (e->key() == Qt::Key_F1) {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- TScrollIncDlg and TKelvoScrollIncDlg ----

TScrollIncDlg::TScrollIncDlg(QWidget* parent) : TScrollIncDlg(parent, false) {}

// Both constructors build the form through Build. The kelvo flag selects the three-group layout
// and its step of 2.
TScrollIncDlg::TScrollIncDlg(QWidget* parent, bool kelvo) : QDialog(parent)
{
    Build(kelvo);
}

// Every field starts at 5, which is the minimum of all three, and has typing disabled. Callers
// then set their own values, which the tests show clamped to the range: 100 becomes 95 and 3
// becomes 5 in the horizontal field.
TMSpinEdit* TScrollIncDlg::NewField(int min, int max, int increment)
{
    auto* f = new TMSpinEdit(this);
    f->SetMinValue(min);
    f->SetMaxValue(max);
    f->SetIncrement(increment);
    f->SetEditorEnabled(false);
    f->SetValue(5);
    f->setFixedWidth(64);
    return f;
}

void TScrollIncDlg::Build(bool kelvo)
{
    setWindowTitle(kelvo ? "KelvoScrollIncDlg" : "Scroll Increments");
    // In the result viewer's form, each arrow click moves a field by 2. For example, 5 stepped up
    // once gives 7.
    const int step = kelvo ? 2 : 1;
    // The horizontal increment stops at 95 percent, while both vertical ones go up to 100.
    p_sedHorz = NewField(5, 95, step);
    p_sedVert = NewField(5, 100, step);
    auto* base = new QVBoxLayout(this);
    if (!kelvo) {
        auto* fields = new QGridLayout;
        fields->addWidget(new QLabel("Horizontal (%)", this), 0, 0);
        fields->addWidget(p_sedHorz, 0, 1);
        fields->addWidget(new QLabel("Vertical  (%)", this), 1, 0);
        fields->addWidget(p_sedVert, 1, 1);
        base->addLayout(fields);
    } else {
        // The third field is local here and is passed out through vertTx_. The derived class can
        // copy it only after this base constructor has run Build.
        TMSpinEdit* vertTx = NewField(5, 100, step);
        const struct {
            const char* group;
            const char* label;
            TMSpinEdit* field;
        } groups[] = {
            {"Both  Images", "Horizontal Increment  (%)", p_sedHorz},
            {"Model  Image", "Vertical  Icrements  (%)", p_sedVert},
            {"T- X    Image", "Vertical  Icrements  (%)", vertTx},
        };
        // Each group box holds one row with the label stretched and the field at the right. The
        // boxes are stacked in the order of the table.
        for (const auto& g : groups) {
            auto* box = new QGroupBox(g.group, this);
            auto* row = new QHBoxLayout(box);
            row->addWidget(new QLabel(g.label, box), 1);
            row->addWidget(g.field);
            base->addWidget(box);
        }
        vertTx_ = vertTx;
    }
    auto* note = new QLabel("When a scroll  bar arrow button  is clicked, the image is scrolled by "
                            "user-defined pecentage of the current image clip dimension.",
                            this);
    note->setWordWrap(true);
    note->setFixedWidth(240);
    base->addWidget(note);
    base->addLayout(ButtonRow(p_bnOK, p_bnCancel, this));
    base->setSizeConstraint(QLayout::SetFixedSize);
    FinishForm(this);
}

// p_sedVertTx is initialised after the base constructor has run Build, so vertTx_ already points
// at the third field.
TKelvoScrollIncDlg::TKelvoScrollIncDlg(QWidget* parent)
    : TScrollIncDlg(parent, true), p_sedVertTx(vertTx_)
{
}

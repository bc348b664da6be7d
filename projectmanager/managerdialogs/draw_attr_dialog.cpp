/*
 * Edits a copy of a curve attribute list in a dialog: a list view whose rows a model asks of the
 * dialog, and a panel with a sample picture, speed buttons, flags and colour swatches. SetAttrVect
 * copies the list, sizes the model and selects the first row. Each selection change stores the
 * controls into the row being left and loads the new row. Shape, node size and link width live in
 * members, not controls, and go back to a row only through StoreControls. OK stores the selected
 * row and the two list-level colours before accepting, and GetAttrVect copies the edited list out.
 */
#include "projectmanager/managerdialogs/draw_attr_dialog.h"

#include "display/plot/plot_drawing.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "platform/ui/canvas.h"
#include "projectmanager/managerdialogs/brush_shape.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

// The list view's rows as owner data: the dialog describes each row when the view asks.
class TObjectListModel : public QAbstractListModel
{
  public:
    // The dialog is the model's parent, so the model is destroyed with it; dialog_ is asked for
    // each row's caption and image.
    explicit TObjectListModel(TDrawAttrDlg* dialog) : QAbstractListModel(dialog), dialog_(dialog) {}

    void SetCount(int n)
    {
        // A reset, not row inserts: the view drops its selection and asks for every row again, so
        // a caller must select afresh, as SetAttrVect does.
        beginResetModel();
        count_ = n;
        endResetModel();
    }
    void RepaintAll()
    {
        // With no rows there is no valid index range, so nothing is sent; otherwise one signal
        // covers rows 0 to count_-1 and the view asks the dialog again.
        if (count_ > 0)
            emit dataChanged(index(0), index(count_ - 1));
    }
    void SetImages(const TImageList* images)
    {
        images_ = images;
        RepaintAll();
    }
    void SetCaption(const QString& caption)
    {
        caption_ = caption;
        emit headerDataChanged(Qt::Horizontal, 0, 0);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: only the invisible root has children.
        return parent.isValid() ? 0 : count_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= count_)
            return {};
        // Only the caption and icon roles are served; all others are empty, so the view uses its
        // defaults.
        if (role != Qt::DisplayRole && role != Qt::DecorationRole)
            return {};
        std::string caption;
        int image = -1;
        // Both roles call the dialog, so a row showing text and icon is described twice per
        // repaint.
        dialog_->p_lvObjectData(index.row(), caption, image);
        if (role == Qt::DisplayRole)
            return QString::fromStdString(caption);
        // No image list, or an image index outside it, gives a row without an icon.
        if (images_ && image >= 0 && image < images_->Count())
            return images_->Icon(image);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return caption_;
        return QAbstractListModel::headerData(section, orientation, role);
    }

  private:
    TDrawAttrDlg* dialog_;
    const TImageList* images_ = nullptr;
    int count_ = 0;
    QString caption_ = QStringLiteral("   Object to Draw");
};

namespace
{

constexpr int kButtonPicture = 16;

// The speed buttons' pictures, in tag order: shape, enlarge, reduce, link width.
void FillButtonPictures(TImageList& list)
{
    // The loop relies on the four tags being consecutive in the order shape, enlarge, reduce, link
    // width; each picture's list index is its tag minus kTagShape, the same index BuildForm uses
    // for the icons.
    for (int tag = TDrawAttrDlg::kTagShape; tag <= TDrawAttrDlg::kTagLinkWidth; ++tag) {
        QImage picture(kButtonPicture, kButtonPicture, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        TCanvas c(&picture);
        c.Pen.Color = clBlack;
        c.Brush.Color = clBlack;
        switch (tag) {
        case TDrawAttrDlg::kTagShape:
            // Shape picture: two nodes with black outlines and white fill, a square and a circle
            // overlapping.
            c.Brush.Color = clWhite;
            DrawNode1(&c, TPoint(5, 5), shSquare, 7);
            DrawNode1(&c, TPoint(10, 10), shCircle, 9);
            break;
        case TDrawAttrDlg::kTagEnlarge:
            DrawNode1(&c, TPoint(8, 8), shCircle, 13);
            break;
        case TDrawAttrDlg::kTagReduce:
            DrawNode1(&c, TPoint(8, 8), shCircle, 5);
            break;
        default:
            // Three black bars of heights 1, 2 and 3 pixels, their tops at 2, 6 and 10.
            for (int w = 1; w <= 3; ++w)
                c.FillRect(TRect(2, 4 * w - 2, 14, 4 * w - 2 + w));
            break;
        }
        list.Add(picture);
    }
}

QLabel* ShapeLabel(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    return label;
}

} // namespace

TDrawAttrDlg::TDrawAttrDlg(QWidget* parent)
    : QDialog(parent), sample_(kSampleWidth, kSampleHeight, QImage::Format_RGB32)
{
    sample_.fill(Qt::white);
    BuildForm();
}

TDrawAttrDlg::~TDrawAttrDlg() = default;

void TDrawAttrDlg::BuildForm()
{
    setWindowTitle(QStringLiteral("Horizon Drawing Attributes"));
    // A dialog frame with the system menu only: no resizing, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The pictures must exist before the speed buttons take their icons below.
    FillButtonPictures(p_imlMain);

    auto* root = new QHBoxLayout(this);

    // Main panel: the list and the buttons under it.
    p_panMain = new QFrame(this);
    auto* mainLayout = new QVBoxLayout(p_panMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    p_panList = new QFrame(p_panMain);
    listColumn_ = new QVBoxLayout(p_panList);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    p_lvObject = new QTreeView(p_panList);
    // The model is set before the selection model is connected further down, since setModel gives
    // the view a new selection model.
    model_ = new TObjectListModel(this);
    p_lvObject->setModel(model_);
    p_lvObject->setRootIsDecorated(false);
    p_lvObject->setUniformRowHeights(true);
    p_lvObject->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_lvObject->header()->setSectionsClickable(false);
    p_lvObject->header()->setSectionsMovable(false);
    p_lvObject->header()->setStretchLastSection(false);
    p_lvObject->header()->resizeSection(0, 100);
    p_lvObject->setMinimumWidth(130);
    listColumn_->addWidget(p_lvObject, 1);
    mainLayout->addWidget(p_panList, 1);
    p_bnShow = new QCheckBox(QStringLiteral("Show Object"), p_panMain);
    mainLayout->addWidget(p_bnShow);
    auto* buttons = new QHBoxLayout;
    p_bnOk = new QPushButton(QStringLiteral("OK"), p_panMain);
    p_bnOk->setDefault(true);
    p_bnHelp = new QPushButton(QStringLiteral("Help"), p_panMain);
    buttons->addWidget(p_bnOk);
    buttons->addWidget(p_bnHelp);
    mainLayout->addLayout(buttons);
    root->addWidget(p_panMain);

    // Attribute panel: the sample, the speed buttons, the flags and the colours.
    attrColumn_ = new QVBoxLayout;
    p_panAttr = new QFrame(this);
    p_panAttr->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Click focus lets p_cbnNodesClick move the focus onto this panel.
    p_panAttr->setFocusPolicy(Qt::ClickFocus);
    auto* attr = new QVBoxLayout(p_panAttr);
    p_imgSample = new QLabel(p_panAttr);
    p_imgSample->setFixedSize(kSampleWidth, kSampleHeight);
    attr->addWidget(p_imgSample, 0, Qt::AlignHCenter);

    auto* speed = new QHBoxLayout;
    const std::array<std::pair<QToolButton**, const char*>, 4> speedButtons = {{
        {&p_bnNShape, "Node shape"},
        {&p_bnNInc, "Enlarge node"},
        {&p_bnNDec, "Reduce node"},
        {&p_bnLWidth, "Link width"},
    }};
    for (std::size_t i = 0; i < speedButtons.size(); ++i) {
        const int tag = kTagShape + static_cast<int>(i);
        auto* b = new QToolButton(p_panAttr);
        b->setToolTip(QString::fromUtf8(speedButtons[i].second));
        // Icon i matches tag kTagShape + i, the order FillButtonPictures used.
        b->setIcon(p_imlMain.Icon(static_cast<int>(i)));
        b->setAutoRaise(true);
        // The buttons take no focus, so a click leaves the focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("Tag", tag);
        // The tag is captured by value, so each button calls the shared handler with its own tag.
        connect(b, &QToolButton::clicked, this, [this, tag] { p_bnNShapeClick(tag); });
        *speedButtons[i].first = b;
        speed->addWidget(b);
    }
    speed->addStretch(1);
    p_cbnSel = new QCheckBox(QStringLiteral("Selected"), p_panAttr);
    speed->addWidget(p_cbnSel);
    attr->addLayout(speed);

    auto* lower = new QHBoxLayout;
    p_panFlags = new QGroupBox(QStringLiteral("Flags"), p_panAttr);
    auto* flags = new QVBoxLayout(p_panFlags);
    p_cbnNodes = new QCheckBox(QStringLiteral("Nodes"), p_panFlags);
    p_cbnNBorder = new QCheckBox(QStringLiteral("Node Border"), p_panFlags);
    p_cbnLinks = new QCheckBox(QStringLiteral("Links"), p_panFlags);
    flags->addWidget(p_cbnNodes);
    flags->addWidget(p_cbnNBorder);
    flags->addWidget(p_cbnLinks);
    lower->addWidget(p_panFlags);

    p_panColors = new QGroupBox(QStringLiteral("Colors"), p_panAttr);
    auto* colors = new QGridLayout(p_panColors);
    // The selection and default swatches both have tag 0; the colour handler works on the sender
    // itself, so tags do not decide which swatch changes.
    p_shpSel = new TBrushShape(0, p_panColors);
    p_shpDef = new TBrushShape(0, p_panColors);
    p_shpNode = new TBrushShape(kTagNodeColor, p_panColors);
    p_shpBord = new TBrushShape(kTagBorderColor, p_panColors);
    p_labSel = ShapeLabel("Select", p_panColors);
    p_labDef = ShapeLabel("Default", p_panColors);
    p_labNode = ShapeLabel("Node", p_panColors);
    p_labBord = ShapeLabel("Border", p_panColors);
    const std::array<std::pair<TBrushShape*, QLabel*>, 4> shapes = {{
        {p_shpSel, p_labSel},
        {p_shpDef, p_labDef},
        {p_shpNode, p_labNode},
        {p_shpBord, p_labBord},
    }};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        TBrushShape* s = shapes[i].first;
        s->setFixedSize(24, 16);
        s->setToolTip(QStringLiteral("Click to change"));
        connect(s, &TBrushShape::MouseUp, this,
                [this](TBrushShape* sender, Qt::MouseButton button, int x, int y) {
                    p_shpNodeMouseUp(sender, button, x, y);
                });
        // Swatch and label pairs fill a two-by-two grid of pairs: Select at row 0, column 0;
        // Default at row 1, column 0; Node at row 0, column 2; Border at row 1, column 2; each
        // label one column to the right.
        const int row = static_cast<int>(i % 2);
        const int col = static_cast<int>(i / 2) * 2;
        colors->addWidget(s, row, col);
        colors->addWidget(shapes[i].second, row, col + 1);
    }
    lower->addWidget(p_panColors);
    attr->addLayout(lower);
    attrColumn_->addWidget(p_panAttr);
    attrColumn_->addStretch(1);
    root->addLayout(attrColumn_);

    // clicked fires only on user action, so setChecked in LoadControls does not redraw through
    // this handler.
    for (QCheckBox* c : {p_cbnNodes, p_cbnNBorder, p_cbnLinks, p_cbnSel})
        connect(c, &QCheckBox::clicked, this, [this] { p_cbnNodesClick(); });
    connect(p_bnOk, &QPushButton::clicked, this, [this] {
        // Storing comes before accept(), so the current row's edits are in attr_ when exec()
        // returns.
        p_bnOkClick();
        accept();
    });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    // Selection changes drive storing and loading of rows through SelectionChanged.
    connect(p_lvObject->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDrawAttrDlg::SelectionChanged);

    // The layer keeps a row selected on a click beside the rows; the dialog's own filter,
    // installed after it, sees every press first and hands it to the replaceable handler.
    LV_AlwaysSelect(p_lvObject);
    p_lvObject->viewport()->installEventFilter(this);

    // No context menus anywhere on the form.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Only children existing at this point get the policy.
    for (QWidget* w : findChildren<QWidget*>())
        w->setContextMenuPolicy(Qt::PreventContextMenu);
    // A first sample drawn with the controls' default values, before any row is loaded.
    DrawSample(false);
}

// ---- Virtual operations ----

void TDrawAttrDlg::ObjectChanged(int /*row*/) {}

void TDrawAttrDlg::SetAttrVect(const TCurveAttrVect& list)
{
    // Edits go to this copy and reach the caller only through GetAttrVect.
    attr_ = list;
    maxNodeSize_ = list.MaxNodeSize;
    p_shpSel->SetBrushColor(list.SelColor);
    p_shpDef->SetBrushColor(list.DefColor);
    UpdateItemCount();
    // currentRow_ is set before SelectItem: the model reset has cleared the selection, and a stale
    // row number would make the selection handler store the old controls into that row of the new
    // list. With 0 set, selecting row 0 stores nothing and loads row 0.
    currentRow_ = attr_.empty() ? -1 : 0;
    if (!attr_.empty())
        SelectItem(0);
}

void TDrawAttrDlg::GetAttrVect(TCurveAttrVect& list) const
{
    // Assigning through the vector base copies only the rows; the three list-level fields follow
    // separately.
    static_cast<std::vector<TCurveDrawAttr>&>(list) = attr_;
    list.SelColor = attr_.SelColor;
    list.DefColor = attr_.DefColor;
    list.MaxNodeSize = attr_.MaxNodeSize;
}

// ---- The list ----

int TDrawAttrDlg::ItemIndex() const
{
    const QModelIndexList rows = p_lvObject->selectionModel()->selectedRows();
    // Single selection keeps at most one row; -1 when none is selected.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TDrawAttrDlg::SelectItem(int row)
{
    // Rows out of range, including any row of an empty list, are ignored.
    if (row < 0 || row >= model_->rowCount())
        return;
    p_lvObject->selectionModel()->setCurrentIndex(
        model_->index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    p_lvObject->scrollTo(model_->index(row));
}

void TDrawAttrDlg::UpdateItemCount()
{
    model_->SetCount(static_cast<int>(attr_.size()));
}

void TDrawAttrDlg::RepaintList()
{
    model_->RepaintAll();
}

void TDrawAttrDlg::SetListImages(const TImageList* images)
{
    model_->SetImages(images);
    // A null list leaves the icon size unchanged.
    if (images)
        p_lvObject->setIconSize(QSize(images->Width(), images->Height()));
}

void TDrawAttrDlg::SetListColumn(const std::string& caption, int width)
{
    model_->SetCaption(QString::fromStdString(caption));
    p_lvObject->header()->resizeSection(0, width);
}

void TDrawAttrDlg::SelectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    // Deselected rows are handled before selected ones, so the row left is stored before the new
    // one loads.
    for (const QModelIndex& i : deselected.indexes())
        p_lvObjectSelectItem(i.row(), false);
    for (const QModelIndex& i : selected.indexes())
        p_lvObjectSelectItem(i.row(), true);
}

void TDrawAttrDlg::p_lvObjectSelectItem(int item, bool selected)
{
    if (item < 0)
        return;
    // Moving from row 2 to row 5: the deselect call for 2 matches currentRow_ and does nothing;
    // the select call for 5 stores the controls into row 2, loads row 5 and makes it current.
    if (item != currentRow_)
        StoreControls(currentRow_);
    if (selected) {
        LoadControls(item);
        ObjectChanged(item);
        currentRow_ = item;
    }
}

void TDrawAttrDlg::p_lvObjectMouseDown(Qt::MouseButton /*button*/, int /*x*/, int /*y*/) {}

void TDrawAttrDlg::p_lvObjectData(int /*row*/, std::string& caption, int& imageIndex) const
{
    caption.clear();
    imageIndex = -1;
}

bool TDrawAttrDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Only presses on the viewport are reported, and the event is passed on, not consumed.
    if (watched == p_lvObject->viewport() && e->type() == QEvent::MouseButtonPress) {
        const auto* me = static_cast<QMouseEvent*>(e);
        const QPoint at = me->position().toPoint();
        p_lvObjectMouseDown(me->button(), at.x(), at.y());
    }
    return QDialog::eventFilter(watched, e);
}

// ---- Rows and controls ----

void TDrawAttrDlg::LoadControls(int row)
{
    if (row < 0 || row >= static_cast<int>(attr_.size()))
        return;
    const TCurveDrawAttr& a = attr_[static_cast<std::size_t>(row)];
    // The "Selected" preview is turned off so the sample shows the row's own colours.
    p_cbnSel->setChecked(false);
    // The ID is loaded but never written back by StoreControls.
    id_ = a.ID;
    shape_ = a.NodeShape;
    nodeSize_ = a.NodeSize;
    linkWidth_ = a.LinkWidth;
    p_cbnNodes->setChecked(a.ShowNodes);
    p_cbnNBorder->setChecked(a.ShowBorder);
    p_cbnLinks->setChecked(a.ShowLinks);
    p_shpNode->SetBrushColor(a.NodeColor);
    p_shpBord->SetBrushColor(a.BorderColor);
    p_bnShow->setChecked(a.Visible);
    // A size button disabled at the last row's limit would stay disabled for a row that has
    // room to grow or shrink.
    p_bnNInc->setEnabled(true);
    p_bnNDec->setEnabled(true);
    // Drawn unselected, matching the cleared "Selected" box.
    DrawSample(false);
}

void TDrawAttrDlg::StoreControls(int row)
{
    // Rows out of range, including -1 when nothing is selected or current, are ignored.
    if (row < 0 || row >= static_cast<int>(attr_.size()))
        return;
    TCurveDrawAttr& a = attr_[static_cast<std::size_t>(row)];
    a.NodeShape = shape_;
    a.NodeSize = nodeSize_;
    a.LinkWidth = linkWidth_;
    a.ShowNodes = p_cbnNodes->isChecked();
    a.ShowBorder = p_cbnNBorder->isChecked();
    a.ShowLinks = p_cbnLinks->isChecked();
    a.NodeColor = p_shpNode->BrushColor();
    a.BorderColor = p_shpBord->BrushColor();
    a.Visible = p_bnShow->isChecked();
}

// ---- Controls ----

void TDrawAttrDlg::p_bnNShapeClick(int tag)
{
    switch (tag) {
    case kTagShape:
        // Shapes cycle 0, 1, 2, 3, 4 and back to 0; a loaded shape above 4 also jumps to 0.
        shape_ = shape_ < 4 ? static_cast<std::int8_t>(shape_ + 1) : std::int8_t{0};
        break;
    case kTagEnlarge:
        // Either size click re-enables the opposite button, since the size has moved away from
        // that limit.
        p_bnNDec->setEnabled(true);
        // With maxNodeSize_ 12, a size of 11 grows to 12, and the next click at 12 leaves it and
        // disables Enlarge.
        if (nodeSize_ < static_cast<std::int16_t>(maxNodeSize_))
            ++nodeSize_;
        else
            p_bnNInc->setEnabled(false);
        break;
    case kTagReduce:
        p_bnNInc->setEnabled(true);
        // A node never shrinks below twice the link width: with link width 3, size 7 drops to 6,
        // and at 6 Reduce is disabled.
        if (nodeSize_ > 2 * linkWidth_)
            --nodeSize_;
        else
            p_bnNDec->setEnabled(false);
        break;
    case kTagLinkWidth:
        // Link width cycles from 1 up to half the node size rounded up: with node size 7 the limit
        // is 4, so 4 goes back to 1.
        linkWidth_ =
            linkWidth_ < (nodeSize_ + 1) / 2 ? static_cast<std::int16_t>(linkWidth_ + 1) : 1;
        break;
    default:
        return;
    }
    DrawSample(p_cbnSel->isChecked());
}

void TDrawAttrDlg::p_cbnNodesClick()
{
    // The focus leaves the check box for the panel only while the dialog is the active window.
    if (isActiveWindow())
        p_panAttr->setFocus(Qt::OtherFocusReason);
    DrawSample(p_cbnSel->isChecked());
}

void TDrawAttrDlg::p_shpNodeMouseUp(TBrushShape* sender, Qt::MouseButton button, int, int)
{
    // Only left-button releases open the colour dialog.
    if (!sender || button != Qt::LeftButton)
        return;
    const auto chosen = AskColor(sender->BrushColor());
    // A cancelled colour dialog leaves the swatch unchanged.
    if (!chosen)
        return;
    sender->SetBrushColor(*chosen);
    DrawSample(p_cbnSel->isChecked());
}

std::optional<TColor> TDrawAttrDlg::AskColor(TColor current)
{
    AddCustomColor(p_clrDlg, current);
    // The current colour is added to the custom colours and used as the initial one, so the picker
    // opens on it.
    p_clrDlg.initial = static_cast<std::uint32_t>(ColorToRGB(current));
    const auto chosen = qvos::AskColor(p_clrDlg);
    if (!chosen)
        return std::nullopt;
    return static_cast<TColor>(*chosen);
}

void TDrawAttrDlg::p_bnOkClick()
{
    // Stores into the selected row, which can differ from currentRow_.
    StoreControls(ItemIndex());
    // The list-level colours are written back only here, on OK.
    attr_.SelColor = p_shpSel->BrushColor();
    attr_.DefColor = p_shpDef->BrushColor();
}

void TDrawAttrDlg::p_bnHelpClick()
{
    S2_DisplayHelpTopic(0, S2_GetConHelpType(), HelpContext);
}

void TDrawAttrDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        p_bnHelpClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- The sample ----

void TDrawAttrDlg::DrawSample(bool selected)
{
    // The canvas draws into sample_, which is shown only at the end.
    TCanvas c(&sample_);
    const int w = sample_.width();
    const int h = sample_.height();
    c.Pen = TPen{};
    c.Brush = TBrush{};
    // Default pen and brush for the background frame, which also clears the previous drawing.
    c.Rectangle(0, 0, w, h);

    // Nodes stand at one, two and three quarters of the width: a width of 120 puts them at 30, 60
    // and 90.
    const int quarter = w / 4;
    const TColor fill = selected ? p_shpSel->BrushColor() : p_shpNode->BrushColor();
    // In the selected preview the border uses the fill colour, so no border shows.
    const TColor outline = p_cbnNBorder->isChecked() && !selected ? p_shpBord->BrushColor() : fill;
    const auto shape = static_cast<TCShapes>(shape_);
    auto drawNodes = [&](int y) {
        c.Pen.Width = 1;
        c.Pen.Style = psSolid;
        c.Brush.Color = fill;
        c.Pen.Color = outline;
        for (int i = 1; i <= 3; ++i)
            DrawNode1(&c, TPoint(i * quarter, y), shape, nodeSize_);
    };

    // Shapes 0 to 4 are drawn as a curve; larger values as markers.
    if (shape_ <= 4) {
        // A curve: links between the nodes on the middle line.
        const int y = h / 2 + 1;
        if (p_cbnLinks->isChecked()) {
            // The link is drawn first, in the fill colour at the link width, so the nodes sit on
            // top of it.
            c.Pen.Width = linkWidth_;
            c.Pen.Color = fill;
            c.MoveTo(1, y);
            c.LineTo(w - 1, y);
        }
        if (p_cbnNodes->isChecked())
            drawNodes(y);
    } else {
        // Sources and receivers: markers standing on a dotted base line, never linked.
        const int y = (h + nodeSize_) / 2;
        c.Pen.Width = 1;
        c.Pen.Color = kMarkerLineColor;
        c.Pen.Style = psDot;
        c.MoveTo(1, y + 1);
        c.LineTo(w - 1, y + 1);
        drawNodes(y);
    }
    // The label gets a copy, so each later drawing needs this call again to show.
    p_imgSample->setPixmap(QPixmap::fromImage(sample_));
}

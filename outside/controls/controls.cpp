/*
 * Qt glue for controls written against the canvas API. Image indices stored as action properties
 * become icons for menus and tool bars. Item delegates draw each item onto a TCanvas over an
 * off-screen image, and an event filter uses the same delegate to paint a closed combo box.
 * Another filter stops clicks on empty parts of an item view from clearing its selection. The rest
 * are helpers for combo lookups, colour swatch images, fitting column widths and keeping the
 * custom colour list.
 */
#include "outside/controls/controls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStylePainter>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace
{

// Name of the dynamic property that holds an action's image index.
constexpr char kImageIndexProperty[] = "dabbetImageIndex";

void ApplyImages(const QList<QAction*>& actions, const TImageList& images)
{
    for (QAction* a : actions) {
        // Separators and widget actions get no icon, but submenus are walked recursively.
        if (a->isSeparator() || qobject_cast<QWidgetAction*>(a))
            continue;
        a->setIcon(images.Icon(MI_ImageIndex(a)));
        if (QMenu* sub = a->menu())
            ApplyImages(sub->actions(), images);
    }
}

// The canvas font that matches a widget font (the canvas counts points at 96 pixels per inch).
TFont CanvasFontOf(const QFont& font)
{
    TFont f;
    f.Name = font.family().toStdString();
    // A point size wins over a pixel size, and either is rounded and kept at least 1. For example,
    // 16 pixels gives 16 * 72 / 96 = 12 points. When neither size is set, the default TFont size
    // stays.
    if (font.pointSizeF() > 0)
        f.Size = std::max(1, static_cast<int>(std::lround(font.pointSizeF())));
    else if (font.pixelSize() > 0)
        f.Size = std::max(1, static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0)));
    f.Bold = font.bold();
    f.Italic = font.italic();
    return f;
}

// Paints the closed box of a combo that is not editable: its frame and arrow by the style,
// the current item through the delegate.
class ComboBoxPainter : public QObject
{
  public:
    ComboBoxPainter(QComboBox* combo, TDrawItemDelegate* delegate)
        : QObject(combo), combo_(combo), delegate_(delegate)
    {
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Editable combos and other events take the default handling.
        if (watched != combo_ || e->type() != QEvent::Paint || combo_->isEditable())
            return false;
        QStylePainter p(combo_);
        QStyleOptionComboBox opt;
        opt.initFrom(combo_);
        opt.editable = false;
        opt.frame = combo_->hasFrame();
        opt.subControls = QStyle::SC_All;
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QRect field = combo_->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                            QStyle::SC_ComboBoxEditField, combo_);
        const int row = combo_->currentIndex();
        if (row >= 0 && field.isValid()) {
            const QModelIndex index =
                combo_->model()->index(row, combo_->modelColumn(), combo_->rootModelIndex());
            delegate_->DrawInto(&p, field, combo_->font(), index, combo_->hasFocus());
        }
        // Returning true suppresses the combo's own painting of the box.
        return true;
    }

  private:
    QComboBox* combo_;
    TDrawItemDelegate* delegate_;
};

// Keeps a view's selection when a click lands on no row. It is installed on the view's viewport
// but parented to the view and named, so LV_AlwaysSelect can find it there and reuse it.
class AlwaysSelectFilter : public QObject
{
  public:
    static constexpr char kName[] = "dabbetAlwaysSelect";

    AlwaysSelectFilter(QAbstractItemView* view, QWidget* fallback)
        : QObject(view), view_(view), fallback_(fallback)
    {
        setObjectName(kName);
    }
    void SetFallback(QWidget* fallback) { fallback_ = fallback; }

    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* me = static_cast<QMouseEvent*>(e);
            if (view_->indexAt(me->position().toPoint()).isValid()) {
                holding_ = false;
                return false;
            }
            // The press is swallowed, and holding_ swallows the moves and the release that belong
            // to it.
            holding_ = true;
            Keep();
            return true;
        }
        case QEvent::MouseMove:
            // A drag begun outside the rows would select by its rectangle.
            return holding_;
        case QEvent::MouseButtonRelease:
            if (!holding_)
                return false;
            holding_ = false;
            return true;
        default:
            return false;
        }
    }

  private:
    void Keep()
    {
        const QAbstractItemModel* model = view_->model();
        // An empty view cannot hold a selection, so focus goes to the fallback widget, if it still
        // exists, instead.
        if (!model || model->rowCount(view_->rootIndex()) == 0) {
            if (fallback_)
                fallback_->setFocus(Qt::MouseFocusReason);
            return;
        }
        view_->setFocus(Qt::MouseFocusReason);
        QItemSelectionModel* selection = view_->selectionModel();
        const QModelIndex current = view_->currentIndex();
        // Reselects the current row only when the view has no selection.
        if (selection && !selection->hasSelection() && current.isValid())
            selection->select(current,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QAbstractItemView* view_;
    // QPointer becomes null if the fallback widget is destroyed.
    QPointer<QWidget> fallback_;
    bool holding_ = false;
};

} // namespace

// ---- Menu and tool-bar pictures ----

void MI_SetImageIndex(QAction* action, int index)
{
    action->setProperty(kImageIndexProperty, index);
}

int MI_ImageIndex(const QAction* action)
{
    const QVariant v = action->property(kImageIndexProperty);
    // -1 for actions that never had an index set.
    return v.isValid() ? v.toInt() : -1;
}

void MI_SetMainMenuImages(QMenuBar* menu, const TImageList& images)
{
    ApplyImages(menu->actions(), images);
}

void MI_SetPopMenuImages(QMenu* menu, const TImageList& images)
{
    ApplyImages(menu->actions(), images);
}

void MI_SetToolBarImages(QToolBar* toolBar, const TImageList& images)
{
    // The tool bar's icon size follows the image list's size.
    toolBar->setIconSize(QSize(images.Width(), images.Height()));
    ApplyImages(toolBar->actions(), images);
}

// ---- Owner-drawn colour items ----

void CB_DrawItem(TCanvas* canvas, const TRect& rect, bool selected, TColor color,
                 const std::string& text)
{
    const int height = rect.bottom - rect.top;
    // The swatch is a square 4 pixels shorter than the row, inset by 2 pixels. For a row 20 high:
    // side 16, swatch from left+2 to left+18, text area from left+20, text drawn at left+22.
    const int side = std::max(0, height - 4);
    const int textLeft = std::min(rect.left + side + 4, rect.right);
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = clWindow;
    canvas->FillRect(TRect(rect.left, rect.top, textLeft, rect.bottom));
    canvas->Pen = TPen{};
    canvas->Pen.Color = clBlack;
    canvas->Brush.Color = color;
    canvas->Rectangle(rect.left + 2, rect.top + 2, rect.left + 2 + side, rect.top + 2 + side);

    canvas->Brush.Color = selected ? clHighlight : clWindow;
    canvas->FillRect(TRect(textLeft, rect.top, rect.right, rect.bottom));
    canvas->Font.Color = selected ? clHighlightText : clWindowText;
    // Centres the text vertically using the canvas's measured text height.
    canvas->TextOut(textLeft + 2, rect.top + (height - canvas->TextHeight(text)) / 2, text);
}

TDrawItemDelegate::TDrawItemDelegate(QObject* parent, DrawItemHandler handler)
    : QStyledItemDelegate(parent), handler_(std::move(handler))
{
}

void TDrawItemDelegate::DrawInto(QPainter* painter, const QRect& rect, const QFont& font,
                                 const QModelIndex& index, bool selected) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Drawing goes to a white off-screen image with its origin at 0, so handlers never see the
    // row's real offset; the image is then copied to the rect.
    QImage picture(rect.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    TCanvas canvas(&picture);
    canvas.Font = CanvasFontOf(font);
    const TRect whole(0, 0, rect.width(), rect.height());
    if (handler_) {
        handler_(&canvas, whole, index, selected);
    } else {
        // Without a handler the item's colour comes from kItemColorRole, with clWindow used when
        // the item has none.
        const QVariant c = index.data(kItemColorRole);
        CB_DrawItem(&canvas, whole, selected,
                    c.isValid() ? static_cast<TColor>(c.toInt()) : clWindow,
                    index.data(Qt::DisplayRole).toString().toStdString());
    }
    painter->drawImage(rect.topLeft(), picture);
}

void TDrawItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    DrawInto(painter, option.rect, option.font, index, option.state & QStyle::State_Selected);
}

QSize TDrawItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // An ItemHeight above 0 overrides the style's height, while the width still comes from the
    // style.
    if (ItemHeight > 0)
        s.setHeight(ItemHeight);
    return s;
}

TDrawItemDelegate* CB_SetOwnerDrawn(QComboBox* combo, DrawItemHandler handler)
{
    // Both the delegate and the painter filter are children of the combo and die with it. The
    // returned delegate lets the caller set ItemHeight.
    auto* delegate = new TDrawItemDelegate(combo, std::move(handler));
    combo->setItemDelegate(delegate);
    combo->installEventFilter(new ComboBoxPainter(combo, delegate));
    return delegate;
}

TDrawItemDelegate* LV_SetOwnerDrawn(QAbstractItemView* view, DrawItemHandler handler)
{
    auto* delegate = new TDrawItemDelegate(view, std::move(handler));
    view->setItemDelegate(delegate);
    return delegate;
}

// ---- Combo boxes and list views ----

int CB_SetComboTo(QComboBox* combo, const std::string& text, bool add, bool select)
{
    const QString t = QString::fromStdString(text);
    constexpr Qt::MatchFlags exact = Qt::MatchExactly | Qt::MatchCaseSensitive;
    int index = combo->findText(t, exact);
    if (index < 0 && add) {
        combo->addItem(t);
        // Searches again after adding because a sorting model may have placed the item elsewhere.
        // If the text is neither found nor added, -1 is returned and, with select, set as current.
        index = combo->findText(t, exact); // a sorting model may have put it elsewhere
    }
    if (select)
        combo->setCurrentIndex(index);
    return index;
}

int ReplaceColorImage(TImageList& list, int index, TColor color, int border, int width, int height)
{
    // -1 appends a new image; any other index outside the list fails with -1.
    if (index != -1 && (index < 0 || index >= list.Count()))
        return -1;
    QImage picture(list.Width(), list.Height(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const int w = std::clamp(width, 0, list.Width());
    const int h = std::clamp(height, 0, list.Height());
    if (w > 0 && h > 0) {
        // Centres the swatch, clamped to the list's image size. In a 16x16 list, a 10x6 swatch
        // spans x 3 to 13 and y 5 to 11. A zero width or height leaves the image transparent.
        const int x = (list.Width() - w) / 2;
        const int y = (list.Height() - h) / 2;
        TCanvas canvas(&picture);
        canvas.Pen.Color = static_cast<TColor>(border);
        canvas.Brush.Color = color;
        canvas.Rectangle(x, y, x + w, y + h);
    }
    if (index == -1)
        return list.Add(picture);
    list.Replace(index, picture);
    return index;
}

void LV_AlwaysSelect(QAbstractItemView* view, QWidget* fallbackFocus)
{
    // A second call only updates the fallback, so one view never gets two filters.
    if (auto* f = view->findChild<AlwaysSelectFilter*>(AlwaysSelectFilter::kName,
                                                       Qt::FindDirectChildrenOnly)) {
        f->SetFallback(fallbackFocus);
        return;
    }
    view->viewport()->installEventFilter(new AlwaysSelectFilter(view, fallbackFocus));
}

int LV_FitColumns(QAbstractItemView* view)
{
    QHeaderView* header = nullptr;
    int rowTitles = 0;
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        header = tree->header();
    } else if (auto* table = qobject_cast<QTableView*>(view)) {
        header = table->horizontalHeader();
        if (!table->verticalHeader()->isHidden())
            rowTitles = table->verticalHeader()->sizeHint().width();
    }
    if (!header)
        return view->sizeHint().width();
    int total = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        // Each visible column takes the widest of its current size, its header's hint and its
        // contents' hint.
        const int w = std::max(
            {header->sectionSize(c), header->sectionSizeHint(c), view->sizeHintForColumn(c)});
        header->resizeSection(c, w);
        total += w;
    }
    // Adds the row-title width, the frame on both sides and a vertical scroll bar's width, so the
    // returned width fits all the columns.
    return total + rowTitles + 2 * view->frameWidth() +
           view->verticalScrollBar()->sizeHint().width();
}

// ---- Colour request ----

void AddCustomColor(qvos::ColorRequest& request, TColor color)
{
    // Only the 24 RGB bits are kept, and a colour already in the list is not added again.
    const auto c = static_cast<std::uint32_t>(ColorToRGB(color)) & 0xFFFFFFu;
    auto& custom = request.custom;
    if (std::find(custom.begin(), custom.end(), c) != custom.end())
        return;
    custom.push_back(c);
    // When the list is over the slot count, the oldest entries at the front are dropped; with one
    // extra colour, only the first entry goes.
    if (custom.size() > qvos::kCustomColorSlots)
        custom.erase(custom.begin(),
                     custom.end() - static_cast<std::ptrdiff_t>(qvos::kCustomColorSlots));
}

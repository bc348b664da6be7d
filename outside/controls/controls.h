// dabbet110: the suite's control extensions on Qt Widgets: pictures of menu and tool-bar
// items from an image list, owner-drawn colour items, combo-box and list-view helpers, and
// the colour request's custom colours.
#pragma once

#include "outside/controls/image_list.h"
#include "platform/os/messages.h"
#include "platform/ui/canvas.h"

#include <QStyledItemDelegate>

#include <functional>
#include <string>

class QAbstractItemView;
class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QToolBar;

// ---- Menu and tool-bar pictures ----

// The image index of a menu or tool-bar item; -1 (the default) is no picture.
void MI_SetImageIndex(QAction* action, int index);
int MI_ImageIndex(const QAction* action);

// Every item (submenus included) gets the picture of its image index, or none when the index
// lies outside the list. Qt draws a disabled item's picture greyed, so calling again after the
// enabled states change keeps the pictures right.
void MI_SetMainMenuImages(QMenuBar* menu, const TImageList& images);
void MI_SetPopMenuImages(QMenu* menu, const TImageList& images);
// The tool bar also shows its pictures at the list's size.
void MI_SetToolBarImages(QToolBar* toolBar, const TImageList& images);

// ---- Owner-drawn colour items ----

// One item: a swatch of the colour (framed in black) at the left, the text after it. The
// selected look highlights the text part.
void CB_DrawItem(TCanvas* canvas, const TRect& rect, bool selected, TColor color,
                 const std::string& text);

// Draws one item of a combo box or item view into the canvas of the item's rectangle.
using DrawItemHandler = std::function<void(TCanvas* canvas, const TRect& rect,
                                           const QModelIndex& index, bool selected)>;

// The item's colour for the default drawing (a TColor as int).
constexpr int kItemColorRole = Qt::UserRole + 0xDB;

// Draws the items of a combo box or item view through a handler; without one, CB_DrawItem
// with the item's kItemColorRole colour and its text. The canvas has the view's font.
class TDrawItemDelegate : public QStyledItemDelegate
{
  public:
    explicit TDrawItemDelegate(QObject* parent, DrawItemHandler handler = {});

    int ItemHeight = 0; // 0: the height the style gives

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws one item into the painter's rectangle, as paint does.
    void DrawInto(QPainter* painter, const QRect& rect, const QFont& font, const QModelIndex& index,
                  bool selected) const;

  private:
    DrawItemHandler handler_;
};

// Makes the combo's list and its closed box (when not editable) draw through one delegate.
TDrawItemDelegate* CB_SetOwnerDrawn(QComboBox* combo, DrawItemHandler handler = {});
// Makes the view's items draw through a delegate.
TDrawItemDelegate* LV_SetOwnerDrawn(QAbstractItemView* view, DrawItemHandler handler = {});

// ---- Combo boxes and list views ----

// The index of the item whose text is exactly `text`; when absent and `add`, it is appended
// first; -1 when absent and not added. With `select` the combo's current item becomes that
// index (-1 selects none).
int CB_SetComboTo(QComboBox* combo, const std::string& text, bool add, bool select);

// Replaces picture `index` of the list (-1 appends) by a swatch of `color`: a rectangle of
// width x height pixels, framed in `border` (0x00BBGGRR), centred on a transparent picture
// of the list's size and cut to it. The index of the picture, -1 for an index outside the list.
int ReplaceColorImage(TImageList& list, int index, TColor color, int border, int width, int height);

// A mouse press or double-click outside the view's rows keeps the selection (a plain view
// would clear it); when nothing was selected the current row is selected. A view without rows
// gives the focus to `fallbackFocus`, when there is one.
void LV_AlwaysSelect(QAbstractItemView* view, QWidget* fallbackFocus = nullptr);

// Widens each column of a tree or table view to its title and contents; the width the view then
// needs to show every column without scrolling sideways (frame and vertical scroll bar included).
int LV_FitColumns(QAbstractItemView* view);

// ---- Colour request ----

// Adds the colour to the request's custom colours unless it is there already; the oldest
// goes when all qvos::kCustomColorSlots are taken.
void AddCustomColor(qvos::ColorRequest& request, TColor color);

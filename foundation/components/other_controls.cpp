/*
 * Draws a combo box whose item texts are "caption^colour", a two-part button with a drop-down
 * menu, a key-value grid addressed by row number, and a separator bevel. A delegate sends each
 * list row of TColorCombo to DrawItem, and paintEvent sends the closed field to the same method,
 * so the list and the field look alike. TDDButton lays out two TBtnPanel parts in a row. The main
 * part shows the glyph_ image and the drop part shows the arrow_ image, and the panels hold only
 * pointers to these images, which are the button's members. Each panel emits a signal on press,
 * release, enter and leave, and the button turns these into frame states 0 (flat), 1 (sunken) or 2
 * (raised) through SetParts. TKeyValueList shifts its row numbers by one while the title row is
 * on, and then reads and writes row 0 through the header of column 1.
 */
#include "foundation/components/other_controls.h"

#include "foundation/base/runtime_numbers.h"
#include "platform/ui/canvas.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>

// ---- TColorCombo ----

namespace
{

class ColorItemDelegate : public QStyledItemDelegate
{
  public:
    // The delegate is parented to the combo, so it is deleted with it, and it keeps the combo so
    // that it can call DrawItem.
    explicit ColorItemDelegate(TColorCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const bool disabled = !(option.state & QStyle::State_Enabled);
        combo_->DrawItem(*painter, index.row(), option.rect, selected, disabled);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Every list row gets the combo's ItemHeight, whatever the font's height is.
        s.setHeight(combo_->ItemHeight);
        return s;
    }

  private:
    TColorCombo* combo_;
};

} // namespace

TColorCombo::TColorCombo(QWidget* parent) : QComboBox(parent)
{
    // Both sizes are worked out once here, and the default ItemHeight of 16 gives a 12 by 12
    // swatch; changing ItemHeight later leaves the swatch size as it is.
    ColorRectWidth = ItemHeight - 4;
    ColorRectHeight = ItemHeight - 4;
    setItemDelegate(new ColorItemDelegate(this));
}

void TColorCombo::AddColorItem(const std::string& caption, TColor color)
{
    // The colour is written in decimal, so "Red" with 255 becomes "Red^255".
    addItem(QString::fromStdString(caption + "^" + std::to_string(color)));
}

TColor TColorCombo::Extract(int index, std::string& caption) const
{
    const std::string text = itemText(index).toStdString();
    const auto hat = text.find('^');
    // When there is no "^", substr(0, npos) takes the whole text as the caption.
    caption = text.substr(0, hat);
    // The caption is set before either return or throw; for example "Plain^" gives the caption
    // "Plain" and the colour 0.
    if (hat == std::string::npos || hat + 1 == text.size())
        return 0;
    // A text after "^" that is not a number, such as "x", makes StrToInt throw.
    return qvbase::StrToInt(text.substr(hat + 1));
}

int TColorCombo::GetAsInt() const
{
    std::string caption;
    // A bad colour part throws here already, before the caption is parsed; "12^255" gives 12.
    Extract(currentIndex(), caption);
    return qvbase::StrToInt(caption);
}

void TColorCombo::DrawItem(QPainter& painter, int index, const QRect& rect, bool selected,
                           bool disabled) const
{
    // The background is filled first, so an index out of range, such as -1 on an empty combo,
    // leaves a blank field.
    painter.fillRect(rect, ToQColor(clWindow));
    if (index < 0 || index >= count())
        return;
    std::string caption;
    TColor color = 0;
    try {
        color = Extract(index, caption);
    } catch (const qvbase::EConvertError&) {
        color = clWindow; // a text that is no colour item shows no swatch colour
    }
    // The swatch is centred vertically: a row 16 high with a swatch 12 high puts its top 2 pixels
    // down, and its left edge is 1 pixel in.
    const QRect swatch(rect.left() + 1, rect.top() + (rect.height() - ColorRectHeight) / 2,
                       ColorRectWidth - 1, ColorRectHeight);
    painter.fillRect(swatch, ToQColor(color));
    painter.setPen(ToQColor(BorderColor));
    // A 1-pixel pen draws one pixel past the rectangle, so shrinking it by one keeps the border
    // inside the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));

    QRect textArea = rect;
    // The caption starts 5 pixels past the swatch width, at left + 17 with the defaults.
    textArea.setLeft(rect.left() + ColorRectWidth + 5);
    // The highlight is shown only for a row that is both selected and enabled.
    painter.fillRect(textArea, ToQColor(selected && !disabled ? clHighlight : clWindow));
    painter.setPen(ToQColor(selected ? clWindow : disabled ? clGrayText : clWindowText));
    painter.drawText(textArea.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(caption));
}

void TColorCombo::hidePopup()
{
    QComboBox::hidePopup();
    // Closing the list moves the focus to the parent. paintEvent shows the field as selected only
    // while the combo has the focus.
    if (parentWidget())
        parentWidget()->setFocus();
}

void TColorCombo::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The text and icon are cleared, so the style draws only the frame and the arrow; DrawItem
    // fills the edit field itself.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    DrawItem(p, currentIndex(), field, hasFocus(), !isEnabled());
}

// ---- TBtnPanel and TDDButton ----

namespace
{

// The glyph is two 16 by 16 halves side by side, and TBtnPanel shows the left half when enabled
// and the right half when disabled.
constexpr int kDropWidth = 13;
constexpr int kGlyphWidth = 32;
constexpr int kGlyphHeight = 16;

// The arrow, enabled in the left six columns and disabled in the right six; digits index
// kArrowColors.
constexpr const char* kArrowRows[4] = {"111110222220", "011100022233", "001000002330",
                                       "000000000300"};
// Colour 0 fills the background around the arrow, and it is also the bottom-left pixel of both
// six-column halves, so TBtnPanel::paintEvent turns it transparent.
constexpr TColor kArrowColors[4] = {0xFF00FF, clBlack, 0xAAAAAA, clWhite};

} // namespace

TBtnPanel::TBtnPanel(QWidget* parent) : QFrame(parent)
{
    setLineWidth(1);
    setFrameStyle(QFrame::NoFrame);
}

void TBtnPanel::SetState(int state)
{
    // Repeated Entered signals set the same state again; returning early saves a frame-style
    // change and a repaint.
    if (state == state_)
        return;
    state_ = state;
    switch (state) {
    case 1:
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case 2:
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    default:
        setFrameStyle(QFrame::NoFrame);
        break;
    }
    update();
}

void TBtnPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!picture_ || picture_->isNull())
        return;
    // The half is taken from the picture's width, so a 32-pixel glyph gives 16 and the 12-pixel
    // arrow gives 6.
    const int half = picture_->width() / 2;
    // The half is copied into ARGB32 so that its pixels can be given alpha 0; the picture itself
    // stays unchanged and is read again on every paint.
    QImage part = picture_->copy(isEnabled() ? 0 : half, 0, half, picture_->height())
                      .convertToFormat(QImage::Format_ARGB32);
    // The colour of the bottom-left pixel is the transparent one.
    const QRgb clear = part.pixel(0, part.height() - 1);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if (part.pixel(x, y) == clear)
                part.setPixel(x, y, qRgba(0, 0, 0, 0));
    QPainter p(this);
    // The half is centred in the panel, whatever size the panel has.
    p.drawImage((width() - part.width()) / 2, (height() - part.height()) / 2, part);
}

void TBtnPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit Pressed();
}

void TBtnPanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit Released();
}

void TBtnPanel::enterEvent(QEnterEvent*)
{
    emit Entered();
}

void TBtnPanel::leaveEvent(QEvent*)
{
    emit Left();
}

// The layout gives the main part what is left of the width after the fixed 13-pixel drop part,
// which is 23 of the initial 36.
TDDButton::TDDButton(QWidget* parent)
    : QFrame(parent), main_(new TBtnPanel(this)), drop_(new TBtnPanel(this)),
      glyph_(kGlyphWidth, kGlyphHeight, QImage::Format_RGB32), arrow_(12, 4, QImage::Format_RGB32)
{
    setFrameStyle(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(main_, 1);
    drop_->setFixedWidth(kDropWidth);
    row->addWidget(drop_);
    resize(36, 22);
    ClearGlyph();
    // The panels keep pointers to glyph_ and arrow_, which are members of this button, so the
    // images live as long as the panels.
    main_->SetPicture(&glyph_);
    DrawArrow();

    for (TBtnPanel* part : {main_, drop_}) {
        // Entering either part raises both parts; leaving flattens both unless a menu is open or
        // the button is disabled.
        connect(part, &TBtnPanel::Entered, this, [this] { SetParts(2, 2); });
        connect(part, &TBtnPanel::Left, this, [this] { MouseLeft(); });
    }
    connect(main_, &TBtnPanel::Pressed, this, [this] { SetParts(1, 1); });
    connect(main_, &TBtnPanel::Released, this, [this] {
        if (!isEnabled())
            return;
        SetParts(2, 2);
        // The repaint happens at once, so the raised look is drawn before OnClick is emitted 50 ms
        // later. Because the timer is tied to this button, the signal is not emitted if the button
        // is destroyed first.
        repaint();
        QTimer::singleShot(50, this, [this] { emit OnClick(); });
    });
    connect(drop_, &TBtnPanel::Pressed, this, [this] { CheckDropDown(); });
    connect(drop_, &TBtnPanel::Released, this, [this] {
        if (isEnabled())
            SetParts(2, 2);
    });
}

void TDDButton::SetParts(int mainState, int dropState)
{
    main_->SetState(mainState);
    drop_->SetState(dropState);
}

void TDDButton::MouseLeft()
{
    // While the menu is open, the leave events that the popup causes must not flatten the sunken
    // drop part.
    if (!menuOpen_ && isEnabled())
        SetParts(0, 0);
}

void TDDButton::ClearGlyph()
{
    glyph_.fill(ToQColor(clBtnFace));
    main_->update();
}

void TDDButton::SetGlyph(const QImage& bitmap)
{
    // The glyph is cleared first, so a bitmap smaller than 32 by 16 leaves button face around it;
    // the bitmap is drawn at 0,0 without scaling.
    ClearGlyph();
    QPainter p(&glyph_);
    p.drawImage(0, 0, bitmap);
}

void TDDButton::SetColorImage(TColor color)
{
    TCanvas c(&glyph_);
    const TColor rgb = ColorToRGB(color);
    // The enabled half is filled with the bitwise inverse of the colour; for example 0x2040C0
    // gives 0xDFBF3F, which differs in all 24 bits. Its bottom-left pixel is this fill, so the
    // panel drops the fill as transparent and shows only the framed swatch.
    c.Brush.Color = ~rgb & 0xFFFFFF;
    c.FillRect(TRect(0, 0, kGlyphWidth / 2, kGlyphHeight));
    c.Pen.Color = clWhite;
    c.Brush.Color = rgb;
    c.Rectangle(2, 2, 13, 14);
    c.Brush.Color = clBtnFace;
    // The disabled half is button face with a white outline, plus a grey outline one pixel up and
    // to the left, which gives a bevel. Its bottom-left pixel is button face, so the face is drawn
    // as transparent.
    c.FillRect(TRect(kGlyphWidth / 2, 0, kGlyphWidth, kGlyphHeight));
    c.Brush.Style = bsClear;
    c.Rectangle(19, 3, 31, 14);
    c.Pen.Color = 0xC0C0C0;
    c.Polyline({{18, 2}, {29, 2}, {29, 12}, {18, 12}, {18, 2}});
    main_->update();
}

void TDDButton::CheckDropDown()
{
    // A disabled button, or a click on the drop part while the menu is already open, does nothing.
    if (!isEnabled() || menuOpen_)
        return;
    SetParts(2, 1);
    DropDown();
}

void TDDButton::DropDown()
{
    if (!DropDownMenu)
        return;
    // BeforeDropDown is emitted before the menu opens, so listeners can still change DropDownMenu.
    // The QPointer becomes null if the menu is deleted.
    emit BeforeDropDown();
    SetParts(2, 1);
    menuOpen_ = true;
    // exec runs a nested event loop until the menu closes; the menu opens under the main part's
    // bottom-left corner.
    DropDownMenu->exec(main_->mapToGlobal(QPoint(0, main_->height())));
    menuOpen_ = false;
    MouseLeft();
}

void TDDButton::DrawArrow()
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            arrow_.setPixelColor(x, y, ToQColor(kArrowColors[kArrowRows[y][x] - '0']));
    drop_->SetPicture(&arrow_);
}

void TDDButton::changeEvent(QEvent* e)
{
    // Which half a panel shows depends on isEnabled, so both parts are repainted when it changes.
    if (e->type() == QEvent::EnabledChange) {
        main_->update();
        drop_->update();
    }
    QFrame::changeEvent(e);
}

void TDDButton::showEvent(QShowEvent* e)
{
    main_->update();
    drop_->update();
    QFrame::showEvent(e);
}

void TDDButton::hideEvent(QHideEvent* e)
{
    // Flattening the parts on hide means the button comes back flat, unless a menu is open or the
    // button is disabled.
    MouseLeft();
    QFrame::hideEvent(e);
}

// ---- TKeyValueList ----

TKeyValueList::TKeyValueList(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({"Key", "Value"});
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

void TKeyValueList::SetTitleRow(bool on)
{
    // Only the header's visibility changes; the grid's own rows stay as they are, and every row
    // number outside the grid shifts by one.
    title_ = on;
    horizontalHeader()->setVisible(on);
}

int TKeyValueList::RowCount() const
{
    // Three inserted rows with the title row on give 4.
    return rowCount() + (title_ ? 1 : 0);
}

int TKeyValueList::InsertRow(const std::string& key, const std::string& value)
{
    const int r = rowCount();
    insertRow(r);
    setItem(r, 0, new QTableWidgetItem(QString::fromStdString(key)));
    setItem(r, 1, new QTableWidgetItem(QString::fromStdString(value)));
    // The returned row uses the same numbering; the first row inserted with the title row on is
    // row 1.
    return r + (title_ ? 1 : 0);
}

std::string TKeyValueList::GetIValues(int row) const
{
    if (row < 0 || row >= RowCount())
        return {};
    if (title_ && row == 0) {
        // The header item can be missing, and then the result is empty.
        const QTableWidgetItem* h = horizontalHeaderItem(1);
        return h ? h->text().toStdString() : std::string();
    }
    const QTableWidgetItem* cell = item(row - (title_ ? 1 : 0), 1);
    return cell ? cell->text().toStdString() : std::string();
}

void TKeyValueList::SetIValues(int row, const std::string& text)
{
    if (row < 0 || row >= RowCount())
        return;
    const QString t = QString::fromStdString(text);
    if (title_ && row == 0) {
        setHorizontalHeaderItem(1, new QTableWidgetItem(t));
        return;
    }
    const int r = row - (title_ ? 1 : 0);
    if (QTableWidgetItem* cell = item(r, 1))
        cell->setText(t);
    else
        setItem(r, 1, new QTableWidgetItem(t));
}

void TKeyValueList::ClearValues()
{
    // The title, in row 0, is cleared as well.
    for (int row = 0; row < RowCount(); ++row)
        SetIValues(row, {});
}

int TKeyValueList::Rows(int n) const
{
    // A value of n that is zero or less, or past the end, means every row; with 4 rows, n = 2
    // gives 2 and n = 99 gives 4.
    return n <= 0 || n > RowCount() ? RowCount() : n;
}

void TKeyValueList::GetAllValues(std::vector<std::string>& list, int n) const
{
    // The values are appended; the list is not cleared first.
    for (int row = 0; row < Rows(n); ++row)
        list.push_back(GetIValues(row));
}

void TKeyValueList::SetAllValues(const std::vector<std::string>& list, int n)
{
    // With 4 rows, n = 99 and three strings, only rows 0 to 2 are set.
    const int rows = std::min(Rows(n), static_cast<int>(list.size()));
    for (int row = 0; row < rows; ++row)
        SetIValues(row, list[static_cast<std::size_t>(row)]);
}

int TKeyValueList::FindFirstEmptyValue() const
{
    // The title row is skipped, but the returned row is counted as RowCount counts, and -1 means
    // that no value is empty.
    for (int row = title_ ? 1 : 0; row < RowCount(); ++row)
        if (GetIValues(row).empty())
            return row;
    return -1;
}

// ---- TSepButton ----

TSepButton::TSepButton(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(10, 22);
}

void TSepButton::SetStyle(TSepStyle style)
{
    if (style == style_)
        return;
    style_ = style;
    update();
}

void TSepButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clBtnFace));
    // The two lines sit around the centre; a width of 10 puts them at x = 4 and x = 5. Raised
    // draws white then shadow, and lowered swaps them.
    const int x = width() / 2 - 1;
    const QColor first = ToQColor(style_ == sbsRaised ? clWhite : clBtnShadow);
    const QColor second = ToQColor(style_ == sbsRaised ? clBtnShadow : clWhite);
    p.fillRect(QRect(x, 0, 1, height()), first);
    p.fillRect(QRect(x + 1, 0, 1, height()), second);
}

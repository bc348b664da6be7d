// The package's smaller controls: a colour combo box, a button with a drop-down menu part,
// a key-value grid with operations on its value column, and a separator bevel.
#pragma once

#include "platform/ui/vcl_types.h"

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include <string>
#include <vector>

class QMenu;

// Items are "caption^colour" with the colour as a decimal integer; each is drawn as a
// colour swatch and its caption.
class TColorCombo : public QComboBox
{
    Q_OBJECT
  public:
    explicit TColorCombo(QWidget* parent = nullptr);

    int ItemHeight = 16;
    int ColorRectWidth = 12;
    int ColorRectHeight = 12;
    TColor BorderColor = clWhite;

    void AddColorItem(const std::string& caption, TColor color);
    // The colour of the item and its caption (the text in front of the first "^"); the
    // colour is 0 when "^" ends the text. Raises qvbase::EConvertError on a bad colour.
    TColor Extract(int index, std::string& caption) const;
    // The caption of the selected item as an integer; raises qvbase::EConvertError.
    int GetAsInt() const;

    void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected,
                  bool disabled) const;

    void hidePopup() override; // CloseUp: the focus goes to the parent control

  protected:
    void paintEvent(QPaintEvent* e) override;
};

// A part of TDDButton: flat (0), pressed (1) or raised (2), with a picture whose left half
// is shown when enabled and right half when disabled.
class TBtnPanel : public QFrame
{
    Q_OBJECT
  public:
    explicit TBtnPanel(QWidget* parent = nullptr);

    int State() const { return state_; }
    void SetState(int state);
    void SetPicture(const QImage* picture)
    {
        picture_ = picture;
        update();
    }

  signals:
    void Pressed();
    void Released();
    void Entered();
    void Left();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    int state_ = 0;
    const QImage* picture_ = nullptr;
};

class TDDButton : public QFrame
{
    Q_OBJECT
  public:
    explicit TDDButton(QWidget* parent = nullptr);

    QPointer<QMenu> DropDownMenu;

    const QImage& Glyph() const { return glyph_; }
    const QImage& ArrowBitmap() const { return arrow_; }
    bool MenuOpen() const { return menuOpen_; }
    TBtnPanel* MainPart() const { return main_; }
    TBtnPanel* DropPart() const { return drop_; }

    void SetGlyph(const QImage& bitmap);
    void ClearGlyph();
    void SetColorImage(TColor color);
    void CheckDropDown();
    void DropDown();
    void DrawArrow();
    QSize sizeHint() const override { return QSize(36, 22); }

  signals:
    void OnClick();
    void BeforeDropDown();

  protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void SetParts(int mainState, int dropState);
    void MouseLeft();
    TBtnPanel* main_;
    TBtnPanel* drop_;
    QImage glyph_;
    QImage arrow_;
    bool menuOpen_ = false;
};

// A two-column grid of keys and values; with a title row, row 0 of the value column is the
// column's title.
class TKeyValueList : public QTableWidget
{
    Q_OBJECT
  public:
    explicit TKeyValueList(QWidget* parent = nullptr);

    void SetTitleRow(bool on);
    bool TitleRow() const { return title_; }
    // Rows counted as the grid counts them, the title row included.
    int RowCount() const;
    int InsertRow(const std::string& key, const std::string& value);

    std::string GetIValues(int row) const;
    void SetIValues(int row, const std::string& text);
    void ClearValues();
    void GetAllValues(std::vector<std::string>& list, int n) const;
    void SetAllValues(const std::vector<std::string>& list, int n);
    int FindFirstEmptyValue() const;
    bool IsEmptyValue() const { return FindFirstEmptyValue() >= 0; }

  private:
    int Rows(int n) const;
    bool title_ = true;
};

enum TSepStyle { sbsLowered, sbsRaised };

class TSepButton : public QWidget
{
    Q_OBJECT
  public:
    explicit TSepButton(QWidget* parent = nullptr);

    TSepStyle Style() const { return style_; }
    void SetStyle(TSepStyle style);
    QSize sizeHint() const override { return QSize(10, 22); }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    TSepStyle style_ = sbsRaised;
};

// Hints with a look of each control's own. Qt's tooltip has one style for the whole
// application, while the plots give each control its own largest width, delays and colour, and
// the pointer hints show a text next to any point of a window.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace qvui
{

// The application's pause before a hint hides itself, in milliseconds.
constexpr int kAppHintHidePause = 2500;
// The usual hint background, 0x00BBGGRR (pale yellow).
constexpr std::uint32_t kDefaultHintColor = 0x00E1FFFF;

// How one control's hints look and behave.
struct HintStyle {
    int maxWidth = 0; // largest width in pixels; 0 or less: the screen's width
    // Above 0: while the pointer moves over the control the hint is asked for again this long
    // after the last move, so that it follows the pointer; 0: it stays where it was shown.
    int reshowMs = 0;
    int hideMs = kAppHintHidePause;          // hides itself this long after showing; 0: stays
    std::uint32_t color = kDefaultHintColor; // background, 0x00BBGGRR
};

// A frameless top-level window showing one text, wrapped within the style's width. It never
// takes the focus or the mouse. Give it a parent so that it goes with that window.
class HintWindow : public QWidget
{
    Q_OBJECT
  public:
    explicit HintWindow(QWidget* parent = nullptr);

    void setStyle(const HintStyle& style);
    const HintStyle& style() const { return style_; }

    // Shows the text with the window's top-left corner at `at` of the control (the control's
    // client coordinates), kept on the control's screen. An empty text hides the window.
    void showAt(QWidget* control, QPoint at, const QString& text);
    void hideHint();

    QString text() const { return text_; }
    // The control the hint was last shown for.
    QWidget* control() const { return control_; }
    // Number of lines of the laid-out text.
    int lineCount() const { return lineCount_; }

  signals:
    void hidden();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QSize layOut(int maxWidth);

    HintStyle style_;
    QString text_;
    QPointer<QWidget> control_;
    QTimer hideTimer_;
    int lineCount_ = 0;
};

// What a control's hint handler may change before its hint is shown: the position (client
// coordinates of the control; first just below the pointer), the text (first the control's
// tooltip) and the style (first the control's, SetHintStyle).
struct HintRequest {
    QPoint pos;
    QPoint pointer; // where the pointer is, in client coordinates of the control
    QString text;
    HintStyle style;
};
// Returns false to show no hint. The handler runs when the control asks for its hint (the
// pointer rests on it) and, with a re-show delay, after the pointer moved over it.
using HintHandler = std::function<bool(QWidget* control, HintRequest& hint)>;

// The style a control's hints start from. The control's hints then come through this layer's
// shared hint window instead of Qt's tooltip; the control gets mouse tracking, so that hints
// can follow the pointer.
void SetHintStyle(QWidget* control, const HintStyle& style);
HintStyle HintStyleOf(const QWidget* control);
// Lets the handler decide each hint of the control (installs the control's style when it has
// none yet). A null handler shows the hints as they are.
void SetHintHandler(QWidget* control, HintHandler handler);

// Shows a text in the shared hint window at a point of the control, in the given style.
void ShowHint(QWidget* control, QPoint at, const QString& text, const HintStyle& style);
void HideHint();
// The shared hint window; null before the first hint.
HintWindow* SharedHintWindow();

} // namespace qvui

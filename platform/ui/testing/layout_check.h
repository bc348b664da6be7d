// For the layout tests: the texts of a shown window that do not show whole, the fonts a layout
// is checked at, and a picture of the window as the screen shows it, kept when QV_SHOTS names
// a folder (run the test under a virtual display with QT_QPA_PLATFORM=xcb for a picture of the
// real window).
#pragma once

#include "platform/ui/ui_test_app.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qvuitest
{

// The visible labels of the window whose text is cut: narrower or lower than the text needs,
// or partly hidden by the widgets around them.
inline std::vector<std::string> CutTexts(const QWidget* window)
{
    // Texts set a moment ago have their layouts still to come.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<std::string> cut;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QSize hint = label->sizeHint();
        const bool narrow = !label->wordWrap() && label->width() < hint.width();
        const int height =
            label->wordWrap() ? label->heightForWidth(label->width()) : hint.height();
        const bool low = label->height() < height;
        const bool hidden = label->visibleRegion().boundingRect() != label->rect();
        if (narrow || low || hidden)
            cut.push_back(label->text().toStdString());
    }
    return cut;
}

// The fonts a layout must hold at: the platform's own (9 points on the offscreen platform)
// and the larger one of a usual desktop (11 points).
struct LayoutFont {
    const char* name; // a suffix for the pictures' names
    qreal points;     // 0: the platform's own
};
inline constexpr LayoutFont kLayoutFonts[] = {{"platform", 0}, {"desktop", 11}};

// The application font at the given size while the object lives; windows made meanwhile
// take it.
class ScopedAppFont
{
  public:
    explicit ScopedAppFont(const LayoutFont& font)
    {
        if (font.points <= 0)
            return;
        // The application's font is known only once the application exists.
        App();
        old_ = QApplication::font();
        QFont f = *old_;
        f.setPointSizeF(font.points);
        QApplication::setFont(f);
    }
    ~ScopedAppFont()
    {
        if (old_)
            QApplication::setFont(*old_);
    }
    ScopedAppFont(const ScopedAppFont&) = delete;
    ScopedAppFont& operator=(const ScopedAppFont&) = delete;

  private:
    std::optional<QFont> old_;
};

// Saves the window as "<QV_SHOTS>/<name>.png" when QV_SHOTS is set.
inline void SaveShot(QWidget* window, const std::string& name)
{
    const char* folder = std::getenv("QV_SHOTS");
    if (!folder || !*folder)
        return;
    QApplication::processEvents();
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    shot.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

} // namespace qvuitest

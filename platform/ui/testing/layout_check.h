// For the layout tests: the texts of a shown window that do not show whole, and a picture of
// the window as the screen shows it, kept when QV_SHOTS names a folder (run the test under a
// virtual display with QT_QPA_PLATFORM=xcb for a picture of the real window).
#pragma once

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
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

/*
 * Grows a window to the height its layout needs at its present width; a window that is not fixed
 * is never shrunk.
 */
#include "platform/ui/window_fit.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace qvui
{

void FitHeightToWidth(QWidget* window)
{
    QLayout* layout = window ? window->layout() : nullptr;
    if (!layout)
        return;
    // Activating first makes the layout's sizes reflect its current widgets and texts.
    layout->activate();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                                   : layout->totalMinimumSize().height();
    // Equal minimum and maximum mean a fixed height, which is replaced instead of being left to
    // clip.
    const bool fixed = window->minimumHeight() == window->maximumHeight();
    if (fixed) {
        window->setFixedHeight(std::max(needed, window->minimumHeight()));
        return;
    }
    if (needed > window->minimumHeight())
        window->setMinimumHeight(needed);
    if (window->height() < needed)
        window->resize(window->width(), needed);
}

} // namespace qvui

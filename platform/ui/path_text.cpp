/*
 * Shows a path elided in the middle to the edit's width, while the tooltip keeps the whole path
 * for ShownPath.
 */
#include "platform/ui/path_text.h"

#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

namespace qvui
{

void ShowPath(QLineEdit* edit, const std::string& path, int margin)
{
    const QString full = QString::fromStdString(path);
    // The width never drops below 40 pixels, even for a narrower edit.
    edit->setText(QFontMetrics(edit->font())
                      .elidedText(full, Qt::ElideMiddle, std::max(40, edit->width() - margin)));
    edit->setToolTip(full);
}

std::string ShownPath(const QLineEdit* edit)
{
    return edit->toolTip().toStdString();
}

void ClearPath(QLineEdit* edit)
{
    edit->clear();
    edit->setToolTip(QString());
}

} // namespace qvui

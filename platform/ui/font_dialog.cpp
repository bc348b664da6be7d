#include "platform/ui/font_dialog.h"

#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>

#include <algorithm>

namespace qvui
{

QFont ToQFont(const qvos::FontChoice& f)
{
    QFont font(QString::fromStdString(f.name));
    // A stored size of 0 or less keeps the default size rather than asking Qt for none.
    if (f.size > 0)
        font.setPointSize(f.size);
    font.setBold((f.style & 1) != 0);
    font.setItalic((f.style & 2) != 0);
    font.setUnderline((f.style & 4) != 0);
    font.setStrikeOut((f.style & 8) != 0);
    return font;
}

qvos::FontChoice FromQFont(const QFont& f)
{
    // A font set in pixels has no point size of its own (-1): take the one it resolves to,
    // kept to the sizes a choice can carry.
    const int points = f.pointSize() > 0 ? f.pointSize() : QFontInfo(f).pointSize();
    return {f.family().toStdString(), std::clamp(points, 1, 999),
            (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
                (f.strikeOut() ? 8 : 0)};
}

std::optional<qvos::FontChoice> ShowFontDialog(const qvos::FontChoice& initial,
                                               const std::string& title)
{
    QFontDialog dlg(ToQFont(initial), QApplication::activeWindow());
    // The same dialog on every desktop, so what the user sees is what the tests drive.
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    dlg.setOption(QFontDialog::ScalableFonts);
    if (!title.empty())
        dlg.setWindowTitle(QString::fromStdString(title));
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    qvos::FontChoice chosen = FromQFont(dlg.selectedFont());
    if (chosen.name.empty())
        chosen.name = initial.name;
    return chosen;
}

} // namespace qvui

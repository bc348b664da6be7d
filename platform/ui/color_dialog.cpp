/*
 * Fills Qt's custom colour slots from the request, opens a non-native QColorDialog at the initial
 * colour over the active window, and gives back the chosen colour as 0x00BBGGRR; request colours
 * keep only their low 24 bits.
 */
#include "platform/ui/color_dialog.h"

#include "platform/ui/vcl_types.h"

#include <QApplication>
#include <QColorDialog>

namespace qvui
{

std::optional<std::uint32_t> ShowColorDialog(const qvos::ColorRequest& request)
{
    const int count = QColorDialog::customCount();
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // With two request colours, slots 0 and 1 take them and every later slot is set to white.
        const TColor c = at < request.custom.size()
                             ? static_cast<TColor>(request.custom[at] & 0xFFFFFFu)
                             : clWhite;
        QColorDialog::setCustomColor(i, ToQColor(c));
    }
    QColorDialog dlg(ToQColor(static_cast<TColor>(request.initial & 0xFFFFFFu)),
                     QApplication::activeWindow());
    // The same dialog on every desktop, so what the user sees is what the tests drive.
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    if (!request.title.empty())
        dlg.setWindowTitle(QString::fromStdString(request.title));
    // Any close other than accept, such as cancel, yields no colour.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return static_cast<std::uint32_t>(FromQColor(dlg.selectedColor()));
}

} // namespace qvui

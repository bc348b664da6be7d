/*
 * Fills the image list with the application style's standard icons, one per command, in the order
 * of the TImage indices. Each icon is drawn at the list's own width and height.
 */
#include "viewers/framework/mav_dm.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

TMavDM::TMavDM()
{
    // The style's own pictures, so the commands look as the desktop's do.
    const QStyle::StandardPixmap pictures[imgCount] = {
        QStyle::SP_DialogSaveButton,
        QStyle::SP_DialogOpenButton,
        QStyle::SP_DesktopIcon,
        QStyle::SP_FileIcon,
        QStyle::SP_DialogCloseButton,
        QStyle::SP_ArrowBack,
        QStyle::SP_FileDialogListView,
        QStyle::SP_FileDialogInfoView,
        QStyle::SP_FileDialogDetailedView,
        QStyle::SP_DialogHelpButton,
        QStyle::SP_MessageBoxQuestion,
        QStyle::SP_MessageBoxInformation,
    };
    QStyle* style = QApplication::style();
    for (QStyle::StandardPixmap p : pictures) {
        const QIcon icon = style ? style->standardIcon(p) : QIcon();
        QImage picture = icon.pixmap(p_imlMain.Width(), p_imlMain.Height()).toImage();
        // A missing style or an empty icon still adds a transparent picture, so the pictures after
        // it keep their indices.
        if (picture.isNull()) {
            picture = QImage(p_imlMain.Width(), p_imlMain.Height(), QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
        }
        p_imlMain.Add(picture);
    }
}

TMavDM::~TMavDM() = default;

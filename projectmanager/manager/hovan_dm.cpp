/*
 * Draws the pictures of the manager's window when the data module is built and fills the seven
 * image lists in a fixed order, since every list is read by position. p_imlMain gets the eight
 * project pictures, then one per command in THovanMainImage order. The two tree lists get a plain
 * and a running badge per node level, and the four menu lists get a plain and a running badge per
 * module letter. Each picture is either a small letter badge drawn with QPainter or a standard
 * icon of the current style at 16 pixels.
 */
#include "projectmanager/manager/hovan_dm.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QStyle>

#include <array>

namespace
{

// A small badge: a rounded square of the colour with a letter; a green dot marks the
// running picture.
QImage Badge(QColor colour, QChar letter, bool running)
{
    // A premultiplied 16x16 image filled transparent, so everything outside the rounded square
    // shows through.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    // The square spans 1.5 to 14.5, so its outline and antialiasing stay inside the 16-pixel
    // image.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(letter));
    if (running) {
        p.setPen(QColor(0, 90, 0));
        p.setBrush(QColor(40, 220, 40));
        // The dot spans 9.5 to 15.5 in the lower right corner, drawn last so it covers the letter
        // there.
        p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    }
    return image;
}

QImage Standard(QStyle::StandardPixmap which)
{
    // Needs a QApplication to exist, because it asks the application's style; THovanDM must be
    // built after it.
    return QApplication::style()->standardIcon(which).pixmap(16, 16).toImage();
}

// Node levels: model, observations, forward problem, inverse problem.
constexpr std::array<char, 4> kLevelLetters = {'M', 'O', 'F', 'I'};
const std::array<QColor, 4> kLevelColours = {QColor(40, 110, 190), QColor(50, 150, 80),
                                             QColor(200, 120, 30), QColor(150, 60, 160)};

// The module table's acronyms in table order, by their first letter.
constexpr char kModuleLetters[] = "MSFZFZDPJPMNNKCFFRT";

} // namespace

THovanDM::THovanDM()
{
    const QColor modelling(22, 74, 104);
    const QColor inversion(0, 64, 157);
    // Each project picture is added twice, so imgProjModel 0, imgProjInversion 2, imgProjModelOpen
    // 4 and imgProjInversionOpen 6 each fall on the first of an identical pair, and
    // imgNewWorkFolder lands at 8.
    p_imlMain.Add(Badge(modelling, 'M', false));
    p_imlMain.Add(Badge(modelling, 'M', false));
    p_imlMain.Add(Badge(inversion, 'I', false));
    p_imlMain.Add(Badge(inversion, 'I', false));
    p_imlMain.Add(Badge(modelling, 'M', true));
    p_imlMain.Add(Badge(modelling, 'M', true));
    p_imlMain.Add(Badge(inversion, 'I', true));
    p_imlMain.Add(Badge(inversion, 'I', true));
    // The array size follows the enum: 25 minus 8 gives 17 entries, matched one to one with
    // imgNewWorkFolder through imgAbout. An extra initializer fails to compile, and a missing one
    // leaves a null image at the end.
    const std::array<QImage, imgMainCount - imgNewWorkFolder> commands = {
        Standard(QStyle::SP_FileDialogNewFolder),
        Badge(inversion, 'I', false),
        Badge(modelling, 'M', false),
        Standard(QStyle::SP_FileDialogInfoView),
        Standard(QStyle::SP_FileDialogListView),
        Badge(kLevelColours[1], 'O', false),
        Standard(QStyle::SP_TrashIcon),
        Standard(QStyle::SP_FileDialogContentsView),
        Badge(kLevelColours[0], 'H', false),
        Standard(QStyle::SP_DialogApplyButton),
        Standard(QStyle::SP_ArrowRight),
        Standard(QStyle::SP_ArrowDown),
        Standard(QStyle::SP_ArrowUp),
        Standard(QStyle::SP_DialogHelpButton),
        Standard(QStyle::SP_MessageBoxQuestion),
        Standard(QStyle::SP_DialogCloseButton),
        Standard(QStyle::SP_MessageBoxInformation),
    };
    for (const QImage& image : commands)
        p_imlMain.Add(image);

    // In both tree lists, index = level x 2 + running. For example, a forward-problem node (level
    // 2) with a module running is 2 x 2 + 1 = 5.
    for (TImageList* tree : {&p_imlTreeM, &p_imlTreeI}) {
        for (std::size_t level = 0; level < kLevelLetters.size(); ++level) {
            tree->Add(Badge(kLevelColours[level], kLevelLetters[level], false));
            tree->Add(Badge(kLevelColours[level], kLevelLetters[level], true));
        }
    }
    for (TImageList* menu : {&p_imlMenuI, &p_imlMenuM, &p_imlActiveI, &p_imlActiveM}) {
        const QColor colour =
            (menu == &p_imlMenuI || menu == &p_imlActiveI) ? inversion : modelling;
        for (const char* c = kModuleLetters; *c; ++c) {
            menu->Add(Badge(colour, *c, false));
            menu->Add(Badge(colour, *c, true));
        }
    }
}

THovanDM::~THovanDM() = default;

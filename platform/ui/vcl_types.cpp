/*
 * Converts the suite's 0x00BBGGRR colours to QColor and back, first resolving a system colour
 * through the application palette. ColorToRGB picks a palette group and role for the index in the
 * low byte, and ToQColor builds on it, so a system colour follows the palette as it stands at the
 * moment of the call.
 */
#include "platform/ui/vcl_types.h"

#include <QGuiApplication>
#include <QPalette>

namespace
{

struct SystemRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Indexes of the old platform's system colours and the palette roles that stand for them.
SystemRole RoleOf(int index)
{
    // Indexes not listed fall back to the window background; clMenu, index 4, is one of them. Both
    // 7 and 8 give the window text.
    switch (index) {
    case 5:
        return {QPalette::Active, QPalette::Base};
    case 7:
    case 8:
        return {QPalette::Active, QPalette::WindowText};
    case 13:
        return {QPalette::Active, QPalette::Highlight};
    case 14:
        return {QPalette::Active, QPalette::HighlightedText};
    case 16:
        return {QPalette::Active, QPalette::Dark};
    case 17:
        return {QPalette::Disabled, QPalette::Text};
    case 18:
        return {QPalette::Active, QPalette::ButtonText};
    case 20:
        return {QPalette::Active, QPalette::Light};
    case 21:
        return {QPalette::Active, QPalette::Shadow};
    case 22:
        return {QPalette::Active, QPalette::Midlight};
    case 23:
        return {QPalette::Active, QPalette::ToolTipText};
    case 24:
        return {QPalette::Active, QPalette::ToolTipBase};
    case 15:
        return {QPalette::Active, QPalette::Button};
    default:
        return {QPalette::Active, QPalette::Window};
    }
}

} // namespace

TColor ColorToRGB(TColor c)
{
    // Any other value keeps only its low 24 bits, so clNone, 0x1FFFFFFF, comes out as 0xFFFFFF.
    const std::uint32_t top = static_cast<std::uint32_t>(c) & 0xFF000000u;
    // Old files may hold system colours with either top byte; other top bytes (clNone,
    // clDefault) carry no colour of their own.
    if (top != 0xFF000000u && top != 0x80000000u)
        return static_cast<TColor>(static_cast<std::uint32_t>(c) & 0xFFFFFFu);
    const SystemRole r = RoleOf(static_cast<int>(static_cast<std::uint32_t>(c) & 0xFFu));
    // Before a QGuiApplication exists, a default-constructed QPalette supplies the colour.
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    return FromQColor(palette.color(r.group, r.role));
}

QColor ToQColor(TColor c)
{
    // Red sits in the low byte, so clRed, 0x0000FF, gives QColor(255, 0, 0).
    const auto v = static_cast<std::uint32_t>(ColorToRGB(c));
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c)
{
    // Alpha is dropped and the top byte stays zero, so the result is never read as a system
    // colour.
    return static_cast<TColor>(static_cast<std::uint32_t>(c.red()) |
                               (static_cast<std::uint32_t>(c.green()) << 8) |
                               (static_cast<std::uint32_t>(c.blue()) << 16));
}

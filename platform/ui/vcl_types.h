// The form library's colours as the suite's programs exchange them (0x00BBGGRR with the
// system colours in the top byte) and the integer rectangle in Qt's terms.
#pragma once

#include "platform/os/point_rect.h"

#include <QColor>
#include <QRect>

#include <cstdint>

// The right and bottom edges of a TRect lie outside it.
inline QRect ToQRect(const TRect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline TRect ToTRect(const QRect& r)
{
    return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// 0x00BBGGRR; a value whose top byte is 0xFF (or 0x80) names a system colour by its index
// in the low byte.
using TColor = std::int32_t;

constexpr TColor kSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor SysColor(int index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<std::uint32_t>(index));
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor clMenu = SysColor(4);
constexpr TColor clWindow = SysColor(5);
constexpr TColor clWindowText = SysColor(8);
constexpr TColor clHighlight = SysColor(13);
constexpr TColor clHighlightText = SysColor(14);
constexpr TColor clBtnFace = SysColor(15);
constexpr TColor clBtnShadow = SysColor(16);
constexpr TColor clGrayText = SysColor(17);
constexpr TColor clBtnText = SysColor(18);
constexpr TColor clBtnHighlight = SysColor(20);
constexpr TColor cl3DDkShadow = SysColor(21);
constexpr TColor cl3DLight = SysColor(22);
constexpr TColor clInfoText = SysColor(23);
constexpr TColor clInfoBk = SysColor(24);

// A system colour becomes the application palette's colour of that role.
TColor ColorToRGB(TColor c);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

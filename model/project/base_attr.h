// How the curve plotter draws one curve or point set. The plotting library takes this record;
// the project's curve attributes and wave list fill it.
#pragma once

#include <cstdint>

// Node marker shapes of the plotters.
enum TCShapes : std::int8_t {
    shCircle = 0,
    shSquare = 1,
    shDiamond = 2,
    shTriangleUp = 3,
    shTriangleDown = 4,
    shTriangleOnTip = 5,
    shTriangleOnBase = 6,
};

struct TCBaseAttr1 {
    TCShapes Shape = shCircle;
    std::int16_t NodeSize = 0;     // pixels; 0 = no markers
    std::int32_t Color = 0;        // line and marker fill colour, 0x00BBGGRR
    std::int32_t BorderColor = -1; // marker outline; negative = the fill colour
    std::int16_t LineWidth = 0;    // 0 = no connecting line
};

// Integer point and rectangle of the window system, as windows, canvases and the grid
// exchange them; a rectangle's right and bottom edges lie outside it.
#pragma once

struct TPoint {
    int x = 0;
    int y = 0;
    TPoint() = default;
    TPoint(int px, int py) : x(px), y(py) {}
    bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
};

struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    TRect() = default;
    TRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
};

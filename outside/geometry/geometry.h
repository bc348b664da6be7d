// Small geometry records shared by the model, the engines and the programs.
#pragma once

// The integer point and rectangle live in the layer; the records here stay beside them.
#include "platform/os/point_rect.h"

#include <cstdint>

// A point of the section; the third value is carried along but never read by callers.
struct BCFPoint {
    float x = 0.0f;
    float y = 0.0f;
    float v = 0.0f;

    BCFPoint() = default;
    BCFPoint(float px, float py, float pv) : x(px), y(py), v(pv) {}

    bool operator==(const BCFPoint& o) const { return x == o.x && y == o.y; }
};

inline BCFPoint FPoint(float x, float y)
{
    return BCFPoint(x, y, 0.0f);
}

// A rectangle in model coordinates is built as (x-min, z-max, x-max, z-min): top is the
// larger elevation, so a "normal" rectangle has left < right and top > bottom.
struct BCFRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    BCFRect() = default;
    BCFRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    void Empty() { left = top = right = bottom = 0.0f; }
    static BCFRect GetEmpty() { return BCFRect(); }
    bool IsEmpty() const { return left == right || top == bottom; }
    bool IsNormal() const { return left < right && top > bottom; }
    float Width() const { return right >= left ? right - left : left - right; }
    float Height() const { return top >= bottom ? top - bottom : bottom - top; }

    // r lies inside, edges included.
    bool Contains(const BCFRect& r) const
    {
        return r.left >= left && r.right <= right && r.top <= top && r.bottom >= bottom;
    }
    void Move(const BCFPoint& d)
    {
        left += d.x;
        right += d.x;
        top += d.y;
        bottom += d.y;
    }
    // Each side moves out by ratio / 2 of the extent, so InflateR(1) doubles both sizes.
    void InflateR(float ratio)
    {
        const float dx = Width() * ratio * 0.5f;
        const float dz = Height() * ratio * 0.5f;
        left -= dx;
        right += dx;
        top += dz;
        bottom -= dz;
    }

    bool operator==(const BCFRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const BCFRect& o) const { return !(*this == o); }
};

inline BCFRect FRect(float left, float top, float right, float bottom)
{
    return BCFRect(left, top, right, bottom);
}
inline BCFRect FRect(const BCFPoint& leftTop, const BCFPoint& rightBottom)
{
    return BCFRect(leftTop.x, leftTop.y, rightBottom.x, rightBottom.y);
}

// The point lies in the normal rectangle r, edges included.
inline bool operator&(const BCFPoint& p, const BCFRect& r)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top;
}

// The common part of two normal rectangles; the empty rectangle when they do not overlap.
inline BCFRect operator*(const BCFRect& a, const BCFRect& b)
{
    const BCFRect r(a.left > b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                    a.right < b.right ? a.right : b.right,
                    a.bottom > b.bottom ? a.bottom : b.bottom);
    return r.IsNormal() ? r : BCFRect::GetEmpty();
}

// A curve point: the top bit of the identifier marks a bad point.
class TCFCrvPoint
{
  public:
    float x = 0.0f;
    float y = 0.0f;

    TCFCrvPoint() = default;
    TCFCrvPoint(float px, float py, std::uint32_t ident) : x(px), y(py), id_(ident & kIdentMask) {}

    std::uint32_t GetIdent() const { return id_ & kIdentMask; }
    bool IsBadPoint() const { return (id_ & kBadBit) != 0; }
    void SetPointIndicator(bool bad) { id_ = bad ? (id_ | kBadBit) : (id_ & kIdentMask); }
    BCFPoint GetAsFPoint() const { return FPoint(x, y); }

    // Sorted by x so that the points of one vertical lie next to one another.
    bool operator<(const TCFCrvPoint& o) const { return x < o.x; }
    // True for two points on the same vertical.
    bool operator|(const TCFCrvPoint& o) const { return x == o.x; }

  private:
    static constexpr std::uint32_t kBadBit = 0x80000000u;
    static constexpr std::uint32_t kIdentMask = 0x7FFFFFFFu;
    std::uint32_t id_ = 0;
};

inline BCFPoint FPoint(const TCFCrvPoint& p)
{
    return FPoint(p.x, p.y);
}

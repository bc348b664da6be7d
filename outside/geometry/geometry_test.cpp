/*
 * Checks the float records of geometry.h: construction and equality, and the z-upward rectangle
 * rule in which top holds the larger value. It also checks that the bad-point bit stays apart from
 * a curve point's identifier, and how containment, point tests, inflation, moving and intersection
 * behave at the edges.
 */
#include "outside/geometry/geometry.h"

#include <gtest/gtest.h>

TEST(Geometry, PointConstruction)
{
    BCFPoint p(1.5f, -2.0f, 0.0f);
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, -2.0f);
    BCFPoint q = p;
    EXPECT_EQ(q, p);
    EXPECT_EQ(FPoint(3.0f, 4.0f).y, 4.0f);
}

TEST(Geometry, RectNormalEmptyAndEquality)
{
    BCFRect model(0.0f, 100.0f, 500.0f, -50.0f); // (x-min, z-max, x-max, z-min)
    EXPECT_TRUE(model.IsNormal());
    EXPECT_FALSE(model.IsEmpty());
    EXPECT_FLOAT_EQ(model.Width(), 500.0f);
    EXPECT_FLOAT_EQ(model.Height(), 150.0f);

    // Swapping either pair breaks IsNormal, although Width and Height still come out positive
    // because they take the absolute difference.
    BCFRect swappedX(500.0f, 100.0f, 0.0f, -50.0f);
    BCFRect swappedZ(0.0f, -50.0f, 500.0f, 100.0f);
    EXPECT_FALSE(swappedX.IsNormal());
    EXPECT_FALSE(swappedZ.IsNormal());

    BCFRect copy = model;
    EXPECT_EQ(copy, model);
    copy.Empty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_NE(copy, model);
}

TEST(Geometry, CurvePointIndicatorKeepsIdentifier)
{
    TCFCrvPoint p(10.0f, 5.0f, 42);
    EXPECT_FALSE(p.IsBadPoint());
    // The bad mark is the identifier's top bit, so setting and clearing it leaves identifier 42
    // unchanged.
    p.SetPointIndicator(true);
    EXPECT_TRUE(p.IsBadPoint());
    EXPECT_EQ(p.GetIdent(), 42u);
    p.SetPointIndicator(false);
    EXPECT_FALSE(p.IsBadPoint());
    EXPECT_TRUE(TCFCrvPoint(1, 2, 0) < TCFCrvPoint(2, 1, 0));
    // operator| compares x only; the y values and identifiers here differ on purpose.
    EXPECT_TRUE(TCFCrvPoint(1, 2, 0) | TCFCrvPoint(1, 7, 3));
    EXPECT_EQ(p.GetAsFPoint().x, 10.0f);
}

TEST(Geometry, RectOperationsKeepEdgesInsideAndZUpward)
{
    // Edges count as inside for both Contains and operator&, so a rectangle sharing the box's
    // sides is contained and a point on any side is inside.
    const BCFRect box(0.0f, 10.0f, 10.0f, 0.0f);
    struct ContainsCase {
        BCFRect inner;
        bool inside;
    };
    const ContainsCase contains[] = {
        {box, true},
        {BCFRect(2.0f, 8.0f, 8.0f, 2.0f), true},
        {BCFRect(0.0f, 10.0f, 5.0f, 5.0f), true},
        {BCFRect(-0.5f, 8.0f, 8.0f, 2.0f), false},
        {BCFRect(2.0f, 10.5f, 8.0f, 2.0f), false},
        {BCFRect(2.0f, 8.0f, 10.5f, 2.0f), false},
        {BCFRect(2.0f, 8.0f, 8.0f, -0.5f), false},
    };
    for (const ContainsCase& c : contains)
        EXPECT_EQ(box.Contains(c.inner), c.inside) << c.inner.left << " " << c.inner.top;

    struct PointCase {
        BCFPoint p;
        bool inside;
    };
    const PointCase points[] = {
        {FPoint(0.0f, 5.0f), true},   {FPoint(10.0f, 5.0f), true},  {FPoint(5.0f, 10.0f), true},
        {FPoint(5.0f, 0.0f), true},   {FPoint(0.0f, 0.0f), true},   {FPoint(5.0f, 5.0f), true},
        {FPoint(-0.1f, 5.0f), false}, {FPoint(10.1f, 5.0f), false}, {FPoint(5.0f, 10.1f), false},
        {FPoint(5.0f, -0.1f), false},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(c.p & box, c.inside) << c.p.x << " " << c.p.y;

    BCFRect grown = box;
    // A ratio of 0.5 on an extent of 10 moves each side out by 2.5, so 0..10 becomes -2.5..12.5 in
    // both directions.
    grown.InflateR(0.5f);
    EXPECT_EQ(grown, BCFRect(-2.5f, 12.5f, 12.5f, -2.5f));

    BCFRect moved = box;
    moved.Move(FPoint(3.0f, -4.0f));
    EXPECT_EQ(moved, FRect(3.0f, 6.0f, 13.0f, -4.0f));
    EXPECT_EQ(FRect(FPoint(1.0f, 2.0f), FPoint(3.0f, -4.0f)), BCFRect(1.0f, 2.0f, 3.0f, -4.0f));

    EXPECT_EQ(box * BCFRect(5.0f, 20.0f, 20.0f, 5.0f), BCFRect(5.0f, 10.0f, 10.0f, 5.0f));
    EXPECT_EQ(box * BCFRect(2.0f, 8.0f, 8.0f, 2.0f), BCFRect(2.0f, 8.0f, 8.0f, 2.0f));
    // The third rectangle only touches the box at x 10; the overlap then has left equal to right,
    // is not normal, and comes back as GetEmpty.
    const BCFRect disjoint[] = {BCFRect(11.0f, 10.0f, 20.0f, 0.0f),
                                BCFRect(0.0f, 30.0f, 10.0f, 20.0f),
                                BCFRect(10.0f, 10.0f, 20.0f, 0.0f)};
    for (const BCFRect& r : disjoint) {
        EXPECT_TRUE((box * r).IsEmpty());
        EXPECT_EQ(box * r, BCFRect::GetEmpty());
    }
    EXPECT_TRUE(BCFRect::GetEmpty().IsEmpty());
}

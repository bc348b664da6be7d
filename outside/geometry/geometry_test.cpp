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
    p.SetPointIndicator(true);
    EXPECT_TRUE(p.IsBadPoint());
    EXPECT_EQ(p.GetIdent(), 42u);
    p.SetPointIndicator(false);
    EXPECT_FALSE(p.IsBadPoint());
    EXPECT_TRUE(TCFCrvPoint(1, 2, 0) < TCFCrvPoint(2, 1, 0));
    EXPECT_TRUE(TCFCrvPoint(1, 2, 0) | TCFCrvPoint(1, 7, 3));
    EXPECT_EQ(p.GetAsFPoint().x, 10.0f);
}

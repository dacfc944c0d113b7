/*
 * Pins down the small value types used for geometry and drawing: vector arithmetic, normalizing
 * and heading angles, the packed colour layout and rectangle containment. Exact comparison is used
 * where the inputs give results that float holds exactly, and a tolerance where roots, divisions
 * or angles round. The hard cases are extreme magnitudes, zero vectors, outputs that alias an
 * input, and angles next to a full turn.
 */
#include "engine/foundation/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/foundation/angle.h"
#include "engine/foundation/color.h"
#include "engine/foundation/rect.h"

namespace {

TEST(Vector3, Arithmetic) {
  CVector3 a(1.0f, 2.0f, 3.0f), b(4.0f, -5.0f, 6.0f);
  EXPECT_EQ(a.Add(b), CVector3(5.0f, -3.0f, 9.0f));
  EXPECT_EQ(a.Sub(b), CVector3(-3.0f, 7.0f, -3.0f));
  EXPECT_EQ(a.MulScalar(2.0f), CVector3(2.0f, 4.0f, 6.0f));
  EXPECT_EQ(a.DivScalar(4.0f), CVector3(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(VectorLengthSquared(a), 14.0f);
  CVector3 c;
  c.Assign(b);
  EXPECT_EQ(c, b);
}

TEST(Vector3, NormalizeTable) {
  struct Case {
    CVector3 in;
    float length;
  };
  // The lengths reach both ends of the float range. Squaring 1e-30 gives 1e-60, which is 0 in
  // single precision, so a length taken from a float sum of squares would be 0; three squares of
  // 1e18 sum to 3e36, still below the float maximum.
  const Case cases[] = {
      {{3.0f, 0.0f, 4.0f}, 5.0f},
      {{0.0f, -2.0f, 0.0f}, 2.0f},
      {{1e-30f, 1e-30f, 0.0f}, 1.41421356e-30f},  // squared length underflows single precision
      {{1e-21f, 0.0f, 0.0f}, 1e-21f},             // squared length subnormal
      {{1e18f, 1e18f, 1e18f}, 1.7320508e18f},
  };
  for (const Case& c : cases) {
    CVector3 v = c.in;
    float len = NormalizeVector(v);
    EXPECT_NEAR(len / c.length, 1.0f, 1e-6f) << c.in.x;
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_NEAR(VectorLength(v), 1.0f, 1e-6f) << c.in.x;
  }
  // A zero vector has no direction: the result is 0 and the vector stays as it was, with no
  // division by its length.
  CVector3 zero(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(NormalizeVector(zero), 0.0f);
  EXPECT_EQ(zero, CVector3(0.0f, 0.0f, 0.0f));
}

TEST(Vector3, CrossProductIntoAnInput) {
  CVector3 a(1.0f, 2.0f, 3.0f), b(-2.0f, 0.5f, 4.0f);
  CVector3 expected = CrossProduct(a, b);
  EXPECT_EQ(expected, CVector3(2.0f * 4.0f - 3.0f * 0.5f, 3.0f * -2.0f - 1.0f * 4.0f, 1.0f * 0.5f - 2.0f * -2.0f));
  // The output is one of the inputs here, so a component written too early would spoil the later
  // ones.
  CVector3 a2 = a, b2 = b;
  CrossProduct(a2, a2, b);
  EXPECT_EQ(a2, expected);
  CrossProduct(b2, a, b2);
  EXPECT_EQ(b2, expected);
}

TEST(Vector2, LengthNormalizeSetLength) {
  CVector2 v(3.0f, 4.0f);
  EXPECT_EQ(v.Length(), 5.0f);
  EXPECT_EQ(v.Normalize(), 5.0f);
  EXPECT_NEAR(v.x, 0.6f, 1e-7f);
  v.SetLength(10.0f);
  EXPECT_NEAR(v.x, 6.0f, 1e-5f);
  EXPECT_NEAR(v.y, 8.0f, 1e-5f);
  CVector2 z(0.0f, 0.0f);
  z.SetLength(3.0f);
  EXPECT_EQ(z, CVector2(0.0f, 0.0f));
  EXPECT_EQ(ScaleVector2(2.0f, CVector2(1.0f, -1.0f)), CVector2(2.0f, -2.0f));
}

TEST(Vector2, HeadingAngleInZeroToTwoPi) {
  EXPECT_EQ(HeadingAngle(CVector2(1.0f, 0.0f)), 0.0f);
  EXPECT_NEAR(HeadingAngle(CVector2(0.0f, 1.0f)), kHalfPi, 1e-6f);
  EXPECT_NEAR(HeadingAngle(CVector2(0.0f, -1.0f)), 1.5f * kPi, 1e-5f);
  EXPECT_NEAR(HeadingAngle(CVector3(-1.0f, -1e-7f, 5.0f)), kPi, 1e-5f);
  // The bound lies a little above a full turn because 2 pi - 1e-7 rounds to 2 pi in float.
  EXPECT_LT(HeadingAngle(CVector2(1.0f, -1e-7f)), kTwoPi + 1e-6f);
}

TEST(Color, LayoutAndDefault) {
  CColor c;
  EXPECT_EQ(c.value, 0xFFFFFFFFu);
  c.SetARGB(0x80, 0x11, 0x22, 0x33);
  EXPECT_EQ(c.value, 0x80112233u);
  EXPECT_EQ(c.A(), 0x80);
  EXPECT_EQ(c.R(), 0x11);
  EXPECT_EQ(c.G(), 0x22);
  EXPECT_EQ(c.B(), 0x33);
  unsigned char bytes[4];
  std::memcpy(bytes, &c.value, 4);  // blue first in memory, as the device expects
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[3], 0x80);
}

TEST(Rect, DefaultAndContains) {
  CRect r;
  EXPECT_EQ(r, CRect(0.0f, 0.0f, 0.0f, 0.0f));
  CRect box(10.0f, 20.0f, 30.0f, 60.0f);
  EXPECT_EQ(box.Width(), 20.0f);
  EXPECT_EQ(box.Height(), 40.0f);
  EXPECT_TRUE(box.Contains(10.0f, 60.0f));
  EXPECT_FALSE(box.Contains(9.9f, 30.0f));
  // The corners are given in reverse order, yet 15 lies between 10 and 30 and 25 between 20 and
  // 60, so the point is inside.
  EXPECT_TRUE(CRect(30.0f, 60.0f, 10.0f, 20.0f).Contains(15.0f, 25.0f));
}

}  // namespace

/*
 * Checks cubic Bezier evaluation and the arc length tables made from it. The four control points
 * are the rows of a matrix; BuildArcLengthTable turns them into growing lengths along the curve,
 * and ArcLengthToParameter searches such a table the other way, from a length to a parameter. A
 * straight line gives expected values that are easy to work out, and a bent curve shows that the
 * parameter never runs backwards.
 */
#include "engine/foundation/curve.h"

#include <gtest/gtest.h>

namespace {

RZ::CMatrix43 Curve(CVector3 p0, CVector3 p1, CVector3 p2, CVector3 p3) {
  RZ::CMatrix43 c;
  c.SetRow(0, p0);
  c.SetRow(1, p1);
  c.SetRow(2, p2);
  c.SetRow(3, p3);
  return c;
}

// A straight curve with evenly spaced control points runs at constant speed.
RZ::CMatrix43 Line() { return Curve({0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}); }

TEST(Curve, BezierPointEndsAndClamp) {
  RZ::CMatrix43 c = Curve({0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 5});
  EXPECT_EQ(BezierPoint(c, 0.0f), CVector3(0, 0, 0));
  EXPECT_EQ(BezierPoint(c, 1.0f), CVector3(10, 0, 5));
  EXPECT_EQ(BezierPoint(c, -2.0f), BezierPoint(c, 0.0f));
  EXPECT_EQ(BezierPoint(c, 7.0f), BezierPoint(c, 1.0f));
  // For y this is (0 + 30 + 30 + 0) / 8 = 7.5, and for z only the last point counts, 5 / 8 =
  // 0.625.
  CVector3 mid = BezierPoint(c, 0.5f);  // (P0 + 3 P1 + 3 P2 + P3) / 8
  EXPECT_NEAR(mid.x, 5.0f, 1e-5f);
  EXPECT_NEAR(mid.y, 7.5f, 1e-5f);
  EXPECT_NEAR(mid.z, 0.625f, 1e-5f);
}

TEST(Curve, ArcLengthTableOfALine) {
  auto table = BuildArcLengthTable(Line());
  EXPECT_EQ(table[0], 0.0f);
  // Entry 100 holds the whole length and entry 50 the length at parameter 0.5.
  EXPECT_NEAR(table[100], 30.0f, 1e-3f);
  EXPECT_NEAR(table[50], 15.0f, 1e-3f);
  for (int i = 1; i < kArcLengthTableSize; ++i) EXPECT_GE(table[i], table[i - 1]);
}

TEST(Curve, ArcLengthToParameterTable) {
  auto table = BuildArcLengthTable(Line());
  const float total = table[100];
  struct Case {
    float s, t, tol;
  };
  // On this line t = s / 30, so 7.5 gives 0.25. Negative lengths and ones as small as 0.0009 give
  // exactly 0.
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f},
      {0.0009f, 0.0f, 0.0f},
      {-5.0f, 0.0f, 0.0f},
      {15.0f, 0.5f, 1e-4f},
      {7.5f, 0.25f, 1e-4f},
      {0.3f, 0.01f, 1e-4f},
      {total - 0.0005f, 1.0f, 0.0f},  // the last 0.001 gives
                                      // exactly 1
      {total, 1.0f, 0.0f},
      {total + 100.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float t = ArcLengthToParameter(table.get(), c.s);
    // A tolerance of 0 marks the cases clamped to an end, which must match exactly.
    if (c.tol == 0.0f) {
      EXPECT_EQ(t, c.t) << c.s;
    } else {
      EXPECT_NEAR(t, c.t, c.tol) << c.s;
    }
  }
  // Monotonic over the whole length of a bent curve.
  auto bent = BuildArcLengthTable(Curve({0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}));
  float last = 0.0f;
  for (float s = 0.0f; s < bent[100]; s += 0.05f) {
    float t = ArcLengthToParameter(bent.get(), s);
    EXPECT_GE(t, last) << s;
    EXPECT_LE(t, 1.0f);
    last = t;
  }
}

TEST(Curve, DegenerateCurveGivesEnds) {
  auto table = BuildArcLengthTable(Curve({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}));
  EXPECT_NEAR(table[100], 0.0f, 1e-4f);
  // With no length at all, 0 lies at both ends of the table, and the start wins.
  EXPECT_EQ(ArcLengthToParameter(table.get(), 0.0f), 0.0f);
  EXPECT_EQ(ArcLengthToParameter(table.get(), 1.0f), 1.0f);
}

}  // namespace

/*
 * Checks angle helpers that work in radians: wrapping a value to between -pi and pi, keeping a
 * stored angle wrapped, blending two angles along the shorter arc, and wrapping a float in place
 * between given bounds. The tests share no state, and most compare within a tolerance because
 * removing turns rounds.
 */
#include "engine/foundation/angle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WrapAngle, Table) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {
      {0.0f, 0.0f},
      {kPi, kPi},  // a positive input may end on +pi
      {-kPi, -kPi},
      {1.5f * kPi, -0.5f * kPi},
      {-1.5f * kPi, 0.5f * kPi},
      {kTwoPi + 1.0f, 1.0f},
      {-kTwoPi - 1.0f, -1.0f},
      {10.0f * kTwoPi + 0.25f, 0.25f},
      {1.0f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(WrapAngle(c.in), c.out, 2e-5f) << c.in;
  for (float x = -50.0f; x <= 50.0f; x += 0.37f) {
    float w = WrapAngle(x);
    EXPECT_GE(w, -kPi) << x;
    EXPECT_LE(w, kPi) << x;
    // A remainder near 0 proves that only whole turns were removed; the range checks alone would
    // accept a constant.
    EXPECT_NEAR(std::remainder(x - w, kTwoPi), 0.0f, 1e-4f) << x;
  }
}

TEST(CAngle, SetAndAddWrap) {
  CAngle a;
  EXPECT_EQ(a.Value(), 0.0f);
  a.Set(1.5f * kPi);
  EXPECT_NEAR(a.Value(), -0.5f * kPi, 1e-6f);
  a.Add(kPi);
  EXPECT_NEAR(a.Value(), 0.5f * kPi, 1e-6f);
}

TEST(LerpAngle, TakesTheShortArc) {
  struct Case {
    float a, b, t, out;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.25f, 0.75f}, {-1.0f, 1.0f, 0.5f, 0.0f},
      {3.0f, 2.0f, 1.0f, 2.0f}, {0.5f, -0.5f, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LerpAngle(c.a, c.b, c.t).Value(), c.out, 1e-6f) << c.a << " " << c.b;
  }
  // From 3 to -3 passes through pi, not through 0.
  EXPECT_NEAR(std::fabs(LerpAngle(3.0f, -3.0f, 0.5f).Value()), kPi, 1e-5f);
  // Either sign passes, since pi and -pi are the same direction.
  EXPECT_NEAR(std::fabs(LerpAngle(-3.0f, 3.0f, 0.5f).Value()), kPi, 1e-5f);
  // The short arc is 2 pi - 6, about 0.283, so a quarter of it ends near 3.071.
  EXPECT_NEAR(LerpAngle(3.0f, -3.0f, 0.25f).Value(), 3.0f + 0.25f * (kTwoPi - 6.0f), 1e-5f);
}

TEST(WrapIntoRange, Table) {
  struct Case {
    float v, lo, hi, out;
  };
  const Case cases[] = {
      {5.0f, 0.0f, 10.0f, 5.0f}, {12.0f, 0.0f, 10.0f, 2.0f},   {-3.0f, 0.0f, 10.0f, 7.0f}, {10.0f, 0.0f, 10.0f, 0.0f},
      {0.0f, 0.0f, 10.0f, 0.0f}, {-10.0f, 0.0f, 10.0f, 10.0f},  // exactly one period below lo gives hi
      {7.0f, 2.0f, 4.0f, 3.0f},
  };
  for (const Case& c : cases) {
    // The call overwrites its argument, so a copy keeps c.v for the message.
    float v = c.v;
    WrapIntoRange(v, c.lo, c.hi);
    EXPECT_FLOAT_EQ(v, c.out) << c.v;
  }
}

}  // namespace

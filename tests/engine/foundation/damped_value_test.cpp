/*
 * Checks a value that travels to a target in a given time, starting at its current speed and
 * ending at a chosen one with no acceleration left. Start or MoveTo fixes the acceleration, jerk
 * and snap, and Update then advances the elapsed time and evaluates the polynomial.
 */
#include "engine/foundation/damped_value.h"

#include <gtest/gtest.h>

namespace {

TEST(DampedValue, ZeroToOneOverTwoSeconds) {
  CDampedValue v(0.0f);
  v.MoveTo(1.0f, 2.0f);
  EXPECT_NEAR(v.Acceleration(), 3.0f, 1e-5f);
  EXPECT_NEAR(v.Jerk(), -6.0f, 1e-5f);
  EXPECT_NEAR(v.Snap(), 4.5f, 1e-5f);
  EXPECT_FALSE(v.IsDone());
  struct Step {
    float dt, value, speed;
  };
  // The steps add up, so the second row is at t = 1: a t^2 / 2 + j t^3 / 6 + s t^4 / 24 = 1.5 - 1
  // + 0.1875 = 0.6875.
  const Step steps[] = {{0.5f, 0.26171875f, 0.84375f}, {0.5f, 0.6875f, 0.75f}};
  for (const Step& s : steps) {
    v.Update(s.dt);
    EXPECT_NEAR(v.Value(), s.value, 1e-6f);
    EXPECT_NEAR(v.Speed(), s.speed, 1e-6f);
  }
  v.Update(1.0f);
  EXPECT_EQ(v.Value(), 1.0f);
  EXPECT_EQ(v.Speed(), 0.0f);
  EXPECT_TRUE(v.IsDone());
  // Acceleration a + j t + s t^2 / 2 vanishes at the end.
  float t = 2.0f;
  EXPECT_NEAR(v.Acceleration() + v.Jerk() * t + v.Snap() * t * t / 2.0f, 0.0f, 1e-4f);
}

TEST(DampedValue, ShortOrTinyMovesJump) {
  struct Case {
    float from, to, duration;
  };
  // A very short time, a very small distance and a negative time each end the move inside Start,
  // without an Update.
  const Case cases[] = {{0.0f, 5.0f, 0.0005f}, {2.0f, 2.0005f, 10.0f}, {0.0f, 1.0f, -1.0f}};
  for (const Case& c : cases) {
    CDampedValue v(c.from);
    v.Start(c.to, 3.0f, c.duration);
    EXPECT_EQ(v.Value(), c.to);
    EXPECT_EQ(v.Speed(), 0.0f);
    EXPECT_EQ(v.EndSpeed(), 0.0f);  // the end speed asked for is dropped
    EXPECT_TRUE(v.IsDone());
  }
}

TEST(DampedValue, ResetIsAtRest) {
  CDampedValue v;
  EXPECT_TRUE(v.IsDone());
  v.MoveTo(10.0f, 1.0f);
  v.Update(0.3f);
  v.Reset(-4.0f);
  EXPECT_EQ(v.Value(), -4.0f);
  EXPECT_EQ(v.Target(), -4.0f);
  EXPECT_EQ(v.Speed(), 0.0f);
  EXPECT_TRUE(v.IsDone());
  v.Update(1.0f);
  EXPECT_EQ(v.Value(), -4.0f);
}

TEST(DampedValue, OvershootingStepLandsExactly) {
  CDampedValue v(0.0f);
  v.Start(-3.0f, 2.0f, 1.0f);
  v.Update(0.9f);
  EXPECT_FALSE(v.IsDone());
  // The time is now 5.9 of 1.0. Elapsed is held at the duration, and value and speed land on the
  // requested numbers without rounding error.
  v.Update(5.0f);
  EXPECT_EQ(v.Value(), -3.0f);
  EXPECT_EQ(v.Speed(), 2.0f);
  EXPECT_EQ(v.Elapsed(), v.Duration());
  EXPECT_TRUE(v.IsDone());
}

TEST(DampedValue, RestartKeepsValueAndSpeed) {
  CDampedValue v(0.0f);
  v.MoveTo(1.0f, 2.0f);
  v.Update(0.5f);
  const float value = v.Value(), speed = v.Speed();
  v.MoveTo(-1.0f, 1.0f);
  EXPECT_EQ(v.Value(), value);
  EXPECT_EQ(v.Speed(), speed);
  // The first small step continues with the old speed: no jump.
  v.Update(0.001f);
  // The acceleration is about -20 here, which shifts the mean speed over 1 ms by about 0.01,
  // within the tolerance.
  EXPECT_NEAR((v.Value() - value) / 0.001f, speed, 0.02f);
  v.Update(0.999f);
  EXPECT_EQ(v.Value(), -1.0f);
}

TEST(DampedValue, EndSpeedReached) {
  CDampedValue v(0.0f);
  v.Start(10.0f, 4.0f, 2.0f);
  // Stops 1 ms early, so the speed comes from the polynomial and not from the exact landing.
  v.Update(1.999f);
  EXPECT_NEAR(v.Speed(), 4.0f, 0.01f);
  EXPECT_NEAR(v.Value(), 10.0f, 0.01f);
}

}  // namespace

/*
 * Wraps angles and periodic values by dropping whole turns with trunc, and blends two angles along
 * the shorter arc.
 */
#include "engine/foundation/angle.h"

#include <cmath>

float WrapAngle(float x) {
  if (x > 0.0f) {
    x = x - std::trunc(x * kInvTwoPi) * kTwoPi;
    if (x > kPi) x = x - kTwoPi;
    return x;
  }
  float y = -x - std::trunc(-x * kInvTwoPi) * kTwoPi;
  if (y > kPi) y = y - kTwoPi;
  return -y;
}

void WrapIntoRange(float& v, float lo, float hi) {
  float t = (v - lo) / (hi - lo);
  float f = t - std::trunc(t);
  if (t < 0.0f) f += 1.0f;
  v = lo + f * (hi - lo);
}

CAngle LerpAngle(float a, float b, float t) {
  // From 3 to -3 the gap is 6, so a becomes about -3.28 and the blend crosses pi.
  if (std::fabs(a - b) >= kPi) {
    if (a < b) {
      b = b - kTwoPi;
    } else {
      a = a - kTwoPi;
    }
  }
  return CAngle((1.0f - t) * a + t * b);
}

/*
 * Moves a float along a quartic whose coefficients are solved once, when the move starts. Each
 * update then evaluates the polynomial from the start values and the total elapsed time, so
 * rounding errors do not build up from step to step.
 */
#include "engine/foundation/damped_value.h"

#include <cmath>

#include "engine/foundation/matrix.h"

void CDampedValue::Reset(float v) {
  value_ = target_ = startValue_ = v;
  speed_ = endSpeed_ = elapsed_ = duration_ = startSpeed_ = 0.0f;
  a_ = j_ = s_ = 0.0f;
}

void CDampedValue::Start(float target, float endSpeed, float duration) {
  if (duration < 0.001f || std::fabs(value_ - target) < 0.001f) {
    Reset(target);
    return;
  }
  startValue_ = value_;
  startSpeed_ = speed_;
  elapsed_ = 0.0f;
  target_ = target;
  endSpeed_ = endSpeed;
  duration_ = duration;

  // (s, j, a) * M = (target - x0 - v0 T, end speed - v0, 0), where the rows of M are the
  // value, speed and acceleration at T of each coefficient's term.
  const float t = duration;
  // From rest at 0 to rest at 1 in 1 s the solution is a = 12, j = -48, s = 72: the value at the
  // end is 6 - 8 + 3 = 1 and the speed 12 - 24 + 12 = 0.
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float t4 = t3 * t;
  RZ::CMatrix43 m;
  m.SetRow(0, CVector3(t4 / 24.0f, t3 / 6.0f, t2 / 2.0f));
  m.SetRow(1, CVector3(t3 / 6.0f, t2 / 2.0f, t));
  m.SetRow(2, CVector3(t2 / 2.0f, t, 1.0f));
  m.SetRow(3, CVector3(0.0f, 0.0f, 0.0f));
  m.Invert();
  CVector3 r(target - startValue_ - startSpeed_ * t, endSpeed - startSpeed_, 0.0f);
  m.TransformVector(r);
  s_ = r.x;
  j_ = r.y;
  a_ = r.z;
}

void CDampedValue::Update(float dt) {
  elapsed_ += dt;
  if (elapsed_ >= duration_) {
    value_ = target_;
    speed_ = endSpeed_;
    // IsDone compares the two times for equality, so elapsed must be set to the duration itself,
    // not left past it.
    elapsed_ = duration_;
    return;
  }
  const float t = elapsed_;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float t4 = t3 * t;
  value_ = startValue_ + startSpeed_ * t + a_ * t2 / 2.0f + j_ * t3 / 6.0f + s_ * t4 / 24.0f;
  speed_ = startSpeed_ + a_ * t + j_ * t2 / 2.0f + s_ * t3 / 6.0f;
}

// Angles in radians, kept within one turn.
#pragma once

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kHalfPi = 1.5707964f;

// Brings x into [-pi, pi]: a positive input ends in (-pi, pi], a negative one in [-pi, pi),
// 0 stays 0.
float WrapAngle(float x);

// Brings v into the period [lo, hi) in place (a value exactly one period below lo becomes hi).
void WrapIntoRange(float& v, float lo, float hi);

class CAngle {
 public:
  CAngle() = default;
  explicit CAngle(float radians) : value_(WrapAngle(radians)) {}

  void Set(float radians) { value_ = WrapAngle(radians); }
  void Add(float radians) { value_ = WrapAngle(value_ + radians); }
  float Value() const { return value_; }

 private:
  float value_ = 0.0f;
};

// The angle at fraction t from a to b along the shorter arc.
CAngle LerpAngle(float a, float b, float t);
inline CAngle LerpAngle(CAngle a, CAngle b, float t) { return LerpAngle(a.Value(), b.Value(), t); }

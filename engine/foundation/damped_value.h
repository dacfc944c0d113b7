// A float that travels to a target in a set time along a quartic in time, arriving with a chosen
// speed and no acceleration. Fades, highlights, sound fades and camera moves use it.
#pragma once

class CDampedValue {
 public:
  CDampedValue() = default;
  explicit CDampedValue(float v) { Reset(v); }

  // At rest at v.
  void Reset(float v);
  // Starts a move from the current value and speed (so a move started mid-way has no jump in
  // speed). A duration below 0.001 s, or a target within 0.001 of the value, jumps at once.
  void Start(float target, float endSpeed, float duration);
  void MoveTo(float target, float duration) { Start(target, 0.0f, duration); }
  // Advances the move by dt seconds; a step past the end lands exactly on the target.
  void Update(float dt);
  bool IsDone() const { return elapsed_ == duration_; }

  float Value() const { return value_; }
  float Speed() const { return speed_; }
  float Target() const { return target_; }
  float EndSpeed() const { return endSpeed_; }
  float Elapsed() const { return elapsed_; }
  float Duration() const { return duration_; }
  // Coefficients of the move: acceleration, jerk and its derivative at the start.
  float Acceleration() const { return a_; }
  float Jerk() const { return j_; }
  float Snap() const { return s_; }

 private:
  float value_ = 0.0f;
  float target_ = 0.0f;
  float endSpeed_ = 0.0f;
  float speed_ = 0.0f;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  float startValue_ = 0.0f;
  float startSpeed_ = 0.0f;
  float a_ = 0.0f;
  float j_ = 0.0f;
  float s_ = 0.0f;
};

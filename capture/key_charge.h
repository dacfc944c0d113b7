// The charge of one motion key: it fills while motion is seen over the key and fires when full.
//
// Motion reaches the keys only in updates that bring a new camera frame; a grace time of 0.09 s
// bridges the updates in between, so a key keeps charging when the camera runs slower than the
// display. A key charged without a break fills in about 0.77 s of updates that carry motion and
// empties in about 1.54 s.
#pragma once

#include <cstdint>

namespace RZ {

class CKeyCharge {
 public:
  enum State : int32_t { kIdle = 0, kGrace = 1, kCharging = 2, kDischarging = 3 };
  static constexpr float kGraceTime = 0.09f;

  CKeyCharge() = default;

  // One display update of dt seconds with the motion seen over the key (0: none).
  void Update(float dt, float motion);
  // False while disabled; else the charge is not 0 and did not fall in the last update.
  bool IsCharging() const;
  bool IsFull() const { return charge >= 1.0f; }
  bool IsDisabled() const { return (disabled & 1) != 0; }
  void SetDisabled(bool on) { disabled = on ? 1 : 0; }

  int32_t state = kIdle;
  float graceTime = 0.0f;
  float charge = 0.0f;
  float previousCharge = 0.0f;  // the charge at the start of the last update
  float chargeRate = 1.3f;      // per second
  float dischargeRate = 0.65f;  // per second
  uint8_t disabled = 0;         // bit 0: the charge is held at 0
};

}  // namespace RZ

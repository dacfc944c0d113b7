#include "capture/key_charge.h"

namespace RZ {

void CKeyCharge::Update(float dt, float motion) {
  if (IsDisabled()) {
    // Held at 0: no grace and no charging step either, so a disabled key never shows a fill.
    previousCharge = 0.0f;
    charge = 0.0f;
    state = kIdle;
    graceTime = 0.0f;
    return;
  }
  previousCharge = charge;
  if (motion != 0.0f) {
    if (state == kIdle || state == kDischarging) {
      // The first update with motion only arms the key.
      state = kCharging;
      graceTime = 0.0f;
    } else {
      state = kCharging;
      charge += dt * chargeRate;
      if (charge > 1.0f) charge = 1.0f;
    }
  }
  switch (state) {
    case kGrace:
      graceTime += dt;
      if (graceTime >= kGraceTime) state = kDischarging;
      break;
    case kCharging:
      state = kGrace;
      graceTime = 0.0f;
      break;
    case kDischarging:
      charge -= dt * dischargeRate;
      if (charge < 0.0f) {
        state = kIdle;
        charge = 0.0f;
      }
      break;
    default:
      break;
  }
}

bool CKeyCharge::IsCharging() const {
  if (IsDisabled()) return false;
  return charge != 0.0f && charge >= previousCharge;
}

}  // namespace RZ

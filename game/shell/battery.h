#pragma once
// The battery gauge and warnings of laptops: on the battery, a small gauge at the bottom of the
// screen while the menus and games run, and a warning sound when the charge runs low (at 13 % or
// less, at most every 90 s) or critical (6 % or less, at most every 30 s). The charge is read
// every 5 s.

void InitBattery();
// Every frame (the frame callback).
void BatteryCheck(float dt);
// Every frame (the overlay pass): only on a laptop on its battery, while the gauge is allowed.
void DrawBatteryGauge();
// Releases the gauge texture and the two sounds; before the sound system stops.
void FreeBattery();
// Raised after the opening intro, lowered before the closing sequence.
void SetBatteryGaugeAllowed(bool allowed);

namespace battery_testing {
int BatteryPercent();
bool IsOnBattery();
// Warnings played since InitBattery: low and critical.
int LowWarnings();
int CriticalWarnings();
}  // namespace battery_testing

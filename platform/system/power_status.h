#pragma once
// The machine's power: whether it is a laptop, whether it runs on its battery, and how full the
// battery is. The real source is SDL's power information; QIM_FAKE_BATTERY=percent[,charging]
// puts a laptop at that charge in its place (tests, and checking the gauge by hand).

#include <memory>

namespace qim::sys {

class IPowerStatus {
 public:
  virtual ~IPowerStatus() = default;
  virtual bool IsLaptop() = 0;
  // 0: running on the battery; anything else: on mains power (or unknown).
  virtual int GetPowerSrc() = 0;
  // 0..100.
  virtual int GetPercentBatteryLife() = 0;
};

inline constexpr int kPowerOnBattery = 0;
inline constexpr int kPowerOnMains = 1;

// The process's power interface: the fake when QIM_FAKE_BATTERY is set (and well formed), else
// SDL's; never null.
IPowerStatus* GetPowerInterface();

// Parses "percent[,charging]" (percent 0..100, clamped); false for anything else.
bool ParseFakeBattery(const char* text, int* percent, bool* charging);

namespace testing {
// A power interface of the test's own (null: back to the process's).
void SetPowerInterface(IPowerStatus* power);
}  // namespace testing

}  // namespace qim::sys

/*
 * Checks a text-to-battery-state parser against a table of good and bad strings, then asks the
 * live power interface for a percentage. The live value differs by machine, so only its range is
 * checked.
 */
#include "platform/system/power_status.h"

#include <gtest/gtest.h>

namespace {

TEST(PowerStatus, FakeBatterySwitchIsPercentAndAnOptionalChargingFlag) {
  struct Case {
    const char* text;
    bool ok;
    int percent;
    bool charging;
  };
  // Numbers out of range are clamped, so 150 gives 100 and -4 gives 0. Any other trailing text, as
  // in "9%" or "9,plugged", fails the whole string.
  const Case cases[] = {{"9", true, 9, false},          {"100,charging", true, 100, true},
                        {"150", true, 100, false},      {"-4", true, 0, false},
                        {"", false, 0, false},          {"9%", false, 0, false},
                        {"9,plugged", false, 0, false}, {"abc", false, 0, false},
                        {",charging", false, 0, false}};
  for (const Case& c : cases) {
    int percent = -1;
    bool charging = false;
    EXPECT_EQ(qim::sys::ParseFakeBattery(c.text, &percent, &charging), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(percent, c.percent) << c.text;
      EXPECT_EQ(charging, c.charging) << c.text;
    }
  }
  // Null text must be refused before either output is written, as both are null too.
  EXPECT_FALSE(qim::sys::ParseFakeBattery(nullptr, nullptr, nullptr));
}

TEST(PowerStatus, TheProcessInterfaceAlwaysAnswers) {
  qim::sys::IPowerStatus* power = qim::sys::GetPowerInterface();
  ASSERT_NE(power, nullptr);
  const int percent = power->GetPercentBatteryLife();
  EXPECT_GE(percent, 0);
  EXPECT_LE(percent, 100);
}

}  // namespace

/*
 * Checks when battery warnings sound, how often the charge is read and what the gauge draws, using
 * a fake power source and a renderer that records its quads. Each test sets the fake's values,
 * calls InitBattery, lets time pass through Run and then reads the counters or the quads. The
 * battery code keeps its state outside the fixture, so TearDown frees it and withdraws the gauge
 * permission before taking the fakes away.
 */
#include "game/shell/battery.h"

#include <gtest/gtest.h>

#include "platform/system/power_status.h"
#include "tests/support/capture/recording_capture_renderer.h"

namespace {

// Tests change the fields while time runs. Only GetPowerSrc raises polls, so the count follows
// reads of the power source.
class CTestPower final : public qim::sys::IPowerStatus {
 public:
  bool IsLaptop() override { return laptop; }
  int GetPowerSrc() override {
    ++polls;
    return onBattery ? qim::sys::kPowerOnBattery : qim::sys::kPowerOnMains;
  }
  int GetPercentBatteryLife() override { return percent; }
  bool laptop = true;
  bool onBattery = true;
  int percent = 50;
  int polls = 0;
};

class BatteryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qim::sys::testing::SetPowerInterface(&power_);
    RZ::SetCaptureRenderer(&renderer_);
  }
  void TearDown() override {
    FreeBattery();
    SetBatteryGaugeAllowed(false);
    RZ::SetCaptureRenderer(nullptr);
    qim::sys::testing::SetPowerInterface(nullptr);
  }
  // Runs the check for `seconds` in frames of 1/8 s (exact in binary, so polls fall on whole seconds).
  void Run(float seconds) {
    // Adding 0.5 rounds to the nearest frame: 89.875 s gives 719 frames, one short of 90 s.
    for (int i = 0; i < static_cast<int>(seconds * 8.0f + 0.5f); ++i) BatteryCheck(0.125f);
  }
  CTestPower power_;
  qimtest::CRecordingCaptureRenderer renderer_{800, 600};
};

TEST_F(BatteryTest, LowChargeWarnsAfterNinetySecondsAndThenEveryNinety) {
  power_.percent = 10;
  InitBattery();
  Run(89.875f);
  EXPECT_EQ(battery_testing::LowWarnings(), 0);
  Run(0.125f);  // the poll at 90 s finds 90 s since the start
  EXPECT_EQ(battery_testing::LowWarnings(), 1);
  Run(89.875f);
  EXPECT_EQ(battery_testing::LowWarnings(), 1);
  Run(0.125f);
  EXPECT_EQ(battery_testing::LowWarnings(), 2);
  EXPECT_EQ(battery_testing::CriticalWarnings(), 0);
}

TEST_F(BatteryTest, CriticalChargeWarnsEveryThirtySeconds) {
  power_.percent = 5;
  InitBattery();
  Run(121.0f);
  EXPECT_EQ(battery_testing::CriticalWarnings(), 4);  // at 30, 60, 90 and 120 s
  EXPECT_EQ(battery_testing::LowWarnings(), 0);
}

TEST_F(BatteryTest, ChargeIsReadEveryFiveSeconds) {
  InitBattery();
  const int start = power_.polls;
  Run(4.875f);
  // 39 frames pass without a read; the 40th, at 5 s, makes it.
  EXPECT_EQ(power_.polls, start);
  power_.percent = 37;
  Run(0.125f);
  EXPECT_EQ(power_.polls, start + 1);
  EXPECT_EQ(battery_testing::BatteryPercent(), 37);
  // A reading above 100 is cut to 100.
  power_.percent = 150;
  Run(5.0f);
  EXPECT_EQ(battery_testing::BatteryPercent(), 100);
}

TEST_F(BatteryTest, GaugeShowsTheChargeOnlyOnTheBatteryWhileAllowed) {
  power_.percent = 37;
  InitBattery();
  Run(5.0f);
  DrawBatteryGauge();
  EXPECT_TRUE(renderer_.quads.empty()) << "not allowed yet (the intro runs)";
  SetBatteryGaugeAllowed(true);
  DrawBatteryGauge();
  ASSERT_EQ(renderer_.quads.size(), 3u);
  EXPECT_EQ(renderer_.NameOf(renderer_.quads[0].baseTexture), "batteryb.dds");
  // At 37 percent the green part ends at 309 + 67.34 = 376.34, and the red part takes over from
  // there.
  EXPECT_FLOAT_EQ(renderer_.quads[1].x1, 309.0f + 182.0f * 0.37f);
  EXPECT_EQ(renderer_.quads[1].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(renderer_.quads[2].x0, renderer_.quads[1].x1);
  EXPECT_EQ(renderer_.quads[2].colour, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(renderer_.quads[2].u0, 0.5f);

  renderer_.quads.clear();
  power_.onBattery = false;
  power_.percent = 5;
  // The change to mains is noticed at the next read, so 5 s must pass before drawing.
  Run(5.0f);
  DrawBatteryGauge();
  EXPECT_TRUE(renderer_.quads.empty()) << "on mains power nothing is drawn";
  Run(60.0f);
  EXPECT_EQ(battery_testing::CriticalWarnings(), 0) << "nor played";
}

TEST_F(BatteryTest, ADesktopShowsAndPlaysNothing) {
  power_.laptop = false;
  // Low enough for critical warnings on a laptop.
  power_.percent = 3;
  InitBattery();
  SetBatteryGaugeAllowed(true);
  Run(100.0f);
  DrawBatteryGauge();
  EXPECT_TRUE(renderer_.quads.empty());
  EXPECT_EQ(power_.polls, 0);
}

}  // namespace

/*
 * Drives the frame clock from a manual time source, so frame lengths are exact and no test has to
 * wait. Moving the manual clock changes nothing in the frame values until AdvanceFrameClock or
 * ResetFrameClock samples it. The clock and counter are global, so SetUp rebuilds them in order:
 * time source, timer, then frame state.
 */
#include "engine/foundation/frame_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/foundation/clock.h"

namespace {

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTimer();
    // Set before InitTimer, which takes this moment as zero; the tests count milliseconds from
    // there.
    SetManualClock(3'000'000'000);
    InitTimer();
    RZ::ResetFrameClock();
    RZ::ResetFrameCounter();
  }
  void TearDown() override {
    RZ::testing::SetFrameClock(0, 0);
    ResetTimer();
    SetClockSource(nullptr);
  }
  static void AdvanceMs(int64_t ms) { AdvanceManualClock(ms * 1'000'000); }
};

TEST_F(FrameClockTest, EachAdvanceCountsAFrameAndMeasuresItsClampedLength) {
  struct Step {
    int64_t advanceMs;
    // The length is held within 0 to 200, but the frame time follows the real clock: 201 gives
    // 200, and -30 gives 0 while the time steps back.
    int32_t dt;
  } steps[] = {{16, 16}, {200, 200}, {201, 200}, {5000, 200}, {0, 0}, {-30, 0}, {1, 1}};
  int32_t now = 0;
  uint32_t frames = 0;
  for (const Step& s : steps) {
    AdvanceMs(s.advanceMs);
    now += static_cast<int32_t>(s.advanceMs);
    RZ::AdvanceFrameClock();
    EXPECT_EQ(RZ::FrameDtMs(), s.dt) << s.advanceMs;
    EXPECT_EQ(RZ::FrameTimeMs(), now) << s.advanceMs;
    EXPECT_EQ(RZ::FrameCounter(), ++frames);
  }
}

TEST_F(FrameClockTest, ResetTakesTheTimeNowAndZeroDtButKeepsTheCounter) {
  AdvanceMs(50);
  RZ::AdvanceFrameClock();
  // No time passes before this second advance, yet it counts as a frame.
  RZ::AdvanceFrameClock();
  AdvanceMs(70);
  RZ::ResetFrameClock();
  EXPECT_EQ(RZ::FrameTimeMs(), 120);
  EXPECT_EQ(RZ::FrameDtMs(), 0);
  EXPECT_EQ(RZ::FrameCounter(), 2u);
  RZ::ResetFrameCounter();
  EXPECT_EQ(RZ::FrameCounter(), 0u);
}

TEST_F(FrameClockTest, TheMillisecondWrapGivesTheTrueStep) {
  RZ::testing::SetFrameClock(9, INT32_MAX - 5, 3);
  EXPECT_EQ(RZ::FrameCounter(), 9u);
  EXPECT_EQ(RZ::FrameDtMs(), 3);
  // The last tick stood 10 ms before the engine clock's 32-bit wrap point, which it now reads.
  RZ::testing::SetFrameClock(9, static_cast<int32_t>(static_cast<uint32_t>(GetTimeMs()) - 10u));
  RZ::AdvanceFrameClock();
  EXPECT_EQ(RZ::FrameDtMs(), 10);
  EXPECT_EQ(RZ::FrameCounter(), 10u);
}

}  // namespace

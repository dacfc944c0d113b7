#include <gtest/gtest.h>

#include <vector>

#include "capture/frame_store.h"
#include "tests/fixtures/synthetic_camera.h"

namespace {

class FrameRateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::ResetFrameRateWindow();
    RZ::testing::SetFrameRateClock(&qimtest::VirtualClockMs);
    ASSERT_TRUE(store.SetFormat(4, 4));
  }
  void TearDown() override { RZ::testing::SetFrameRateClock(nullptr); }
  void FrameAt(uint32_t ms) {
    qimtest::SetVirtualClockMs(ms);
    ASSERT_TRUE(store.DeliverTightFrame(px.data(), px.size(), 4, 4));
  }
  RZ::CFrameStore store;
  std::vector<uint8_t> px = std::vector<uint8_t>(4 * 4 * 3, 0);
};

// A steady 30 fps on whole milliseconds: frame k at trunc(k * 100 / 3).
TEST_F(FrameRateTest, ThirtyFramesPerSecondWindows) {
  struct Close {
    int frame;
    float rate;
    int32_t count;
    float average;
  };
  // The first window holds the 11 frames at 0..333 ms and is closed by the one at 366 ms; the
  // next holds 10 frames over 334 ms; only the sixth and later windows count.
  const Close closes[] = {
      {11, 11000.0f / 366.0f, -4, 0.0f},
      {21, 10000.0f / 334.0f, -3, 0.0f},
  };
  int next = 0;
  for (int k = 0; k <= 31; ++k) {
    FrameAt(static_cast<uint32_t>(k * 100 / 3));
    if (next < 2 && k == closes[next].frame) {
      EXPECT_FLOAT_EQ(store.GetCurrentFps(), closes[next].rate) << "frame " << k;
      EXPECT_EQ(store.GetFpsSampleCount(), closes[next].count) << "frame " << k;
      EXPECT_EQ(store.GetAverageFps(), 0.0f);
      ++next;
    }
  }
  EXPECT_EQ(next, 2);
  EXPECT_EQ(store.GetFpsSampleCount(), -3);
  // Run on to two seconds: six windows closed, the average is the sixth window's rate.
  std::vector<int32_t> counts;
  for (int k = 32; k <= 70; ++k) {
    FrameAt(static_cast<uint32_t>(k * 100 / 3));
    counts.push_back(store.GetFpsSampleCount());
    if (store.GetFpsSampleCount() <= 0) {
      EXPECT_EQ(store.GetAverageFps(), 0.0f) << "frame " << k;
    }
  }
  EXPECT_EQ(store.GetFpsSampleCount(), 1);
  EXPECT_NEAR(store.GetAverageFps(), 30.0f, 0.2f);
  EXPECT_EQ(store.GetAverageFps(), store.GetCurrentFps());
  for (size_t i = 1; i < counts.size(); ++i) EXPECT_LE(counts[i] - counts[i - 1], 1);
}

TEST_F(FrameRateTest, FifteenFramesPerSecondAveragesFifteen) {
  for (int k = 0; k <= 15 * 5; ++k) FrameAt(static_cast<uint32_t>(k * 200 / 3));
  EXPECT_GT(store.GetFpsSampleCount(), 3);
  EXPECT_FLOAT_EQ(store.GetAverageFps(), 15.0f);
  EXPECT_FLOAT_EQ(store.GetCurrentFps(), 15.0f);
}

TEST_F(FrameRateTest, AFrameAt333CountsAndOneAt334Closes) {
  FrameAt(1000);
  FrameAt(1333);
  EXPECT_EQ(store.GetFpsSampleCount(), -5);
  EXPECT_EQ(store.GetCurrentFps(), 0.0f);
  FrameAt(1334);
  EXPECT_EQ(store.GetFpsSampleCount(), -4);
  EXPECT_FLOAT_EQ(store.GetCurrentFps(), 2000.0f / 334.0f);
  // The closing frame opens the next window as its first frame.
  FrameAt(1667);
  EXPECT_EQ(store.GetFpsSampleCount(), -4);
  FrameAt(1668);
  EXPECT_FLOAT_EQ(store.GetCurrentFps(), 2000.0f / 334.0f);
}

// Only windows after the fifth add to the sum: the average is never pulled by the start-up.
TEST_F(FrameRateTest, AverageCoversOnlyCountedWindows) {
  uint32_t t = 0;
  // Five slow windows (one frame each over 500 ms).
  FrameAt(t);
  for (int i = 0; i < 5; ++i) FrameAt(t += 500);
  EXPECT_EQ(store.GetFpsSampleCount(), 0);
  EXPECT_EQ(store.GetAverageFps(), 0.0f);
  // Then 50 fps: each window holds 17 frames over 340 ms, the first one starting with the frame
  // that closed the last slow window.
  for (int k = 1; k <= 17 * 4; ++k) FrameAt(t + 20 * k);
  EXPECT_EQ(store.GetFpsSampleCount(), 4);
  EXPECT_FLOAT_EQ(store.GetAverageFps(), 50.0f);
}

TEST_F(FrameRateTest, ClockWrapStillMeasuresElapsedTime) {
  FrameAt(0xFFFFFF00u);
  FrameAt(0xFFFFFF00u + 100);
  FrameAt(0xFFFFFF00u + 400);  // past the wrap of the 32-bit clock
  EXPECT_EQ(store.GetFpsSampleCount(), -4);
  EXPECT_FLOAT_EQ(store.GetCurrentFps(), 2000.0f / 400.0f);
}

}  // namespace

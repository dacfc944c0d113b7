#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture/arm_tracker.h"
#include "capture/motion_grid.h"

namespace {

using RZ::CArmFlapTracker;

TEST(ArmScan, OutermostColumnWithActiveCellsDecides) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> cells;
    float left, right;
  };
  const Case cases[] = {
      {{{0, 4}, {0, 6}}, 11.0f, 7.0f},           // rows 4 and 6: 16 - 5
      {{{3, 4}, {3, 5}, {1, 20}}, -4.0f, 7.0f},  // column 1 is further out than 3
      {{{0, 4}, {0, 5}}, 11.5f, 7.0f},           // the mean row is a float
      {{{16, 0}, {25, 0}}, 3.0f, 7.0f},          // beyond both ranges: both kept
      {{{41, 31}, {26, 0}, {15, 2}}, 14.0f, -15.0f},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> grid(1344, 0);
    for (auto [col, row] : c.cells) grid[row * 42 + col] = 1;
    float left = 3.0f, right = 7.0f;
    RZ::ScanArmHeights(grid.data(), left, right);
    EXPECT_FLOAT_EQ(left, c.left);
    EXPECT_FLOAT_EQ(right, c.right);
  }
}

TEST(ArmTracker, RestingArmsDecayTheActivity) {
  CArmFlapTracker t;
  t.SetState(1, 0.0f, 0.0f, 0.0f, 0.9f);
  for (int i = 0; i < 3; ++i) t.Step(0.05f, 0.0f, 0.0f);
  EXPECT_EQ(t.left(), 0.0f);
  EXPECT_EQ(t.right(), 0.0f);
  EXPECT_EQ(t.leftIndex(), 0);
  EXPECT_EQ(t.rightIndex(), 0);
  EXPECT_EQ(t.speed(), 0.0f);
  EXPECT_NEAR(t.activity(), 0.9f - 3 * 0.3f, 1e-6f);
  t.Step(0.05f, 0.0f, 0.0f);
  EXPECT_EQ(t.activity(), 0.0f);  // does not pass the target
}

TEST(ArmTracker, RaisedArmClampsAndIndexes) {
  CArmFlapTracker t;
  for (int i = 0; i < 3; ++i) t.Step(0.05f, 11.0f, 3.0f);
  EXPECT_FLOAT_EQ(t.left(), 1.0f);
  EXPECT_EQ(t.leftIndex(), 6);
  EXPECT_FLOAT_EQ(t.right(), 0.3f);
  EXPECT_EQ(t.rightIndex(), -1);  // trunc(0.3 * -6) = trunc(-1.8)
}

TEST(ArmTracker, FlapInBothDirections) {
  CArmFlapTracker t;
  t.SetState(1, 0.0f, 0.0f, 1.5f, 0.0f);
  t.Step(0.05f, 6.0f, 6.0f);  // both rise to 0.6
  EXPECT_EQ(t.flags() & CArmFlapTracker::kFlapDetected, 1u);
  EXPECT_EQ(t.phase(), 0);
  EXPECT_EQ(t.timeSinceFlap(), 0.0f);
  EXPECT_FLOAT_EQ(t.leftExtreme(), 0.6f);
  // One arm only: no flap, the extremes follow the highest position.
  t.Step(0.05f, 8.0f, -2.0f);
  EXPECT_EQ(t.flags(), 0u);
  EXPECT_FLOAT_EQ(t.leftExtreme(), 0.8f);
  EXPECT_FLOAT_EQ(t.rightExtreme(), 0.6f);
  EXPECT_FLOAT_EQ(t.timeSinceFlap(), 0.05f);
  t.Step(0.05f, 2.0f, 0.0f);  // both more than 0.5 below their extremes
  EXPECT_EQ(t.flags(), 1u);
  EXPECT_EQ(t.phase(), 1);
  // Only just 0.5 is not enough.
  t.Step(0.05f, 7.0f, 5.0f);
  EXPECT_EQ(t.flags(), 0u);
}

TEST(ArmTracker, SpeedIsTheSlowerArm) {
  CArmFlapTracker t;
  t.SetPositions(0.5f, 0.2f);
  t.Step(0.05f, 2.0f, 3.0f);  // left moves 0.3, right 0.1
  EXPECT_FLOAT_EQ(t.speed(), 2.0f);
}

TEST(ArmTracker, ActivityTargetAfterTheLastFlap) {
  struct Case {
    float sinceFlap, target;
  };
  // Speed 2 (1 / speed = 0.5): the target falls off with the time since the last flap.
  const Case cases[] = {{0.2f, 2.0f}, {0.95f, 1.0f / 1.0f}, {1.95f, 0.5f}, {2.45f, 0.25f}, {3.5f, 0.0f}};
  for (const Case& c : cases) {
    CArmFlapTracker t;
    t.SetState(1, 0.0f, 0.0f, c.sinceFlap, 0.0f);  // no flap in this step
    t.SetPositions(0.5f, 0.2f);
    t.Step(0.05f, 2.0f, 3.0f);
    EXPECT_NEAR(t.activityTarget(), c.target, 1e-5f) << c.sinceFlap;
    EXPECT_NEAR(t.activity(), std::fmin(c.target, 0.3f), 1e-6f) << c.sinceFlap;
  }
}

TEST(ArmTracker, ZeroOrBadStepIsSkipped) {
  CArmFlapTracker t;
  t.Step(0.05f, 5.0f, 5.0f);
  const float activity = t.activity();
  const float since = t.timeSinceFlap();
  for (float dt : {0.0f, -0.02f, std::nanf("")}) {
    t.Step(dt, 9.0f, -9.0f);
    EXPECT_EQ(t.activity(), activity);
    EXPECT_EQ(t.timeSinceFlap(), since);
    EXPECT_FLOAT_EQ(t.left(), 0.5f);
    EXPECT_FALSE(std::isnan(t.speed()));
  }
}

TEST(ArmTracker, IndexHistoryMode) {
  struct Case {
    int32_t h[4];
    int32_t mode;
  };
  const Case cases[] = {{{2, 3, 3, 2}, 2}, {{3, 2, 2, 3}, 3},    {{1, 2, 3, 4}, 1},
                        {{0, 5, 5, 5}, 5}, {{-6, 4, 4, -6}, -6}, {{1, 2, 2, 3}, 2}};
  for (const Case& c : cases) EXPECT_EQ(CArmFlapTracker::ModeOf(c.h), c.mode);
  // Through a step: history 3, 3, 2 then a new 2 gives 2, 3, 3, 2 -> 2.
  CArmFlapTracker t;
  const int32_t left[4] = {3, 3, 2, 9}, right[4] = {0, 0, 0, 0};
  t.SetHistories(left, right);
  t.Step(0.05f, 4.0f, 0.0f);  // left 0.4 -> index trunc(2.4) = 2
  EXPECT_EQ(t.leftHistory()[0], 2);
  EXPECT_EQ(t.leftHistory()[3], 2);
  EXPECT_EQ(t.leftIndex(), 2);
}

}  // namespace

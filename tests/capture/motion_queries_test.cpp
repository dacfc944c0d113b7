#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture/motion_mask.h"
#include "capture/webcam_view.h"
#include "tests/capture/capture_rig.h"

namespace {

using qimtest::CaptureRig;

// A view whose grid holds exactly the given active cells. At 640 x 480 every cell, the corners
// included, holds more pixels than its threshold, so any pattern can be lit.
class QueryTest : public ::testing::Test {
 protected:
  QueryTest() : rig(640, 480) {
    rig.camera.FillGrey(0);
    rig.Step();
  }
  // Two frames: back to the background (the old pattern moves away), then the new pattern.
  void Activate(const std::vector<std::pair<int32_t, int32_t>>& cells) {
    rig.camera.FillGrey(0);
    ASSERT_TRUE(rig.Step());
    for (auto [c, r] : cells) rig.camera.LightCell(c, r, 200);
    ASSERT_TRUE(rig.Step());
    ASSERT_EQ(rig.ActiveCells().size(), cells.size());
  }
  void ActivateRect(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) cells.push_back({c, r});
    Activate(cells);
  }
  static void Full(RZ::CMotionMask& mask, int32_t w, int32_t h) {
    mask.Alloc(w, h);
    for (int32_t i = 0; i < w * h; ++i) mask.bits()[i] = 1;
  }
  CaptureRig rig;
};

TEST_F(QueryTest, MaskClippedAtTheTopLeftCorner) {
  ActivateRect(0, 0, 1, 1);
  RZ::CMotionMask mask;
  Full(mask, 3, 3);
  EXPECT_FLOAT_EQ(rig.view->GetMaskMotion(&mask, -1, -1), 1.0f);
  // Placed fully on the grid the same mask sees 4 of 9 cells.
  EXPECT_FLOAT_EQ(rig.view->GetMaskMotion(&mask, 0, 0), 4.0f / 9.0f);
}

TEST_F(QueryTest, MaskAreaCountsCellsOutsideTheMaskShape) {
  ActivateRect(10, 10, 16, 16);
  RZ::CMotionMask mask;
  mask.Alloc(5, 3);
  mask.bits()[1 * 5 + 2] = 1;
  EXPECT_FLOAT_EQ(rig.view->GetMaskMotion(&mask, 11, 11), 1.0f / 15.0f);
}

TEST_F(QueryTest, MaskPlacementsTable) {
  ActivateRect(38, 28, 41, 31);  // the bottom-right 4 x 4 cells
  RZ::CMotionMask mask;
  Full(mask, 4, 4);
  struct Case {
    int32_t column, row;
    float expected;
  };
  const Case cases[] = {
      {38, 28, 1.0f}, {40, 30, 1.0f},          // clipped to 2 x 2, all active
      {42, 28, 0.0f}, {34, 28, 0.0f},          // off the right edge; just left of the block
      {38, 32, 0.0f}, {-4, 0, 0.0f},           // below the grid; left of it
      {36, 28, 0.5f}, {37, 29, 9.0f / 12.0f},  // clipped to 4 x 3
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(rig.view->GetMaskMotion(&mask, c.column, c.row), c.expected) << c.column << "," << c.row;
  EXPECT_EQ(rig.view->GetMaskMotion(nullptr, 38, 28), 0.0f);
  RZ::CMotionMask empty;
  EXPECT_EQ(rig.view->GetMaskMotion(&empty, 38, 28), 0.0f);
}

TEST_F(QueryTest, GridMaskShareOfTheWholeGrid) {
  ActivateRect(0, 0, 41, 31);
  std::vector<uint8_t> mask(1344, 1);
  EXPECT_FLOAT_EQ(rig.view->GetGridMaskMotion(mask.data(), 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(rig.view->GetGridMaskMotion(mask.data(), 21, 0), 0.5f);
  EXPECT_FLOAT_EQ(rig.view->GetGridMaskMotion(mask.data(), -21, 0), 0.5f);
  EXPECT_FLOAT_EQ(rig.view->GetGridMaskMotion(mask.data(), 0, -16), 0.5f);
  EXPECT_FLOAT_EQ(rig.view->GetGridMaskMotion(mask.data(), 41, 31), 1.0f / 1344.0f);
  EXPECT_EQ(rig.view->GetGridMaskMotion(mask.data(), 42, 0), 0.0f);
  EXPECT_EQ(rig.view->GetGridMaskMotion(mask.data(), 0, -32), 0.0f);
  EXPECT_EQ(rig.view->GetGridMaskMotion(nullptr, 0, 0), 0.0f);
}

TEST_F(QueryTest, GridMaskReadsTheShiftedMaskByte) {
  Activate({{5, 5}});
  std::vector<uint8_t> mask(1344, 0);
  mask[3 * 42 + 2] = 1;  // mask cell (2, 3) lands on grid (5, 5) when shifted by (3, 2)
  EXPECT_FLOAT_EQ(rig.view->GetGridMaskMotion(mask.data(), 3, 2), 1.0f / 1344.0f);
  EXPECT_EQ(rig.view->GetGridMaskMotion(mask.data(), 2, 3), 0.0f);
}

TEST_F(QueryTest, RectangleTable) {
  ActivateRect(0, 0, 20, 15);  // 21 x 16 = 336 cells, a quarter of the grid
  struct Case {
    int32_t c0, r0, c1, r1;
    float expected;
  };
  const Case cases[] = {
      {-5, -5, 50, 50, 0.25f}, {0, 0, 41, 31, 0.25f}, {0, 0, 20, 15, 1.0f},
      {20, 15, 21, 16, 0.25f}, {42, 0, 50, 10, 0.0f}, {0, 32, 5, 40, 0.0f},
      {-9, -9, -1, 5, 0.0f},   {5, 5, 4, 5, 0.0f},    {10, 10, 10, 10, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(rig.view->GetRectMotion(c.c0, c.r0, c.c1, c.r1), c.expected)
        << c.c0 << "," << c.r0 << "," << c.c1 << "," << c.r1;
}

TEST_F(QueryTest, LabelShares) {
  ActivateRect(0, 0, 41, 0);  // the top row
  std::vector<uint8_t> map(1344, 0);
  for (int32_t c = 0; c < 42; ++c) map[c] = 1;          // label 1: the top row
  for (int32_t c = 0; c < 42; c += 2) map[42 + c] = 3;  // label 3: half of row 1, still
  map[0] = 3;                                           // one moving cell for label 3
  map[1343] = 200;                                      // a label the caller has no slot for
  float values[5] = {9, 9, 9, 9, 9};
  rig.view->GetLabelMotion(map.data(), values, 4);
  EXPECT_FLOAT_EQ(values[0], 0.0f);
  EXPECT_FLOAT_EQ(values[1], 1.0f);
  EXPECT_FLOAT_EQ(values[2], 0.0f);  // a label without cells
  EXPECT_FLOAT_EQ(values[3], 1.0f / 22.0f);
  EXPECT_EQ(values[4], 9.0f);  // beyond count: untouched
}

TEST_F(QueryTest, LabelCountIsCappedAt256) {
  ActivateRect(0, 0, 41, 31);
  std::vector<uint8_t> map(1344);
  for (int32_t i = 0; i < 1344; ++i) map[i] = static_cast<uint8_t>(i % 256);
  std::vector<float> values(300, 7.0f);
  rig.view->GetLabelMotion(map.data(), values.data(), 300);
  for (int l = 0; l < 256; ++l) EXPECT_FLOAT_EQ(values[l], 1.0f) << l;
  EXPECT_EQ(values[256], 7.0f);
}

TEST_F(QueryTest, PushDirection) {
  Activate({{2, 0}});
  RZ::CMotionMask mask;
  Full(mask, 4, 4);
  CVector2 d = rig.view->GetPushDirection(&mask, 0, 0);
  EXPECT_FLOAT_EQ(d.x, 0.0f);
  EXPECT_FLOAT_EQ(d.y, 1.0f);
  // A cell on the centre gives no direction; the last moving cell in scan order decides.
  Activate({{0, 0}, {2, 2}});
  d = rig.view->GetPushDirection(&mask, 0, 0);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.0f);
  Activate({{2, 2}, {0, 3}});
  d = rig.view->GetPushDirection(&mask, 0, 0);
  EXPECT_FLOAT_EQ(d.x, 2.0f / std::sqrt(5.0f));
  EXPECT_FLOAT_EQ(d.y, -1.0f / std::sqrt(5.0f));
  EXPECT_EQ(rig.view->GetPushDirection(&mask, 42, 0).x, 0.0f);
  EXPECT_EQ(rig.view->GetPushDirection(nullptr, 0, 0).y, 0.0f);
}

TEST_F(QueryTest, EveryQueryIsZeroWithoutANewFrame) {
  ActivateRect(0, 0, 41, 31);
  ASSERT_FALSE(rig.Idle());
  RZ::CMotionMask mask;
  Full(mask, 4, 4);
  std::vector<uint8_t> grid(1344, 1), map(1344, 0);
  float value = 5.0f;
  EXPECT_EQ(rig.view->GetGridMaskMotion(grid.data(), 0, 0), 0.0f);
  EXPECT_EQ(rig.view->GetMaskMotion(&mask, 3, 3), 0.0f);
  EXPECT_EQ(rig.view->GetRectMotion(0, 0, 41, 31), 0.0f);
  rig.view->GetLabelMotion(map.data(), &value, 1);
  EXPECT_EQ(value, 0.0f);
  const CVector2 d = rig.view->GetPushDirection(&mask, 3, 3);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.0f);
}

}  // namespace

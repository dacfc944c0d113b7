// The grid's corner cells at the four capture sizes, from hand-counted cell sizes rather than
// from the synthetic camera's own mapping: the first frame cell (frame column 0, stored row 0)
// is grid index 1343, the last one (the right end of the last stored row) is grid index 0.
#include <gtest/gtest.h>

#include <vector>

#include "capture/webcam_view.h"
#include "tests/capture/capture_rig.h"

namespace {

struct Size {
  int32_t w, h, threshold;
  int32_t firstColumns, lastColumns;  // frame columns of the first and the last cell column
  int32_t firstRows, lastRows;        // stored rows of the first and the last cell row
};

// Cell widths: the first cell takes the columns that round to 0, the last the columns from
// 40.5 cells on; the threshold is a quarter of the rounded nominal cell area.
const Size kSizes[] = {
    {160, 120, 4, 2, 5, 2, 5},
    {176, 144, 5, 3, 6, 3, 6},
    {320, 240, 16, 4, 11, 4, 11},
    {352, 288, 18, 5, 12, 5, 13},
};

// Lights the frame block [x0, x1) x [y0, y1) (stored rows) after a still frame and returns the
// active grid indices.
std::vector<int32_t> LightBlock(const Size& s, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  qimtest::CaptureRig rig(s.w, s.h);
  rig.camera.FillGrey(80);
  EXPECT_TRUE(rig.Step());
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) rig.camera.SetGrey(x, y, 160);
  EXPECT_TRUE(rig.Step());
  return rig.ActiveCells();
}

TEST(ReviewGridCorners, FirstFrameCellIsTheLastGridIndex) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const bool active = s.firstColumns * s.firstRows > s.threshold;
    const std::vector<int32_t> cells = LightBlock(s, 0, s.firstColumns, 0, s.firstRows);
    EXPECT_EQ(cells, active ? std::vector<int32_t>{1343} : std::vector<int32_t>{});
  }
}

TEST(ReviewGridCorners, LastFrameCellIsGridIndexZero) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const std::vector<int32_t> cells = LightBlock(s, s.w - s.lastColumns, s.w, s.h - s.lastRows, s.h);
    EXPECT_EQ(cells, std::vector<int32_t>{0});  // the last cells are large: always above T
  }
}

}  // namespace

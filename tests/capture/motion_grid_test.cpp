/*
 * Checks how a picture is divided into 42 x 32 cells and how motion is found in them. The layout
 * tests pin cell borders, thresholds, the rounding of pixels to cells and the refused sizes. The
 * differential tests feed generated frames both to a capture rig and to a slow reference, then
 * compare grid, difference, picture and whole-motion fraction for equality. They repeat this with
 * the plain loops and with chosen instruction sets. That choice is shared by the whole process, so
 * a test that changes it must switch it back.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture/motion_grid.h"
#include "tests/capture/capture_rig.h"
#include "tests/fixtures/reference_grid.h"

namespace {

using RZ::CMotionGridLayout;

// Cell sizes and thresholds of the usual capture sizes: the pixels of the first, the inner and
// the last cell of each axis.
TEST(MotionGridLayout, CaptureSizeTable) {
  // col0 and col41 are the pixel widths of the outer columns, colMin and colMax the bounds for the
  // 40 between them; the rows follow the same pattern. At 320 pixels the outer columns take 4 and
  // 11, leaving 305 for the inner ones, hence widths of 7 or 8.
  struct Case {
    int32_t w, h, threshold, col0, colMin, colMax, col41, row0, rowMin, rowMax, row31;
  };
  const Case cases[] = {
      {160, 120, 4, 2, 3, 4, 5, 2, 3, 4, 5},
      {176, 144, 5, 3, 4, 5, 6, 3, 4, 5, 6},
      {320, 240, 16, 4, 7, 8, 11, 4, 7, 8, 11},
      {352, 288, 18, 5, 8, 9, 12, 5, 9, 9, 13},
  };
  for (const Case& c : cases) {
    CMotionGridLayout layout;
    ASSERT_TRUE(layout.Build(c.w, c.h));
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(layout.threshold(), c.threshold);
    EXPECT_EQ(layout.ColumnStart(1) - layout.ColumnStart(0), c.col0);
    // Start 42 is one past the last column and equals the picture width, so the last cell is
    // measured like the others.
    EXPECT_EQ(layout.ColumnStart(42) - layout.ColumnStart(41), c.col41);
    EXPECT_EQ(layout.RowStart(1) - layout.RowStart(0), c.row0);
    EXPECT_EQ(layout.RowStart(32) - layout.RowStart(31), c.row31);
    for (int32_t k = 1; k < 41; ++k) {
      const int32_t n = layout.ColumnStart(k + 1) - layout.ColumnStart(k);
      EXPECT_GE(n, c.colMin) << "column " << k;
      EXPECT_LE(n, c.colMax) << "column " << k;
    }
    for (int32_t k = 1; k < 31; ++k) {
      const int32_t n = layout.RowStart(k + 1) - layout.RowStart(k);
      EXPECT_GE(n, c.rowMin) << "row " << k;
      EXPECT_LE(n, c.rowMax) << "row " << k;
    }
  }
}

TEST(MotionGridLayout, PixelToCellCorners) {
  CMotionGridLayout layout;
  ASSERT_TRUE(layout.Build(320, 240));
  // The grid is stored backwards: pixel (0, 0) belongs to the last of the 1344 entries, and (319,
  // 239) gives 1343 - (31 * 42 + 41) = 0.
  auto gridIndex = [&](int32_t x, int32_t y) { return 1343 - (layout.RowOf(y) * 42 + layout.ColumnOf(x)); };
  EXPECT_EQ(gridIndex(0, 0), 1343);
  EXPECT_EQ(gridIndex(319, 239), 0);
  // 80 * (1 / cw) falls on 10.5 in single precision; halves go to the even cell.
  EXPECT_EQ(layout.ColumnOf(80), 10);
  EXPECT_EQ(layout.ColumnOf(79), 10);
  EXPECT_EQ(layout.ColumnOf(81), 11);
}

TEST(MotionGridLayout, RefusesSizesOutsideTheStore) {
  CMotionGridLayout layout;
  EXPECT_FALSE(layout.Build(0, 10));
  EXPECT_FALSE(layout.Build(10, -1));
  EXPECT_FALSE(layout.Build(4097, 10));
  EXPECT_TRUE(layout.Build(1, 1));
  EXPECT_EQ(layout.ColumnOf(0), 0);
  // With 7 columns of pixels for 42 cells the end borders must still equal the picture size, so
  // that the cells together cover the picture exactly.
  EXPECT_TRUE(layout.Build(7, 5));  // fewer pixels than cells: some cells stay empty
  EXPECT_EQ(layout.ColumnStart(42), 7);
  EXPECT_EQ(layout.RowStart(32), 5);
}

// The optimised passes against the pixel-by-pixel reference, bit for bit, on random and
// structured frames, over a dozen frames so the whole-picture rule is reached too.
class MotionGridDifferential : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {
 protected:
  void Run(int32_t w, int32_t h);
};

TEST_P(MotionGridDifferential, MatchesTheReference) { Run(GetParam().first, GetParam().second); }

TEST_P(MotionGridDifferential, PlainLoopsMatchTheReference) {
  RZ::SetMotionSimdEnabled(false);
  Run(GetParam().first, GetParam().second);
  // A failed ASSERT inside Run returns from Run alone, so this line is still reached and later
  // tests get the vector code back.
  RZ::SetMotionSimdEnabled(true);
}

// Each instruction set on its own, whatever the processor would choose.
TEST_P(MotionGridDifferential, SseLevelMatchesTheReference) {
  RZ::SetMotionSimdLevel(RZ::MotionSimd::kSse);
  Run(GetParam().first, GetParam().second);
  RZ::SetMotionSimdEnabled(true);
}

TEST_P(MotionGridDifferential, Avx2LevelMatchesTheReference) {
  // Skips before the level is touched, so there is nothing to restore on a processor without AVX2.
  if (RZ::BestMotionSimd() != RZ::MotionSimd::kAvx2) GTEST_SKIP() << "this processor has no AVX2";
  RZ::SetMotionSimdLevel(RZ::MotionSimd::kAvx2);
  EXPECT_EQ(RZ::GetMotionSimdLevel(), RZ::MotionSimd::kAvx2);
  Run(GetParam().first, GetParam().second);
  RZ::SetMotionSimdEnabled(true);
}

void MotionGridDifferential::Run(int32_t w, int32_t h) {
  qimtest::CaptureRig rig(w, h);
  // Seeded from the size, so a failing size produces the same frames again on the next run.
  std::mt19937 rng(static_cast<uint32_t>(w * 7919 + h));
  std::vector<uint8_t> prev;
  float whole = 0.0f;
  const size_t n = static_cast<size_t>(w) * h;
  for (int frame = 0; frame < 14; ++frame) {
    std::vector<uint8_t>& px = rig.camera.pixels();
    if (frame == 0) {
      for (auto& b : px) b = static_cast<uint8_t>(rng());
    } else if (frame % 3 == 1) {
      // Grey deltas around the threshold on top of the last frame.
      const int deltas[] = {0, 11, 12, 13, -11, -12, -13, 40};
      for (size_t i = 0; i < n; ++i) {
        const int g = 20 + static_cast<int>(rng() % 200);
        // The sum runs from 7 to 259, and values above 255 wrap in the cast. The rig and the
        // reference both read the wrapped byte, so the comparison still holds.
        const int v = g + deltas[rng() % 8];
        px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = static_cast<uint8_t>(v);
        if (rng() % 4 == 0) px[3 * i] = px[3 * i + 1] = px[3 * i + 2] = static_cast<uint8_t>(g);
      }
    } else if (frame % 3 == 2) {
      // Blocks of change, about the size of cells, and a noisy colour background.
      for (size_t i = 0; i < 3 * n; ++i)
        if (rng() % 8 == 0) px[i] = static_cast<uint8_t>(rng());
      for (int b = 0; b < 60; ++b) {
        const int32_t x0 = static_cast<int32_t>(rng() % w), y0 = static_cast<int32_t>(rng() % h);
        // Widths run from 1 to w / 20 + 2, which is 1 to 18 pixels at 320, so blocks fall both
        // inside a cell and across borders. The loops below clip them at the picture edge.
        const int32_t bw = 1 + static_cast<int32_t>(rng() % (w / 20 + 2));
        const int32_t bh = 1 + static_cast<int32_t>(rng() % (h / 16 + 2));
        const uint8_t v = static_cast<uint8_t>(rng());
        for (int32_t y = y0; y < y0 + bh && y < h; ++y)
          for (int32_t x = x0; x < x0 + bw && x < w; ++x) rig.camera.SetGrey(x, y, v);
      }
    } else {
      for (auto& b : px) b = static_cast<uint8_t>(rng());  // everything moves
    }
    // The reference gets the previous pixels, or null for the first frame, and the whole-motion
    // fraction of the frame before, because its result depends on that history.
    const qimtest::ReferenceMotion ref =
        qimtest::ReferenceAnalyse(frame == 0 ? nullptr : prev.data(), px.data(), w, h, frame, whole);
    ASSERT_TRUE(rig.Step());
    SCOPED_TRACE(testing::Message() << w << "x" << h << " frame " << frame);
    const RZ::CWebcamView& view = *rig.view;
    ASSERT_EQ(std::vector<int32_t>(view.GetGrid(), view.GetGrid() + 1344), ref.grid);
    ASSERT_EQ(std::vector<uint8_t>(view.GetDifference(), view.GetDifference() + n), ref.difference);
    ASSERT_EQ(std::vector<uint32_t>(view.GetPicture(), view.GetPicture() + n), ref.picture);
    ASSERT_EQ(view.GetWholeMotionFraction(), ref.wholeMotion);
    // The texture holds the frame with alpha 255, written before the alpha pass.
    for (int32_t y = 0; y < h; y += 7)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(rig.texture.At(x, y), ref.picture[static_cast<size_t>(y) * w + x] | 0xFF000000u);
    // Texture rows can be longer than the picture, and the bytes beyond the picture width must not
    // be written.
    ASSERT_TRUE(rig.texture.PaddingUntouched());
    // History is carried over from the reference's own result, so an error in the view cannot leak
    // into the expected values.
    whole = ref.wholeMotion;
    prev = px;
  }
}

// Besides common sizes, 161 x 121 and 17 x 33 leave odd pixels over after vector steps, while 50 x
// 9 has fewer rows and 17 x 33 fewer columns than the grid has cells.
INSTANTIATE_TEST_SUITE_P(Sizes, MotionGridDifferential,
                         ::testing::Values(std::pair{160, 120}, std::pair{176, 144}, std::pair{320, 240},
                                           std::pair{352, 288}, std::pair{640, 480}, std::pair{161, 121},
                                           std::pair{1280, 720}, std::pair{50, 9}, std::pair{17, 33}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/frame_store.h"
#include "capture/webcam.h"
#include "capture/webcam_view.h"
#include "tests/capture/capture_rig.h"
#include "tests/fixtures/synthetic_camera.h"

namespace {

using qimtest::CaptureRig;

std::vector<int32_t> GridCells(std::initializer_list<std::pair<int32_t, int32_t>> cells) {
  std::vector<int32_t> out;
  for (auto [c, r] : cells) out.push_back(r * 42 + c);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WebcamView, LightingCellsThroughTheCameraActivatesExactlyThoseCells) {
  CaptureRig rig(320, 240);
  rig.camera.FillGrey(40);
  ASSERT_TRUE(rig.Step());
  EXPECT_TRUE(rig.ActiveCells().empty());
  rig.camera.LightCells(5, 3, 7, 4, 200);
  ASSERT_TRUE(rig.Step());
  EXPECT_EQ(rig.ActiveCells(), GridCells({{5, 3}, {6, 3}, {7, 3}, {5, 4}, {6, 4}, {7, 4}}));
}

TEST(WebcamView, FirstAnalysedFrameShowsNoMotion) {
  CaptureRig rig(176, 144, false);
  // The first frame the view takes is all white; with nothing to compare it with, nothing moves.
  rig.camera.FillGrey(255);
  rig.camera.Deliver();
  rig.camera.Deliver();
  rig.view->Update(0.03f);
  ASSERT_TRUE(rig.view->IsMotionValid());
  EXPECT_TRUE(rig.ActiveCells().empty());
  for (int32_t i = 0; i < 176 * 144; ++i) {
    ASSERT_EQ(rig.view->GetDifference()[i], 0);
    ASSERT_EQ(rig.view->GetPicture()[i], 0x00FFFFFFu);  // still pixels lose their alpha
  }
  // The next frame is compared for real.
  rig.camera.FillGrey(0);
  ASSERT_TRUE(rig.Step());
  EXPECT_EQ(rig.ActiveCells().size(), 1344u);
}

// Sequences taken: -2 -> 1 (the black record) -> skip (frame 2 ties at 1) -> 2 -> 3.
TEST(WebcamView, GrabFrameFollowsTheStoreSequence) {
  CaptureRig rig(160, 120, false);
  auto& state = RZ::MotionProcessState();
  EXPECT_EQ(state.lastSequence, -2);
  EXPECT_TRUE(rig.view->GrabFrame());
  EXPECT_EQ(state.lastSequence, 1);
  const int32_t expected[] = {1, 1, 2, 3, 4};
  const bool taken[] = {false, false, true, true, true};
  for (int k = 0; k < 5; ++k) {
    rig.camera.FillGrey(static_cast<uint8_t>(k * 30));
    rig.camera.Deliver();
    EXPECT_EQ(rig.view->GrabFrame(), taken[k]) << "delivery " << k;
    EXPECT_EQ(state.lastSequence, expected[k]) << "delivery " << k;
  }
  EXPECT_EQ(rig.view->GetCurrentGrey()[0], 120);
}

TEST(WebcamView, UpdatesWithoutANewFrameReportNoMotion) {
  CaptureRig rig(320, 240);
  rig.camera.FillGrey(0);
  ASSERT_TRUE(rig.Step());
  rig.camera.LightCells(10, 10, 12, 12, 250);
  ASSERT_TRUE(rig.Step());
  EXPECT_EQ(rig.ActiveCells().size(), 9u);
  EXPECT_GT(rig.view->GetRectMotion(0, 0, 41, 31), 0.0f);
  EXPECT_FALSE(rig.Idle());
  EXPECT_EQ(rig.ActiveCells().size(), 9u);  // the grid keeps the last frame's cells
  EXPECT_EQ(rig.view->GetRectMotion(0, 0, 41, 31), 0.0f);
  EXPECT_FALSE(rig.Idle());
  ASSERT_TRUE(rig.Step());  // same picture again: a new frame, no motion
  EXPECT_TRUE(rig.ActiveCells().empty());
}

// Changed pixels per cell at 320 x 240 (threshold 16), with B = G = R so the grey is the byte.
TEST(WebcamView, CellThresholdAndGreyThresholdTable) {
  struct Case {
    int32_t gridColumn, gridRow, pixels, delta;
    bool active;
  };
  const Case cases[] = {
      {5, 3, 16, 60, false}, {5, 3, 17, 60, true},    {5, 3, 40, 12, false},  // a change of exactly 12 does not count
      {5, 3, 40, 13, true},  {41, 31, 16, 60, false},                         // the corner cell holds only 16 pixels
      {0, 0, 17, 60, true},                                                   // the opposite corner is large (11 x 11)
  };
  for (const Case& c : cases) {
    CaptureRig rig(320, 240);
    rig.camera.FillGrey(100);
    ASSERT_TRUE(rig.Step());
    int32_t x0, x1, y0, y1;
    rig.camera.GridColumnPixels(c.gridColumn, x0, x1);
    rig.camera.GridRowPixels(c.gridRow, y0, y1);
    int32_t done = 0;
    for (int32_t y = y0; y < y1 && done < c.pixels; ++y)
      for (int32_t x = x0; x < x1 && done < c.pixels; ++x, ++done)
        rig.camera.SetGrey(x, y, static_cast<uint8_t>(100 + c.delta));
    ASSERT_EQ(done, c.pixels);
    ASSERT_TRUE(rig.Step());
    EXPECT_EQ(rig.view->GridAt(c.gridColumn, c.gridRow), c.active ? 1 : 0)
        << c.gridColumn << "," << c.gridRow << " " << c.pixels << " px, delta " << c.delta;
    EXPECT_EQ(rig.ActiveCells().size(), c.active ? 1u : 0u);
  }
}

TEST(WebcamView, AlphaFollowsTheGreyChange) {
  CaptureRig rig(320, 240);
  rig.camera.FillGrey(100);
  ASSERT_TRUE(rig.Step());
  const int deltas[] = {0, 11, 12, 13, -11, -12, -13};
  const uint32_t alpha[] = {0, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF};
  for (int i = 0; i < 7; ++i) rig.camera.SetGrey(100 + i, 50, static_cast<uint8_t>(100 + deltas[i]));
  // A colour pixel: grey (10 + 20 + 60) / 3 = 30.
  rig.camera.SetPixel(200, 10, 10, 20, 60);
  ASSERT_TRUE(rig.Step());
  for (int i = 0; i < 7; ++i) {
    const uint32_t px = rig.view->GetPicture()[50 * 320 + 100 + i];
    EXPECT_EQ(px >> 24, alpha[i]) << "delta " << deltas[i];
    EXPECT_EQ(px & 0xFFu, static_cast<uint32_t>(100 + deltas[i]));
    EXPECT_EQ(rig.view->GetDifference()[50 * 320 + 100 + i], std::abs(deltas[i]));
  }
  EXPECT_EQ(rig.view->GetPicture()[10 * 320 + 200], 0xFF3C140Au);
  EXPECT_EQ(rig.view->GetDifference()[10 * 320 + 200], 70);
  EXPECT_EQ(rig.texture.At(200, 10), 0xFF3C140Au);
  EXPECT_EQ(rig.texture.At(0, 0), 0xFF646464u);  // the texture keeps alpha 255
}

// The whole-picture rule: 537 active cells stay, 538 are cleared from the eleventh analysed frame.
TEST(WebcamView, GlobalMotionSuppression) {
  struct Case {
    int32_t analysedFrame, cells;
    bool cleared;
  };
  const Case cases[] = {{11, 537, false}, {11, 538, true}, {10, 538, false}, {10, 1343, false}, {12, 538, true}};
  for (const Case& c : cases) {
    CaptureRig rig(320, 240);
    SCOPED_TRACE(testing::Message() << "frame " << c.analysedFrame << ", " << c.cells << " cells");
    for (int32_t k = 1; k < c.analysedFrame; ++k) {
      rig.camera.FillGrey(0);
      ASSERT_TRUE(rig.Step());
    }
    for (int32_t i = 0; i < c.cells; ++i) rig.camera.LightCell(i % 42, i / 42, 200);
    ASSERT_TRUE(rig.Step());
    EXPECT_EQ(RZ::MotionProcessState().analysedFrames, c.analysedFrame);
    EXPECT_EQ(rig.ActiveCells().size(), c.cleared ? 0u : static_cast<size_t>(c.cells));
    bool anyDifference = false;
    for (int32_t i = 0; i < 320 * 240; ++i) anyDifference |= rig.view->GetDifference()[i] != 0;
    EXPECT_EQ(anyDifference, !c.cleared);
    // The picture's alpha is left as the motion pass set it.
    int32_t x0, x1, y0, y1;
    rig.camera.GridColumnPixels(0, x0, x1);
    rig.camera.GridRowPixels(0, y0, y1);
    EXPECT_EQ(rig.view->GetPicture()[y0 * 320 + x0] >> 24, 0xFFu);
    if (c.analysedFrame > 10) {
      EXPECT_FLOAT_EQ(rig.view->GetWholeMotionFraction(), c.cells * 0.00074404763f);
    } else {
      EXPECT_EQ(rig.view->GetWholeMotionFraction(), 0.0f);
    }
  }
}

// A whole-picture fraction above the limit stays in force until a later frame brings it down.
TEST(WebcamView, FractionOnlyChangesFromTheEleventhFrame) {
  CaptureRig rig(160, 120);
  for (int k = 0; k < 11; ++k) {
    rig.camera.FillGrey(k % 2 ? 0 : 200);
    ASSERT_TRUE(rig.Step());
  }
  EXPECT_GT(rig.view->GetWholeMotionFraction(), 0.4f);
  EXPECT_TRUE(rig.ActiveCells().empty());
  rig.camera.LightCell(3, 3, 90);  // a small change after a flash
  ASSERT_TRUE(rig.Step());
  EXPECT_LT(rig.view->GetWholeMotionFraction(), 0.4f);
}

TEST(WebcamView, FailedTextureLockKeepsThePreviousPicture) {
  CaptureRig rig(160, 120);
  rig.camera.FillGrey(50);
  ASSERT_TRUE(rig.Step());
  ASSERT_TRUE(rig.Step());
  EXPECT_EQ(rig.view->GetPicture()[0], 0x00323232u);
  rig.texture.fail = true;
  rig.camera.FillGrey(90);
  ASSERT_TRUE(rig.Step());
  EXPECT_EQ(rig.texture.unlocks, rig.texture.locks - 1);
  // The picture is the old frame; the grey image and the difference are the new ones.
  EXPECT_EQ(rig.view->GetPicture()[0], 0x00323232u);
  EXPECT_EQ(rig.view->GetDifference()[0], 40);
  EXPECT_EQ(rig.view->GetPreviousGrey()[0], 90);
  EXPECT_EQ(rig.texture.At(0, 0), 0xFF323232u);
}

TEST(WebcamView, RefusesAFrameOfAnotherSize) {
  CaptureRig rig(160, 120);
  rig.camera.FillGrey(10);
  ASSERT_TRUE(rig.Step());
  // The producer switches format behind the view's back.
  qimtest::SyntheticCamera other(rig.renderer, 320, 240);
  ASSERT_TRUE(other.Start());
  other.FillGrey(99);
  other.Deliver();
  other.Deliver();
  EXPECT_FALSE(rig.view->GrabFrame());
  rig.view->Update(0.03f);
  EXPECT_FALSE(rig.view->IsMotionValid());
}

TEST(WebcamView, NoCaptureHandleGivesAStill320x240View) {
  RZ::ResetMotionProcessState();
  RZ::CWebcamView view(nullptr, nullptr);
  EXPECT_EQ(RZ::GetWebcamView(), &view);
  EXPECT_EQ(view.GetWidth(), 320);
  EXPECT_EQ(view.GetHeight(), 240);
  ASSERT_TRUE(view.HasBuffers());
  EXPECT_EQ(view.GetPicture()[320 * 240 - 1], 0u);
  view.Update(0.03f);
  EXPECT_FALSE(view.IsMotionValid());
  EXPECT_FALSE(view.GrabFrame());
}

TEST(WebcamView, HandleWithoutASizeMakesNoBuffersAndUpdatesSafely) {
  RZ::ResetMotionProcessState();
  RZ::CWebcam webcam;  // capture not started: 0 x 0
  RZ::CWebcamView view(&webcam, nullptr);
  EXPECT_FALSE(view.HasBuffers());
  view.Update(0.03f);
  EXPECT_FALSE(view.IsMotionValid());
  EXPECT_EQ(view.GetRectMotion(0, 0, 41, 31), 0.0f);
}

TEST(WebcamView, RingAngleTurnsAndWraps) {
  CaptureRig rig(160, 120);
  rig.Idle(0.25f);
  EXPECT_NEAR(rig.view->GetRingAngle(), 1.5707964f, 1e-6f);
  rig.Idle(0.5f);
  EXPECT_NEAR(rig.view->GetRingAngle(), -1.5707964f, 1e-5f);
}

TEST(WebcamView, ArmTrackerRunsOnlyWithItsFlagAndANewFrame) {
  CaptureRig rig(320, 240);
  rig.camera.FillGrey(0);
  ASSERT_TRUE(rig.Step());
  rig.camera.LightCell(0, 4, 200);
  rig.camera.LightCell(0, 6, 200);
  rig.camera.LightCell(41, 20, 200);
  ASSERT_TRUE(rig.Step());
  EXPECT_EQ(rig.view->GetLeftArmHeight(), 0.0f);  // the flag is off
  rig.camera.FillGrey(0);
  rig.camera.LightCell(0, 4, 100);
  rig.camera.LightCell(0, 6, 100);
  rig.camera.LightCell(41, 20, 100);
  rig.view->SetFlags(RZ::CWebcamView::kFlagArmTracker);
  ASSERT_TRUE(rig.Step(0.05f));
  EXPECT_FLOAT_EQ(rig.view->GetLeftArmHeight(), 11.0f);
  EXPECT_FLOAT_EQ(rig.view->GetRightArmHeight(), -4.0f);
  EXPECT_EQ(rig.view->GetArmTracker()->leftIndex(), 0);  // the history is still mostly 0
  EXPECT_FLOAT_EQ(rig.view->GetArmTracker()->left(), 1.0f);
  EXPECT_FLOAT_EQ(rig.view->GetArmTracker()->right(), -0.4f);
  const float activity = rig.view->GetArmTracker()->activity();
  EXPECT_FALSE(rig.Idle(0.05f));
  EXPECT_EQ(rig.view->GetArmTracker()->activity(), activity);  // no frame, no step
}

// The grid's corner cells at the four capture sizes, from hand-counted cell sizes rather than
// from the synthetic camera's own mapping: the first frame cell (frame column 0, stored row 0)
// is grid index 1343, the last one (the right end of the last stored row) is grid index 0.

struct CornerSize {
  int32_t w, h, threshold;
  int32_t firstColumns, lastColumns;  // frame columns of the first and the last cell column
  int32_t firstRows, lastRows;        // stored rows of the first and the last cell row
};

// Cell widths: the first cell takes the columns that round to 0, the last the columns from
// 40.5 cells on; the threshold is a quarter of the rounded nominal cell area.
const CornerSize kCornerSizes[] = {
    {160, 120, 4, 2, 5, 2, 5},
    {176, 144, 5, 3, 6, 3, 6},
    {320, 240, 16, 4, 11, 4, 11},
    {352, 288, 18, 5, 12, 5, 13},
};

// Lights the frame block [x0, x1) x [y0, y1) (stored rows) after a still frame and returns the
// active grid indices.
std::vector<int32_t> LightBlock(const CornerSize& s, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  qimtest::CaptureRig rig(s.w, s.h);
  rig.camera.FillGrey(80);
  EXPECT_TRUE(rig.Step());
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) rig.camera.SetGrey(x, y, 160);
  EXPECT_TRUE(rig.Step());
  return rig.ActiveCells();
}

TEST(WebcamViewGridCorners, FirstFrameCellIsTheLastGridIndex) {
  for (const CornerSize& s : kCornerSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const bool active = s.firstColumns * s.firstRows > s.threshold;
    const std::vector<int32_t> cells = LightBlock(s, 0, s.firstColumns, 0, s.firstRows);
    EXPECT_EQ(cells, active ? std::vector<int32_t>{1343} : std::vector<int32_t>{});
  }
}

TEST(WebcamViewGridCorners, LastFrameCellIsGridIndexZero) {
  for (const CornerSize& s : kCornerSizes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    const std::vector<int32_t> cells = LightBlock(s, s.w - s.lastColumns, s.w, s.h - s.lastRows, s.h);
    EXPECT_EQ(cells, std::vector<int32_t>{0});  // the last cells are large: always above T
  }
}

// The "WebCam" texture as GrabFrame meets it: a lock that hands out memory the picture cannot
// be written into is given back untouched, and the picture keeps the previous frame.

// A texture whose lock succeeds with a chosen first row and pitch. The memory handed out is
// exactly pitch x height bytes (at least one byte), so any write past it is caught.
class OddLockTexture : public RZ::CWebcamTextureTarget {
 public:
  OddLockTexture(int32_t pitch, int32_t height, bool nullBits)
      : pitch_(pitch), nullBits_(nullBits), bytes_(pitch > 0 ? static_cast<size_t>(pitch) * height : 1, 0x5A) {}
  bool Lock(uint8_t*& bits, int32_t& pitch) override {
    ++locks;
    bits = nullBits_ ? nullptr : bytes_.data();
    pitch = pitch_;
    return true;
  }
  void Unlock() override { ++unlocks; }
  bool Untouched() const {
    for (uint8_t b : bytes_)
      if (b != 0x5A) return false;
    return true;
  }
  int locks = 0;
  int unlocks = 0;

 private:
  int32_t pitch_;
  bool nullBits_;
  std::vector<uint8_t> bytes_;
};

TEST(WebcamViewTextureLock, UnusableLocksAreGivenBackAndKeepThePicture) {
  constexpr int32_t kW = 64, kH = 48;
  struct Case {
    const char* what;
    int32_t pitch;
    bool nullBits;
  };
  const Case cases[] = {
      {"rows narrower than the picture", kW * 4 - 4, false},
      {"half-width rows", kW * 2, false},
      {"no pitch", 0, false},
      {"negative pitch", -kW * 4, false},
      {"no memory", kW * 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RZ::ResetMotionProcessState();
    RZ::ResetFrameRateWindow();
    RZ::testing::SetFrameRateClock(&qimtest::VirtualClockMs);
    RZ::CFrameStore store;
    qimtest::SyntheticCamera camera(store, kW, kH);
    ASSERT_TRUE(camera.Start());
    RZ::CWebcam webcam;
    webcam.renderer = &store;
    webcam.width = kW;
    webcam.height = kH;
    OddLockTexture texture(c.pitch, kH, c.nullBits);
    RZ::CWebcamView view(&webcam, &texture);
    camera.FillGrey(70);
    camera.Deliver();
    camera.Deliver();
    view.Update(1.0f / 30.0f);
    ASSERT_TRUE(view.IsMotionValid());
    EXPECT_EQ(texture.locks, 1);
    EXPECT_EQ(texture.unlocks, 1);  // every successful lock is matched by an unlock
    EXPECT_TRUE(texture.Untouched());
    // The picture keeps what it held (nothing yet); the grey image is the new frame's.
    EXPECT_EQ(view.GetPicture()[0], 0u);
    EXPECT_EQ(view.GetPreviousGrey()[0], 70);
    RZ::testing::SetFrameRateClock(nullptr);
  }
}

// A pitch wider than the picture's rows is fine: each row lands at its own pitch.
TEST(WebcamViewTextureLock, WiderPitchTakesTheFrame) {
  constexpr int32_t kW = 20, kH = 6, kPitch = kW * 4 + 12;
  RZ::ResetMotionProcessState();
  RZ::ResetFrameRateWindow();
  RZ::testing::SetFrameRateClock(&qimtest::VirtualClockMs);
  RZ::CFrameStore store;
  qimtest::SyntheticCamera camera(store, kW, kH);
  ASSERT_TRUE(camera.Start());
  RZ::CWebcam webcam;
  webcam.renderer = &store;
  webcam.width = kW;
  webcam.height = kH;
  OddLockTexture texture(kPitch, kH, false);
  RZ::CWebcamView view(&webcam, &texture);
  camera.FillGrey(0x21);
  camera.Deliver();
  camera.Deliver();
  view.Update(1.0f / 30.0f);
  EXPECT_EQ(texture.unlocks, 1);
  EXPECT_EQ(view.GetPicture()[kW * kH - 1] & 0x00FFFFFFu, 0x212121u);
  RZ::testing::SetFrameRateClock(nullptr);
}

}  // namespace

// The "WebCam" texture as GrabFrame meets it: a lock that hands out memory the picture cannot
// be written into is given back untouched, and the picture keeps the previous frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/texture_renderer.h"
#include "capture/webcam.h"
#include "capture/webcam_view.h"
#include "tests/fixtures/synthetic_camera.h"

namespace {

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

TEST(ReviewTextureLock, UnusableLocksAreGivenBackAndKeepThePicture) {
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
    RZ::SetFrameClock(&qimtest::VirtualClockMs);
    RZ::CTextureRenderer store;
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
    RZ::SetFrameClock(nullptr);
  }
}

// A pitch wider than the picture's rows is fine: each row lands at its own pitch.
TEST(ReviewTextureLock, WiderPitchTakesTheFrame) {
  constexpr int32_t kW = 20, kH = 6, kPitch = kW * 4 + 12;
  RZ::ResetMotionProcessState();
  RZ::ResetFrameRateWindow();
  RZ::SetFrameClock(&qimtest::VirtualClockMs);
  RZ::CTextureRenderer store;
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
  RZ::SetFrameClock(nullptr);
}

}  // namespace

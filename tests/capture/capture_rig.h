// A camera view fed by the synthetic camera through a real frame store, on the virtual clock,
// with a plain buffer standing in for the "WebCam" texture.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/frame_store.h"
#include "capture/webcam.h"
#include "capture/webcam_view.h"
#include "tests/fixtures/synthetic_camera.h"

namespace qimtest {

class BufferTexture : public RZ::CWebcamTextureTarget {
 public:
  BufferTexture(int32_t width, int32_t height, int32_t padding = 16)
      : width_(width), height_(height), pitch_(width * 4 + padding), bytes_(static_cast<size_t>(pitch_) * height, 0) {}
  bool Lock(uint8_t*& bits, int32_t& pitch) override {
    ++locks;
    if (fail) return false;
    bits = bytes_.data();
    pitch = pitch_;
    return true;
  }
  void Unlock() override { ++unlocks; }
  uint32_t At(int32_t x, int32_t row) const {
    uint32_t v;
    std::memcpy(&v, bytes_.data() + static_cast<size_t>(row) * pitch_ + x * 4, 4);
    return v;
  }
  // The bytes between rows must never be written.
  bool PaddingUntouched() const {
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t k = width_ * 4; k < pitch_; ++k)
        if (bytes_[static_cast<size_t>(y) * pitch_ + k] != 0) return false;
    return true;
  }
  bool fail = false;
  int locks = 0;
  int unlocks = 0;

 private:
  int32_t width_, height_, pitch_;
  std::vector<uint8_t> bytes_;
};

class CaptureRig {
 public:
  // With `prime`, two black frames are delivered first, so that the first Step's frame is the
  // first one the view takes (the store's start-up order otherwise hands out its black record
  // and ties on the second frame).
  CaptureRig(int32_t width, int32_t height, bool prime = true)
      : camera(renderer, width, height), texture(width, height) {
    RZ::ResetMotionProcessState();
    RZ::ResetFrameRateWindow();
    RZ::testing::SetFrameRateClock(&VirtualClockMs);
    SetVirtualClockMs(0);
    camera.Start();
    webcam.renderer = &renderer;
    webcam.width = width;
    webcam.height = height;
    view = std::make_unique<RZ::CWebcamView>(&webcam, &texture);
    if (prime) {
      camera.Deliver();
      camera.Deliver();
    }
  }
  ~CaptureRig() { RZ::testing::SetFrameRateClock(nullptr); }

  // Delivers the camera's current frame 33 ms after the last one and updates the view.
  bool Step(float dt = 1.0f / 30.0f) {
    now += 33;
    camera.DeliverAt(now);
    view->Update(dt);
    return view->IsMotionValid();
  }
  // Updates the view with no new frame.
  bool Idle(float dt = 1.0f / 30.0f) {
    view->Update(dt);
    return view->IsMotionValid();
  }
  std::vector<int32_t> ActiveCells() const {
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < RZ::kGridCells; ++i)
      if (view->GetGrid()[i] != 0) cells.push_back(i);
    return cells;
  }

  RZ::CFrameStore renderer;
  SyntheticCamera camera;
  RZ::CWebcam webcam;
  BufferTexture texture;
  std::unique_ptr<RZ::CWebcamView> view;
  uint32_t now = 0;
};

}  // namespace qimtest

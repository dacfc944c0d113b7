// A frame sink that keeps the last frame as tight bottom-up rows, for the video layer's tests.
#pragma once

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/video/frame_sink.h"

namespace qimtest {

// One mutex guards all state, because a test can poll the counters while frames are still being
// delivered. SetFormat comes first: until then the stored size is 0 x 0 and a frame of any real
// size is refused.
class RecordingSink : public qim::video::FrameSink {
 public:
  bool SetFormat(int32_t width, int32_t height) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width > qim::video::kMaxFrameSide || height > qim::video::kMaxFrameSide) {
      return false;
    }
    width_ = width;
    height_ = height;
    // A new format blanks the stored picture, but the counters and times carry on.
    pixels_.assign(static_cast<size_t>(width) * height * 3, 0);
    return true;
  }

  bool DeliverFrame(const uint8_t* bottom_row, ptrdiff_t row_step, int32_t width, int32_t height) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width != width_ || height != height_) {
      ++refused_;
      return false;
    }
    const size_t row = static_cast<size_t>(width) * 3;
    // row_step is signed and may include padding. With a step of -484 and 161 pixels, row k is
    // read 484 * k bytes before bottom_row and only 483 bytes are copied.
    for (int32_t k = 0; k < height; ++k) {
      std::memcpy(pixels_.data() + k * row, bottom_row + k * row_step, row);
    }
    ++frames_;
    times_.push_back(std::chrono::steady_clock::now());
    return true;
  }

  int frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  int refused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
  }
  // Returns a copy made under the lock, so the caller can walk it while new frames arrive.
  std::vector<uint8_t> pixels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pixels_;
  }
  std::vector<std::chrono::steady_clock::time_point> times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }

 private:
  mutable std::mutex mutex_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> pixels_;
  int frames_ = 0;
  int refused_ = 0;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

}  // namespace qimtest

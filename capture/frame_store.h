// RZ::CFrameStore, the end of the capture graph: the frame store and the camera's frame rate.
//
// The producer (the video layer's streaming thread, or a test source) announces the frame size
// with SetFormat and then hands in every frame with DeliverFrame. The store keeps the two most
// recent frames in two records stamped with a running sequence number; the reader takes the newer
// one with LockNewest. Frames are handed over under one lock: the writer holds it while it
// chooses a record, copies the rows and stamps the sequence, the reader while it chooses a record
// and copies the pixels out, so the reader always sees a whole frame.
//
// The frame rate is measured over windows of at least 334 ms on the millisecond clock; the first five
// windows are discarded, every later one adds to the average.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "capture/video_frame.h"
#include "platform/video/frame_sink.h"

namespace RZ {

// The millisecond clock the frame rate is measured on (whole milliseconds, 32-bit, wrapping): the
// engine's clock (GetTimeMs), read on the streaming thread.
uint32_t FrameRateClockNow();
using FrameRateClockFn = uint32_t (*)();
namespace testing {
// A virtual clock in place of the engine's (null restores it).
void SetFrameRateClock(FrameRateClockFn clock);
}  // namespace testing

// The measuring window is one state for the whole process, started by the first frame ever
// delivered. Tests start it afresh.
void ResetFrameRateWindow();

class CFrameStore final : public qim::video::FrameSink {
 public:
  CFrameStore() = default;
  ~CFrameStore() override = default;
  CFrameStore(const CFrameStore&) = delete;
  CFrameStore& operator=(const CFrameStore&) = delete;

  // True for a size the store can hold: width 1..4096, |height| 1..4096.
  static bool AcceptFormat(int32_t width, int32_t height);

  // Takes the frame size: both records get a zero-filled buffer and sequence 1. The next
  // sequence is kept. False (nothing changed) for a size AcceptFormat refuses or when the
  // buffers cannot be allocated.
  bool SetFormat(int32_t width, int32_t height) override;

  // Stores one frame into the older record (record 0 on a tie), stamps it with the next
  // sequence and counts it for the frame rate. A frame of another size is refused.
  bool DeliverFrame(const uint8_t* bottomRow, ptrdiff_t rowStep, int32_t width, int32_t height) override;

  // The newer record (record 0 on a tie), held until the returned object is released.
  CFrameAccess LockNewest() const;

  // Frame-rate sum / window count once the count is above 0, else 0.
  float GetAverageFps() const;
  // The window count: -5 at start, 0 after five closed windows, then one more per window.
  int32_t GetFpsSampleCount() const { return m_windowCount.load(std::memory_order_relaxed); }
  // The rate of the last closed window (0 until one closed).
  float GetCurrentFps() const { return m_currentFps.load(std::memory_order_relaxed); }

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetNextSequence() const;
  // Sequence of record 0 or 1 (for tests of the hand-over order).
  int32_t GetRecordSequence(int index) const;

 private:
  // Counts one stored frame into the measuring window; may close the window.
  void CountFrame();

  mutable std::mutex m_lock;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_nextSequence = 0;
  std::atomic<float> m_currentFps{0.0f};
  std::atomic<float> m_fpsSum{0.0f};
  std::atomic<int32_t> m_windowCount{-5};
  CVideoFrame m_records[2];
};

}  // namespace RZ

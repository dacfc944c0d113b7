/*
 * Keeps the two latest video frames and measures how fast frames arrive. A delivery overwrites the
 * older record under the store's lock, and LockNewest hands out the newer one together with that
 * lock. SetFormat has to succeed before any frame is accepted. The measuring window is shared by
 * all stores in the process and has its own lock, while each store keeps the rates of the windows
 * it closes.
 */
#include "capture/frame_store.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/clock.h"

namespace RZ {

namespace {

// The engine's millisecond clock. Frames may arrive before the engine start has started it;
// starting it here only moves its origin, and the frame rate uses differences alone.
uint32_t DefaultFrameClock() {
  InitTimer();
  return static_cast<uint32_t>(GetTimeMs());
}

// Null selects the engine's clock; tests can put their own in.
std::atomic<FrameRateClockFn> g_frameClock{nullptr};

// The measuring window of the whole process: its start and the frames counted in it.
struct FrameRateWindow {
  std::mutex lock;
  bool started = false;
  uint32_t startMs = 0;
  int32_t frames = 0;
};

FrameRateWindow& Window() {
  static FrameRateWindow window;
  return window;
}

constexpr uint32_t kWindowMs = 333;  // a window closes on the first frame later than this

}  // namespace

namespace testing {
void SetFrameRateClock(FrameRateClockFn clock) { g_frameClock.store(clock, std::memory_order_release); }
}  // namespace testing

uint32_t FrameRateClockNow() {
  FrameRateClockFn clock = g_frameClock.load(std::memory_order_acquire);
  return clock ? clock() : DefaultFrameClock();
}

void ResetFrameRateWindow() {
  FrameRateWindow& w = Window();
  std::lock_guard<std::mutex> hold(w.lock);
  w.started = false;
  w.startMs = 0;
  w.frames = 0;
}

bool CFrameStore::AcceptFormat(int32_t width, int32_t height) {
  if (height < 0) {
    // The negative of INT32_MIN does not fit in 32 bits, so it is refused before the sign is
    // turned.
    if (height == INT32_MIN) return false;
    height = -height;
  }
  return width > 0 && height > 0 && width <= qim::video::kMaxFrameSide && height <= qim::video::kMaxFrameSide;
}

bool CFrameStore::SetFormat(int32_t width, int32_t height) {
  if (!AcceptFormat(width, height)) return false;
  if (height < 0) height = -height;
  // Both buffers are allocated before the lock is taken, so a failure leaves the old format and
  // frames in place and deliveries do not wait for the allocation.
  CVideoFrame fresh[2];
  for (CVideoFrame& r : fresh) {
    if (!r.Allocate(width, height)) return false;
    // Equal numbers make the next delivery go to record 0.
    r.sequence = 1;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < 2; ++i) m_records[i] = std::move(fresh[i]);
  m_width = width;
  m_height = height;
  return true;
}

bool CFrameStore::DeliverFrame(const uint8_t* bottomRow, ptrdiff_t rowStep, int32_t width, int32_t height) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (bottomRow == nullptr || width != m_width || height != m_height || m_width <= 0) return false;
    // The older record; record 0 on a tie.
    CVideoFrame& target = m_records[1].sequence < m_records[0].sequence ? m_records[1] : m_records[0];
    if (target.pixels && target.width == width && target.height == height) {
      const size_t row = static_cast<size_t>(width) * 3;
      uint8_t* dst = target.pixels.get();
      const uint8_t* src = bottomRow;
      // The source moves by rowStep, which may be negative or include padding, while the record's
      // rows are packed at 3 bytes per pixel.
      for (int32_t k = 0; k < height; ++k, dst += row, src += rowStep) std::memcpy(dst, src, row);
    }
    target.sequence = m_nextSequence;
    m_nextSequence += 1;
  }
  // Called after the inner block has released m_lock, so the store's lock and the window's lock
  // are never held together here.
  CountFrame();
  return true;
}

CFrameAccess CFrameStore::LockNewest() const {
  std::unique_lock<std::mutex> hold(m_lock);
  const CVideoFrame* newest = m_records[1].sequence > m_records[0].sequence ? &m_records[1] : &m_records[0];
  // The lock moves into the result, so deliveries wait while it is held. The holder must not call
  // this store's locking getters on the same thread.
  return CFrameAccess(std::move(hold), newest);
}

void CFrameStore::CountFrame() {
  const uint32_t now = FrameRateClockNow();
  FrameRateWindow& w = Window();
  std::lock_guard<std::mutex> hold(w.lock);
  if (!w.started) {
    w.started = true;
    w.startMs = now;
    w.frames = 0;
  }
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t elapsed = now - w.startMs;
  // Ten frames in the window and the next at 340 ms give 10 * 1000 / 340, about 29.4 per second.
  // Past this test, elapsed is above zero.
  if (elapsed <= kWindowMs) {
    w.frames += 1;
    return;
  }
  // This frame closes the window and opens the next one.
  const float rate = static_cast<float>(w.frames) * 1000.0f / static_cast<float>(elapsed);
  m_currentFps.store(rate, std::memory_order_relaxed);
  const int32_t count = m_windowCount.load(std::memory_order_relaxed);
  // While the count is negative, a window's rate is left out of the sum but still moves the count
  // on.
  if (count >= 0) m_fpsSum.store(m_fpsSum.load(std::memory_order_relaxed) + rate, std::memory_order_relaxed);
  m_windowCount.store(count + 1, std::memory_order_relaxed);
  w.startMs = now;
  w.frames = 1;
}

float CFrameStore::GetAverageFps() const {
  const int32_t count = m_windowCount.load(std::memory_order_relaxed);
  // Covers both no finished window and a count still below zero, and guards the division.
  if (count <= 0) return 0.0f;
  return m_fpsSum.load(std::memory_order_relaxed) / static_cast<float>(count);
}

int32_t CFrameStore::GetWidth() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_width;
}

int32_t CFrameStore::GetHeight() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_height;
}

int32_t CFrameStore::GetNextSequence() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nextSequence;
}

int32_t CFrameStore::GetRecordSequence(int index) const {
  std::lock_guard<std::mutex> hold(m_lock);
  // The mask keeps the lowest bit, so every index lands on record 0 or 1; 3 reads record 1.
  return m_records[index & 1].sequence;
}

}  // namespace RZ

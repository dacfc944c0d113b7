#include "engine/foundation/frame_clock.h"

#include <atomic>

#include "engine/foundation/clock.h"

namespace RZ {
namespace {

std::atomic<uint32_t> g_Counter{0};
std::atomic<int32_t> g_TimeMs{0};
std::atomic<int32_t> g_DtMs{0};

constexpr int32_t kMaxDtMs = 200;

}  // namespace

uint32_t FrameCounter() { return g_Counter.load(std::memory_order_relaxed); }
int32_t FrameTimeMs() { return g_TimeMs.load(std::memory_order_relaxed); }
int32_t FrameDtMs() { return g_DtMs.load(std::memory_order_relaxed); }

void ResetFrameClock() {
  g_TimeMs.store(GetTimeMs(), std::memory_order_relaxed);
  g_DtMs.store(0, std::memory_order_relaxed);
}

void ResetFrameCounter() { g_Counter.store(0, std::memory_order_relaxed); }

void AdvanceFrameClock() {
  const int32_t now = GetTimeMs();
  // The difference is taken in unsigned arithmetic so that the 32-bit millisecond wrap gives the
  // true small step; a clock that went back gives a negative step, read as 0.
  int32_t dt = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(FrameTimeMs()));
  if (dt > kMaxDtMs) dt = kMaxDtMs;
  if (dt < 0) dt = 0;
  g_DtMs.store(dt, std::memory_order_relaxed);
  g_TimeMs.store(now, std::memory_order_relaxed);
  g_Counter.fetch_add(1, std::memory_order_relaxed);
}

namespace testing {
void SetFrameClock(uint32_t counter, int32_t timeMs, int32_t dtMs) {
  g_Counter.store(counter, std::memory_order_relaxed);
  g_TimeMs.store(timeMs, std::memory_order_relaxed);
  g_DtMs.store(dtMs, std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace RZ

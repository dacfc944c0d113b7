/*
 * Reports milliseconds elapsed since InitTimer, using a replaceable nanosecond source: the steady
 * clock by default, or a manual counter. InitTimer samples the source once as the base, so choose
 * the source first; later calls change nothing until ResetTimer. Before a base exists the time
 * reads 0.
 */
#include "engine/foundation/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

int64_t SystemNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<int64_t> g_manualNs{0};
int64_t ManualNanoseconds() { return g_manualNs.load(std::memory_order_relaxed); }

std::atomic<ClockSource> g_source{&SystemNanoseconds};
std::atomic<bool> g_started{false};
std::atomic<int64_t> g_baseNs{0};
std::mutex g_initMutex;

}  // namespace

void InitTimer() {
  std::lock_guard<std::mutex> lock(g_initMutex);
  if (g_started.load(std::memory_order_acquire)) return;
  g_baseNs.store(g_source.load()(), std::memory_order_relaxed);
  // Stored after the base with release order, so a reader that sees the flag also sees the base.
  g_started.store(true, std::memory_order_release);
}

int32_t GetTimeMs() {
  if (!g_started.load(std::memory_order_acquire)) return 0;
  int64_t elapsed = g_source.load()() - g_baseNs.load(std::memory_order_relaxed);
  int64_t ms = elapsed / 1000000;  // truncates toward zero
  // Keeps the low 32 bits: past 2147483647 ms, about 24.8 days, the result turns negative.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

void SetClockSource(ClockSource source) { g_source.store(source != nullptr ? source : &SystemNanoseconds); }

void SetManualClock(int64_t ns) {
  g_manualNs.store(ns);
  g_source.store(&ManualNanoseconds);
}

void AdvanceManualClock(int64_t ns) { g_manualNs.fetch_add(ns); }

void ResetTimer() {
  std::lock_guard<std::mutex> lock(g_initMutex);
  g_started.store(false, std::memory_order_release);
  g_baseNs.store(0);
}

// The engine's millisecond clock, counted from InitTimer on a monotonic source.
//
// Safe to call from any thread. Tests replace the source (SetClockSource, or the manual clock)
// to set the time exactly instead of sleeping.
#pragma once

#include <cstdint>

// Reads the base time when the clock has not started yet; a second call does nothing.
void InitTimer();
// Whole milliseconds since InitTimer, truncated toward zero (1.9999 ms gives 1); 0 before
// InitTimer. The 64-bit difference is taken in nanoseconds, so no resolution is lost however
// long the game runs; the 32-bit result wraps after 24.8 days, and callers only use
// differences.
int32_t GetTimeMs();

// A source of monotonic nanoseconds. Null restores the system's monotonic clock.
using ClockSource = int64_t (*)();
void SetClockSource(ClockSource source);
// Switches to a manual clock standing at ns nanoseconds (for tests); AdvanceManualClock moves it.
void SetManualClock(int64_t ns);
void AdvanceManualClock(int64_t ns);
// Stops the clock again, as before InitTimer (for tests).
void ResetTimer();

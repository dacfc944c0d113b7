#pragma once
// The frame clock: the frame counter and the frame time that every floor reads (the texture and
// glyph caches, the raw file cache, the audio update, materials, water, the object floor). The
// renderer's frame tick advances it once per presented picture; engine start resets it.
//
// Main thread only for writing; reads from other threads see a recent value (the members are
// atomic, so a worker's read is never torn).

#include <cstdint>

namespace RZ {

// Frame ticks since engine start.
uint32_t FrameCounter();
// The engine time (GetTimeMs) at the last frame tick, in milliseconds.
int32_t FrameTimeMs();
// The length of the last frame in milliseconds, clamped to 0..200; 0 after engine start.
int32_t FrameDtMs();

// Engine start: frame time := now (GetTimeMs), dt := 0. The counter is reset on its own, at its
// place in the start-up order.
void ResetFrameClock();
void ResetFrameCounter();

// The frame tick's step: dt := now - frame time (clamped to 0..200, and 0 for a clock that went
// back), frame time := now, counter + 1.
void AdvanceFrameClock();

namespace testing {
// Puts the clock at a given counter, frame time and dt (tests set it exactly instead of running
// frames; with the millisecond clock's manual source AdvanceFrameClock steps it as a frame would).
void SetFrameClock(uint32_t counter, int32_t timeMs, int32_t dtMs = 0);
}  // namespace testing

}  // namespace RZ

#pragma once
// The frame store under its other names, for code that still uses them: include
// capture/frame_store.h and use CFrameStore and testing::SetFrameRateClock instead.

#include "capture/frame_store.h"

namespace RZ {

using CTextureRenderer = CFrameStore;
inline void SetFrameClock(FrameRateClockFn clock) { testing::SetFrameRateClock(clock); }

}  // namespace RZ

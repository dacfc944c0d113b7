/*
 * Keeps a frame's size and buffer in step: a failed allocation leaves zero and null.
 */
#include "capture/video_frame.h"

#include <new>

namespace RZ {

bool CVideoFrame::Allocate(int32_t w, int32_t h) {
  Free();
  if (w <= 0 || h <= 0) return false;
  // Widened before multiplying to avoid int32_t overflow; 352 x 288 gives 304128.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  pixels.reset(new (std::nothrow) uint8_t[bytes]());
  if (!pixels) return false;
  width = w;
  height = h;
  return true;
}

void CVideoFrame::Free() {
  pixels.reset();
  width = 0;
  height = 0;
}

}  // namespace RZ

/*
 * Forwards frame and rate queries to the frame store, if there is one.
 */
#include "capture/webcam.h"

namespace RZ {

CFrameAccess CWebcam::GetNewestFrame(int32_t& sequence) const {
  if (renderer == nullptr) return CFrameAccess();
  CFrameAccess frame = renderer->LockNewest();
  // Read under the lock that frame holds, so number and pixels belong together.
  sequence = frame.sequence();
  return frame;
}

float CWebcam::GetAverageFps() const { return renderer ? renderer->GetAverageFps() : 0.0f; }

int32_t CWebcam::GetFpsSampleCount() const { return renderer ? renderer->GetFpsSampleCount() : 0; }

}  // namespace RZ

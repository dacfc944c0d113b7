// The capture handle: the one camera of the program as the camera view sees it. It reads the
// newest frame and the frame rate from a frame store; its capture side (device choice, the capture
// graph, starting and stopping) points `renderer` at the frame store of its capture object.
#pragma once

#include <cstdint>

#include "capture/frame_store.h"
#include "capture/video_frame.h"

namespace RZ {

class CWebcam {
 public:
  // The newest frame. Without a frame store the result holds no pixels and `sequence` is left
  // as it was; otherwise `sequence` receives the frame's sequence number. The frame's own size is
  // in the result; it equals width x height unless the producer changed the format.
  CFrameAccess GetNewestFrame(int32_t& sequence) const;

  // 0 without a frame store.
  float GetAverageFps() const;
  int32_t GetFpsSampleCount() const;

  // The negotiated picture size, copied from the frame store when capture starts (0 before).
  int32_t width = 0;
  int32_t height = 0;

  // The frame store of the capture object (owned there); null while there is none.
  CFrameStore* renderer = nullptr;

  // ---- capture side: device choice and the capture graph ----
  CWebcam() = default;
  ~CWebcam();  // stops the capture
  CWebcam(const CWebcam&) = delete;
  CWebcam& operator=(const CWebcam&) = delete;
  // A new capture object and its graph; false when the graph cannot be built.
  bool Create();
  // Starts the capture; on success width and height := the frame store's.
  bool Start();
  // Releases the capture object and deletes it.
  void Stop();
  // The capture object (owned); null before Create and after Stop.
  class CWebcamCapture* capture = nullptr;
};

}  // namespace RZ

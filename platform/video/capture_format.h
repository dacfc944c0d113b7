// The format side of a capture device, in the shape the capture code negotiates with: read the
// current format, ask for another size, read it back.
#pragma once

#include <cstdint>

namespace qim::video {

struct CaptureFormat {
  int32_t width = 0;
  int32_t height = 0;
  // Frames per second; 0 when the device does not say.
  float fps = 0.0f;
};

class IStreamConfig {
 public:
  virtual ~IStreamConfig() = default;
  // The device's current format; false when it cannot be read.
  virtual bool GetFormat(CaptureFormat* format) = 0;
  // Asks for width x height at fps frames per second. False when the device refuses; a device may
  // still change its current format on a refused try, so callers read it back with GetFormat.
  virtual bool SetFormat(int32_t width, int32_t height, float fps) = 0;
};

}  // namespace qim::video

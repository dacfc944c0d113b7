// The format control of a GStreamer capture device. GStreamer cannot change a camera's format
// before it streams, so a size is "accepted" when the device lists it; the accepted size becomes
// the current one and is pinned in the caps in front of the converter (left alone, the source
// would pick its largest mode).
#pragma once

#include <cstdint>

#include "platform/video/capture_format.h"

struct _GstCaps;
struct _GstDevice;

namespace qim::video {

// What is pinned between the source and the converter.
struct PinnedFormat {
  int32_t width = 0;
  int32_t height = 0;
  bool jpeg = false;         // the size exists only as JPEG: a decoder goes in front
  bool framerate30 = false;  // the device lists 30/1 at that size
};

class DeviceStreamConfig : public IStreamConfig {
 public:
  // caps: what the device offers (a reference is taken). current: the format the device is in,
  // when known; otherwise the first listed size (and its rate, when fixed) stands for it.
  DeviceStreamConfig(_GstCaps* caps, const CaptureFormat* current);
  ~DeviceStreamConfig() override;
  DeviceStreamConfig(const DeviceStreamConfig&) = delete;
  DeviceStreamConfig& operator=(const DeviceStreamConfig&) = delete;

  // For a device of the list: the current format from V4L2 for a V4L2 node, from the test
  // camera's description for a test camera, else from its caps.
  static DeviceStreamConfig* FromDevice(_GstDevice* device);

  bool GetFormat(CaptureFormat* format) override;
  bool SetFormat(int32_t width, int32_t height, float fps) override;

  // The caps to pin for the current size.
  PinnedFormat Plan() const;

 private:
  bool Lists(const char* media, int32_t width, int32_t height, bool framerate30) const;

  _GstCaps* caps_;
  CaptureFormat current_;
  bool has_current_ = false;
};

}  // namespace qim::video

// The current format of a V4L2 capture node, which GStreamer has no call for.
#pragma once

#include "platform/video/capture_format.h"

namespace qim::video {

// Reads the size (VIDIOC_G_FMT) and frame interval (VIDIOC_G_PARM) of the device at path.
// fps is 0 when the driver gives no interval. False when the node cannot be opened or queried.
bool ReadV4l2CurrentFormat(const char* path, CaptureFormat* format);

// Frames per second of a frame interval numerator/denominator; 0 when either is 0.
float FpsFromInterval(uint32_t numerator, uint32_t denominator);

}  // namespace qim::video

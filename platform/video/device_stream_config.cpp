/*
 * Answers format questions from a device's listed caps, without streaming. FromDevice gathers the
 * caps and, where it can, the current format; SetFormat moves the current size to another listed
 * one, and Plan turns whatever size is current into what the pipeline pins. Lists is the test
 * behind both, and both prefer raw video to JPEG, so they agree on the same size.
 */
#include "platform/video/device_stream_config.h"

#include <gst/gst.h>

#include <cstring>

#include "platform/video/test_cameras.h"
#include "platform/video/v4l2_format.h"

namespace qim::video {
namespace {

const char* const kRaw = "video/x-raw";
const char* const kJpeg = "image/jpeg";

// The first structure's fixed size and rate, if it has them.
bool FirstListedFormat(GstCaps* caps, CaptureFormat* format) {
  if (!caps || gst_caps_is_any(caps) || gst_caps_get_size(caps) == 0) return false;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  CaptureFormat f;
  int w = 0, h = 0;
  // These reads fail for a range or a list, leaving 0x0; Plan then returns a zero size, which
  // ConnectElement refuses.
  if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
    f.width = w;
    f.height = h;
  }
  int num = 0, den = 0;
  if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0) {
    f.fps = static_cast<float>(num) / static_cast<float>(den);
  }
  *format = f;
  return true;
}

}  // namespace

// Null caps become empty caps, so Lists simply finds nothing and the destructor can release
// without a check.
DeviceStreamConfig::DeviceStreamConfig(_GstCaps* caps, const CaptureFormat* current)
    : caps_(caps ? gst_caps_ref(caps) : gst_caps_new_empty()) {
  if (current) {
    current_ = *current;
    has_current_ = true;
  } else {
    has_current_ = FirstListedFormat(caps_, &current_);
  }
}

DeviceStreamConfig::~DeviceStreamConfig() { gst_caps_unref(caps_); }

DeviceStreamConfig* DeviceStreamConfig::FromDevice(_GstDevice* device) {
  GstCaps* caps = gst_device_get_caps(device);
  GstStructure* props = gst_device_get_properties(device);
  const char* api = props ? gst_structure_get_string(props, "device.api") : nullptr;
  const char* path = props ? gst_structure_get_string(props, "device.path") : nullptr;
  CaptureFormat current;
  bool known = false;
  if (api && std::strcmp(api, "v4l2") == 0) {
    known = ReadV4l2CurrentFormat(path, &current);
  } else if (api && std::strcmp(api, kTestCameraApi) == 0) {
    int w = 0, h = 0, fps = 0;
    known = gst_structure_get_int(props, "qim.current-width", &w) &&
            gst_structure_get_int(props, "qim.current-height", &h) &&
            gst_structure_get_int(props, "qim.current-fps", &fps);
    current.width = w;
    current.height = h;
    current.fps = static_cast<float>(fps);
  }
  // When the current format could not be read, null is passed and the constructor falls back to
  // the caps. The caller owns the new object.
  auto* config = new DeviceStreamConfig(caps, known ? &current : nullptr);
  if (caps) gst_caps_unref(caps);
  if (props) gst_structure_free(props);
  return config;
}

bool DeviceStreamConfig::GetFormat(CaptureFormat* format) {
  if (!has_current_) return false;
  *format = current_;
  return true;
}

bool DeviceStreamConfig::Lists(const char* media, int32_t width, int32_t height, bool framerate30) const {
  GstStructure* want = gst_structure_new(media, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
  if (framerate30) gst_structure_set(want, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
  bool found = false;
  for (guint i = 0; !found && i < gst_caps_get_size(caps_); ++i) {
    // Intersection rather than equality, so ranges count: width 640 matches a listed 1 to 1920. A
    // structure without a framerate field matches 30/1 as well.
    found = gst_structure_can_intersect(gst_caps_get_structure(caps_, i), want);
  }
  gst_structure_free(want);
  return found;
}

bool DeviceStreamConfig::SetFormat(int32_t width, int32_t height, float fps) {
  if (width <= 0 || height <= 0) return false;
  bool raw = Lists(kRaw, width, height, false);
  const char* media = raw ? kRaw : kJpeg;
  // A refusal leaves the current format as it was.
  if (!raw && !Lists(kJpeg, width, height, false)) return false;
  current_.width = width;
  current_.height = height;
  // The requested rate when listed at that size; otherwise the source takes what it has.
  current_.fps = (fps == 30.0f && Lists(media, width, height, true)) ? 30.0f : 0.0f;
  has_current_ = true;
  return true;
}

// Decided afresh from the size, since that may have come from the driver without any SetFormat. A
// current 1280x720 listed only as image/jpeg gives jpeg true. The rate ignores current_.fps: 30/1
// is pinned wherever it is listed.
PinnedFormat DeviceStreamConfig::Plan() const {
  PinnedFormat plan;
  plan.width = current_.width;
  plan.height = current_.height;
  if (plan.width <= 0 || plan.height <= 0) return plan;
  bool raw = Lists(kRaw, plan.width, plan.height, false);
  plan.jpeg = !raw && Lists(kJpeg, plan.width, plan.height, false);
  plan.framerate30 = Lists(plan.jpeg ? kJpeg : kRaw, plan.width, plan.height, true);
  return plan;
}

}  // namespace qim::video

// The list of video capture devices, in a stable order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct _GstDevice;

namespace qim::video {

// At most this many devices are listed.
inline constexpr size_t kMaxCaptureDevices = 31;

class CaptureDevice {
 public:
  CaptureDevice() = default;
  CaptureDevice(_GstDevice* device, std::u16string name, std::string path);  // takes a reference
  ~CaptureDevice();
  CaptureDevice(CaptureDevice&& other) noexcept;
  CaptureDevice& operator=(CaptureDevice&& other) noexcept;
  CaptureDevice(const CaptureDevice&) = delete;
  CaptureDevice& operator=(const CaptureDevice&) = delete;

  // The display name (the driver's card name); empty when the device has none.
  const std::u16string& name() const { return name_; }
  // "/dev/videoN" for V4L2 nodes, "qimtest:N" for test cameras.
  const std::string& path() const { return path_; }
  _GstDevice* gst() const { return device_; }

 private:
  _GstDevice* device_ = nullptr;
  std::u16string name_;
  std::string path_;
};

// V4L2 capture devices (or, while QIM_TEST_CAMERAS is set, the test cameras only), sorted by
// device path with numbers compared by value ("/dev/video2" before "/dev/video10"); the first
// max of them. GStreamer must be initialised.
std::vector<CaptureDevice> EnumerateCaptureDevices(size_t max = kMaxCaptureDevices);

// Negative, 0 or positive as a sorts before, with b or after b; digit runs compare by value.
int CompareDevicePaths(std::string_view a, std::string_view b);

}  // namespace qim::video

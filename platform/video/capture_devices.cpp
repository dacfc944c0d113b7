/*
 * Asks GStreamer's device monitor for video sources and turns the ones it keeps into move-only
 * handles, each owning one reference to its device. EnumerateCaptureDevices filters by provider,
 * removes repeated paths, sorts with CompareDevicePaths and only then cuts the list to max, so a
 * position in the result stays the same from call to call while the same devices are present.
 */
#include "platform/video/capture_devices.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

#include "platform/fs/utf.h"
#include "platform/video/test_cameras.h"
#include "platform/video/video_runtime.h"

namespace qim::video {

CaptureDevice::CaptureDevice(_GstDevice* device, std::u16string name, std::string path)
    : device_(device ? static_cast<GstDevice*>(gst_object_ref(device)) : nullptr),
      name_(std::move(name)),
      path_(std::move(path)) {}

CaptureDevice::~CaptureDevice() {
  if (device_) gst_object_unref(device_);
}

CaptureDevice::CaptureDevice(CaptureDevice&& other) noexcept
    : device_(other.device_), name_(std::move(other.name_)), path_(std::move(other.path_)) {
  // The moved-from object gives up its reference; otherwise both destructors would release the
  // same one.
  other.device_ = nullptr;
}

CaptureDevice& CaptureDevice::operator=(CaptureDevice&& other) noexcept {
  if (this != &other) {
    if (device_) gst_object_unref(device_);
    device_ = other.device_;
    other.device_ = nullptr;
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
  }
  return *this;
}

int CompareDevicePaths(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;  // leading zeros do not change the value
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // With leading zeros skipped, the longer run is the larger number: in "/dev/video2" and
      // "/dev/video10" the runs are 1 and 2 digits long, so the first sorts first. Nothing is
      // converted to an integer, so a long run cannot overflow.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
      if (c != 0) return c;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;  // "07" after "7"
      i = ei;
      j = ej;
      continue;
    }
    // Compared as unsigned bytes so that non-ASCII characters sort the same whether char is signed
    // or not.
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::vector<CaptureDevice> EnumerateCaptureDevices(size_t max) {
  std::vector<CaptureDevice> result;
  // An empty list stands for both a failed start and no cameras; GstCaptureBackend::ListDevices
  // calls InitVideoRuntime itself to tell them apart.
  if (!InitVideoRuntime()) return result;
  const bool test_only = TestCamerasEnabled();

  // Every video source, whatever it offers: a camera with no format we can convert is still
  // listed, and then reported as unusable when it starts. Showing all devices keeps a sound
  // server's or another camera stack's provider from hiding the V4L2 nodes.
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  gst_device_monitor_set_show_all_devices(monitor, TRUE);
  GList* devices = gst_device_monitor_get_devices(monitor);

  for (GList* item = devices; item; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    GstStructure* props = gst_device_get_properties(device);
    const char* api = props ? gst_structure_get_string(props, "device.api") : nullptr;
    const char* path = props ? gst_structure_get_string(props, "device.path") : nullptr;
    bool keep = api && path && (test_only ? std::strcmp(api, kTestCameraApi) == 0 : std::strcmp(api, "v4l2") == 0);
    if (keep) {
      // Two providers may list one node (show-all): keep the first.
      bool duplicate = false;
      for (const CaptureDevice& d : result) duplicate |= d.path() == path;
      if (!duplicate) {
        gchar* name = gst_device_get_display_name(device);
        result.emplace_back(device, name ? Utf8ToUtf16(name) : std::u16string(), path);
        g_free(name);
      }
    }
    // api and path point into props, so it is freed only after both have been used.
    if (props) gst_structure_free(props);
  }
  // Frees the list and its references; kept devices survive because each CaptureDevice took its
  // own.
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);

  std::stable_sort(result.begin(), result.end(), [](const CaptureDevice& a, const CaptureDevice& b) {
    return CompareDevicePaths(a.path(), b.path()) < 0;
  });
  // Cut after sorting: with max 2, video10, video2 and video0 give video0 and video2, whatever
  // order the monitor used.
  if (result.size() > max) result.erase(result.begin() + static_cast<ptrdiff_t>(max), result.end());
  VideoTrace("%zu capture device(s)", result.size());
  return result;
}

}  // namespace qim::video

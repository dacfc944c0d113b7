/*
 * Asks a V4L2 device node directly for its current frame size and rate, using a short-lived
 * descriptor.
 */
#include "platform/video/v4l2_format.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qim::video {
namespace {
// Repeats a call interrupted by a signal, so EINTR is not taken for a driver failure.
int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}
}  // namespace

float FpsFromInterval(uint32_t numerator, uint32_t denominator) {
  if (numerator == 0 || denominator == 0) return 0.0f;
  // The interval is seconds per frame, hence the inversion: 1/30 gives 30, 1001/30000 about 29.97.
  return static_cast<float>(denominator) / static_cast<float>(numerator);
}

bool ReadV4l2CurrentFormat(const char* path, CaptureFormat* format) {
  if (!path || !*path) return false;
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_format fmt;
  std::memset(&fmt, 0, sizeof fmt);
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  bool ok = Ioctl(fd, VIDIOC_G_FMT, &fmt) == 0;
  CaptureFormat result;
  if (ok) {
    result.width = static_cast<int32_t>(fmt.fmt.pix.width);
    result.height = static_cast<int32_t>(fmt.fmt.pix.height);
    v4l2_streamparm parm;
    std::memset(&parm, 0, sizeof parm);
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The rate is optional: failure here still returns the size.
    if (Ioctl(fd, VIDIOC_G_PARM, &parm) == 0) {
      result.fps =
          FpsFromInterval(parm.parm.capture.timeperframe.numerator, parm.parm.capture.timeperframe.denominator);
    }
  }
  close(fd);
  // The caller's format is untouched on failure.
  if (ok) *format = result;
  return ok;
}

}  // namespace qim::video

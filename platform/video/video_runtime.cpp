/*
 * Starts GStreamer once for the process and passes formatted trace lines to a replaceable hook.
 */
#include "platform/video/video_runtime.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/video/test_cameras.h"

namespace qim::video {
namespace {
std::atomic<TraceHook> g_trace{nullptr};
}

bool InitVideoRuntime() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ok = gst_init_check(nullptr, nullptr, &error);
    if (!ok) {
      // Seen only if the hook was set before the first call.
      VideoTrace("GStreamer cannot start: %s", error ? error->message : "unknown error");
      if (error) g_error_free(error);
    }
  });
  // Outside the once block, so setting the variable later still registers the provider.
  if (ok && TestCamerasEnabled()) RegisterTestCameraProvider();
  return ok;
}

void SetVideoTraceHook(TraceHook hook) { g_trace.store(hook); }

void VideoTrace(const char* format, ...) {
  TraceHook hook = g_trace.load();
  if (!hook) return;
  // Longer lines are cut to 511 characters.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  hook(line);
}

}  // namespace qim::video

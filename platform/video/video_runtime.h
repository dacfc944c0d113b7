// GStreamer for the whole process: started once, never shut down (GStreamer cannot be started
// again after a shutdown), and the debug trace that the capture code writes to.
#pragma once

namespace qim::video {

// Starts GStreamer on first use; registers the test cameras whenever QIM_TEST_CAMERAS is set.
// False when GStreamer cannot start.
bool InitVideoRuntime();

// The capture code's debug trace. Discarded unless a hook is set (camtool prints it).
using TraceHook = void (*)(const char* line);
void SetVideoTraceHook(TraceHook hook);
void VideoTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qim::video

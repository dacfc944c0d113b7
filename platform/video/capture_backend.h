// The capture operations the game's capture code performs, in its own order: build the graph,
// list the devices, take one, negotiate its format, connect it to the frame sink, run, stop.
// The GStreamer backend is the real one; tests drive the capture code through fakes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/capture_format.h"
#include "platform/video/frame_sink.h"
#include "platform/video/start_error.h"

namespace qim::video {

class ICaptureBackend {
 public:
  virtual ~ICaptureBackend() = default;

  // Prepares the graph up to the renderer; opens no device.
  virtual bool BuildGraph() = 0;
  // The names of up to max devices in a stable order (empty names allowed). False when the
  // devices cannot be listed at all.
  virtual bool ListDevices(size_t max, std::vector<std::u16string>* names) = 0;
  // Takes device index (of the last listing) as the capture source.
  virtual bool SelectDevice(size_t index) = 0;
  // The selected device's format control; null when it has none.
  virtual IStreamConfig* StreamConfig() = 0;
  // Connects the selected device, at its current format, to sink. False when the stream cannot
  // be connected (device in use, no path to 24-bit BGR).
  virtual bool Connect(FrameSink* sink) = 0;
  // Starts the stream (bounded wait for the first frame or error).
  virtual StartOutcome Run() = 0;
  // Stops the stream; no delivery into the sink after it returns.
  virtual void Stop() = 0;
};

// The GStreamer backend. start_timeout_ms bounds the wait of Run.
std::unique_ptr<ICaptureBackend> CreateGstCaptureBackend(int start_timeout_ms = 3000);

}  // namespace qim::video

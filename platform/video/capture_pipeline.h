// The capture pipeline: camera source, pinned caps, (JPEG decoder,) converter to BGR and the
// renderer sink whose callback hands each frame to a FrameSink, flipped to bottom-up rows.
//
//   <device element "Capture"> ! capsfilter(W x H [, 30/1]) [! jpegdec] ! videoconvert
//     ! capsfilter(BGR) ! appsink "TEXTURERENDERER"
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/video/device_stream_config.h"
#include "platform/video/frame_sink.h"
#include "platform/video/start_error.h"

struct _GstElement;
struct _GstDevice;

namespace qim::video {

class CapturePipeline {
 public:
  CapturePipeline() = default;
  ~CapturePipeline();  // stops first
  CapturePipeline(const CapturePipeline&) = delete;
  CapturePipeline& operator=(const CapturePipeline&) = delete;

  // Makes the pipeline, the converter and the renderer sink; opens no device. False when
  // GStreamer cannot start or an element is missing (its name goes to the trace).
  bool Build();
  bool built() const { return pipeline_ != nullptr; }

  // Adds the device's element and links it through the pinned format to the renderer, which
  // delivers into sink (it must outlive the pipeline's run). False when the stream cannot be
  // connected; the pipeline then stays unlinked.
  bool Connect(_GstDevice* device, const PinnedFormat& format, FrameSink* sink);
  // The same with a source element made by the caller (a floating element passes to the
  // pipeline; otherwise the pipeline takes a reference of its own).
  bool ConnectElement(_GstElement* source, const PinnedFormat& format, FrameSink* sink);

  // Sets the pipeline playing and waits up to timeout_ms for the first frame or the first error.
  // No frame and no error within the wait counts as running (frames may still come).
  StartOutcome Run(int timeout_ms);

  // Stops the stream; after it returns no frame is delivered any more. Safe to call twice.
  void Stop();

  // The first error's text ("" when none), for the trace and the tool.
  std::string first_error() const;
  uint64_t delivered_frames() const { return delivered_.load(std::memory_order_relaxed); }
  uint64_t dropped_frames() const { return dropped_.load(std::memory_order_relaxed); }

  // Called on the streaming thread for each sample (public for the C callbacks).
  void OnSample(void* sample);
  void OnBusError(int domain, int32_t code, const char* message);

 private:
  _GstElement* pipeline_ = nullptr;
  _GstElement* convert_ = nullptr;
  _GstElement* renderer_ = nullptr;
  bool connected_ = false;
  FrameSink* sink_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool got_sample_ = false;
  bool got_error_ = false;
  ErrorDomain error_domain_ = ErrorDomain::kOther;
  int32_t error_code_ = 0;
  std::string error_text_;

  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> drop_traced_{false};
};

}  // namespace qim::video

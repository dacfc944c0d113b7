// The capture backend on GStreamer: device monitor, V4L2 or caps format control, pipeline.

#include <gst/gst.h>

#include <memory>

#include "platform/video/capture_backend.h"
#include "platform/video/capture_devices.h"
#include "platform/video/capture_pipeline.h"
#include "platform/video/device_stream_config.h"
#include "platform/video/video_runtime.h"

namespace qim::video {
namespace {

// Keeps the chosen device between the separate calls of the interface: SelectDevice makes its
// source element and format control, the caller negotiates through StreamConfig, and Connect hands
// the element and the resulting plan to the pipeline. source_ holds a reference only between
// SelectDevice and Connect.
class GstCaptureBackend : public ICaptureBackend {
 public:
  explicit GstCaptureBackend(int timeout_ms) : timeout_ms_(timeout_ms) {}
  ~GstCaptureBackend() override {
    Stop();
    DropSource();
  }

  bool BuildGraph() override { return pipeline_.Build(); }

  bool ListDevices(size_t max, std::vector<std::u16string>* names) override {
    // Checked here because an empty listing alone would not show whether GStreamer failed to
    // start.
    if (!InitVideoRuntime()) return false;
    devices_ = EnumerateCaptureDevices(max);
    names->clear();
    for (const CaptureDevice& d : devices_) names->push_back(d.name());
    return true;
  }

  bool SelectDevice(size_t index) override {
    if (index >= devices_.size()) return false;
    DropSource();
    // Points into devices_, so it is good only until the next listing; select again after one.
    selected_ = &devices_[index];
    VideoTrace("capture device %s", selected_->path().c_str());
    // Taking the device means making its source element; a device that gives none is unusable.
    source_ = gst_device_create_element(selected_->gst(), "Capture");
    if (!source_) {
      VideoTrace("the device gives no source element");
      selected_ = nullptr;
      return false;
    }
    // Turns the floating reference into an owned one, which DropSource or Connect later releases.
    gst_object_ref_sink(source_);
    config_.reset(DeviceStreamConfig::FromDevice(selected_->gst()));
    return true;
  }

  IStreamConfig* StreamConfig() override { return config_.get(); }

  bool Connect(FrameSink* sink) override {
    if (!selected_ || !config_ || !source_) return false;
    // Read only now, so it reflects the last size that SetFormat accepted.
    PinnedFormat plan = config_->Plan();
    VideoTrace("pinned %dx%d%s%s", plan.width, plan.height, plan.jpeg ? " jpeg" : "", plan.framerate30 ? " 30/1" : "");
    GstElement* source = source_;
    source_ = nullptr;  // the pipeline takes it
    bool connected = pipeline_.ConnectElement(source, plan, sink);
    // ConnectElement took its own reference, so this one is released whether it succeeded or not.
    // With source_ now null, another Connect needs a new SelectDevice first.
    gst_object_unref(source);
    return connected;
  }

  StartOutcome Run() override {
    StartOutcome outcome = pipeline_.Run(timeout_ms_);
    if (outcome != StartOutcome::kRunning) {
      VideoTrace("camera start failed: %s", pipeline_.first_error().c_str());
    }
    return outcome;
  }

  void Stop() override { pipeline_.Stop(); }

 private:
  void DropSource() {
    if (source_) gst_object_unref(source_);
    // Cleared so that a repeated call does not release the element twice.
    source_ = nullptr;
  }

  int timeout_ms_;
  CapturePipeline pipeline_;
  std::vector<CaptureDevice> devices_;
  CaptureDevice* selected_ = nullptr;
  std::unique_ptr<DeviceStreamConfig> config_;
  GstElement* source_ = nullptr;
};

}  // namespace

std::unique_ptr<ICaptureBackend> CreateGstCaptureBackend(int start_timeout_ms) {
  return std::make_unique<GstCaptureBackend>(start_timeout_ms);
}

}  // namespace qim::video

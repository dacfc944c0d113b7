/*
 * Runs a camera stream and passes its frames to a FrameSink. The calls go Build, then Connect or
 * ConnectElement, then Run and Stop; connecting needs a built pipeline and Run a connected one.
 * While playing, NewSample calls OnSample on a streaming thread, and BusSync calls OnBusError on
 * the posting thread. These two set got_sample_ and got_error_ under mutex_ and signal changed_,
 * which is what Run waits on. The callbacks hold a raw pointer to the CapturePipeline, so the
 * stream must stop before that object goes away.
 */
#include "platform/video/capture_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>

#include "platform/video/video_runtime.h"

namespace qim::video {

// OnBusError stores GStreamer's raw error code and Run hands it to ClassifyStartError, so these
// constants must equal the library's own values. A mismatch stops the build instead of quietly
// sorting errors into the wrong outcome.
static_assert(kCoreErrorNegotiation == GST_CORE_ERROR_NEGOTIATION);
static_assert(kCoreErrorCaps == GST_CORE_ERROR_CAPS);
static_assert(kResourceErrorFailed == GST_RESOURCE_ERROR_FAILED);
static_assert(kResourceErrorNotFound == GST_RESOURCE_ERROR_NOT_FOUND);
static_assert(kResourceErrorBusy == GST_RESOURCE_ERROR_BUSY);
static_assert(kResourceErrorOpenRead == GST_RESOURCE_ERROR_OPEN_READ);
static_assert(kResourceErrorOpenWrite == GST_RESOURCE_ERROR_OPEN_WRITE);
static_assert(kResourceErrorOpenReadWrite == GST_RESOURCE_ERROR_OPEN_READ_WRITE);
static_assert(kResourceErrorSettings == GST_RESOURCE_ERROR_SETTINGS);
static_assert(kResourceErrorNotAuthorized == GST_RESOURCE_ERROR_NOT_AUTHORIZED);

namespace {

ErrorDomain DomainOf(GQuark domain) {
  if (domain == GST_CORE_ERROR) return ErrorDomain::kCore;
  if (domain == GST_LIBRARY_ERROR) return ErrorDomain::kLibrary;
  if (domain == GST_RESOURCE_ERROR) return ErrorDomain::kResource;
  if (domain == GST_STREAM_ERROR) return ErrorDomain::kStream;
  return ErrorDomain::kOther;
}

GstFlowReturn NewSample(GstAppSink* sink, gpointer user) {
  // The pulled sample belongs to this function and is released here, so OnSample must not keep it.
  // Null means end of stream or a stopped sink.
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample) {
    static_cast<CapturePipeline*>(user)->OnSample(sample);
    gst_sample_unref(sample);
  }
  // OK is returned even for a frame that OnSample dropped, so that one bad frame does not end the
  // stream.
  return GST_FLOW_OK;
}

// Runs on whichever thread posts: records the first error for Start, traces everything, and
// drops the message so nothing piles up on a bus nobody reads.
GstBusSyncReply BusSync(GstBus*, GstMessage* message, gpointer user) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      bool is_error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
      if (is_error) {
        gst_message_parse_error(message, &error, &debug);
      } else {
        gst_message_parse_warning(message, &error, &debug);
      }
      VideoTrace("%s from %s: %s (%s)", is_error ? "error" : "warning", GST_MESSAGE_SRC_NAME(message),
                 error ? error->message : "?", debug ? debug : "");
      if (is_error && error) {
        static_cast<CapturePipeline*>(user)->OnBusError(static_cast<int>(DomainOf(error->domain)), error->code,
                                                        error->message);
      }
      if (error) g_error_free(error);
      g_free(debug);
      break;
    }
    default:
      break;
  }
  return GST_BUS_DROP;
}

GstElement* Make(const char* factory, const char* name) {
  GstElement* e = gst_element_factory_make(factory, name);
  if (!e) VideoTrace("missing GStreamer element %s", factory);
  return e;
}

}  // namespace

CapturePipeline::~CapturePipeline() {
  // Stopping first ends the streaming threads; clearing the handler then cuts the last way for a
  // message to reach this object, should someone else still hold the bus.
  Stop();
  if (pipeline_) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
  }
}

bool CapturePipeline::Build() {
  if (pipeline_) return true;
  if (!InitVideoRuntime()) return false;
  GstElement* pipeline = gst_pipeline_new("capture");
  GstElement* convert = Make("videoconvert", nullptr);
  GstElement* bgr = Make("capsfilter", nullptr);
  GstElement* renderer = Make("appsink", "TEXTURERENDERER");
  if (!pipeline || !convert || !bgr || !renderer) {
    for (GstElement* e : {pipeline, convert, bgr, renderer}) {
      if (e) gst_object_unref(e);
    }
    return false;
  }
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
  g_object_set(bgr, "caps", caps, nullptr);
  // Frames are delivered as they arrive, without waiting for the clock, and at most one is queued:
  // a slow consumer loses the older frame instead of falling behind.
  g_object_set(renderer, "caps", caps, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE,
               nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks = {};
  callbacks.new_sample = NewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(renderer), &callbacks, this, nullptr);

  gst_bin_add_many(GST_BIN(pipeline), convert, bgr, renderer, nullptr);
  if (!gst_element_link_many(convert, bgr, renderer, nullptr)) {
    VideoTrace("cannot link the converter to the renderer");
    // The bin owns the three elements by now, so releasing it releases them too.
    gst_object_unref(pipeline);
    return false;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, BusSync, this, nullptr);
  gst_object_unref(bus);
  // Stored only once all steps have succeeded, so a failed Build leaves built() false and may be
  // called again.
  pipeline_ = pipeline;
  convert_ = convert;
  renderer_ = renderer;
  return true;
}

bool CapturePipeline::Connect(_GstDevice* device, const PinnedFormat& format, FrameSink* sink) {
  if (!pipeline_ || connected_ || !device) return false;
  GstElement* source = gst_device_create_element(device, "Capture");
  if (!source) {
    VideoTrace("the device gives no source element");
    return false;
  }
  return ConnectElement(source, format, sink);
}

bool CapturePipeline::ConnectElement(_GstElement* source, const PinnedFormat& format, FrameSink* sink) {
  if (!source) return false;
  // A floating element hands over its one reference; an element the caller owns gets a second.
  // Each return below gives back exactly this one, so a refused floating source is destroyed and a
  // caller's own is not.
  gst_object_ref_sink(source);
  if (!pipeline_ || connected_ || !sink || format.width <= 0 || format.height <= 0) {
    gst_object_unref(source);
    return false;
  }
  GstElement* pin = Make("capsfilter", "camcaps");
  GstElement* decode = format.jpeg ? Make("jpegdec", nullptr) : nullptr;
  if (!pin || (format.jpeg && !decode)) {
    if (pin) gst_object_unref(pin);
    if (decode) gst_object_unref(decode);
    gst_object_unref(source);
    return false;
  }
  GstCaps* caps = gst_caps_new_simple(format.jpeg ? "image/jpeg" : "video/x-raw", "width", G_TYPE_INT, format.width,
                                      "height", G_TYPE_INT, format.height, nullptr);
  // Pinned only when the device lists it; a rate it does not offer would make negotiation fail.
  if (format.framerate30) gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
  g_object_set(pin, "caps", caps, nullptr);
  gst_caps_unref(caps);

  gst_bin_add_many(GST_BIN(pipeline_), source, pin, nullptr);
  if (decode) gst_bin_add(GST_BIN(pipeline_), decode);
  gst_object_unref(source);  // the bin holds it now
  bool linked = decode ? gst_element_link_many(source, pin, decode, convert_, nullptr)
                       : gst_element_link_many(source, pin, convert_, nullptr);
  if (!linked) {
    VideoTrace("the camera cannot be linked at %dx%d", format.width, format.height);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = sink;
    width_ = format.width;
    height_ = format.height;
  }
  connected_ = true;
  return true;
}

StartOutcome CapturePipeline::Run(int timeout_ms) {
  if (!pipeline_ || !connected_) return StartOutcome::kFailed;
  // Called without mutex_: a failing element can post its error on this very thread, and
  // OnBusError would then deadlock on the lock.
  GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  std::unique_lock<std::mutex> lock(mutex_);
  if (change != GST_STATE_CHANGE_FAILURE) {
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return got_sample_ || got_error_; });
  }
  // The first error decides, also when the state change failed because of it (a busy device
  // fails to open and says so on the bus).
  if (got_error_ && !got_sample_) return ClassifyStartError(error_domain_, error_code_);
  if (change == GST_STATE_CHANGE_FAILURE) return StartOutcome::kFailed;
  // Reached with a first frame, even if an error came too, and also when the wait simply ran out.
  return StartOutcome::kRunning;
}

// Must not be called from a streaming thread, which would then wait for itself.
void CapturePipeline::Stop() {
  // Joins the streaming threads: no callback runs after this returns.
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
}

std::string CapturePipeline::first_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_text_;
}

void CapturePipeline::OnBusError(int domain, int32_t code, const char* message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Later errors are often consequences of the first, so they must not overwrite the cause.
  if (got_error_) return;
  got_error_ = true;
  error_domain_ = static_cast<ErrorDomain>(domain);
  error_code_ = code;
  error_text_ = message ? message : "";
  changed_.notify_all();
}

void CapturePipeline::OnSample(void* sample_pointer) {
  GstSample* sample = static_cast<GstSample*>(sample_pointer);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  GstVideoInfo info;
  bool ok = buffer && caps && gst_video_info_from_caps(&info, caps) &&
            GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGR && info.width == width_ && info.height == height_;
  GstVideoFrame frame;
  if (ok) ok = gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ);
  if (ok) {
    const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const ptrdiff_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const int32_t w = GST_VIDEO_FRAME_WIDTH(&frame);
    const int32_t h = GST_VIDEO_FRAME_HEIGHT(&frame);
    // Rows may be padded: for 2x3 pixels with stride 8, each row has 6 bytes of pixels, and the
    // sink starts at data + 16 and steps by -8.
    ok = data && stride >= static_cast<ptrdiff_t>(w) * 3 && h > 0;
    // GStreamer's rows run top-down: start from the last one and step back.
    if (ok) ok = sink_->DeliverFrame(data + (h - 1) * stride, -stride, w, h);
    gst_video_frame_unmap(&frame);
  }
  // Also reached when mapping fails or the sink refuses the frame. Such a frame does not set
  // got_sample_, so it does not end the wait in Run; only the first one is traced.
  if (!ok) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    if (!drop_traced_.exchange(true)) VideoTrace("a camera frame of another format was dropped");
    return;
  }
  delivered_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!got_sample_) {
    got_sample_ = true;
    changed_.notify_all();
  }
}

}  // namespace qim::video

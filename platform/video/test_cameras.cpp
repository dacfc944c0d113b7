/*
 * Turns a text description of cameras into GStreamer devices that stand in for capture hardware.
 * ParseTestCameras reads the text into descriptors, and the provider's probe wraps each descriptor
 * in a device object that owns it. Asked for its element, a device builds either a test-pattern
 * bin or a source that fails on purpose. DeviceCaps serves both the listing and the element, so
 * the advertised formats and the delivered ones agree. The provider has to be registered, after
 * GStreamer is initialised, before its devices can be listed.
 */
#include "platform/video/test_cameras.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

namespace qim::video {
namespace {

// Strips spaces and tabs only. The result is a view into the caller's storage, so it lives no
// longer than that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ParseInt(std::string_view s, int32_t* out) {
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one number: "30" passes, while "30fps", an empty string, a leading
  // space or an overflowing value fails and leaves *out untouched.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  *out = v;
  return true;
}

// "<W>x<H>" with both sides in 1..4096.
bool ParseSize(std::string_view s, TestCameraSize* out) {
  // Splits at the first 'x', so "640x480" gives 640 and 480, while "640x480x2" fails because
  // "480x2" is not a number.
  size_t x = s.find('x');
  if (x == std::string_view::npos) return false;
  TestCameraSize size;
  if (!ParseInt(s.substr(0, x), &size.width) || !ParseInt(s.substr(x + 1), &size.height)) return false;
  if (size.width <= 0 || size.height <= 0 || size.width > 4096 || size.height > 4096) return false;
  *out = size;
  return true;
}

// Matches the word exactly, case included. The default name points at a string literal, so it
// stays valid after the call.
bool ParseKind(std::string_view s, TestCameraKind* kind, const char** default_name) {
  struct Entry {
    const char* word;
    TestCameraKind kind;
    const char* name;
  };
  static const Entry kKinds[] = {
      {"ball", TestCameraKind::kBall, "Test Ball"},    {"still", TestCameraKind::kStill, "Test Still"},
      {"noise", TestCameraKind::kNoise, "Test Noise"}, {"busy", TestCameraKind::kBusy, "Test Busy"},
      {"bayer", TestCameraKind::kBayer, "Test Bayer"},
  };
  for (const Entry& e : kKinds) {
    if (s == e.word) {
      *kind = e.kind;
      *default_name = e.name;
      return true;
    }
  }
  return false;
}

// Largest first; DeviceCaps keeps this order in the caps, where earlier entries are preferred.
std::vector<TestCameraSize> DefaultSizes() { return {{640, 480}, {352, 288}, {320, 240}, {176, 144}, {160, 120}}; }

}  // namespace

std::vector<TestCameraDesc> ParseTestCameras(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text == "1" || text == "all") {
    // The shorthand expands to ordinary list text, so the loop below needs no special case for it.
    text = "ball;still;noise;busy;bayer";
  }
  std::vector<TestCameraDesc> cameras;
  while (!text.empty()) {
    size_t end = text.find(';');
    std::string_view entry = Trim(text.substr(0, end));
    // The rest is cut off before any continue below can run; otherwise a skipped entry would be
    // parsed again forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (entry.empty()) continue;

    size_t comma = entry.find(',');
    TestCameraDesc desc;
    const char* default_name = nullptr;
    if (!ParseKind(Trim(entry.substr(0, comma)), &desc.kind, &default_name)) continue;
    desc.name = default_name;
    bool sizes_given = false;
    // Each pass drops the text up to the last comma found and looks for the next one. Both happen
    // before the continue for an option without '=', so the loop still advances. For
    // "ball,fps=15,name=A" the passes see "fps=15" and then "name=A".
    while (comma != std::string_view::npos) {
      entry = entry.substr(comma + 1);
      comma = entry.find(',');
      std::string_view option = entry.substr(0, comma);
      size_t eq = option.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view key = Trim(option.substr(0, eq));
      std::string_view value = Trim(option.substr(eq + 1));
      if (key == "name") {
        desc.name = std::string(value);
      } else if (key == "format" && !value.empty()) {
        desc.format = std::string(value);
      } else if (key == "fps") {
        int32_t fps = 0;
        // A rate outside 1..240 is ignored and the earlier value stays, which is 30 unless another
        // fps option set it.
        if (ParseInt(value, &fps) && fps > 0 && fps <= 240) desc.fps = fps;
      } else if (key == "sizes") {
        sizes_given = true;
        // Sizes are separated by '+', since ',' already ends the option. A malformed size is
        // dropped alone: "640x480+bad+320x240" keeps two. Spaces around a '+' make the
        // neighbouring size malformed.
        while (!value.empty()) {
          size_t plus = value.find('+');
          TestCameraSize size;
          if (ParseSize(value.substr(0, plus), &size)) desc.sizes.push_back(size);
          value = plus == std::string_view::npos ? std::string_view() : value.substr(plus + 1);
        }
      } else if (key == "current") {
        size_t at = value.find('@');
        TestCameraSize size;
        if (ParseSize(value.substr(0, at), &size)) {
          desc.has_current = true;
          desc.current = size;
          // Negative marks "no rate given"; 0 cannot serve because it means an unknown rate.
          desc.current_fps = -1;  // the offered rate, unless given below
          int32_t rate = 0;
          if (at != std::string_view::npos && ParseInt(value.substr(at + 1), &rate) && rate >= 0) {
            desc.current_fps = rate;
          }
        }
      }
    }
    // A list in which every size was malformed falls back too, so no camera ends up without sizes
    // and with empty caps.
    if (!sizes_given || desc.sizes.empty()) desc.sizes = DefaultSizes();
    // Resolved after all options are read, so their order does not matter:
    // "ball,current=320x240,fps=15" ends with a current rate of 15.
    if (desc.has_current && desc.current_fps < 0) desc.current_fps = desc.fps;
    cameras.push_back(std::move(desc));
  }
  return cameras;
}

bool TestCamerasEnabled() { return std::getenv(kTestCamerasVariable) != nullptr; }

}  // namespace qim::video

// ---- GObject types ---------------------------------------------------------------------------
//
// A failing source for the busy and Bayer cameras, a device that builds the camera's element,
// and the provider that lists the devices.

namespace {

using qim::video::TestCameraDesc;
using qim::video::TestCameraKind;

// GObject allocates this as plain C memory and casts between it and its base, so the parent must
// stay the first member.
struct QimTestFailSrc {
  GstBaseSrc parent;
  gboolean busy;
  GstCaps* caps;  // what the source offers (Bayer caps for the Bayer camera)
};
struct QimTestFailSrcClass {
  GstBaseSrcClass parent_class;
};

// Generates the type's get_type function and its parent_class pointer, and binds the _init and
// _class_init functions below by name.
G_DEFINE_TYPE(QimTestFailSrc, qim_test_fail_src, GST_TYPE_BASE_SRC)

GstStaticPadTemplate fail_src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Returning FALSE aborts the start. The error posted first is the resource/busy one that
// ClassifyStartError reads as kTaken.
gboolean FailSrcStart(GstBaseSrc* base) {
  auto* self = reinterpret_cast<QimTestFailSrc*>(base);
  if (self->busy) {
    gchar* name = gst_element_get_name(GST_ELEMENT(base));
    GST_ELEMENT_ERROR(base, RESOURCE, BUSY, ("Device '%s' is busy", name), (nullptr));
    g_free(name);
    return FALSE;
  }
  return TRUE;
}

GstCaps* FailSrcGetCaps(GstBaseSrc* base, GstCaps* filter) {
  auto* self = reinterpret_cast<QimTestFailSrc*>(base);
  // Takes a reference of its own because the caller releases what it gets. Until
  // TestDeviceCreateElement fills in the caps, the source offers anything.
  GstCaps* caps = self->caps ? gst_caps_ref(self->caps) : gst_caps_new_any();
  if (filter) {
    // The intersection is a new object, so the reference taken above is dropped. The order of the
    // filter's entries decides the order of the result.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

GstFlowReturn FailSrcCreate(GstBaseSrc*, guint64, guint, GstBuffer**) {
  // Never produces a picture: nothing downstream can take what this camera offers.
  return GST_FLOW_NOT_NEGOTIATED;
}

void FailSrcFinalize(GObject* object) {
  auto* self = reinterpret_cast<QimTestFailSrc*>(object);
  if (self->caps) gst_caps_unref(self->caps);
  // Chaining up last lets the base class release its own part of the instance.
  G_OBJECT_CLASS(qim_test_fail_src_parent_class)->finalize(object);
}

void qim_test_fail_src_class_init(QimTestFailSrcClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = FailSrcFinalize;
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element_class, &fail_src_template);
  gst_element_class_set_static_metadata(element_class, "Qim failing test camera", "Source/Video",
                                        "A test camera that cannot deliver", "Qim");
  GstBaseSrcClass* base_class = GST_BASE_SRC_CLASS(klass);
  base_class->start = FailSrcStart;
  base_class->get_caps = FailSrcGetCaps;
  base_class->create = FailSrcCreate;
}

void qim_test_fail_src_init(QimTestFailSrc* self) {
  gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

// Builds one caps entry per size, all at the offered rate. The caller owns the result.
GstCaps* DeviceCaps(const TestCameraDesc& desc) {
  GstCaps* caps = gst_caps_new_empty();
  for (const auto& size : desc.sizes) {
    GstStructure* s;
    // Tested before the format, so a format option has no effect on a Bayer camera.
    if (desc.kind == TestCameraKind::kBayer) {
      s = gst_structure_new("video/x-bayer", "format", G_TYPE_STRING, "bggr", "width", G_TYPE_INT, size.width, "height",
                            G_TYPE_INT, size.height, "framerate", GST_TYPE_FRACTION, desc.fps, 1, nullptr);
    } else if (desc.format == "jpeg") {
      s = gst_structure_new("image/jpeg", "width", G_TYPE_INT, size.width, "height", G_TYPE_INT, size.height,
                            "framerate", GST_TYPE_FRACTION, desc.fps, 1, nullptr);
    } else {
      s = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, desc.format.c_str(), "width", G_TYPE_INT,
                            size.width, "height", G_TYPE_INT, size.height, "framerate", GST_TYPE_FRACTION, desc.fps, 1,
                            nullptr);
    }
    // The caps take ownership of the structure, so it is not freed here.
    gst_caps_append_structure(caps, s);
  }
  return caps;
}

struct QimTestDevice {
  GstDevice parent;
  // Owned, and freed in TestDeviceFinalize. It is a pointer because GObject runs no C++
  // constructors for members of the instance.
  TestCameraDesc* desc;
};
struct QimTestDeviceClass {
  GstDeviceClass parent_class;
};

G_DEFINE_TYPE(QimTestDevice, qim_test_device, GST_TYPE_DEVICE)

GstElement* TestDeviceCreateElement(GstDevice* device, const gchar* name) {
  // Relies on ProviderProbe having set desc right after creating the device.
  const TestCameraDesc& desc = *reinterpret_cast<QimTestDevice*>(device)->desc;
  if (desc.kind == TestCameraKind::kBusy || desc.kind == TestCameraKind::kBayer) {
    auto* src = static_cast<QimTestFailSrc*>(g_object_new(qim_test_fail_src_get_type(), nullptr));
    if (name) gst_object_set_name(GST_OBJECT(src), name);
    src->busy = desc.kind == TestCameraKind::kBusy;
    // The source takes over this reference and releases it in FailSrcFinalize.
    src->caps = DeviceCaps(desc);
    return GST_ELEMENT(src);
  }
  const bool jpeg = desc.format == "jpeg";
  GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
  GstElement* encode = jpeg ? gst_element_factory_make("jpegenc", nullptr) : nullptr;
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  if (!source || !filter || (jpeg && !encode)) {
    // No bin owns the elements yet, so whichever ones were created must be released one by one.
    for (GstElement* e : {source, encode, filter}) {
      if (e) gst_object_unref(e);
    }
    return nullptr;
  }
  GstElement* bin = gst_bin_new(name);
  g_object_set(source, "is-live", TRUE, nullptr);
  const char* pattern = desc.kind == TestCameraKind::kBall    ? "ball"
                        : desc.kind == TestCameraKind::kNoise ? "snow"
                                                              : "smpte100";
  // Sets the enum property from its text name, as the pattern enum is not in a public header.
  gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern);
  GstCaps* caps = DeviceCaps(desc);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(bin), source, filter, nullptr);
  if (encode) {
    gst_bin_add(GST_BIN(bin), encode);
    // The encoder goes before the filter because the filter's image/jpeg caps can only match
    // encoded frames.
    gst_element_link_many(source, encode, filter, nullptr);
  } else {
    gst_element_link(source, filter);
  }
  GstPad* pad = gst_element_get_static_pad(filter, "src");
  // The ghost pad exposes the filter's output as the bin's own "src", so callers can link the bin
  // like a single source.
  gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
  gst_object_unref(pad);
  return bin;
}

void TestDeviceFinalize(GObject* object) {
  delete reinterpret_cast<QimTestDevice*>(object)->desc;
  G_OBJECT_CLASS(qim_test_device_parent_class)->finalize(object);
}

void qim_test_device_class_init(QimTestDeviceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = TestDeviceFinalize;
  GST_DEVICE_CLASS(klass)->create_element = TestDeviceCreateElement;
}

void qim_test_device_init(QimTestDevice* self) { self->desc = nullptr; }

struct QimTestCameraProvider {
  GstDeviceProvider parent;
};
struct QimTestCameraProviderClass {
  GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(QimTestCameraProvider, qim_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

GList* ProviderProbe(GstDeviceProvider*) {
  // Read at each probe, so a changed value shows up in the next listing.
  const char* text = std::getenv(qim::video::kTestCamerasVariable);
  if (!text) return nullptr;
  GList* devices = nullptr;
  int index = 0;
  for (TestCameraDesc& desc : qim::video::ParseTestCameras(text)) {
    // Numbers count listed cameras, not text entries: in "foo;ball" the ball camera is qimtest:0.
    // A path can therefore move when the list changes.
    gchar* path = g_strdup_printf("qimtest:%d", index++);
    GstStructure* props = gst_structure_new("qim-test-camera", "device.api", G_TYPE_STRING, qim::video::kTestCameraApi,
                                            "device.path", G_TYPE_STRING, path, nullptr);
    if (desc.has_current) {
      gst_structure_set(props, "qim.current-width", G_TYPE_INT, desc.current.width, "qim.current-height", G_TYPE_INT,
                        desc.current.height, "qim.current-fps", G_TYPE_INT, desc.current_fps, nullptr);
    }
    g_free(path);
    GstCaps* caps = DeviceCaps(desc);
    auto* device =
        static_cast<QimTestDevice*>(g_object_new(qim_test_device_get_type(), "display-name", desc.name.c_str(), "caps",
                                                 caps, "device-class", "Video/Source", "properties", props, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(props);
    // Moves the descriptor out, so this must follow every use of desc above.
    device->desc = new TestCameraDesc(std::move(desc));
    devices = g_list_append(devices, device);  // floating, as providers return them
  }
  return devices;
}

void qim_test_camera_provider_class_init(QimTestCameraProviderClass* klass) {
  GstDeviceProviderClass* provider_class = GST_DEVICE_PROVIDER_CLASS(klass);
  // Only probe is provided, so devices are listed on request and changes are not announced.
  provider_class->probe = ProviderProbe;
  gst_device_provider_class_set_static_metadata(provider_class, "Qim test cameras", "Source/Video",
                                                "Cameras made of test patterns", "Qim");
}

void qim_test_camera_provider_init(QimTestCameraProvider*) {}

// Runs inside gst_plugin_register_static; returning FALSE makes that registration fail.
gboolean PluginInit(GstPlugin* plugin) {
  return gst_device_provider_register(plugin, "qimtestcameraprovider", GST_RANK_PRIMARY,
                                      qim_test_camera_provider_get_type());
}

}  // namespace

namespace qim::video {

bool RegisterTestCameraProvider() {
  static std::once_flag once;
  static bool ok = false;
  // Registers on the first call only; later calls return the stored result, even a failure.
  std::call_once(once, [] {
    ok = gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "qimtestcameras",
                                    "Test cameras for headless runs", PluginInit, "1.0", "Proprietary", "qim", "qim",
                                    "qim");
  });
  return ok;
}

}  // namespace qim::video

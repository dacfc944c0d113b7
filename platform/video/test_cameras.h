// Test cameras: a GStreamer device provider of our own that lists cameras made of videotestsrc,
// so device enumeration, choice, format negotiation, frames and every start error run without
// hardware.
//
// The provider is registered when QIM_TEST_CAMERAS is set. While it is set, the device list holds
// the test cameras only (real cameras are hidden), re-read from the variable at every listing.
// Its value is a list of cameras separated by ';', each "kind[,key=value]...":
//   kinds: ball (a moving ball), still (a still test picture), noise (every pixel changes),
//          busy (opening fails: the device is in use), bayer (Bayer frames only: no path to BGR)
//   name=<display name>   sizes=<W>x<H>[+<W>x<H>...]   fps=<offered rate>
//   current=<W>x<H>[@<rate>] (the format the device is in; rate 0 = unknown)
//   format=<raw format offered, default YUY2; "jpeg": JPEG frames only>
// An empty value, "1" or "all" lists one camera of each kind; "none" (or any unknown kind) lists
// nothing, as on a machine without a camera.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qim::video {

enum class TestCameraKind { kBall, kStill, kNoise, kBusy, kBayer };

struct TestCameraSize {
  int32_t width = 0;
  int32_t height = 0;
};

struct TestCameraDesc {
  TestCameraKind kind = TestCameraKind::kBall;
  std::string name;
  std::string format = "YUY2";
  std::vector<TestCameraSize> sizes;
  int32_t fps = 30;
  bool has_current = false;
  TestCameraSize current;
  int32_t current_fps = 30;
};

inline constexpr const char* kTestCamerasVariable = "QIM_TEST_CAMERAS";
// The device.api property of the test cameras.
inline constexpr const char* kTestCameraApi = "qimtest";

// Parses the variable's value; entries of an unknown kind are skipped.
std::vector<TestCameraDesc> ParseTestCameras(std::string_view text);

// True while QIM_TEST_CAMERAS is set (to anything, even empty).
bool TestCamerasEnabled();

// Registers the provider with GStreamer (once per process; GStreamer must be initialised).
bool RegisterTestCameraProvider();

}  // namespace qim::video

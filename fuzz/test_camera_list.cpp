// Fuzz target: the test-camera description read from the environment.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/video/test_cameras.h"

// Feeds the raw bytes as text to ParseTestCameras and traps when a returned camera has no sizes,
// or has a width or height outside 1 to 4096.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const qim::video::TestCameraDesc& desc : qim::video::ParseTestCameras(text)) {
    for (const auto& s : desc.sizes) {
      if (s.width <= 0 || s.height <= 0 || s.width > 4096 || s.height > 4096) __builtin_trap();
    }
    if (desc.sizes.empty()) __builtin_trap();
  }
  return 0;
}

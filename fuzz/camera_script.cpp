// Parses a camera script from the given bytes and, when it parses, renders a few of its frames:
// every span must stay inside the picture whatever its numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "capture/scripted_camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RZ::CCameraScript script;
  int32_t line = 0;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!RZ::ParseCameraScript(text, &script, &line, &error)) {
    if (line < 1 || error.empty()) std::abort();
    return 0;
  }
  // Keep the pictures small: the size line is what the fuzzer explores, not the allocator.
  if (static_cast<int64_t>(script.width) * script.height > 640 * 480) return 0;
  std::vector<uint8_t> pixels;
  for (int64_t frame : {int64_t{0}, int64_t{1}, int64_t{37}, int64_t{100000}}) {
    RZ::RenderCameraScriptFrame(script, frame, &pixels);
    if (pixels.size() != static_cast<size_t>(script.width) * script.height * 3) std::abort();
  }
  return 0;
}

// Reads the header of a camera-path file image.
#include <cstddef>
#include <cstdint>

#include "engine/scene/camera_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RZ::CCameraPath path;
  if (RZ::ReadCameraPath(data, size, &path) && (path.keyCount < 1 || path.duration < 0)) __builtin_trap();
  return 0;
}

#include "engine/scene/camera_path.h"

#include <cmath>
#include <string>

#include "engine/foundation/files.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

int32_t CameraPathDuration(int32_t keyCount) {
  if (keyCount < 1) return 0;
  const float ms = static_cast<float>(keyCount - 1) * 1000.0f * 0.033333335f;
  if (!(ms < 2147483520.0f)) return INT32_MAX;
  return static_cast<int32_t>(ms);
}

bool ReadCameraPath(const uint8_t* data, size_t size, CCameraPath* path) {
  qim::ByteReader r(data, size);
  int32_t keySize = 0, flags = 0, count = 0;
  if (!r.I32(keySize) || !r.I32(flags) || !r.I32(count) || !r.Skip(4)) return false;
  if (count < 1) return false;
  path->keyCount = count;
  path->keySize = keySize == 0 ? 28 : 32;
  path->duration = CameraPathDuration(count);
  return true;
}

bool LoadCameraPath(const char* name, CCameraPath* path) {
  if (name == nullptr) return false;
  const std::string file = std::string("Data\\Cameras\\Scenes\\") + name;
  // Only the header matters: the keys are never read.
  uint8_t header[16];
  const int32_t got = ReadWholeFile(file.c_str(), header, 16);
  if (got < 16) return false;
  return ReadCameraPath(header, 16, path);
}

}  // namespace RZ

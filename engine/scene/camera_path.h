// Camera-path files ("Data\Cameras\Scenes\<name>"): a 16-byte header (key-size word, flags, key
// count k, reserved) and k keys of 7 or 8 floats. A path lasts (k - 1) frames of 1/30 s; only its
// duration times a shot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RZ {

struct CCameraPath {
  int32_t keyCount = 0;
  int32_t keySize = 0;   // 28 or 32 bytes
  int32_t duration = 0;  // ms
};

// Reads the header of a path image: false (no path) when it is shorter than 16 bytes or counts
// fewer than one key.
bool ReadCameraPath(const uint8_t* data, size_t size, CCameraPath* path);
// Loads "Data\Cameras\Scenes\<name>": false when the file is missing or has no path.
bool LoadCameraPath(const char* name, CCameraPath* path);
// trunc((k - 1) * 1000 * 0.033333335) ms, at most INT32_MAX.
int32_t CameraPathDuration(int32_t keyCount);

}  // namespace RZ

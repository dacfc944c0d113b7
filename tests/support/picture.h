// Pictures for the tests that draw on a real device: the render target read back, a pixel of it,
// and binary PPM files (P6, maxval 255) written beside the test program for a look by eye or read
// as golden pictures. Header-only: only the device's interface is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace qimtest {

// 0xAARRGGBB pixels, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  bool empty() const { return pixels.empty(); }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Red, green and blue of a pixel, alpha dropped.
  uint32_t RgbAt(int x, int y) const { return At(x, y) & 0x00FFFFFFu; }
  // The pixels as red, green, blue bytes.
  std::vector<uint8_t> Rgb() const {
    std::vector<uint8_t> out;
    out.reserve(pixels.size() * 3);
    for (uint32_t c : pixels) {
      out.push_back(static_cast<uint8_t>(c >> 16));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c));
    }
    return out;
  }
};

// Render target 0 of the device, read through a read-only lock; empty when there is no device or
// the target cannot be locked.
inline Picture ReadRenderTarget(IDirect3DDevice9* device) {
  Picture picture;
  IDirect3DSurface9* target = nullptr;
  if (device == nullptr || FAILED(device->GetRenderTarget(0, &target)) || target == nullptr) return picture;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(target->GetDesc(&desc)) && SUCCEEDED(target->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    picture.width = static_cast<int>(desc.Width);
    picture.height = static_cast<int>(desc.Height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
      std::memcpy(&picture.pixels[static_cast<size_t>(y) * picture.width],
                  static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch,
                  static_cast<size_t>(picture.width) * 4);
    target->UnlockRect();
  }
  target->Release();
  return picture;
}

// Writes width x height red, green, blue bytes through a temporary file; false on any failure.
inline bool WritePpm(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) return false;
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  if (std::fclose(f) != 0 || !ok) {
    std::remove(temp.c_str());
    return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

inline bool WritePpm(const std::string& path, const Picture& picture) {
  return WritePpm(path, picture.width, picture.height, picture.Rgb());
}

// Reads a picture written by WritePpm (at most 4096 x 4096); false for anything else.
inline bool ReadPpm(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int w = 0, h = 0, maxval = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && std::fgetc(f) != EOF;
  bool ok = header && maxval == 255 && w > 0 && h > 0 && w <= 4096 && h <= 4096;
  if (ok) {
    rgb->assign(static_cast<size_t>(w) * h * 3, 0);
    ok = std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
  }
  std::fclose(f);
  if (!ok) return false;
  *width = w;
  *height = h;
  return true;
}

// A golden picture's path under the source tree (QIM_SOURCE_DIR, else the working folder).
inline std::string GoldenPath(const std::string& rel) {
  const char* source = std::getenv("QIM_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/" + rel;
}

// The RGB triples of a and b whose largest channel difference is above tolerance; *worst := the
// largest difference seen.
inline int BlocksOff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance, int* worst) {
  int off = 0;
  *worst = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    int d = 0;
    for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(static_cast<int>(a[i + k]) - static_cast<int>(b[i + k])));
    *worst = std::max(*worst, d);
    if (d > tolerance) ++off;
  }
  return off;
}

}  // namespace qimtest

/*
 * Turns a mirror's byte map into texture coordinates for a screen grid split into four meshes.
 * ReadMirrorMap fills the whole buffer even if the file is short, so FillMirrorMesh can index it
 * without checks, and BuildMirrorTriangles supplies indices that match its vertex order.
 */
#include "game/minigames/mad_mirror/mirror_map.h"

#include <cmath>
#include <string>

#include "engine/foundation/files.h"
#include "engine/foundation/log.h"

const std::array<const char*, kMirrorCount> kMirrorMapNames = {
    "twirl.raw",  "square.raw", "pinch.raw", "glass.raw",   "polar.raw",  "ripples.raw", "sphere.raw",   "wave.raw",
    "zigzag.raw", "kv0.raw",    "kv1.raw",   "cristal.raw", "mosaic.raw", "extrude.raw", "solarize.raw", "distord.raw"};

// Spreads columns 0..198 over 0..255: column 99 gives 127.5, rounded to 128.
uint8_t IdentityMirrorByte(int32_t column) {
  const long value = std::lround(255.0 * column / 198.0);
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

int32_t ReadMirrorMap(int32_t index, uint8_t* map) {
  if (index < 0 || index >= kMirrorCount) index = 0;
  const std::string path = std::string(kMirrorMapFolder) + kMirrorMapNames[static_cast<size_t>(index)];
  int32_t read = ReadWholeFile(path.c_str(), map, kMirrorMapBytes);
  if (read < 0) read = 0;
  if (read > kMirrorMapBytes) read = kMirrorMapBytes;
  if (read < kMirrorMapBytes) {
    QIM_LOG("mirror", "%s: %d of %d bytes, the rest shows the plain picture", path.c_str(), read, kMirrorMapBytes);
    // The remainder operation recovers the column, so filling can start in the middle of a row.
    for (int32_t i = read; i < kMirrorMapBytes; ++i) map[i] = IdentityMirrorByte(i % kMirrorMapSide);
  }
  return read;
}

void BuildMirrorTriangles(uint16_t* triangles) {
  uint16_t* t = triangles;
  // 99 x 99 cells of two triangles each; the highest vertex index is 9999, which fits 16 bits.
  for (int32_t c = 0; c <= 98; ++c) {
    for (int32_t r = 0; r <= 98; ++r) {
      const uint16_t o = static_cast<uint16_t>(kMirrorMeshSide * r + c);
      *t++ = o;
      *t++ = static_cast<uint16_t>(o + 100);
      *t++ = static_cast<uint16_t>(o + 101);
      *t++ = o;
      *t++ = static_cast<uint16_t>(o + 101);
      *t++ = static_cast<uint16_t>(o + 1);
    }
  }
}

void FillMirrorMesh(int32_t q, const uint8_t* map, int32_t mirrorIndex, float width, float height,
                    RZ::CFreeFormVertex* vertices) {
  const int32_t a = (q == 1 || q == 3) ? 99 : 0;
  const int32_t b = (q == 2 || q == 3) ? 99 : 0;
  for (int32_t r = 0; r < kMirrorMeshSide; ++r) {
    for (int32_t c = 0; c < kMirrorMeshSide; ++c) {
      const int32_t x = a + c, y = b + r;
      RZ::CFreeFormVertex& v = vertices[kMirrorMeshSide * r + c];
      v.x = static_cast<float>(x) * width * 0.005050505f;
      v.y = static_cast<float>(y) * height * 0.005050505f;
      v.z = 0.0f;
      v.color = 0xFFFFFFFFu;
      v.u = mirrorIndex == kMirrorPinch ? 1.0f - static_cast<float>(x) * 0.005f
                                        : 1.0f - static_cast<float>(map[kMirrorMapSide * y + x]) * 0.003921569f;
      // One map serves both axes: v reads it with x and y swapped. Subtracting from 1 reverses the
      // direction, so byte 0 gives coordinate 1.
      v.v = mirrorIndex == kMirrorSolarize ? 1.0f - static_cast<float>(y) * 0.005f
                                           : 1.0f - static_cast<float>(map[kMirrorMapSide * x + y]) * 0.003921569f;
    }
  }
}

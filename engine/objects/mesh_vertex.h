// The vertex records of mesh files and vertex lists, and the decoding of packed vertices.
//
// A mesh vertex (32 bytes) is the unit of every vertex list: position, normal, texture
// coordinates. Files store vertices either as such or packed into eight 16-bit words that are
// scaled into the group's value range (CPackedVertexRange). Skin records give up to four bone
// weights per vertex.
#pragma once

#include <cstdint>

namespace RZ {

struct CMeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(CMeshVertex) == 32);

// Second texture coordinates, kept after the vertices of a list.
struct CSecondCoords {
  float u2, v2;
};
static_assert(sizeof(CSecondCoords) == 8);

// Four weights, then four bone indices.
struct CSkinRecord {
  float weight[4];
  uint8_t bone[4];
};
static_assert(sizeof(CSkinRecord) == 20);

// Words qx, qy, qz, qnx, qny, qnz, qu, qv.
struct CPackedVertex {
  uint16_t q[8];
};
static_assert(sizeof(CPackedVertex) == 16);

// The value range of a group's packed vertices (56 bytes in the file).
struct CPackedVertexRange {
  float minPosition[3];
  float maxPosition[3];
  float minUV[2];
  float maxUV[2];
  float minUV2[2];
  float maxUV2[2];
};
static_assert(sizeof(CPackedVertexRange) == 56);

// The scale of a packed word: 0 gives the range's minimum, 65535 its maximum.
constexpr float kPackedScale = 1.0f / 65535.0f;

// position = min + (max - min) * q / 65535; normal = q / 65535 * 2 - 1 (not renormalised);
// texture coordinates like the position, against the u and v range.
void DecodePackedVertex(const CPackedVertex& packed, const CPackedVertexRange& range, CMeshVertex& out);
// Packed second coordinates against the u2 and v2 range.
CSecondCoords DecodePackedSecondCoords(uint16_t qu, uint16_t qv, const CPackedVertexRange& range);

}  // namespace RZ

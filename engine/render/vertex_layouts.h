// The engine's eleven vertex layouts. Every component is a 4-byte value, so natural alignment
// gives exactly the strides the device is told; the components follow the device's order:
// position, normal, colour, texture coordinate sets.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

enum VertexType : int32_t {
  kVertexLitTex1 = 0,           // XYZ | NORMAL | TEX1
  kVertexScreenTex1 = 1,        // XYZRHW | DIFFUSE | TEX1 (screen quad)
  kVertexScreenTex2 = 2,        // XYZRHW | DIFFUSE | TEX2 (two-layer screen quad)
  kVertexColor = 3,             // XYZ | DIFFUSE
  kVertexColorTex1 = 4,         // XYZ | DIFFUSE | TEX1 (projected quad)
  kVertexTex1 = 5,              // XYZ | TEX1
  kVertexLitColorTex1 = 6,      // XYZ | NORMAL | DIFFUSE | TEX1
  kVertexLitTex2 = 7,           // XYZ | NORMAL | TEX2
  kVertexPosition = 8,          // XYZ
  kVertexColorTex2 = 9,         // XYZ | DIFFUSE | TEX2 (two-layer projected quad)
  kVertexScreenPlainTex1 = 10,  // XYZRHW | TEX1 (glyph quads)
  kVertexTypeCount = 11,
};

struct Vertex0 {
  float x, y, z, nx, ny, nz, u, v;
};
struct Vertex1 {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
struct Vertex2 {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v, u2, v2;
};
struct Vertex3 {
  float x, y, z;
  D3DCOLOR color;
};
struct Vertex4 {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
struct Vertex5 {
  float x, y, z, u, v;
};
struct Vertex6 {
  float x, y, z, nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
struct Vertex7 {
  float x, y, z, nx, ny, nz, u, v, u2, v2;
};
struct Vertex8 {
  float x, y, z;
};
struct Vertex9 {
  float x, y, z;
  D3DCOLOR color;
  float u, v, u2, v2;
};
struct Vertex10 {
  float x, y, z, rhw, u, v;
};

static_assert(sizeof(Vertex0) == 32);
static_assert(sizeof(Vertex1) == 28);
static_assert(sizeof(Vertex2) == 36);
static_assert(sizeof(Vertex3) == 16);
static_assert(sizeof(Vertex4) == 24);
static_assert(sizeof(Vertex5) == 20);
static_assert(sizeof(Vertex6) == 36);
static_assert(sizeof(Vertex7) == 40);
static_assert(sizeof(Vertex8) == 12);
static_assert(sizeof(Vertex9) == 32);
static_assert(sizeof(Vertex10) == 24);

// Bytes per vertex of a layout; 0 for any other index.
uint32_t VertexSizeOfType(int32_t type);
// The flexible-vertex-format code of a layout; 0 for any other index.
DWORD FvfOfType(int32_t type);

}  // namespace RZ

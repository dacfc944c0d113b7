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

// One struct per layout, named after its VertexType.
struct CVertexLitTex1 {
  float x, y, z, nx, ny, nz, u, v;
};
struct CVertexScreenTex1 {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
struct CVertexScreenTex2 {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v, u2, v2;
};
struct CVertexColor {
  float x, y, z;
  D3DCOLOR color;
};
struct CVertexColorTex1 {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
struct CVertexTex1 {
  float x, y, z, u, v;
};
struct CVertexLitColorTex1 {
  float x, y, z, nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
struct CVertexLitTex2 {
  float x, y, z, nx, ny, nz, u, v, u2, v2;
};
struct CVertexPosition {
  float x, y, z;
};
struct CVertexColorTex2 {
  float x, y, z;
  D3DCOLOR color;
  float u, v, u2, v2;
};
struct CVertexScreenPlainTex1 {
  float x, y, z, rhw, u, v;
};

// The same structs by layout number (their VertexType value).
using Vertex0 = CVertexLitTex1;
using Vertex1 = CVertexScreenTex1;
using Vertex2 = CVertexScreenTex2;
using Vertex3 = CVertexColor;
using Vertex4 = CVertexColorTex1;
using Vertex5 = CVertexTex1;
using Vertex6 = CVertexLitColorTex1;
using Vertex7 = CVertexLitTex2;
using Vertex8 = CVertexPosition;
using Vertex9 = CVertexColorTex2;
using Vertex10 = CVertexScreenPlainTex1;

static_assert(sizeof(CVertexLitTex1) == 32);
static_assert(sizeof(CVertexScreenTex1) == 28);
static_assert(sizeof(CVertexScreenTex2) == 36);
static_assert(sizeof(CVertexColor) == 16);
static_assert(sizeof(CVertexColorTex1) == 24);
static_assert(sizeof(CVertexTex1) == 20);
static_assert(sizeof(CVertexLitColorTex1) == 36);
static_assert(sizeof(CVertexLitTex2) == 40);
static_assert(sizeof(CVertexPosition) == 12);
static_assert(sizeof(CVertexColorTex2) == 32);
static_assert(sizeof(CVertexScreenPlainTex1) == 24);

// Bytes per vertex of a layout; 0 for any other index.
uint32_t VertexSizeOfType(int32_t type);
// The flexible-vertex-format code of a layout; 0 for any other index.
DWORD FvfOfType(int32_t type);

}  // namespace RZ

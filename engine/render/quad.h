// Quads: the one way the program draws a textured rectangle (camera picture, panels, sprites,
// fades, the pointer, glyph pages). A quad is drawn at once from the dynamic vertex ring with the
// static quad index list, in screen pixels (corner 0 z = 0) or projected into the 3-D scene at
// the depth corner 0 z gives.
#pragma once

#include <cstdint>

#include "engine/foundation/rect.h"
#include "engine/foundation/vector.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

class CMaterial;

class CQuad {
 public:
  enum Flags : uint8_t { kPointFilter = 0x1 };

  // Covers the current camera viewport, its top-left corner half a pixel out, texture (0,0)-(1,1).
  CQuad();

  void Draw();
  // With second texture coordinates (u, v at corner 0, u, v at corner 1) for two-texture materials.
  void DrawTwoLayer(const CRect& second);

  CQuad* m_Link = nullptr;  // the end-of-frame quad queue
  CMaterial* m_Material = nullptr;
  D3DCOLOR m_Color = 0xFFFFFFFFu;
  float m_Rotation = 0.0f;  // radians about the rectangle's centre
  CVector3 m_Corner0;
  CVector3 m_Corner1;
  CVector2 m_TexCorner0;
  CVector2 m_TexCorner1;
  uint8_t m_Flags = 0;

 private:
  void DrawImpl(const CRect* second);
};

// Copies two 32-bit components (a point or size) into another.
inline void CopyVector2(CVector2& to, const CVector2& from) { to = from; }

// Makes an index list of count quads current: the static quad list when count <= 512, else
// indices written into the dynamic index ring. False when count < 1 or no room is found.
bool SetQuadIndices(int32_t count, int32_t* startIndex);

// End-of-frame slot 6: identity world matrix, then every queued quad, and the queue emptied.
void FlushQuads(uint32_t argument);
void QueueQuad(CQuad* quad);

}  // namespace RZ

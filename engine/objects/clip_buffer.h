// CClipBuffer: the scratch space of one posing thread. Mesh picking on the main thread projects
// vertices into it for near-plane clipping, and each posing thread projects its shadow casters'
// vertices into its own. The main thread's buffer is made at engine start; the posing worker
// makes its own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/vector.h"

namespace RZ {

struct CClipBuffer {
  static constexpr int kVertexCount = 65536;
  // Shadow casters project at most this many vertices (their own typed area, not the clip
  // vertices reinterpreted).
  static constexpr int kShadowVertexCount = 32768;

  struct CShadowVertex {
    float x, y, z;
    int32_t shade;  // 16.16 fixed point
    int32_t column, row;
  };

  CClipBuffer();

  uint32_t indexCount = 0;
  uint32_t nextVertex = 0;
  std::vector<CVector3> vertices;  // projected positions
  std::vector<uint32_t> outside;   // outside flags per vertex
  std::vector<uint16_t> indices;
  std::vector<CShadowVertex> shadowVertices;
};

// The main thread's buffer: made by AllocClipBuffer (engine start), freed by FreeClipBuffer;
// null outside.
CClipBuffer* MainClipBuffer();
void AllocClipBuffer();
void FreeClipBuffer();

}  // namespace RZ

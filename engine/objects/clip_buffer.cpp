/*
 * Owns the main thread's scratch buffer and sizes its arrays once, at construction.
 */
#include "engine/objects/clip_buffer.h"

#include <memory>

namespace RZ {
namespace {
std::unique_ptr<CClipBuffer> g_MainClipBuffer;
}  // namespace

CClipBuffer::CClipBuffer()
    : vertices(kVertexCount, CVector3{0.0f, 0.0f, 0.0f}),
      outside(kVertexCount, 0u),
      indices(kVertexCount, 0),
      shadowVertices(kShadowVertexCount, CShadowVertex{}) {}

CClipBuffer* MainClipBuffer() { return g_MainClipBuffer.get(); }

void AllocClipBuffer() {
  // A repeated call keeps the existing buffer, so pointers already handed out stay valid.
  if (!g_MainClipBuffer) g_MainClipBuffer = std::make_unique<CClipBuffer>();
}

void FreeClipBuffer() { g_MainClipBuffer.reset(); }

}  // namespace RZ

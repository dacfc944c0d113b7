/*
 * Turns a quad's two corners, colour, rotation and texture rectangle into four vertices in the
 * dynamic vertex ring and draws them as two indexed triangles. Draw and DrawTwoLayer share
 * DrawImpl, which prepares the material, writes the vertices, gets indices from SetQuadIndices,
 * applies the material and issues the draw call. Quads can also wait in a list linked through
 * m_Link, which FlushQuads empties by drawing them.
 */
#include "engine/render/quad.h"

#include <cmath>

#include "engine/foundation/angle.h"
#include "engine/foundation/matrix.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shared_triangle_list.h"
#include "engine/render/vertex_layouts.h"

namespace RZ {
namespace {

CQuad* g_QuadQueue = nullptr;

}  // namespace

CQuad::CQuad() {
  const CCamera& c = GetCamera();
  const float x = static_cast<float>(c.m_ViewportX);
  const float y = static_cast<float>(c.m_ViewportY);
  m_Corner0 = CVector3(x - 0.5f, y - 0.5f, 0.0f);
  m_Corner1 = CVector3(x + c.m_ScreenWidth, y + c.m_ScreenHeight, 0.0f);
  m_TexCorner0 = CVector2(0.0f, 0.0f);
  m_TexCorner1 = CVector2(1.0f, 1.0f);
}

void CQuad::Draw() { DrawImpl(nullptr); }
void CQuad::DrawTwoLayer(const CRect& second) { DrawImpl(&second); }

void CQuad::DrawImpl(const CRect* second) {
  // A material that cannot be prepared drops the quad here, before any vertex space is locked.
  if (m_Material != nullptr && !PrepareQuadMaterial(m_Material)) return;

  // Corners in quad index order: (c0), (c0.x, c1.y), (c1), (c1.x, c0.y).
  const float px[4] = {m_Corner0.x, m_Corner0.x, m_Corner1.x, m_Corner1.x};
  const float py[4] = {m_Corner0.y, m_Corner1.y, m_Corner1.y, m_Corner0.y};
  const float pz[4] = {m_Corner0.z, m_Corner0.z, m_Corner1.z, m_Corner1.z};
  const float tu[4] = {m_TexCorner0.x, m_TexCorner0.x, m_TexCorner1.x, m_TexCorner1.x};
  const float tv[4] = {m_TexCorner0.y, m_TexCorner1.y, m_TexCorner1.y, m_TexCorner0.y};
  float su[4] = {0, 0, 0, 0}, sv[4] = {0, 0, 0, 0};
  if (second != nullptr) {
    su[0] = su[1] = second->x1;
    su[2] = su[3] = second->x2;
    sv[0] = sv[3] = second->y1;
    sv[1] = sv[2] = second->y2;
  }
  const float cx = (m_Corner0.x + m_Corner1.x) * 0.5f;
  const float cy = (m_Corner0.y + m_Corner1.y) * 0.5f;
  // Only corner 0 is tested, and for exactly 0, so corner 1's z has no say in the choice. The type
  // picked here also fixes the stride and the FVF, which must match the structure written below.
  const bool screen = m_Corner0.z == 0.0f;
  const int32_t type =
      screen ? (second ? kVertexScreenTex2 : kVertexScreenTex1) : (second ? kVertexColorTex2 : kVertexColorTex1);
  const auto stride = static_cast<int32_t>(VertexSizeOfType(type));

  int32_t firstVertex = 0;
  void* p = LockDynamicVertices(4, &firstVertex, stride);
  if (p == nullptr) {
    UnlockDynamicVertices();
    return;
  }
  if (screen) {
    float x[4], y[4];
    if (m_Rotation != 0.0f) {
      // Turns each corner about the centre by the negated angle. With m_Rotation a quarter turn, c
      // is 0 and s is -1, so a corner offset of (10, 0) becomes (0, -10): counter-clockwise on
      // screen, where y grows downwards.
      const float c = std::cos(-m_Rotation), s = std::sin(-m_Rotation);
      for (int i = 0; i < 4; ++i) {
        const float dx = px[i] - cx, dy = py[i] - cy;
        x[i] = cx + dx * c - dy * s;
        y[i] = cy + dx * s + dy * c;
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        x[i] = px[i];
        y[i] = py[i];
      }
    }
    if (second == nullptr) {
      auto* v = static_cast<CVertexScreenTex1*>(p);
      for (int i = 0; i < 4; ++i) v[i] = {x[i], y[i], pz[i], 1.0f, m_Color, tu[i], tv[i]};
    } else {
      auto* v = static_cast<CVertexScreenTex2*>(p);
      for (int i = 0; i < 4; ++i) v[i] = {x[i], y[i], pz[i], 1.0f, m_Color, tu[i], tv[i], su[i], sv[i]};
    }
  } else {
    CCamera& camera = GetCamera();
    // Keeps the quad just beyond the near plane: with m_Near 1, a corner z of 0.5 is drawn at
    // depth 1.0001.
    const float nearest = camera.m_Near + 0.0001f;
    const float depth = m_Corner0.z > nearest ? m_Corner0.z : nearest;
    // The vertices are written as world positions, so a world matrix left by an earlier draw would
    // move them a second time.
    camera.SetWorldMatrix(IdentityMatrix43(), true);
    // The order matters: centre to the origin, turn, then back. The turn happens in screen pixels,
    // before projection, so the rectangle keeps its shape on screen.
    CMatrix43 turn = SetTranslationMatrix(CVector3(-cx, -cy, 0.0f));
    CMatrix43 rotate;
    rotate.SetRotationZ(WrapAngle(-m_Rotation));
    turn.Multiply(rotate);
    turn.Multiply(SetTranslationMatrix(CVector3(cx, cy, 0.0f)));
    for (int i = 0; i < 4; ++i) {
      CVector3 corner(px[i], py[i], 0.0f);
      turn.TransformPoint(corner);
      CVector3 world;
      camera.ScreenToWorld(CVector2(corner.x, corner.y), world, depth);
      if (second == nullptr) {
        static_cast<CVertexColorTex1*>(p)[i] = {world.x, world.y, world.z, m_Color, tu[i], tv[i]};
      } else {
        static_cast<CVertexColorTex2*>(p)[i] = {world.x, world.y, world.z, m_Color, tu[i], tv[i], su[i], sv[i]};
      }
    }
  }
  UnlockDynamicVertices();

  int32_t startIndex = 0;
  if (!SetQuadIndices(1, &startIndex)) return;
  // Applied before the filters are read below, so the values saved and restored are those in force
  // after the material's own set-up.
  if (m_Material != nullptr) m_Material->Apply();

  const bool point = (m_Flags & kPointFilter) != 0;
  DWORD oldMin = 0, oldMag = 0;
  if (point) {
    oldMin = GetSamplerStateCached(0, D3DSAMP_MINFILTER);
    oldMag = GetSamplerStateCached(0, D3DSAMP_MAGFILTER);
    SetSamplerStateCached(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  }
  if (IDirect3DDevice9* device = DrawDevice()) {
    device->SetFVF(FvfOfType(type));
    device->SetStreamSource(0, GetDynamicVertexBuffer(), 0, static_cast<UINT>(stride));
    // The indices count from 0, and firstVertex is added to them as the base vertex, so one index
    // list serves a quad anywhere in the ring.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, firstVertex, 0, 4, static_cast<UINT>(startIndex), 2);
  }
  if (point) {
    SetSamplerStateCached(0, D3DSAMP_MINFILTER, oldMin);
    SetSamplerStateCached(0, D3DSAMP_MAGFILTER, oldMag);
  }
}

bool SetQuadIndices(int32_t count, int32_t* startIndex) {
  *startIndex = 0;
  if (count < 1) return false;
  CSharedTriangleList* list = GetStaticQuadIndexList();
  // The static list needs no writing; a larger count, or a failure to make it current, falls
  // through to the ring.
  if (list != nullptr && count <= kStaticQuadCount && list->MakeCurrent()) {
    *startIndex = list->StartIndex();
    return true;
  }
  CDynamicIndexBuffer* ring = GetDynamicIndexRing();
  // Sixteen-bit indices reach 16384 quads at most.
  if (ring == nullptr || count > 16384) return false;
  int32_t first = 0;
  uint16_t* p = ring->Lock(count * 6, &first);
  if (p == nullptr) {
    ring->Unlock();
    return false;
  }
  for (int32_t q = 0; q < count; ++q) {
    // Quad 1 gets 4, 5, 6, 4, 6, 7: its corners run round the rectangle and both triangles share
    // the diagonal. At the limit, quad 16383 ends at index 65535, the largest a uint16_t holds.
    const auto b = static_cast<uint16_t>(q * 4);
    uint16_t* out = p + static_cast<size_t>(q) * 6;
    out[0] = b;
    out[1] = static_cast<uint16_t>(b + 1);
    out[2] = static_cast<uint16_t>(b + 2);
    out[3] = b;
    out[4] = static_cast<uint16_t>(b + 2);
    out[5] = static_cast<uint16_t>(b + 3);
  }
  ring->Unlock();
  if (IDirect3DDevice9* device = DrawDevice()) device->SetIndices(ring->buffer);
  *startIndex = first;
  return true;
}

// Pushes at the head, so the quad queued last is drawn first. The queue stores the pointer only:
// the quad must stay alive until the flush, and must not be queued twice before it, because m_Link
// holds just one place.
void QueueQuad(CQuad* quad) {
  if (quad == nullptr) return;
  quad->m_Link = g_QuadQueue;
  g_QuadQueue = quad;
}

void FlushQuads(uint32_t) {
  GetCamera().SetWorldMatrix(IdentityMatrix43(), true);
  CQuad* q = g_QuadQueue;
  // The list is detached first, so a quad queued while these are drawn waits for the next flush.
  g_QuadQueue = nullptr;
  while (q != nullptr) {
    CQuad* next = q->m_Link;
    q->m_Link = nullptr;
    q->Draw();
    q = next;
  }
}

}  // namespace RZ

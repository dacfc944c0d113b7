/*
 * Sends a laid-out batch to the device: all quads are copied into the dynamic vertex buffer at
 * once, then each page that has quads gets an indexed draw. The vertices must be grouped by page
 * in pageQuads order, since a page's first vertex is the sum of the counts before it.
 */
#include "engine/render/text/text_draw.h"

#include <cstring>

#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/quad.h"
#include "engine/render/text/glyph_page_texture.h"
#include "engine/render/text/text_material.h"

namespace RZ {
namespace {
bool g_capture = false;
std::vector<CTextDrawRecord> g_captured;
}  // namespace

void SetTextDrawCapture(bool on) { g_capture = on; }
const std::vector<CTextDrawRecord>& CapturedTextDraws() { return g_captured; }
void ClearCapturedTextDraws() { g_captured.clear(); }

void DrawTextBatch(const CTextBatch& batch) {
  // Recorded ahead of the device check, so capture works without a device.
  if (g_capture) {
    CTextDrawRecord r;
    r.colour = batch.colour;
    r.small = batch.small;
    for (int32_t p = 0; p < kMaxPagesPerSet; ++p) r.pageQuads[p] = batch.pageQuads[p];
    r.vertices.assign(batch.vertices, batch.vertices + 4 * batch.vertexQuads);
    g_captured.push_back(std::move(r));
  }
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr || batch.font == nullptr || batch.vertexQuads == 0) return;
  // One lock for the whole text, then one draw per page.
  int32_t firstVertex = 0;
  // lockQuads must be no less than vertexQuads, which sizes the copy below.
  void* p = LockDynamicVertices(4 * batch.lockQuads, &firstVertex, static_cast<int32_t>(sizeof(CGlyphVertex)));
  if (p == nullptr) {
    UnlockDynamicVertices();
    return;
  }
  std::memcpy(p, batch.vertices, sizeof(CGlyphVertex) * 4 * static_cast<size_t>(batch.vertexQuads));
  UnlockDynamicVertices();
  const CFontPageSet* set = batch.font->PageSet(batch.small ? kSmallGlyph : kBigGlyph);
  int32_t drawn = 0;
  for (int32_t page = 0; page < kMaxPagesPerSet; ++page) {
    const int32_t n = batch.pageQuads[page];
    if (n == 0) continue;
    CFontCachePage& cachePage = *set->pages[static_cast<size_t>(page)];
    // Direct3D 9 must not draw with a locked texture, and the page may still be locked from glyph
    // writing.
    cachePage.Unlock();
    int32_t startIndex = 0;
    if (SetQuadIndices(n, &startIndex)) {
      ApplyTextMaterial(cachePage.texture, batch.colour);
      device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
      device->SetStreamSource(0, GetDynamicVertexBuffer(), 0, sizeof(CGlyphVertex));
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, firstVertex + 4 * drawn, 0, static_cast<UINT>(4 * n),
                                   static_cast<UINT>(startIndex), static_cast<UINT>(2 * n));
      EndTextMaterial();
    }
    // Advances even when no indices were had, so later pages keep their own vertices: with counts
    // 3, 0, 2 the third page starts at firstVertex + 12.
    drawn += n;
  }
}

}  // namespace RZ

// Drawing a laid-out text: its glyph quads, grouped by glyph page, go through one lock of the
// dynamic vertex ring and one draw per page with the text material.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/text/font.h"

namespace RZ {

struct CTextBatch {
  CFont* font = nullptr;
  bool small = false;
  uint32_t colour = 0xFFFFFFFFu;
  int32_t lockQuads = 0;    // quads locked in the ring: the text's character count
  int32_t vertexQuads = 0;  // quads written, page after page
  int32_t pageQuads[kMaxPagesPerSet] = {};
  CGlyphVertex vertices[4 * kMaxTextLength];
};

void DrawTextBatch(const CTextBatch& batch);

// What tests see of the texts drawn while capture is on: one record per RenderText call.
struct CTextDrawRecord {
  uint32_t colour = 0;
  bool small = false;
  int32_t pageQuads[kMaxPagesPerSet] = {};
  std::vector<CGlyphVertex> vertices;
};
void SetTextDrawCapture(bool on);
const std::vector<CTextDrawRecord>& CapturedTextDraws();
void ClearCapturedTextDraws();

}  // namespace RZ

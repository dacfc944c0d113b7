// Drawing a laid-out text: its glyph quads, grouped by glyph page, go through one lock of the
// dynamic vertex ring and one draw per page with the text material.
#pragma once

#include <cstdint>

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

// The last batch handed to the device, for tests: a copy of its quads per page.
const CTextBatch& LastTextBatch();

}  // namespace RZ

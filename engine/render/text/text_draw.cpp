#include "engine/render/text/text_draw.h"

namespace RZ {
namespace {
bool g_capture = false;
std::vector<CTextDrawRecord> g_captured;
}  // namespace

void SetTextDrawCapture(bool on) { g_capture = on; }
const std::vector<CTextDrawRecord>& CapturedTextDraws() { return g_captured; }
void ClearCapturedTextDraws() { g_captured.clear(); }

void DrawTextBatch(const CTextBatch& batch) {
  if (g_capture) {
    CTextDrawRecord r;
    r.colour = batch.colour;
    r.small = batch.small;
    for (int32_t p = 0; p < kMaxPagesPerSet; ++p) r.pageQuads[p] = batch.pageQuads[p];
    r.vertices.assign(batch.vertices, batch.vertices + 4 * batch.vertexQuads);
    g_captured.push_back(std::move(r));
  }
}

}  // namespace RZ

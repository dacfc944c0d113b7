#include "engine/render/text/text_draw.h"

namespace RZ {
namespace {
CTextBatch g_last;
}

void DrawTextBatch(const CTextBatch& batch) { g_last = batch; }

const CTextBatch& LastTextBatch() { return g_last; }

}  // namespace RZ

// Process-wide state of text drawing: the clip rectangle of clipped styles and the text matrix
// that FitTextToBox raises.
#pragma once

#include "engine/foundation/matrix.h"
#include "engine/foundation/rect.h"

namespace RZ {

const CRect& GetTextClipRect();
void SetTextClipRect(const CRect& rect);

// While raised, glyph corners go through the text matrix.
bool TextMatrixRaised();
void SetTextMatrixRaised(bool raised);
const CMatrix43& GetTextMatrix();
void SetTextMatrix(const CMatrix43& m);

}  // namespace RZ

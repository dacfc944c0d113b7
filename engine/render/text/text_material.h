// The text material: shading type 35 (colour = the factor, alpha = factor alpha x texel alpha),
// two-sided, unlit, no depth test or z-write, alpha test with reference 8. Each glyph page is drawn
// with it, its base texture the page and its factor the text colour.
#pragma once

#include <cstdint>

namespace RZ {

struct CFontPageTexture;

void CreateTextMaterial();
void DestroyTextMaterial();
// Makes the page and the colour current for the next draw.
void ApplyTextMaterial(CFontPageTexture* page, uint32_t colour);
// After the draw: the material lets go of the page, so a page lives no longer than its set.
void EndTextMaterial();

}  // namespace RZ

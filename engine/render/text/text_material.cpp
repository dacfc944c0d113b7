#include "engine/render/text/text_material.h"

#include "engine/render/frame_bracket.h"
#include "engine/render/text/glyph_page_texture.h"

namespace RZ {

void CreateTextMaterial() {}
void DestroyTextMaterial() {}

void ApplyTextMaterial(CFontPageTexture* page, uint32_t colour) {
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr) return;
  device->SetTexture(0, FontPageDeviceTexture(page));
  device->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
}

}  // namespace RZ

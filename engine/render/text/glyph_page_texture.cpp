#include "engine/render/text/glyph_page_texture.h"

#include <cstddef>
#include <vector>

namespace RZ {

struct CFontPageTexture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> texels;
};

CFontPageTexture* CreateFontPageTexture(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* t = new CFontPageTexture;
  t->width = width;
  t->height = height;
  t->texels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return t;
}

void ReleaseFontPageTexture(CFontPageTexture* texture) { delete texture; }

bool LockFontPageTexture(CFontPageTexture* texture, D3DLOCKED_RECT* locked) {
  if (texture == nullptr) return false;
  locked->pBits = texture->texels.data();
  locked->Pitch = texture->width * 2;
  return true;
}

void UnlockFontPageTexture(CFontPageTexture*) {}

}  // namespace RZ

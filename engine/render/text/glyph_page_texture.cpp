/*
 * Backs one glyph page with either a texture-cache record or plain memory and hides the choice
 * from callers. Creation decides: a record that can be locked is zeroed in place, otherwise the
 * texel vector is filled. From then on an empty vector means the record is in use, and lock and
 * unlock branch on that.
 */
#include "engine/render/text/glyph_page_texture.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/render/texture_cache.h"

namespace RZ {

// A "Font Cache Page" record of the texture cache; while there is no device to make its
// texture, texels in memory, so the glyph cache works (and is tested) without one.
struct CFontPageTexture {
  int32_t width = 0;
  int32_t height = 0;
  CTextureRecord* record = nullptr;
  std::vector<uint16_t> texels;
};

CFontPageTexture* CreateFontPageTexture(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* t = new CFontPageTexture;
  t->width = width;
  t->height = height;
  t->record = GetTexture("Font Cache Page", D3DFMT_A4R4G4B4, width, height);
  D3DLOCKED_RECT locked{};
  if (t->record != nullptr && LockTexture(t->record, &locked) && locked.pBits != nullptr) {
    // Cleared row by row because the pitch may exceed two bytes per texel: at width 256 each row
    // clears 512 bytes and skips any padding.
    for (int32_t y = 0; y < height; ++y)
      std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch, 0,
                  static_cast<size_t>(width) * 2);
    UnlockTexture(t->record);
  } else {
    t->texels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  return t;
}

void ReleaseFontPageTexture(CFontPageTexture* texture) {
  if (texture == nullptr) return;
  ReleaseTexture(texture->record);
  delete texture;
}

bool LockFontPageTexture(CFontPageTexture* texture, D3DLOCKED_RECT* locked) {
  if (texture == nullptr) return false;
  if (texture->texels.empty()) return LockTexture(texture->record, locked);
  locked->pBits = texture->texels.data();
  locked->Pitch = texture->width * 2;
  return true;
}

void UnlockFontPageTexture(CFontPageTexture* texture) {
  if (texture != nullptr && texture->texels.empty()) UnlockTexture(texture->record);
}

// A page without a record gives null here, though its memory texels can still be locked.
CTextureRecord* FontPageRecord(CFontPageTexture* texture) { return texture != nullptr ? texture->record : nullptr; }

}  // namespace RZ

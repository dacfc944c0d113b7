#include "engine/render/text/glyph_page_texture.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/render/frame_bracket.h"

namespace RZ {

// A device texture when the renderer has a device; else texels in memory, so the glyph cache
// works (and is tested) without one.
struct CFontPageTexture {
  int32_t width = 0;
  int32_t height = 0;
  IDirect3DTexture9* texture = nullptr;
  std::vector<uint16_t> texels;
};

CFontPageTexture* CreateFontPageTexture(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* t = new CFontPageTexture;
  t->width = width;
  t->height = height;
  if (IDirect3DDevice9* device = DrawDevice()) {
    IDirect3DTexture9* texture = nullptr;
    if (SUCCEEDED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_A4R4G4B4,
                                        D3DPOOL_MANAGED, &texture, nullptr)) &&
        texture != nullptr) {
      t->texture = texture;
      D3DLOCKED_RECT locked{};
      if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK)) && locked.pBits != nullptr) {
        for (int32_t y = 0; y < height; ++y)
          std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch, 0,
                      static_cast<size_t>(width) * 2);
        texture->UnlockRect(0);
      }
      return t;
    }
  }
  t->texels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return t;
}

void ReleaseFontPageTexture(CFontPageTexture* texture) {
  if (texture == nullptr) return;
  if (texture->texture != nullptr) texture->texture->Release();
  delete texture;
}

bool LockFontPageTexture(CFontPageTexture* texture, D3DLOCKED_RECT* locked) {
  if (texture == nullptr) return false;
  if (texture->texture != nullptr) return SUCCEEDED(texture->texture->LockRect(0, locked, nullptr, D3DLOCK_NOSYSLOCK));
  locked->pBits = texture->texels.data();
  locked->Pitch = texture->width * 2;
  return true;
}

void UnlockFontPageTexture(CFontPageTexture* texture) {
  if (texture != nullptr && texture->texture != nullptr) texture->texture->UnlockRect(0);
}

IDirect3DBaseTexture9* FontPageDeviceTexture(CFontPageTexture* texture) {
  return texture != nullptr ? texture->texture : nullptr;
}

}  // namespace RZ

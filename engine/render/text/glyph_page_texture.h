// The texture behind a glyph page: a 16-bit A4R4G4B4 texture of the page's size, cleared to 0
// when made, locked while glyph cells are written into it and handed to the text material.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

struct CFontPageTexture;

// Null when no texture can be made (the page then draws nothing).
CFontPageTexture* CreateFontPageTexture(int32_t width, int32_t height);
void ReleaseFontPageTexture(CFontPageTexture* texture);
// The whole level 0; false when there is no texture.
bool LockFontPageTexture(CFontPageTexture* texture, D3DLOCKED_RECT* locked);
void UnlockFontPageTexture(CFontPageTexture* texture);
// The device texture the text material draws the page with; null without one.
IDirect3DBaseTexture9* FontPageDeviceTexture(CFontPageTexture* texture);

}  // namespace RZ

// The texture behind a glyph page: a private 16-bit A4R4G4B4 texture of the texture cache
// ("Font Cache Page") of the page's size, cleared to 0 when made, locked while glyph cells are written into it and
// handed to the text material.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

struct CFontPageTexture;
class CTextureRecord;

// Null when no texture can be made (the page then draws nothing).
CFontPageTexture* CreateFontPageTexture(int32_t width, int32_t height);
void ReleaseFontPageTexture(CFontPageTexture* texture);
// The whole level 0; false when there is no texture.
bool LockFontPageTexture(CFontPageTexture* texture, D3DLOCKED_RECT* locked);
void UnlockFontPageTexture(CFontPageTexture* texture);
// The texture record the text material draws the page with.
CTextureRecord* FontPageRecord(CFontPageTexture* texture);

}  // namespace RZ

/*
 * Turns the texture cache's locked rectangle into a plain byte pointer and row pitch.
 */
#include "capture/texture_writer_adapter.h"

#include "engine/render/texture_cache.h"

namespace RZ {

bool LockTextureBits(CTextureRecord* record, uint8_t*& bits, int32_t& pitch) {
  bits = nullptr;
  pitch = 0;
  D3DLOCKED_RECT locked{};
  if (!LockTexture(record, &locked) || locked.pBits == nullptr) return false;
  bits = static_cast<uint8_t*>(locked.pBits);
  // Direct3D may pad rows, so step by this, not by width.
  pitch = locked.Pitch;
  return true;
}

void UnlockTextureBits(CTextureRecord* record) { UnlockTexture(record); }

}  // namespace RZ

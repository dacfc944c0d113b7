// RZ::CTextureRecord: one texture of the texture cache. File textures are shared by name and
// reference-counted (the cache itself holds one reference); textures of an explicit format are
// private to their creator. All records form one singly linked list, newest first.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

// Record flags.
enum TextureFlags : uint32_t {
  kTextureBackdrop = 0x001,       // the name begins "bd_"
  kTextureInterface = 0x002,      // the name begins "ui" or "flash"
  kTextureMissing = 0x004,        // the file was not found (always with ready)
  kTextureReady = 0x008,          // creation finished: loaded, failed or missing
  kTextureFilmThumbnail = 0x040,  // "thumbs/films" or "thumbs\films"
  kTextureSetThumbnail = 0x080,   // "thumbs/sets" or "thumbs\sets"
  kTextureDefaultPool = 0x100,    // a render target was made in the default pool
  kTextureRenderTarget = 0x200,   // requested with format -1
};

// Format values of GetTexture besides Direct3D's own.
constexpr int32_t kTextureFormatFile = 0;
constexpr int32_t kTextureFormatRenderTarget = -1;
constexpr int32_t kTextureFormatDynamic = -2;
constexpr int32_t kTextureFormatBump = 60;  // D3DFMT_V8U8, built from a height map

class CTextureRecord {
 public:
  char m_Name[32] = {};  // lower-cased; a longer name keeps its last 31 characters
  uint32_t m_Hash = 0;   // HashName of the whole requested name
  IDirect3DTexture9* m_Texture = nullptr;
  int32_t m_RefCount = 0;
  int32_t m_LastRelease = 0;  // frame-tick time when a file record's count fell to 1
  int32_t m_Format = 0;       // 0 file texture, 21 render target / dynamic, 60 bump, else the format
  CTextureRecord* m_Next = nullptr;
  int32_t m_RequestedWidth = 0;
  int32_t m_RequestedHeight = 0;
  int32_t m_ActualWidth = 0;  // the picture's own size as the loader reported it
  int32_t m_ActualHeight = 0;
  uint32_t m_Flags = 0;

  bool IsReady() const { return (m_Flags & kTextureReady) != 0; }
  bool IsMissing() const { return (m_Flags & kTextureMissing) != 0; }
  bool IsFileTexture() const { return m_Format == kTextureFormatFile; }
};

// The device texture of a record, or null (also for a null record).
inline IDirect3DTexture9* DeviceTextureOf(const CTextureRecord* record) {
  return record != nullptr ? record->m_Texture : nullptr;
}

}  // namespace RZ

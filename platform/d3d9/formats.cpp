/*
 * Turns a texture format into storage sizes. One table gives the bytes per pixel or 4x4 block,
 * from which pitch and row count follow, and their product is the level's size. Unlisted formats
 * yield zero sizes, while the mip helpers work on plain dimensions.
 */
#include "platform/d3d9/formats.h"

namespace qim::d3d9 {

FormatInfo GetFormatInfo(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return {true, false, 4};
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
      return {true, false, 2};
    case D3DFMT_L8:
    case D3DFMT_A8:
      return {true, false, 1};
    case D3DFMT_DXT1:
      return {true, true, 8};
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
      return {true, true, 16};
    default:
      return {};
  }
}

UINT LevelPitch(D3DFORMAT format, UINT width) {
  FormatInfo info = GetFormatInfo(format);
  if (!info.supported) return 0;
  // A partial block takes a whole one: a DXT1 width of 5 gives 2 blocks, so 16 bytes.
  if (info.compressed) return ((width + 3) / 4 > 0 ? (width + 3) / 4 : 1) * info.bytesPerUnit;
  return width * info.bytesPerUnit;
}

UINT LevelRows(D3DFORMAT format, UINT height) {
  FormatInfo info = GetFormatInfo(format);
  if (!info.supported) return 0;
  if (info.compressed) return (height + 3) / 4 > 0 ? (height + 3) / 4 : 1;
  return height;
}

size_t LevelByteSize(D3DFORMAT format, UINT width, UINT height) {
  return static_cast<size_t>(LevelPitch(format, width)) * LevelRows(format, height);
}

UINT MipSize(UINT size, UINT level) {
  // Shifting a 32-bit value by 32 or more is undefined in C++.
  if (level >= 32) return 1;
  UINT s = size >> level;
  return s > 0 ? s : 1;
}

UINT FullMipCount(UINT width, UINT height) {
  UINT levels = 1;
  UINT m = width > height ? width : height;
  // 256x64 gives 9 levels.
  while (m > 1) {
    m >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace qim::d3d9

// Sizes of the texture formats the device can create: bytes per pixel, or per 4x4 block for the
// block-compressed formats, and the pitch and byte size of one mip level.
#pragma once

#include <cstddef>

#include "platform/d3d9/d3d9.h"

namespace qim::d3d9 {

struct FormatInfo {
  bool supported = false;   // the device can create textures of this format
  bool compressed = false;  // DXT: the level is stored as 4x4 blocks
  UINT bytesPerUnit = 0;    // bytes per pixel, or per block when compressed
};

FormatInfo GetFormatInfo(D3DFORMAT format);

// Bytes from one row (of pixels, or of blocks) to the next in a level of the given width.
UINT LevelPitch(D3DFORMAT format, UINT width);
// Number of rows (of pixels, or of blocks) in a level of the given height.
UINT LevelRows(D3DFORMAT format, UINT height);
// Pitch x rows, computed without overflow (0 for unsupported formats).
size_t LevelByteSize(D3DFORMAT format, UINT width, UINT height);
// Width or height of mip level `level` of a texture whose level 0 has size `size` (at least 1).
UINT MipSize(UINT size, UINT level);
// Number of levels of a full chain down to 1x1.
UINT FullMipCount(UINT width, UINT height);

}  // namespace qim::d3d9

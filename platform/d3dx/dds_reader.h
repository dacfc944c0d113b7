// Reading DDS texture files from memory: the header is checked field by field against the bytes
// present, and every complete mip level the file holds is located (nothing is copied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/pixel_format.h"

namespace qim::d3dx {

struct DdsLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t offset = 0;  // from the start of the file
  size_t pitch = 0;   // bytes per row (per row of 4x4 blocks for compressed formats)
  uint32_t rows = 0;  // rows (block rows) of the level
  size_t bytes = 0;
};

struct DdsImage {
  PixelFormat format = PixelFormat::kUnknown;  // as stored in the file
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t declaredLevels = 0;   // the header's mip count (at least 1)
  std::vector<DdsLevel> levels;  // the complete levels present, largest first (at least one)
};

enum class DdsError {
  kNone,
  kTooShort,            // less than the 128-byte header
  kBadMagic,            // not "DDS "
  kBadHeaderSize,       // header size field is not 124
  kBadPixelFormatSize,  // pixel-format size field is not 32
  kBadDimensions,       // width or height 0 or above 16384
  kUnsupportedFormat,   // unknown FourCC or masks, or the extended "DX10" header
  kNotTwoDimensional,   // cube map or volume
  kTruncated,           // the first level is not complete
};

inline constexpr size_t kDdsHeaderBytes = 128;
inline constexpr uint32_t kDdsMaxDimension = 16384;

// True when the bytes begin with the DDS signature.
bool LooksLikeDds(const uint8_t* data, size_t size);
DdsError ParseDds(const uint8_t* data, size_t size, DdsImage& out);

// Number of levels of a full mip chain down to 1 x 1.
uint32_t FullMipChain(uint32_t width, uint32_t height);

}  // namespace qim::d3dx

// JPEG decoding and encoding over plain pixel buffers (TurboJPEG). Pixels are 32-bit ARGB
// (bytes B, G, R, A), rows top to bottom, as a texture holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qim::d3dx {

struct JpegPicture {
  uint32_t width = 0;  // decoded size (after any scaled decoding)
  uint32_t height = 0;
  uint32_t fileWidth = 0;  // the size the file declares
  uint32_t fileHeight = 0;
  std::vector<uint32_t> pixels;  // width x height, alpha 255
};

inline constexpr uint32_t kJpegMaxFileDimension = 65535;
inline constexpr uint32_t kJpegMaxDecodedDimension = 4096;

// The header's picture size; false when the bytes are not a JPEG stream TurboJPEG can read.
bool ReadJpegSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// Decodes a JPEG stream. With minWidth/minHeight given (non-zero), decodes at the smallest of the
// scales 1/8, 1/4, 1/2 and 1 that still gives at least that size, which is much cheaper when the
// picture is to be shrunk anyway. False for a corrupt or truncated stream, an
// unsupported colour space (CMYK, YCCK), or a size of 0, above 65535, or a decoded side above 4096.
// A stream that decodes with only a warning (damaged data that the decoder could fill in) is kept.
bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t minWidth, uint32_t minHeight, JpegPicture& out);

// Encodes ARGB pixels (alpha ignored) whose rows are `pitch` bytes apart. Quality 1..100.
bool EncodeJpeg(const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch, int quality,
                std::vector<uint8_t>& out);

}  // namespace qim::d3dx

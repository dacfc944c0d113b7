/*
 * Turns the bytes of a DDS file into a pixel format and a list of byte ranges, one per mip level.
 * The parser reads the header fields in file order, validates them, maps the pixel-format fields
 * to a PixelFormat by code or by channel masks, and then walks the levels from the end of the
 * header. Level sizes come from the format's own size functions, not from the header's pitch
 * field. The result refers to offsets in the caller's buffer, so that buffer must be kept for as
 * long as the pixels are needed.
 */
#include "platform/d3dx/dds_reader.h"

#include "platform/fs/byte_reader.h"

namespace qim::d3dx {

namespace {

// The four characters read as one little-endian number, so 'D' is the lowest byte.
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDepthFlag = 0x800000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cubemap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

struct MaskFormat {
  uint32_t bits, r, g, b, a;
  PixelFormat format;
};

// Rows are matched on bit count and all four masks. The A and X variants of a layout differ in the
// alpha mask alone, so no two rows are equal and their order does not matter.
constexpr MaskFormat kRgbFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, PixelFormat::kA8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, PixelFormat::kX8R8G8B8},
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, PixelFormat::kA8B8G8R8},
    {32, 0xFF, 0xFF00, 0xFF0000, 0, PixelFormat::kX8B8G8R8},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, PixelFormat::kR8G8B8},
    {16, 0xF800, 0x7E0, 0x1F, 0, PixelFormat::kR5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, PixelFormat::kA1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, PixelFormat::kX1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0xF000, PixelFormat::kA4R4G4B4},
    {16, 0xF00, 0xF0, 0xF, 0, PixelFormat::kX4R4G4B4},
};

// Works by a plain cast because the enumerators' values are the codes stored in files. The case
// list decides which codes are accepted, so a new format needs an entry here as well.
PixelFormat FormatFromFourCC(uint32_t fourcc) {
  switch (fourcc) {
    case uint32_t(PixelFormat::kDxt1):
    case uint32_t(PixelFormat::kDxt3):
    case uint32_t(PixelFormat::kDxt5):
    // Writers may also store a format's number in the FourCC field.
    case uint32_t(PixelFormat::kR8G8B8):
    case uint32_t(PixelFormat::kA8R8G8B8):
    case uint32_t(PixelFormat::kX8R8G8B8):
    case uint32_t(PixelFormat::kR5G6B5):
    case uint32_t(PixelFormat::kX1R5G5B5):
    case uint32_t(PixelFormat::kA1R5G5B5):
    case uint32_t(PixelFormat::kA4R4G4B4):
    case uint32_t(PixelFormat::kA8):
    case uint32_t(PixelFormat::kX4R4G4B4):
    case uint32_t(PixelFormat::kA8B8G8R8):
    case uint32_t(PixelFormat::kX8B8G8R8):
    case uint32_t(PixelFormat::kL8):
    case uint32_t(PixelFormat::kA8L8):
      return PixelFormat(fourcc);
    default:
      return PixelFormat::kUnknown;  // "DX10", DXT2/DXT4, float formats, ...
  }
}

PixelFormat FormatFromMasks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // The original mask is kept for alpha-only formats, which are recognised below even when the
  // alpha-pixels flag is clear.
  const uint32_t alphaMask = a;
  // Without the flag the alpha mask does not count: a 32-bit file with mask 0xFF000000 but no flag
  // is matched as X8R8G8B8, not A8R8G8B8.
  if (!(flags & kPfAlphaPixels)) a = 0;
  if (flags & kPfRgb) {
    for (const MaskFormat& m : kRgbFormats)
      if (m.bits == bits && m.r == r && m.g == g && m.b == b && m.a == a) return m.format;
    return PixelFormat::kUnknown;
  }
  if (flags & kPfLuminance) {
    if (bits == 8 && r == 0xFF && a == 0) return PixelFormat::kL8;
    if (bits == 16 && r == 0xFF && a == 0xFF00) return PixelFormat::kA8L8;
    return PixelFormat::kUnknown;
  }
  if (flags & kPfAlpha) {
    if (bits == 8 && alphaMask == 0xFF) return PixelFormat::kA8;
  }
  return PixelFormat::kUnknown;
}

}  // namespace

// The size test must come before the load, which reads four bytes.
bool LooksLikeDds(const uint8_t* data, size_t size) { return data && size >= 4 && LoadLE<uint32_t>(data) == kMagic; }

// Counts halvings of the longer side: 256 x 64 takes eight steps to reach 1 and so has 9 levels.
// Sizes of 0 give 1.
uint32_t FullMipChain(uint32_t width, uint32_t height) {
  uint32_t m = width > height ? width : height;
  uint32_t n = 1;
  while (m > 1) m >>= 1, ++n;
  return n;
}

DdsError ParseDds(const uint8_t* data, size_t size, DdsImage& out) {
  // Cleared first and filled in last, so every error return leaves an empty image.
  out = DdsImage{};
  ByteReader r(data, size);
  if (!data || size < kDdsHeaderBytes) return DdsError::kTooShort;
  uint32_t magic = 0, headerSize = 0, flags = 0, height = 0, width = 0, pitch = 0, depth = 0, mips = 0;
  r.U32(magic);
  r.U32(headerSize);
  r.U32(flags);
  r.U32(height);
  r.U32(width);
  r.U32(pitch);
  r.U32(depth);
  r.U32(mips);
  // Steps over eleven 32-bit header fields; the pixel-format block that follows starts at byte 76.
  r.Skip(11 * 4);
  uint32_t pfSize = 0, pfFlags = 0, fourcc = 0, bits = 0, rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  r.U32(pfSize);
  r.U32(pfFlags);
  r.U32(fourcc);
  r.U32(bits);
  r.U32(rMask);
  r.U32(gMask);
  r.U32(bMask);
  r.U32(aMask);
  uint32_t caps = 0, caps2 = 0;
  r.U32(caps);
  r.U32(caps2);
  if (!r.ok()) return DdsError::kTooShort;
  if (magic != kMagic) return DdsError::kBadMagic;
  if (headerSize != 124) return DdsError::kBadHeaderSize;
  if (pfSize != 32) return DdsError::kBadPixelFormatSize;
  // The upper limit also bounds the size arithmetic: 16384 x 16384 at 4 bytes per pixel is 1 GiB,
  // and the whole chain stays below 2 GiB.
  if (width == 0 || height == 0 || width > kDdsMaxDimension || height > kDdsMaxDimension)
    return DdsError::kBadDimensions;
  // A depth of 1 is accepted even with the depth flag set, since such a file still holds one flat
  // picture.
  if ((caps2 & (kCaps2Cubemap | kCaps2Volume)) || ((flags & kDepthFlag) && depth > 1))
    return DdsError::kNotTwoDimensional;
  const PixelFormat format =
      (pfFlags & kPfFourCC) ? FormatFromFourCC(fourcc) : FormatFromMasks(pfFlags, bits, rMask, gMask, bMask, aMask);
  if (format == PixelFormat::kUnknown) return DdsError::kUnsupportedFormat;

  const uint32_t declared = mips ? mips : 1;
  const uint32_t chain = FullMipChain(width, height);
  // A header may declare more levels than the size allows; the surplus is not looked for, though
  // declaredLevels reports the header's count.
  const uint32_t wanted = declared < chain ? declared : chain;
  size_t offset = kDdsHeaderBytes;
  for (uint32_t i = 0; i < wanted; ++i) {
    DdsLevel level;
    // A side that reaches 0 by shifting stays at 1 while the other keeps halving. An 8 x 8 DXT1
    // file has levels of 32, 8, 8 and 8 bytes at offsets 128, 160, 168 and 176.
    level.width = width >> i ? width >> i : 1;
    level.height = height >> i ? height >> i : 1;
    level.pitch = size_t(LevelPitch(format, level.width));
    level.rows = LevelRows(format, level.height);
    level.bytes = size_t(LevelBytes(format, level.width, level.height));
    level.offset = offset;
    // A truncated tail keeps the levels that are complete.
    if (!r.Has(offset, level.bytes)) break;
    out.levels.push_back(level);
    offset += level.bytes;
  }
  if (out.levels.empty()) return DdsError::kTruncated;
  out.format = format;
  out.width = width;
  out.height = height;
  out.declaredLevels = declared;
  return DdsError::kNone;
}

}  // namespace qim::d3dx

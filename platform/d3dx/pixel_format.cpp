/*
 * Describes the memory layout of the supported pixel formats and converts whole levels to and from
 * 32-bit ARGB. The level converters split the work: block-compressed formats go through a 16-pixel
 * buffer and the block functions, the others pixel by pixel through the read and write functions.
 * The size functions give the byte counts that both converters, and the DDS parser, rely on. The
 * block encoders build their palettes with the decoders' own routines, so indices are chosen
 * against the values that will be decoded. Nothing is allocated; callers supply buffers of the
 * right size.
 */
#include "platform/d3dx/pixel_format.h"

#include <cstring>
#include <utility>

#include "platform/fs/byte_reader.h"

namespace qim::d3dx {

bool IsBlockCompressed(PixelFormat f) {
  return f == PixelFormat::kDxt1 || f == PixelFormat::kDxt3 || f == PixelFormat::kDxt5;
}

// Bytes per pixel, or per 4 x 4 block for compressed formats. 0 marks a format without a known
// layout, and the level converters use it to refuse the call.
uint32_t BytesPerUnit(PixelFormat f) {
  switch (f) {
    case PixelFormat::kA8R8G8B8:
    case PixelFormat::kX8R8G8B8:
    case PixelFormat::kA8B8G8R8:
    case PixelFormat::kX8B8G8R8:
      return 4;
    case PixelFormat::kR8G8B8:
      return 3;
    case PixelFormat::kR5G6B5:
    case PixelFormat::kX1R5G5B5:
    case PixelFormat::kA1R5G5B5:
    case PixelFormat::kA4R4G4B4:
    case PixelFormat::kX4R4G4B4:
    case PixelFormat::kA8L8:
      return 2;
    case PixelFormat::kA8:
    case PixelFormat::kL8:
      return 1;
    case PixelFormat::kDxt1:
      return 8;
    case PixelFormat::kDxt3:
    case PixelFormat::kDxt5:
      return 16;
    case PixelFormat::kUnknown:
      break;
  }
  return 0;
}

// Rows carry no padding: 5 pixels of R8G8B8 take 15 bytes. Compressed widths round up to whole
// blocks, so 5 pixels of DXT1 take 2 blocks or 16 bytes, and there is at least one block.
uint64_t LevelPitch(PixelFormat f, uint32_t width) {
  if (IsBlockCompressed(f)) {
    const uint64_t blocks = (uint64_t(width) + 3) / 4;
    return (blocks ? blocks : 1) * BytesPerUnit(f);
  }
  return uint64_t(width) * BytesPerUnit(f);
}

// Must round as LevelPitch does, since the two are multiplied for a level's size: a height of 5 is
// 2 block rows.
uint32_t LevelRows(PixelFormat f, uint32_t height) {
  if (IsBlockCompressed(f)) {
    const uint32_t rows = uint32_t((uint64_t(height) + 3) / 4);
    return rows ? rows : 1;
  }
  return height;
}

uint64_t LevelBytes(PixelFormat f, uint32_t width, uint32_t height) {
  return LevelPitch(f, width) * LevelRows(f, height);
}

bool HasAlpha(PixelFormat f) {
  switch (f) {
    case PixelFormat::kA8R8G8B8:
    case PixelFormat::kA1R5G5B5:
    case PixelFormat::kA4R4G4B4:
    case PixelFormat::kA8:
    case PixelFormat::kA8B8G8R8:
    case PixelFormat::kA8L8:
    // DXT1 counts because its three-colour blocks have a transparent entry.
    case PixelFormat::kDxt1:
    case PixelFormat::kDxt3:
    case PixelFormat::kDxt5:
      return true;
    default:
      return false;
  }
}

namespace {

inline uint32_t Widen(uint32_t v, int bits) {
  // Bit replication: the top bits repeat into the low ones, so the maximum maps to 255.
  switch (bits) {
    case 1:
      return v ? 255 : 0;
    case 4:
      return v * 17;
    case 5:
      // 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
      return (v << 3) | (v >> 2);
    case 6:
      return (v << 2) | (v >> 4);
    default:
      return v;
  }
}

// Scales 0..255 to the smaller range with rounding, so widened values return to where they began:
// 132 in 5 bits is (132 * 31 + 127) / 255 = 16.
inline uint32_t Narrow(uint32_t v8, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return (v8 * max + 127) / 255;
}

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

inline uint32_t Luminance(uint32_t argb) {
  const uint32_t r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  // The weights add up to 256, so a grey pixel keeps its value: white gives (255 * 256 + 128) >> 8
  // = 255.
  return (r * 54 + g * 183 + b * 19 + 128) >> 8;
}

}  // namespace

// Reads one pixel of an uncompressed format; p must have BytesPerUnit bytes. Channels that the
// format lacks become opaque alpha or, for A8, black. Compressed and unknown formats give 0.
uint32_t ReadArgb(PixelFormat f, const uint8_t* p) {
  switch (f) {
    case PixelFormat::kA8R8G8B8:
      return LoadLE<uint32_t>(p);
    case PixelFormat::kX8R8G8B8:
      return LoadLE<uint32_t>(p) | 0xFF000000u;
    case PixelFormat::kR8G8B8:
      return Pack(255, p[2], p[1], p[0]);
    case PixelFormat::kA8B8G8R8:
      return Pack(p[3], p[0], p[1], p[2]);
    case PixelFormat::kX8B8G8R8:
      return Pack(255, p[0], p[1], p[2]);
    case PixelFormat::kR5G6B5: {
      const uint32_t v = LoadLE<uint16_t>(p);
      return Pack(255, Widen(v >> 11 & 31, 5), Widen(v >> 5 & 63, 6), Widen(v & 31, 5));
    }
    case PixelFormat::kX1R5G5B5:
    case PixelFormat::kA1R5G5B5: {
      const uint32_t v = LoadLE<uint16_t>(p);
      const uint32_t a = f == PixelFormat::kA1R5G5B5 ? Widen(v >> 15, 1) : 255;
      return Pack(a, Widen(v >> 10 & 31, 5), Widen(v >> 5 & 31, 5), Widen(v & 31, 5));
    }
    case PixelFormat::kA4R4G4B4:
    case PixelFormat::kX4R4G4B4: {
      const uint32_t v = LoadLE<uint16_t>(p);
      const uint32_t a = f == PixelFormat::kA4R4G4B4 ? Widen(v >> 12, 4) : 255;
      return Pack(a, Widen(v >> 8 & 15, 4), Widen(v >> 4 & 15, 4), Widen(v & 15, 4));
    }
    case PixelFormat::kA8:
      return Pack(p[0], 0, 0, 0);
    case PixelFormat::kL8:
      return Pack(255, p[0], p[0], p[0]);
    case PixelFormat::kA8L8:
      return Pack(p[1], p[0], p[0], p[0]);
    default:
      return 0;
  }
}

// The inverse of ReadArgb, with rounding where channels shrink. Unused X bits are written as ones.
// The 16-bit formats leave the switch by break and share the store at the end, while the others
// store and return. Compressed and unknown formats write nothing.
void WriteArgb(PixelFormat f, uint32_t argb, uint8_t* p) {
  const uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  uint16_t v16 = 0;
  switch (f) {
    case PixelFormat::kA8R8G8B8:
      std::memcpy(p, &argb, 4);
      return;
    case PixelFormat::kX8R8G8B8: {
      const uint32_t x = argb | 0xFF000000u;
      std::memcpy(p, &x, 4);
      return;
    }
    case PixelFormat::kR8G8B8:
      p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
      return;
    case PixelFormat::kA8B8G8R8:
    case PixelFormat::kX8B8G8R8:
      p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
      p[3] = f == PixelFormat::kA8B8G8R8 ? uint8_t(a) : 255;
      return;
    case PixelFormat::kR5G6B5:
      v16 = uint16_t(Narrow(r, 5) << 11 | Narrow(g, 6) << 5 | Narrow(b, 5));
      break;
    case PixelFormat::kX1R5G5B5:
    case PixelFormat::kA1R5G5B5:
      // A single alpha bit is a threshold: 128 and above is opaque.
      v16 = uint16_t((f == PixelFormat::kA1R5G5B5 ? (a >= 128 ? 1u : 0u) : 1u) << 15 | Narrow(r, 5) << 10 |
                     Narrow(g, 5) << 5 | Narrow(b, 5));
      break;
    case PixelFormat::kA4R4G4B4:
    case PixelFormat::kX4R4G4B4:
      v16 = uint16_t((f == PixelFormat::kA4R4G4B4 ? Narrow(a, 4) : 15u) << 12 | Narrow(r, 4) << 8 | Narrow(g, 4) << 4 |
                     Narrow(b, 4));
      break;
    case PixelFormat::kA8:
      p[0] = uint8_t(a);
      return;
    case PixelFormat::kL8:
      p[0] = uint8_t(Luminance(argb));
      return;
    case PixelFormat::kA8L8:
      p[0] = uint8_t(Luminance(argb));
      p[1] = uint8_t(a);
      return;
    default:
      return;
  }
  // memcpy sets no alignment requirement on p.
  std::memcpy(p, &v16, 2);
}

namespace {

void Expand565(uint32_t c, uint32_t rgb[3]) {
  rgb[0] = Widen(c >> 11 & 31, 5);
  rgb[1] = Widen(c >> 5 & 63, 6);
  rgb[2] = Widen(c & 31, 5);
}

// The four colours of a colour block. Three-colour blocks (c0 <= c1, DXT1 only) have the mid
// colour and transparent black.
void ColourPalette(const uint8_t* block, bool allowThreeColour, uint32_t palette[4]) {
  const uint32_t c0 = LoadLE<uint16_t>(block), c1 = LoadLE<uint16_t>(block + 2);
  uint32_t a[3], b[3];
  Expand565(c0, a);
  Expand565(c1, b);
  palette[0] = Pack(255, a[0], a[1], a[2]);
  palette[1] = Pack(255, b[0], b[1], b[2]);
  // The order of the two packed colours is itself the mode flag. DXT3 and DXT5 pass false here, so
  // they get four colours whatever the order. For a channel with ends 255 and 0 the two mixed
  // entries are 170 and 85.
  if (c0 > c1 || !allowThreeColour) {
    palette[2] = Pack(255, (2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3);
    palette[3] = Pack(255, (a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3);
  } else {
    palette[2] = Pack(255, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
    palette[3] = 0;
  }
}

void DecodeColour(const uint8_t* block, bool allowThreeColour, uint32_t out[16]) {
  uint32_t palette[4];
  ColourPalette(block, allowThreeColour, palette);
  // Two bits per pixel, row by row, with the top left pixel in the lowest bits.
  const uint32_t idx = LoadLE<uint32_t>(block + 4);
  for (int i = 0; i < 16; ++i) out[i] = palette[idx >> (2 * i) & 3];
}

// The order of the ends selects the mode. With a0 > a1 there are six steps between them; otherwise
// there are four, plus exact 0 and 255. For a0 = 10 and a1 = 60 the steps are 20, 30, 40 and 50.
void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t alpha[8]) {
  alpha[0] = a0;
  alpha[1] = a1;
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) alpha[1 + i] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i <= 4; ++i) alpha[1 + i] = ((5 - i) * a0 + i * a1) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
}

// Squared distance over red, green and blue; alpha is left out. The largest result is 3 * 255 *
// 255 = 195075, well within 32 bits.
uint32_t Dist2(uint32_t x, uint32_t y) {
  int32_t d = 0;
  for (int s = 0; s < 24; s += 8) {
    const int32_t e = int32_t(x >> s & 0xFF) - int32_t(y >> s & 0xFF);
    d += e * e;
  }
  return uint32_t(d);
}

uint16_t To565(uint32_t argb) {
  return uint16_t(Narrow(argb >> 16 & 0xFF, 5) << 11 | Narrow(argb >> 8 & 0xFF, 6) << 5 | Narrow(argb & 0xFF, 5));
}

// Colour block from the two extreme colours along the brightest-to-darkest axis.
void EncodeColour(const uint32_t in[16], bool dxt1, uint8_t* block) {
  bool transparent = false;
  uint32_t lo = 0, hi = 0, loL = 0xFFFFFFFF, hiL = 0;
  bool any = false;
  for (int i = 0; i < 16; ++i) {
    // Transparent pixels take no part in choosing the ends, since their colour is not stored. If
    // all 16 are transparent, both ends stay 0 and every index becomes 3.
    if (dxt1 && (in[i] >> 24) < 128) {
      transparent = true;
      continue;
    }
    const uint32_t l = Luminance(in[i]);
    if (!any || l < loL) loL = l, lo = in[i];
    if (!any || l > hiL) hiL = l, hi = in[i];
    any = true;
  }
  uint16_t c0 = To565(hi), c1 = To565(lo);
  if (transparent) {
    // Three-colour mode: c0 <= c1, index 3 is transparent.
    if (c0 > c1) std::swap(c0, c1);
  } else {
    // Four-colour mode in DXT1 needs c0 strictly greater than c1. Otherwise the decoder would read
    // index 3 as transparent, and opaque pixels could end up with holes.
    if (c0 < c1) std::swap(c0, c1);
    if (c0 == c1) {
      // Equal ends: keep four-colour mode, or every index means the same colour anyway.
      if (c1 > 0)
        --c1;
      else
        ++c0;
    }
  }
  std::memcpy(block, &c0, 2);
  std::memcpy(block + 2, &c1, 2);
  uint32_t palette[4];
  // The palette is derived from the bytes just stored, so it includes the 565 rounding and the
  // mode. The ends must therefore be written first.
  ColourPalette(block, dxt1, palette);
  uint32_t idx = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t best = 0;
    if (transparent && (in[i] >> 24) < 128) {
      best = 3;
    } else {
      uint32_t bestD = 0xFFFFFFFF;
      // In three-colour mode index 3 is left out of the search; a dark opaque pixel would
      // otherwise match its black and turn transparent.
      const uint32_t n = transparent ? 3 : 4;
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t d = Dist2(in[i], palette[k]);
        if (d < bestD) bestD = d, best = k;
      }
    }
    idx |= best << (2 * i);
  }
  std::memcpy(block + 4, &idx, 4);
}

}  // namespace

// block must hold BytesPerUnit bytes. DXT1 is a lone 8-byte colour block; DXT3 and DXT5 put 8
// bytes of alpha before it, and their alpha replaces the opaque one from the colour decoder. Other
// formats give 16 zero pixels.
void DecodeBlock(PixelFormat f, const uint8_t* block, uint32_t out[16]) {
  switch (f) {
    case PixelFormat::kDxt1:
      DecodeColour(block, true, out);
      return;
    case PixelFormat::kDxt3: {
      DecodeColour(block + 8, false, out);
      const uint64_t bits = LoadLE<uint64_t>(block);
      // Four alpha bits per pixel, lowest first, widened so that 15 becomes 255.
      for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | uint32_t(Widen(bits >> (4 * i) & 15, 4)) << 24;
      return;
    }
    case PixelFormat::kDxt5: {
      DecodeColour(block + 8, false, out);
      uint32_t alpha[8];
      AlphaPalette(block[0], block[1], alpha);
      // Only six of the eight bytes are filled, 16 indices of 3 bits each, so the rest must start
      // at zero.
      uint64_t bits = 0;
      std::memcpy(&bits, block + 2, 6);
      for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | alpha[bits >> (3 * i) & 7] << 24;
      return;
    }
    default:
      for (int i = 0; i < 16; ++i) out[i] = 0;
  }
}

// Writes the layout that DecodeBlock reads. Formats that are not block-compressed leave block
// untouched.
void EncodeBlock(PixelFormat f, const uint32_t in[16], uint8_t* block) {
  switch (f) {
    case PixelFormat::kDxt1:
      EncodeColour(in, true, block);
      return;
    case PixelFormat::kDxt3: {
      uint64_t bits = 0;
      for (int i = 0; i < 16; ++i) bits |= uint64_t(Narrow(in[i] >> 24, 4)) << (4 * i);
      std::memcpy(block, &bits, 8);
      EncodeColour(in, false, block + 8);
      return;
    }
    case PixelFormat::kDxt5: {
      // Started at the opposite extremes so that the first pixel replaces them; a0 ends as the
      // largest alpha and a1 as the smallest.
      uint32_t a0 = 0, a1 = 255;
      for (int i = 0; i < 16; ++i) {
        const uint32_t a = in[i] >> 24;
        if (a > a0) a0 = a;
        if (a < a1) a1 = a;
      }
      // Uniform alpha: the ends are moved apart to keep a0 > a1, the mode with six steps between.
      // The true value survives at one end: alpha 100 gives a0 = 101 and a1 = 100, and every pixel
      // takes index 1.
      if (a0 == a1) {
        if (a0 < 255)
          ++a0;
        else
          --a1;
      }
      uint32_t alpha[8];
      AlphaPalette(a0, a1, alpha);
      uint64_t bits = 0;
      for (int i = 0; i < 16; ++i) {
        const int32_t a = int32_t(in[i] >> 24);
        uint32_t best = 0;
        int32_t bestD = 1 << 30;
        for (uint32_t k = 0; k < 8; ++k) {
          const int32_t d = a > int32_t(alpha[k]) ? a - int32_t(alpha[k]) : int32_t(alpha[k]) - a;
          // Strictly less, so on a tie the lower index stays.
          if (d < bestD) bestD = d, best = k;
        }
        bits |= uint64_t(best) << (3 * i);
      }
      block[0] = uint8_t(a0);
      block[1] = uint8_t(a1);
      std::memcpy(block + 2, &bits, 6);
      EncodeColour(in, false, block + 8);
      return;
    }
    default:
      return;
  }
}

// out receives width x height pixels without gaps, whereas source rows are pitch bytes apart, or
// block rows for compressed formats. False means that the format has no known layout and out was
// not touched.
bool LevelToArgb(PixelFormat f, const uint8_t* src, size_t pitch, uint32_t width, uint32_t height, uint32_t* out) {
  const uint32_t unit = BytesPerUnit(f);
  if (!unit) return false;
  if (IsBlockCompressed(f)) {
    uint32_t px[16];
    for (uint32_t by = 0; by < LevelRows(f, height); ++by) {
      const uint8_t* row = src + size_t(by) * pitch;
      const uint32_t blocksX = uint32_t(LevelPitch(f, width) / unit);
      for (uint32_t bx = 0; bx < blocksX; ++bx) {
        DecodeBlock(f, row + size_t(bx) * unit, px);
        // Blocks at the right and bottom edges may reach past the level, and those pixels are
        // dropped. At a width of 5, the second block supplies column 4 alone.
        for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
          for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
            out[size_t(by * 4 + y) * width + bx * 4 + x] = px[y * 4 + x];
      }
    }
    return true;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + size_t(y) * pitch;
    uint32_t* o = out + size_t(y) * width;
    if (f == PixelFormat::kA8R8G8B8) {
      // This format already is ARGB in memory, so whole rows are copied.
      std::memcpy(o, row, size_t(width) * 4);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) o[x] = ReadArgb(f, row + size_t(x) * unit);
  }
  return true;
}

// The counterpart of LevelToArgb, with tightly packed input. Bytes between the end of a row and
// the next pitch step are left as they were.
bool ArgbToLevel(PixelFormat f, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* dst, size_t pitch) {
  const uint32_t unit = BytesPerUnit(f);
  if (!unit) return false;
  if (IsBlockCompressed(f)) {
    uint32_t px[16];
    for (uint32_t by = 0; by < LevelRows(f, height); ++by) {
      uint8_t* row = dst + size_t(by) * pitch;
      const uint32_t blocksX = uint32_t(LevelPitch(f, width) / unit);
      for (uint32_t bx = 0; bx < blocksX; ++bx) {
        // Pixels outside the level repeat the nearest edge pixel.
        for (uint32_t y = 0; y < 4; ++y)
          for (uint32_t x = 0; x < 4; ++x) {
            uint32_t sx = bx * 4 + x, sy = by * 4 + y;
            // At a width of 5, columns 5 to 7 of the second block repeat column 4. Filling with
            // zeros instead would drag the block's colour ends towards black and mark DXT1 blocks
            // as transparent.
            if (sx >= width) sx = width ? width - 1 : 0;
            if (sy >= height) sy = height ? height - 1 : 0;
            px[y * 4 + x] = (width && height) ? argb[size_t(sy) * width + sx] : 0;
          }
        EncodeBlock(f, px, row + size_t(bx) * unit);
      }
    }
    return true;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = dst + size_t(y) * pitch;
    const uint32_t* in = argb + size_t(y) * width;
    if (f == PixelFormat::kA8R8G8B8) {
      std::memcpy(row, in, size_t(width) * 4);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) WriteArgb(f, in[x], row + size_t(x) * unit);
  }
  return true;
}

}  // namespace qim::d3dx

// Pixel formats of the picture loaders and converters, numbered as Direct3D 9 numbers them, with
// conversions between each format and 32-bit ARGB (bytes B, G, R, A in memory) and the
// block-compressed (DXT1/3/5) decoder and encoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qim::d3dx {

enum class PixelFormat : uint32_t {
  kUnknown = 0,
  kR8G8B8 = 20,
  kA8R8G8B8 = 21,
  kX8R8G8B8 = 22,
  kR5G6B5 = 23,
  kX1R5G5B5 = 24,
  kA1R5G5B5 = 25,
  kA4R4G4B4 = 26,
  kA8 = 28,
  kX4R4G4B4 = 30,
  kA8B8G8R8 = 32,
  kX8B8G8R8 = 33,
  kL8 = 50,
  kA8L8 = 51,
  kDxt1 = 0x31545844,  // "DXT1"
  kDxt3 = 0x33545844,  // "DXT3"
  kDxt5 = 0x35545844,  // "DXT5"
};

bool IsBlockCompressed(PixelFormat f);
// Bytes per pixel of an uncompressed format, bytes per 4x4 block of a compressed one; 0 if unknown.
uint32_t BytesPerUnit(PixelFormat f);
// Row pitch (bytes) and row count of a tightly packed level: block rows for compressed formats.
// 0 when the format is unknown.
uint64_t LevelPitch(PixelFormat f, uint32_t width);
uint32_t LevelRows(PixelFormat f, uint32_t height);
uint64_t LevelBytes(PixelFormat f, uint32_t width, uint32_t height);
// True for the formats whose pixels carry alpha.
bool HasAlpha(PixelFormat f);

// One pixel of an uncompressed format to ARGB and back. Narrow channels are widened by bit
// replication and narrowed with rounding; formats without alpha read as opaque.
uint32_t ReadArgb(PixelFormat f, const uint8_t* p);
void WriteArgb(PixelFormat f, uint32_t argb, uint8_t* p);

// Decodes one 8- or 16-byte block into 16 ARGB pixels, row by row.
void DecodeBlock(PixelFormat f, const uint8_t* block, uint32_t out[16]);
// Encodes 16 ARGB pixels (row by row) into one block.
void EncodeBlock(PixelFormat f, const uint32_t in[16], uint8_t* block);

// Converts a whole level to tightly packed ARGB (width x height x 4 bytes). The source rows are
// `pitch` bytes apart (block rows for compressed formats). False for an unknown format.
bool LevelToArgb(PixelFormat f, const uint8_t* src, size_t pitch, uint32_t width, uint32_t height, uint32_t* out);
// Converts tightly packed ARGB into a level of format f with rows `pitch` bytes apart.
bool ArgbToLevel(PixelFormat f, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* dst, size_t pitch);

}  // namespace qim::d3dx

#pragma once
// "Scores.bin": a game's three best results for one level, each with a 256 x 128 picture of the
// player as raw DXT1 blocks. 49,200 bytes, little-endian, three places of 16,400 bytes, best
// first: reserved (int32), score (int32), picture (16,384 bytes), 4 bytes without meaning
// (written as 0), flags (int32, bit 0: the place holds a result).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kScorePictureWidth = 256;
inline constexpr int32_t kScorePictureHeight = 128;
inline constexpr size_t kScorePictureBytes = 16384;  // 64 x 32 DXT1 blocks of 8 bytes
inline constexpr size_t kScorePlaceBytes = 16400;
inline constexpr size_t kScoreFileBytes = 3 * kScorePlaceBytes;
inline constexpr int32_t kScorePlaceUsed = 0x1;

struct CScorePlace {
  int32_t reserved = 0;
  int32_t score = 0;
  std::array<uint8_t, kScorePictureBytes> picture{};
  int32_t flags = 0;
  bool IsUsed() const { return (flags & kScorePlaceUsed) != 0; }
};
using CScorePlaces = std::array<CScorePlace, 3>;

// The places of a file's bytes; false (and the places untouched) unless it is exactly one
// "Scores.bin".
bool ParseScoreFile(const uint8_t* data, size_t size, CScorePlaces& places);
std::vector<uint8_t> WriteScoreFile(const CScorePlaces& places);

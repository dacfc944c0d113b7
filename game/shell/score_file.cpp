/*
 * Converts the three score places between memory and the fixed little-endian layout, reading and
 * writing the fields in the same order.
 */
#include "game/shell/score_file.h"

#include <cstring>

#include "platform/fs/byte_reader.h"

bool ParseScoreFile(const uint8_t* data, size_t size, CScorePlaces& places) {
  if (data == nullptr || size != kScoreFileBytes) return false;
  // Filled first and copied out only at the end, so a failure leaves the caller's places as they
  // were.
  CScorePlaces read;
  qim::ByteReader r(data, size);
  for (CScorePlace& place : read) {
    uint32_t ignored = 0;
    if (!r.I32(place.reserved) || !r.I32(place.score) || !r.ReadBytes(place.picture.data(), place.picture.size()) ||
        !r.U32(ignored) || !r.I32(place.flags)) {
      return false;
    }
  }
  places = read;
  return true;
}

namespace {
// Shifting the unsigned value gives negative numbers their two's complement bytes: -2 becomes FE
// FF FF FF.
void PutI32(uint8_t* out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace

std::vector<uint8_t> WriteScoreFile(const CScorePlaces& places) {
  std::vector<uint8_t> bytes(kScoreFileBytes, 0);
  uint8_t* out = bytes.data();
  for (const CScorePlace& place : places) {
    PutI32(out, place.reserved);
    PutI32(out + 4, place.score);
    std::memcpy(out + 8, place.picture.data(), kScorePictureBytes);
    // Within a place these four bytes start at 16,392 and the flags at 16,396, which ends it at
    // 16,400.
    PutI32(out + 8 + kScorePictureBytes, 0);
    PutI32(out + 12 + kScorePictureBytes, place.flags);
    out += kScorePlaceBytes;
  }
  return bytes;
}

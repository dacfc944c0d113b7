/*
 * Rewrites a WAVE header in place and judges its format in one forward walk over the chunks.
 * Lengths are cut first, so the format check and the step to the next chunk work with numbers that
 * fit the buffer. Data without the two tags passes untouched as acceptable.
 */
#include "platform/audio/wav_guard.h"

#include <cstring>

#include "platform/fs/byte_reader.h"

namespace qim::audio {

namespace {

void PutLE32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

bool GuardWaveHeader(std::vector<uint8_t>& bytes, uint64_t outputBytesPerSecond) {
  const size_t size = bytes.size();
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return true;
  uint8_t* d = bytes.data();
  const uint64_t riffMax = size - 8;
  if (qim::LoadLE<uint32_t>(d + 4) > riffMax) PutLE32(d + 4, static_cast<uint32_t>(riffMax));
  uint64_t at = 12;
  while (at + 8 <= size) {
    const uint64_t room = size - (at + 8);
    uint64_t length = qim::LoadLE<uint32_t>(d + at + 4);
    if (length > room) {
      length = room;
      PutLE32(d + at + 4, static_cast<uint32_t>(length));
    }
    if (std::memcmp(d + at, "fmt ", 4) == 0 && length >= 16) {
      const uint16_t channels = qim::LoadLE<uint16_t>(d + at + 10);
      const uint32_t rate = qim::LoadLE<uint32_t>(d + at + 12);
      const uint16_t bits = qim::LoadLE<uint16_t>(d + at + 22);
      if (channels == 0 || channels > 8 || rate < 1000 || rate > 384000) return false;
      // The decoded size at the output rate from the bytes there are, counted generously (two
      // frames per sample's worth of bytes, for the 4-bit codings).
      const uint64_t sampleBytes = bits >= 8 ? bits / 8u : 1u;
      // For 1,000 bytes of 16-bit stereo: 2 * 1000 / (2 * 2) + 1 = 501 frames. The + 1 keeps tiny
      // files from rounding to zero.
      const uint64_t frames = 2 * size / (channels * sampleBytes) + 1;
      if (frames * outputBytesPerSecond / rate > kMaxDecodedSoundBytes) return false;
    }
    // RIFF pads chunks to even length: 5 data bytes advance by 14.
    at += 8 + length + (length & 1);
  }
  return true;
}

}  // namespace qim::audio

// Unpacks a compressed block of the given bytes, and a loose "zcmp" file made of them.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/zcmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t unpacked = 0;
  UnpackZcmpBlock(data, size, &unpacked);
  if (HasZcmpMagic(data, size)) UnpackZcmpBlock(data + 4, size - 4);
  if (size >= 4) {
    uint32_t want = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
    InflateToBuffer(data + 2, size - 2, want);
  }
  return 0;
}

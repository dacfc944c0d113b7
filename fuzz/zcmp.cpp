// Unpacks a compressed block of the given bytes, and a loose "zcmp" file made of them. The
// whole-buffer inflate must decide every stream as the reference rules do (zlib's streaming
// inflate, below): the same streams taken, the same bytes out.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/foundation/zcmp.h"

namespace {

// One inflate call with the finishing flush into `unpacked` zero bytes; fails on a preset
// dictionary, on running out of input, or when the output is not exactly `unpacked` bytes.
bool ReferenceInflate(const uint8_t* in, size_t length, uint32_t unpacked, std::vector<uint8_t>& out) {
  out.assign(unpacked ? unpacked : 1, 0);
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(length);
  zs.next_out = out.data();
  zs.avail_out = unpacked;
  if (inflateInit(&zs) != Z_OK) return false;
  const int ret = inflate(&zs, Z_FINISH);
  const bool failed = ret == Z_NEED_DICT || (ret == Z_BUF_ERROR && zs.avail_in == 0);
  const uLong total = zs.total_out;
  return inflateEnd(&zs) == Z_OK && !failed && total == unpacked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t unpacked = 0;
  UnpackZcmpBlock(data, size, &unpacked);
  if (HasZcmpMagic(data, size)) UnpackZcmpBlock(data + 4, size - 4);
  if (size >= 4) {
    const uint32_t want = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
    const auto got = InflateToBuffer(data + 2, size - 2, want);
    std::vector<uint8_t> ref;
    const bool refOk = ReferenceInflate(data + 2, size - 2, want, ref);
    if ((got != nullptr) != refOk) std::abort();
    if (got && want && std::memcmp(got.get(), ref.data(), want) != 0) std::abort();
  }
  return 0;
}

#include "engine/foundation/zcmp.h"

#include <zlib.h>

#include <cstring>

#include "platform/fs/byte_reader.h"

bool HasZcmpMagic(const void* data, size_t size) {
  if (!data || size < 4) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return p[0] == 'z' && p[1] == 'c' && p[2] == 'm' && p[3] == 'p';
}

namespace {

// A zero-length result is still a valid (non-null) buffer.
std::unique_ptr<uint8_t[]> NewZeroed(uint32_t size) {
  return std::unique_ptr<uint8_t[]>(new uint8_t[size ? size : 1]());
}

bool Plausible(uint32_t unpacked, uint64_t packed) {
  return unpacked <= kZcmpMaxUnpacked && unpacked <= packed * 1032 + 1024;
}

}  // namespace

std::unique_ptr<uint8_t[]> InflateToBuffer(const void* stream, size_t length, uint32_t unpacked) {
  if (!stream && length) return nullptr;
  if (!Plausible(unpacked, length) || length > UINT32_MAX) return nullptr;
  std::unique_ptr<uint8_t[]> out = NewZeroed(unpacked);
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(stream));
  zs.avail_in = static_cast<uInt>(length);
  zs.next_out = out.get();
  zs.avail_out = unpacked;
  if (inflateInit(&zs) != Z_OK) return nullptr;
  int ret = inflate(&zs, Z_FINISH);
  bool failed = ret == Z_NEED_DICT || (ret == Z_BUF_ERROR && zs.avail_in == 0);
  uLong total = zs.total_out;
  if (inflateEnd(&zs) != Z_OK || failed || total != unpacked) return nullptr;
  return out;
}

std::unique_ptr<uint8_t[]> UnpackZcmpBlock(const void* block, size_t available, uint32_t* unpackedSize) {
  if (!block) return nullptr;
  qim::ByteReader r(block, available);
  uint32_t unpacked = 0, packed = 0;
  uint8_t flags = 0;
  if (!r.PeekAt(4, unpacked) || !r.PeekAt(8, packed) || !r.PeekAt(12, flags)) return nullptr;
  const uint8_t* payload = static_cast<const uint8_t*>(block) + kZcmpHeaderSize;
  std::unique_ptr<uint8_t[]> out;
  if (flags & 1) {
    if (!r.Has(kZcmpHeaderSize, unpacked) || unpacked > kZcmpMaxUnpacked) return nullptr;
    out = NewZeroed(unpacked);
    if (unpacked) std::memcpy(out.get(), payload, unpacked);
  } else {
    if (!r.Has(kZcmpHeaderSize, packed)) return nullptr;
    out = InflateToBuffer(payload, packed, unpacked);
  }
  if (out && unpackedSize) *unpackedSize = unpacked;
  return out;
}

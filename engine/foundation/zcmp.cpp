#include "engine/foundation/zcmp.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <new>

#include "platform/fs/byte_reader.h"

bool HasZcmpMagic(const void* data, size_t size) {
  if (!data || size < 4) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return p[0] == 'z' && p[1] == 'c' && p[2] == 'm' && p[3] == 'p';
}

bool ZcmpSizesArePlausible(uint32_t unpacked, uint64_t payload) {
  return unpacked <= kZcmpMaxUnpacked && unpacked <= payload * 1032 + 1024;
}

namespace {

// A buffer of `size` bytes (a zero-length result is still a valid, non-null buffer); null when
// the memory cannot be had, which the callers report as a failed read.
std::unique_ptr<uint8_t[]> NewBuffer(uint32_t size, bool zeroed) {
  uint8_t* p = zeroed ? new (std::nothrow) uint8_t[size ? size : 1]() : new (std::nothrow) uint8_t[size ? size : 1];
  return std::unique_ptr<uint8_t[]>(p);
}

// One decompressor per thread, made on first use (it holds only tables, no stream state).
libdeflate_decompressor* Decompressor() {
  struct Holder {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Holder() {
      if (d) libdeflate_free_decompressor(d);
    }
  };
  thread_local Holder holder;
  return holder.d;
}

// The reference rules, through zlib's streaming inflate into a zero-filled buffer: one inflate
// call with the finishing flush; a stream that needs a dictionary fails; running out of input
// before the end fails; otherwise the result stands when exactly `unpacked` bytes came out (so a
// stream that fills the buffer and runs on, or whose checksum is wrong after the full output, is
// taken).
std::unique_ptr<uint8_t[]> InflateWithZlib(const void* stream, size_t length, uint32_t unpacked) {
  std::unique_ptr<uint8_t[]> out = NewBuffer(unpacked, true);
  if (!out) return nullptr;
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

// Whether a stream's header is one that libdeflate's whole-buffer inflate decides as zlib does
// when it succeeds: deflate, a window of at most 32 KB, no preset dictionary, a valid check.
// Anything else goes to zlib straight away.
bool FastPathApplies(const uint8_t* s, size_t length) {
  if (length < 2) return false;
  const unsigned cmf = s[0], flg = s[1];
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && ((cmf << 8) | flg) % 31 == 0;
}

}  // namespace

std::unique_ptr<uint8_t[]> InflateToBuffer(const void* stream, size_t length, uint32_t unpacked) {
  if (!stream && length) return nullptr;
  if (!ZcmpSizesArePlausible(unpacked, length) || length > UINT32_MAX) return nullptr;
  // The unpacked size is known, so a valid stream is inflated in one go by libdeflate, which
  // writes every byte of the buffer and checks the checksum. Anything it does not take whole
  // (bad data, a wrong checksum, a size other than the one promised) is decided by zlib under
  // the reference rules, so every outcome stays the same.
  const uint8_t* in = static_cast<const uint8_t*>(stream);
  if (unpacked > 0 && FastPathApplies(in, length)) {
    if (libdeflate_decompressor* d = Decompressor()) {
      std::unique_ptr<uint8_t[]> out = NewBuffer(unpacked, false);
      if (!out) return nullptr;
      size_t actual = 0;
      if (libdeflate_zlib_decompress(d, in, length, out.get(), unpacked, &actual) == LIBDEFLATE_SUCCESS &&
          actual == unpacked)
        return out;
    }
  }
  return InflateWithZlib(stream, length, unpacked);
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
    out = NewBuffer(unpacked, unpacked == 0);
    if (out && unpacked) std::memcpy(out.get(), payload, unpacked);
  } else {
    if (!r.Has(kZcmpHeaderSize, packed)) return nullptr;
    out = InflateToBuffer(payload, packed, unpacked);
  }
  if (out && unpackedSize) *unpackedSize = unpacked;
  return out;
}

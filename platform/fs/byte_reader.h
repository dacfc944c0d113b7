// Bounds-checked little-endian reading of file images.
//
// Every binary format the game reads (archives, textures, fonts, meshes, scenes, masks) is taken
// field by field through this reader: no file bytes are ever cast to a struct, and every read is
// checked against the bytes actually present. A read past the end fails, leaves the position
// where it was and marks the reader as failed, so a parser can read a run of fields and test once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "the file readers assume a little-endian host");

namespace qim {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool ok() const { return ok_; }
  const uint8_t* data() const { return data_; }

  // True when [offset, offset + count) lies inside the image (no overflow).
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

  bool Seek(size_t offset) {
    if (offset > size_) return Fail();
    pos_ = offset;
    return true;
  }
  bool Skip(size_t count) {
    if (!Has(pos_, count)) return Fail();
    pos_ += count;
    return true;
  }

  bool ReadBytes(void* out, size_t count) {
    if (!Has(pos_, count)) return Fail();
    if (count) std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
  }
  // A view of the next count bytes, advancing past them; null when they are not all there.
  const uint8_t* Take(size_t count) {
    if (!Has(pos_, count)) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += count;
    return p;
  }

  bool U8(uint8_t& v) { return ReadBytes(&v, 1); }
  bool U16(uint16_t& v) { return ReadBytes(&v, 2); }
  bool U32(uint32_t& v) { return ReadBytes(&v, 4); }
  bool U64(uint64_t& v) { return ReadBytes(&v, 8); }
  bool I8(int8_t& v) { return ReadBytes(&v, 1); }
  bool I16(int16_t& v) { return ReadBytes(&v, 2); }
  bool I32(int32_t& v) { return ReadBytes(&v, 4); }
  bool F32(float& v) { return ReadBytes(&v, 4); }

  // Fixed-width text field: the bytes up to the first zero or the field's end.
  bool FixedString(size_t width, std::string_view& out) {
    const uint8_t* p = Take(width);
    if (!p) return false;
    size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    out = std::string_view(reinterpret_cast<const char*>(p), n);
    return true;
  }

  // Values at an absolute offset, without moving the position.
  template <typename T>
  bool PeekAt(size_t offset, T& v) const {
    if (!Has(offset, sizeof(T))) return false;
    std::memcpy(&v, data_ + offset, sizeof(T));
    return true;
  }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Reading a little-endian value from a pointer known to hold enough bytes.
template <typename T>
inline T LoadLE(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace qim

/*
 * Computes the name, pak path and byte block hashes, all in unsigned 32-bit arithmetic that wraps
 * by design. The two name hashes run one multiply-and-add step per character, so equal text gives
 * equal values through either overload. HashBytes folds twelve bytes at a time into three words
 * with Mix, then adds the length and the remaining bytes before a last Mix.
 */
#include "engine/foundation/name_hash.h"

namespace {

// The byte as the original signed char arithmetic saw it: values 0x80..0xFF are negative.
inline uint32_t SignExtended(char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))); }

// Each step changes one word using the other two and can be undone, so no input bits are lost. The
// order and shift counts determine every resulting hash.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b;
  a -= c;
  a ^= (c >> 13);
  b -= c;
  b -= a;
  b ^= (a << 8);
  c -= a;
  c -= b;
  c ^= (b >> 13);
  a -= b;
  a -= c;
  a ^= (c >> 12);
  b -= c;
  b -= a;
  b ^= (a << 16);
  c -= a;
  c -= b;
  c ^= (b >> 5);
  a -= b;
  a -= c;
  a ^= (c >> 3);
  b -= c;
  b -= a;
  b ^= (a << 10);
  c -= a;
  c -= b;
  c ^= (b >> 15);
}

// Assembling the word from single bytes puts no alignment demand on k.
inline uint32_t Word(const uint8_t* k) {
  return static_cast<uint32_t>(k[0]) | (static_cast<uint32_t>(k[1]) << 8) | (static_cast<uint32_t>(k[2]) << 16) |
         (static_cast<uint32_t>(k[3]) << 24);
}

}  // namespace

uint32_t HashName(std::string_view name) {
  uint32_t h = 0;
  // "ab" and "AB" both become 65, 66 and give 65 * 23 + 66 = 1561.
  for (char c : name) h = h * 23u + (SignExtended(c) & ~0x20u);
  return h;
}

uint32_t HashName(const char* name) {
  if (name == nullptr) return 0;
  uint32_t h = 0;
  for (; *name != 0; ++name) h = h * 23u + (SignExtended(*name) & ~0x20u);
  return h;
}

uint32_t HashPakSecond(std::string_view path) {
  uint32_t h = 0;
  for (char c : path) {
    uint32_t v = SignExtended(c);
    // Sign-extended bytes from 0x80 up are huge as unsigned values, so they fall outside this
    // range and stay unchanged.
    if (v >= 'A' && v <= 'Z') v += 32;
    h = h * 5u + v;
  }
  return h;
}

uint32_t HashPakSecond(const char* path) {
  // A string_view must not be built from a null pointer.
  if (path == nullptr) return 0;
  return HashPakSecond(std::string_view(path));
}

uint32_t HashBytes(const void* data, size_t length) {
  if (length == 0 || data == nullptr) return 0xFFFFFFFFu;
  const uint8_t* k = static_cast<const uint8_t*>(data);
  uint32_t a = 0x9e3779b9u;
  uint32_t b = 0x9e3779b9u;
  uint32_t c = 0;
  size_t len = length;
  while (len >= 12) {
    a += Word(k);
    b += Word(k + 4);
    c += Word(k + 8);
    Mix(a, b, c);
    k += 12;
    len -= 12;
  }
  // The full length goes in, not the remainder: 13 bytes run one round, then c gains 13 and a
  // gains the last byte.
  c += static_cast<uint32_t>(length);
  switch (len) {  // The low byte of c is taken by the length.
    case 11:
      c += static_cast<uint32_t>(k[10]) << 24;
      [[fallthrough]];
    case 10:
      c += static_cast<uint32_t>(k[9]) << 16;
      [[fallthrough]];
    case 9:
      c += static_cast<uint32_t>(k[8]) << 8;
      [[fallthrough]];
    case 8:
      b += static_cast<uint32_t>(k[7]) << 24;
      [[fallthrough]];
    case 7:
      b += static_cast<uint32_t>(k[6]) << 16;
      [[fallthrough]];
    case 6:
      b += static_cast<uint32_t>(k[5]) << 8;
      [[fallthrough]];
    case 5:
      b += k[4];
      [[fallthrough]];
    case 4:
      a += static_cast<uint32_t>(k[3]) << 24;
      [[fallthrough]];
    case 3:
      a += static_cast<uint32_t>(k[2]) << 16;
      [[fallthrough]];
    case 2:
      a += static_cast<uint32_t>(k[1]) << 8;
      [[fallthrough]];
    case 1:
      a += k[0];
      break;
    default:
      break;
  }
  Mix(a, b, c);
  return c;
}

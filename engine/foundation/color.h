// A 32-bit colour 0xAARRGGBB: bytes blue, green, red, alpha from the low byte (the layout of
// Direct3D's A8R8G8B8).
#pragma once

#include <cstdint>

struct CColor {
  uint32_t value = 0xFFFFFFFFu;  // opaque white

  CColor() = default;
  constexpr explicit CColor(uint32_t argb) : value(argb) {}

  void SetARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    value = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
  }
  uint8_t A() const { return static_cast<uint8_t>(value >> 24); }
  uint8_t R() const { return static_cast<uint8_t>(value >> 16); }
  uint8_t G() const { return static_cast<uint8_t>(value >> 8); }
  uint8_t B() const { return static_cast<uint8_t>(value); }
  bool operator==(const CColor& o) const { return value == o.value; }
};

// Rotations as quaternions, their packed 16-bit form, and the engine's three 16-bit
// quantisations (unit components, angles, scaled translations).
//
// The constants 1/32767 and 1/R are taken as 32-bit floats. Decoding a word forms w * k - 1 with
// the product kept exact (a 16-bit word times a 24-bit constant fits a double without rounding)
// and rounds once to float, so packed keys decode to the same values on every build: packing
// identity and unpacking it gives x, y, z of -2^-30 (about -9.3e-10), not exactly 0.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/foundation/matrix.h"

namespace RZ {

// 1/32767 as a 32-bit float (3.0518509e-5): the step of the unit and scaled quantisations.
inline constexpr float kUnitQuantStep = 1.0f / 32767.0f;
// 1/32768 and pi as the angle quantisation takes them.
inline constexpr float kAngleQuantStep = 1.0f / 32768.0f;
inline constexpr float kQuantPi = 3.14159265358979f;

// A float clamped to [0, 65535] and truncated towards zero (NaN gives 0).
inline uint16_t QuantiseWord(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(v);
}

// Unit quantisation: -1 gives 0, 0 gives 32767, +1 gives 65534.
inline uint16_t PackUnit(float c) { return QuantiseWord((c + 1.0f) * 32767.0f); }
inline float UnpackUnit(uint16_t w) {
  return static_cast<float>(static_cast<double>(w) * static_cast<double>(kUnitQuantStep) - 1.0);
}

// Angle quantisation: ((w - 0.5) / 32768 - 1) * pi, in [-pi, pi).
inline float UnpackAngle(uint16_t w) { return ((static_cast<float>(w) - 0.5f) * kAngleQuantStep - 1.0f) * kQuantPi; }

// Scaled quantisation with range R: inverseRange is 1/R taken once as a float.
inline uint16_t PackScaled(float t, float inverseRange) { return QuantiseWord((t * inverseRange + 1.0f) * 32767.0f); }
inline float UnpackScaled(uint16_t w, float range) { return range * UnpackUnit(w); }

struct CPackedQuat;

// Four floats x, y, z, w; a rotation when of unit length. Identity is (0, 0, 0, 1).
struct CQuaternion {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

  CQuaternion() = default;
  constexpr CQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  void SetIdentity() { *this = CQuaternion(); }
  // From the 3x3 rotation part of m (m.m[r][c], rows X, Y, Z): the trace branch, else the branch
  // of the largest diagonal value; identity when that branch's root is below 1.1920929e-7.
  void SetFromRotation(const CMatrix43& m);
  // Scales to unit length; the zero quaternion becomes identity.
  void Normalize();
  // Spherical interpolation from `from` (negated when the dot product is negative) to `to`;
  // a linear blend when the two are within 1e-7 of each other. Not normalised afterwards.
  // Inline: it runs per bone per frame while posing. The result may alias either input.
  void Slerp(const CQuaternion& from, const CQuaternion& to, float t) {
    float d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    float ax = from.x, ay = from.y, az = from.z, aw = from.w;
    if (d > 1.0f) {
      d = 1.0f;
    } else if (d < 0.0f) {
      ax = -ax;
      ay = -ay;
      az = -az;
      aw = -aw;
      d = -d;
    }
    float s0, s1;
    if (1.0f - d < 1e-7f) {
      s0 = 1.0f - t;
      s1 = t;
    } else {
      const float omega = std::acos(d);
      const float inv = 1.0f / std::sin(omega);
      s0 = std::sin((1.0f - t) * omega) * inv;
      s1 = std::sin(t * omega) * inv;
    }
    const float tx = to.x, ty = to.y, tz = to.z, tw = to.w;
    x = s0 * ax + s1 * tx;
    y = s0 * ay + s1 * ty;
    z = s0 * az + s1 * tz;
    w = s0 * aw + s1 * tw;
  }
  // The four floats of a packed quaternion, not normalised.
  inline void SetPacked(const CPackedQuat& p);

  float Dot(const CQuaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  bool operator==(const CQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Four unit-quantised 16-bit words in the order x, y, z, w.
struct CPackedQuat {
  uint16_t x = 32767, y = 32767, z = 32767, w = 65534;

  // The words of a normalised copy of q (q itself is unchanged).
  void Pack(const CQuaternion& q);
  bool operator==(const CPackedQuat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

inline void CQuaternion::SetPacked(const CPackedQuat& p) {
  x = UnpackUnit(p.x);
  y = UnpackUnit(p.y);
  z = UnpackUnit(p.z);
  w = UnpackUnit(p.w);
}

}  // namespace RZ

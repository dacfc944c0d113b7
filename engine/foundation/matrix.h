// The engine's matrices, for row vectors (p' = p * M), as Direct3D uses them.
//
// RZ::CMatrix43 is an affine placement: three axis rows X, Y, Z and a translation row T, so
// x' = x*X.x + y*Y.x + z*Z.x + T.x and so on. RZ::CMatrix44 is its 4x4 expansion, handed to the
// device. The functions that run per bone per frame (products, point transforms, inverse,
// quaternion to rotation) are inline so the compiler can keep them in registers.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/foundation/vector.h"

namespace RZ {

struct CMatrix43 {
  // m[r][c]: row r (0 X, 1 Y, 2 Z, 3 T), column c.
  float m[4][3];

  CMatrix43() { SetIdentity(); }
  // Leaves the values unset, for results about to be overwritten whole.
  enum Uninitialised { kUninitialised };
  explicit CMatrix43(Uninitialised) {}

  CVector3 Row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  void SetRow(int r, const CVector3& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
  }
  CVector3 Translation() const { return Row(3); }
  void SetTranslation(const CVector3& t) { SetRow(3, t); }

  void SetIdentity() {
    m[0][0] = 1.0f;
    m[0][1] = 0.0f;
    m[0][2] = 0.0f;
    m[1][0] = 0.0f;
    m[1][1] = 1.0f;
    m[1][2] = 0.0f;
    m[2][0] = 0.0f;
    m[2][1] = 0.0f;
    m[2][2] = 1.0f;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
  }
  void SetScale(float sx, float sy, float sz) {
    SetIdentity();
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
  }
  // Multiplies the nine axis values by s; T unchanged.
  void ScaleAxes(float s) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] *= s;
    }
  }

  // Identity with Y = (0, cos a, sin a), Z = (0, -sin a, cos a).
  void SetRotationX(float a);
  // Identity with X = (cos a, sin a, 0), Y = (-sin a, cos a, 0).
  void SetRotationZ(float a);
  // M = M * Rz(a): every row, T included, turns about z.
  void PostRotateZ(float a);
  // X = cos a X + sin a Z, Z = cos a Z - sin a X; Y and T unchanged.
  void PreRotateY(float a);
  // X = cos a X + sin a Y, Y = cos a Y - sin a X; Z and T unchanged.
  void PreRotateZ(float a);

  // p * R + T, in place.
  void TransformPoint(CVector3& p) const {
    float x = p.x, y = p.y, z = p.z;
    p.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    p.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    p.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
  }
  // p * R (no translation), in place.
  void TransformVector(CVector3& p) const {
    float x = p.x, y = p.y, z = p.z;
    p.x = x * m[0][0] + y * m[1][0] + z * m[2][0];
    p.y = x * m[0][1] + y * m[1][1] + z * m[2][1];
    p.z = x * m[0][2] + y * m[1][2] + z * m[2][2];
  }

  // this = this * other: this applied first, other after. other may be this.
  void Multiply(const CMatrix43& other) { *this = Product(*this, other); }
  // a * b: a applied first, b after.
  static CMatrix43 Product(const CMatrix43& a, const CMatrix43& b) {
    CMatrix43 out(kUninitialised);
    const float b00 = b.m[0][0], b01 = b.m[0][1], b02 = b.m[0][2];
    const float b10 = b.m[1][0], b11 = b.m[1][1], b12 = b.m[1][2];
    const float b20 = b.m[2][0], b21 = b.m[2][1], b22 = b.m[2][2];
    for (int r = 0; r < 4; ++r) {
      const float x = a.m[r][0], y = a.m[r][1], z = a.m[r][2];
      out.m[r][0] = x * b00 + y * b10 + z * b20;
      out.m[r][1] = x * b01 + y * b11 + z * b21;
      out.m[r][2] = x * b02 + y * b12 + z * b22;
    }
    out.m[3][0] += b.m[3][0];
    out.m[3][1] += b.m[3][1];
    out.m[3][2] += b.m[3][2];
    return out;
  }
  // this = other * this: other applied first. other may be this.
  void PreMultiply(const CMatrix43& other) { *this = Product(other, *this); }
  // The 3x3 part becomes other's 3x3 part times this one's; T unchanged.
  void PreMultiplyRotation(const CMatrix43& other) {
    float t0 = m[3][0], t1 = m[3][1], t2 = m[3][2];
    CMatrix43 out = other;
    out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
    out.Multiply(*this);
    *this = out;
    m[3][0] = t0;
    m[3][1] = t1;
    m[3][2] = t2;
  }

  // NormalizeVector on X, Y and Z.
  void NormalizeAxes();

  // Inverse of the affine matrix other. A determinant of magnitude below 1e-10 is taken as
  // +-1e-10, so a singular matrix gives a huge but finite inverse. other may be this.
  void SetInverse(const CMatrix43& other) {
    const float(*a)[3] = other.m;
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c10 = a[2][1] * a[0][2] - a[2][2] * a[0][1];
    float c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    float d = a[0][0] * c00 + a[1][0] * c10 + a[2][0] * c20;
    if (std::fabs(d) < 1e-10f) d = d < 0.0f ? -1e-10f : 1e-10f;
    float r = 1.0f / d;
    float i00 = c00 * r;
    float i01 = c10 * r;
    float i02 = c20 * r;
    float i10 = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * r;
    float i11 = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * r;
    float i12 = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * r;
    float i20 = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * r;
    float i21 = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * r;
    float i22 = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * r;
    float tx = a[3][0], ty = a[3][1], tz = a[3][2];
    m[0][0] = i00;
    m[0][1] = i01;
    m[0][2] = i02;
    m[1][0] = i10;
    m[1][1] = i11;
    m[1][2] = i12;
    m[2][0] = i20;
    m[2][1] = i21;
    m[2][2] = i22;
    m[3][0] = -(tx * i00 + ty * i10 + tz * i20);
    m[3][1] = -(tx * i01 + ty * i11 + tz * i21);
    m[3][2] = -(tx * i02 + ty * i12 + tz * i22);
  }
  void Invert() { SetInverse(*this); }

  // The 3x3 part from a unit quaternion (x, y, z, w); T unchanged.
  void SetRotationQuat(float x, float y, float z, float w) {
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z;
    float xw = x * w, yw = y * w, zw = z * w;
    m[0][0] = 1.0f - 2.0f * yy - 2.0f * zz;
    m[0][1] = 2.0f * xy + 2.0f * zw;
    m[0][2] = 2.0f * xz - 2.0f * yw;
    m[1][0] = 2.0f * xy - 2.0f * zw;
    m[1][1] = 1.0f - 2.0f * xx - 2.0f * zz;
    m[1][2] = 2.0f * yz + 2.0f * xw;
    m[2][0] = 2.0f * xz + 2.0f * yw;
    m[2][1] = 2.0f * yz - 2.0f * xw;
    m[2][2] = 1.0f - 2.0f * xx - 2.0f * yy;
  }
  // Any quaternion type with public x, y, z, w members.
  template <typename Quaternion>
  void SetRotationQuat(const Quaternion& q) {
    SetRotationQuat(q.x, q.y, q.z, q.w);
  }

  // The 3x3 part from the rotation about X by x, then about Y by y, then about Z by z; T
  // unchanged.
  void SetRotationEuler(float x, float y, float z);
  // The three angles (x, y, z) of the rotation, each in [-pi, pi]; of the equivalent triples the
  // one that reproduces the matrix best.
  CVector3 GetEulerAngles() const;
  // From a packed transform record of six 16-bit values: position x, y, z, then angle x, y, z.
  // Position components map 32767 to 0 and 65534 to scale; a null record gives the identity.
  void SetPacked(const uint16_t* record, float scale);

  bool operator==(const CMatrix43& o) const {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (m[r][c] != o.m[r][c]) return false;
      }
    }
    return true;
  }
};

// Identity with T = t.
inline CMatrix43 SetTranslationMatrix(const CVector3& t) {
  CMatrix43 out;
  out.SetTranslation(t);
  return out;
}
inline void SetTranslationMatrix(CMatrix43& out, const CVector3& t) {
  out.SetIdentity();
  out.SetTranslation(t);
}

// 16 floats, four rows of four, in Direct3D's layout for row vectors.
struct CMatrix44 {
  float m[4][4];

  CMatrix44() { SetIdentity(); }

  void SetIdentity() {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  // Rows X, Y, Z extended with 0, T extended with 1.
  void FromMatrix43(const CMatrix43& a) {
    for (int r = 0; r < 4; ++r) {
      m[r][0] = a.m[r][0];
      m[r][1] = a.m[r][1];
      m[r][2] = a.m[r][2];
      m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
  }
  // this = this * other. other may be this.
  void Multiply(const CMatrix44& other) {
    const CMatrix44 b = other;
    for (int r = 0; r < 4; ++r) {
      float x = m[r][0], y = m[r][1], z = m[r][2], w = m[r][3];
      for (int c = 0; c < 4; ++c) {
        m[r][c] = x * b.m[0][c] + y * b.m[1][c] + z * b.m[2][c] + w * b.m[3][c];
      }
    }
  }
  // this = other * this. other may be this.
  void PreMultiply(const CMatrix44& other) {
    CMatrix44 out = other;
    out.Multiply(*this);
    *this = out;
  }
};

}  // namespace RZ

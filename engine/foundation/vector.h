// Two- and three-float vectors.
//
// All arithmetic is single precision, as the game was tuned; no fused multiply-add.
#pragma once

#include <cfloat>
#include <cmath>

struct CVector2 {
  float x, y;

  CVector2() : x(0.0f), y(0.0f) {}
  CVector2(float x_, float y_) : x(x_), y(y_) {}

  float Length() const { return std::sqrt(x * x + y * y); }
  // Scales to unit length and returns the former length; the zero vector stays and gives 0.
  float Normalize();
  // Scales to the given length; a vector of length 0 becomes (0, 0).
  void SetLength(float length);

  CVector2 operator+(const CVector2& b) const { return {x + b.x, y + b.y}; }
  CVector2 operator-(const CVector2& b) const { return {x - b.x, y - b.y}; }
  CVector2 operator*(float s) const { return {x * s, y * s}; }
  bool operator==(const CVector2& b) const { return x == b.x && y == b.y; }
};

struct CVector3 {
  float x, y, z;

  // Left unset on purpose: arrays of vectors are built without cost.
  CVector3() = default;
  constexpr CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  void Assign(const CVector3& v) { *this = v; }
  CVector3 Add(const CVector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  CVector3 Sub(const CVector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  CVector3 MulScalar(float s) const { return {x * s, y * s, z * s}; }
  // Multiplies by the reciprocal, taken once.
  CVector3 DivScalar(float s) const {
    float r = 1.0f / s;
    return {x * r, y * r, z * r};
  }

  CVector3 operator+(const CVector3& b) const { return Add(b); }
  CVector3 operator-(const CVector3& b) const { return Sub(b); }
  CVector3 operator-() const { return {-x, -y, -z}; }
  CVector3 operator*(float s) const { return MulScalar(s); }
  CVector3& operator+=(const CVector3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  CVector3& operator-=(const CVector3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  CVector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  bool operator==(const CVector3& b) const { return x == b.x && y == b.y && z == b.z; }
};

inline float VectorLengthSquared(const CVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float VectorLength(const CVector3& v) { return std::sqrt(VectorLengthSquared(v)); }
inline float DotProduct(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Scales v to unit length in place and returns its former length. The zero vector stays and
// gives 0. Vectors so short that their squared length underflows single precision are measured
// in double, so they still come out of unit length instead of infinite.
float NormalizeVector(CVector3& v);

inline CVector3 CrossProduct(const CVector3& a, const CVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// out = a x b; out may be a or b.
inline void CrossProduct(CVector3& out, const CVector3& a, const CVector3& b) { out = CrossProduct(a, b); }

inline CVector2 ScaleVector2(float s, const CVector2& v) { return {s * v.x, s * v.y}; }

// atan2(y, x), plus 2 pi when negative: in [0, 2 pi).
float HeadingAngle(const CVector2& v);
float HeadingAngle(const CVector3& v);

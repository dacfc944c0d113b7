/*
 * Brings vectors to unit or given length and measures their heading, with both normalisers trying
 * single precision first and turning to double only for very short vectors.
 */
#include "engine/foundation/vector.h"

#include "engine/foundation/angle.h"

float NormalizeVector(CVector3& v) {
  float len2 = VectorLengthSquared(v);
  if (len2 >= FLT_MIN) {
    float len = std::sqrt(len2);
    float r = 1.0f / len;
    v.x *= r;
    v.y *= r;
    v.z *= r;
    return len;
  }
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return 0.0f;
  // For (1e-30, 0, 0) the square, 1e-60, is 0 in single precision but not in double, so x becomes
  // 1 and 1e-30 is returned.
  double x = v.x, y = v.y, z = v.z;
  double len = std::sqrt(x * x + y * y + z * z);
  v.x = static_cast<float>(x / len);
  v.y = static_cast<float>(y / len);
  v.z = static_cast<float>(z / len);
  return static_cast<float>(len);
}

float CVector2::Normalize() {
  float len2 = x * x + y * y;
  if (len2 >= FLT_MIN) {
    float len = std::sqrt(len2);
    float r = 1.0f / len;
    x *= r;
    y *= r;
    return len;
  }
  if (x == 0.0f && y == 0.0f) return 0.0f;
  double dx = x, dy = y;
  double len = std::sqrt(dx * dx + dy * dy);
  x = static_cast<float>(dx / len);
  y = static_cast<float>(dy / len);
  return static_cast<float>(len);
}

void CVector2::SetLength(float length) {
  if (Normalize() == 0.0f) {
    x = 0.0f;
    y = 0.0f;
    return;
  }
  x *= length;
  y *= length;
}

float HeadingAngle(const CVector2& v) {
  float a = std::atan2(v.y, v.x);
  // atan2 gives -pi to pi; (0, -1) yields -pi/2 and becomes 3 pi/2.
  if (a < 0.0f) a += kTwoPi;
  return a;
}

// The heading lies in the x-y plane; z plays no part.
float HeadingAngle(const CVector3& v) { return HeadingAngle(CVector2(v.x, v.y)); }

/*
 * Converts rotation matrices to quaternions, scales them to unit length and packs them into 16-bit
 * words.
 */
#include "engine/objects/quaternion.h"

#include <cmath>

namespace RZ {

void CQuaternion::SetFromRotation(const CMatrix43& matrix) {
  const float(*m)[3] = matrix.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  // For the identity matrix the trace is 3, so s = 2, w = 1 and x, y, z are 0.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    const float f = 0.5f / s;
    w = 0.5f * s;
    x = (m[1][2] - m[2][1]) * f;
    y = (m[2][0] - m[0][2]) * f;
    z = (m[0][1] - m[1][0]) * f;
    return;
  }
  // Starting from the largest diagonal value keeps the divisor s away from 0. A half turn about X
  // has diagonal 1, -1, -1, giving s = 2, x = 1 and w = 0.
  int i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  static constexpr int kNext[3] = {1, 2, 0};
  const int j = kNext[i];
  const int k = kNext[j];
  const float s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
  // NaN also lands here (a matrix of NaN gives identity rather than NaN keys).
  if (!(s >= 1.1920929e-7f)) {
    SetIdentity();
    return;
  }
  float q[3];
  const float f = 0.5f / s;
  q[i] = 0.5f * s;
  w = (m[j][k] - m[k][j]) * f;
  q[j] = (m[i][j] + m[j][i]) * f;
  q[k] = (m[i][k] + m[k][i]) * f;
  x = q[0];
  y = q[1];
  z = q[2];
}

void CQuaternion::Normalize() {
  const float n = x * x + y * y + z * z + w * w;
  if (n == 0.0f) {
    SetIdentity();
    return;
  }
  const float r = 1.0f / std::sqrt(n);
  x *= r;
  y *= r;
  z *= r;
  w *= r;
}

void CPackedQuat::Pack(const CQuaternion& q) {
  CQuaternion c = q;
  // Unit length keeps each component within [-1, 1], the range the words can hold.
  c.Normalize();
  x = PackUnit(c.x);
  y = PackUnit(c.y);
  z = PackUnit(c.z);
  w = PackUnit(c.w);
}

}  // namespace RZ

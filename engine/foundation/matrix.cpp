/*
 * Builds CMatrix43 rotations and reads Euler angles back from them. SetRotationEuler is the
 * centre: SetPacked decodes a record into its three angles, and GetEulerAngles checks its
 * candidate triples by rebuilding a matrix from each. SetRotationX, SetRotationZ and SetPacked
 * reset the whole matrix, translation included, while SetRotationEuler writes just the nine axis
 * values. The rotate methods update the matrix in place.
 */
#include "engine/foundation/matrix.h"

#include "engine/foundation/angle.h"

namespace RZ {

void CMatrix43::SetRotationX(float a) {
  float c = std::cos(a), s = std::sin(a);
  SetIdentity();
  m[1][1] = c;
  m[1][2] = s;
  m[2][1] = -s;
  m[2][2] = c;
}

void CMatrix43::SetRotationZ(float a) {
  float c = std::cos(a), s = std::sin(a);
  SetIdentity();
  m[0][0] = c;
  m[0][1] = s;
  m[1][0] = -s;
  m[1][1] = c;
}

void CMatrix43::PostRotateZ(float a) {
  float c = std::cos(a), s = std::sin(a);
  for (int r = 0; r < 4; ++r) {
    // Both old values are saved first, because each new column needs the old value of the other.
    float x = m[r][0], y = m[r][1];
    m[r][0] = x * c - y * s;
    m[r][1] = x * s + y * c;
  }
}

void CMatrix43::PreRotateY(float a) {
  float c = std::cos(a), s = std::sin(a);
  for (int k = 0; k < 3; ++k) {
    float x = m[0][k], z = m[2][k];
    m[0][k] = c * x + s * z;
    m[2][k] = c * z - s * x;
  }
}

void CMatrix43::PreRotateZ(float a) {
  float c = std::cos(a), s = std::sin(a);
  for (int k = 0; k < 3; ++k) {
    float x = m[0][k], y = m[1][k];
    m[0][k] = c * x + s * y;
    m[1][k] = c * y - s * x;
  }
}

void CMatrix43::NormalizeAxes() {
  for (int r = 0; r < 3; ++r) {
    CVector3 axis = Row(r);
    NormalizeVector(axis);
    SetRow(r, axis);
  }
}

void CMatrix43::SetRotationEuler(float x, float y, float z) {
  float cx = std::cos(x), sx = std::sin(x);
  float cy = std::cos(y), sy = std::sin(y);
  float cz = std::cos(z), sz = std::sin(z);
  m[0][0] = cz * cy;
  m[0][1] = sz * cy;
  m[0][2] = -sy;
  m[1][0] = cz * sy * sx - sz * cx;
  m[1][1] = sz * sy * sx + cz * cx;
  m[1][2] = cy * sx;
  m[2][0] = cz * sy * cx + sz * sx;
  m[2][1] = sz * sy * cx - cz * sx;
  m[2][2] = cy * cx;
}

namespace {

// v = (1, 1, 1) * R, then v * R: the test point by which Euler candidates are compared. Only the
// rotation takes part; a translation would shift the errors of the candidates unevenly and could
// let a rotation that differs from the matrix win.
CVector3 EulerTestPoint(const CMatrix43& r) {
  CVector3 v(1.0f, 1.0f, 1.0f);
  r.TransformVector(v);
  r.TransformVector(v);
  return v;
}

}  // namespace

CVector3 CMatrix43::GetEulerAngles() const {
  // SetRotationEuler stores -sin y in m[0][2], so s is sin y.
  float s = -m[0][2];
  float x, y, z;
  if (s > 0.9999f) {
    // With cos y near 0, m[1][2] and m[2][2] vanish and only x - z can be told from the matrix.
    // Taking z = 0 leaves m[1][0] = sin x and m[2][0] = cos x.
    x = std::atan2(m[1][0], m[2][0]);
    y = kHalfPi;
    z = 0.0f;
  } else if (s < -0.9999f) {
    // At y = -pi/2 with z = 0 the same two elements are -sin x and -cos x, hence the negations.
    x = std::atan2(-m[1][0], -m[2][0]);
    y = -kHalfPi;
    z = 0.0f;
  } else {
    x = std::atan2(m[1][2], m[2][2]);
    y = std::asin(s);
    z = std::atan2(m[0][1], m[0][0]);
  }
  const CVector3 candidates[8] = {
      {x, y, z},
      {x, y, z + kPi},
      {x, kPi - y, z},
      {x + kPi, y, z},
      {x, kPi - y, z + kPi},
      {x + kPi, y, z + kPi},
      {x + kPi, kPi - y, z},
      {x + kPi, kPi - y, z + kPi},
  };
  const CVector3 q = EulerTestPoint(*this);
  int best = 0;
  float bestError = 0.0f;
  for (int i = 0; i < 8; ++i) {
    CMatrix43 r;
    r.SetRotationEuler(candidates[i].x, candidates[i].y, candidates[i].z);
    float error = VectorLengthSquared(q - EulerTestPoint(r));
    if (i == 0) {
      // A later triple must win by more than 0.001. The last candidate is the same rotation as the
      // first, so rounding alone must not make it replace the plain angles.
      bestError = error;
    } else if (error < bestError - 0.001f) {
      best = i;
      bestError = error;
    }
  }
  return {WrapAngle(candidates[best].x), WrapAngle(candidates[best].y), WrapAngle(candidates[best].z)};
}

void CMatrix43::SetPacked(const uint16_t* record, float scale) {
  SetIdentity();
  if (record == nullptr) return;
  constexpr float kAngleStep = 1.0f / 32768.0f;              // 2^-15
  constexpr float kPositionStep = 32769.0f / 1073741824.0f;  // 32769 * 2^-30, nearest to 1/32767
  float angles[3];
  for (int i = 0; i < 3; ++i) {
    // The half step keeps zero out of reach: 32768 gives -0.5/32768 * pi, and 49152 gives just
    // under pi/2.
    angles[i] = ((static_cast<float>(record[3 + i]) - 0.5f) * kAngleStep - 1.0f) * kPi;
  }
  SetRotationEuler(angles[0], angles[1], angles[2]);
  for (int i = 0; i < 3; ++i) {
    m[3][i] = (static_cast<float>(record[i]) * kPositionStep - 1.0f) * scale;
  }
}

}  // namespace RZ

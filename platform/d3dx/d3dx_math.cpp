/*
 * Builds view and projection matrices for row vectors and inverts general 4 x 4 matrices. The
 * look-at builder derives its three axes with the small vector helpers above it, while the inverse
 * and the projection work on the matrix elements directly. No state is kept between calls. A view
 * matrix whose axes collapsed to zero is singular, so the inverse answers it with null.
 */
#include "platform/d3dx/d3dx_math.h"

#include <cmath>

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Normalize(const D3DXVECTOR3& v) {
  const float len = std::sqrt(Dot(v, v));
  // The negated test also catches a NaN length, so a zero or NaN vector becomes the zero vector
  // instead of spreading a division by zero.
  if (!(len > 0.0f)) return {0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / len;
  return {v.x * inv, v.y * inv, v.z * inv};
}

}  // namespace

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* in) {
  if (!out || !in) return nullptr;
  // Cofactor expansion in double precision, so near-singular view matrices stay accurate.
  double a[16];
  // All input is copied before anything is written, which is what lets out and in be the same
  // matrix.
  for (int i = 0; i < 16; ++i) a[i] = in->m[i / 4][i % 4];
  double inv[16];
  // inv receives the cofactors already transposed: inv[4], for example, is the cofactor of a[1].
  // Dividing by the determinant is then the last step left.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  // Expansion along the first row: its four elements times their cofactors, which sit in the first
  // column of inv.
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // This has to come before the loop that writes out, so that a failed call leaves the caller's
  // matrix as it was.
  if (det == 0.0 || !std::isfinite(det)) return nullptr;
  const double r = 1.0 / det;
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = static_cast<float>(inv[i] * r);
  if (determinant) *determinant = static_cast<float>(det);
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
  if (!out || !eye || !at || !up) return out;
  // z points from the target back to the eye, so the view looks down negative z. With eye (0, 0,
  // 5), at (0, 0, 0) and up (0, 1, 0), z is (0, 0, 1), x is (1, 0, 0), y is (0, 1, 0) and _43 is
  // -5.
  const D3DXVECTOR3 z = Normalize(Sub(*eye, *at));
  // up need not have unit length or be perpendicular to z, but it must not be parallel to it: x
  // and y would then both be zero.
  const D3DXVECTOR3 x = Normalize(Cross(*up, z));
  // The cross product of two perpendicular unit vectors already has length 1, so y needs no
  // normalizing.
  const D3DXVECTOR3 y = Cross(z, x);
  out->_11 = x.x, out->_12 = y.x, out->_13 = z.x, out->_14 = 0.0f;
  out->_21 = x.y, out->_22 = y.y, out->_23 = z.y, out->_24 = 0.0f;
  out->_31 = x.z, out->_32 = y.z, out->_33 = z.z, out->_34 = 0.0f;
  out->_41 = -Dot(x, *eye), out->_42 = -Dot(y, *eye), out->_43 = -Dot(z, *eye), out->_44 = 1.0f;
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  if (!out) return out;
  const float yScale = 1.0f / std::tan(fovy * 0.5f);
  // aspect is width over height and must not be 0; zn and zf must differ, since their difference
  // is a divisor below.
  const float xScale = yScale / aspect;
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = 0.0f;
  out->_11 = xScale;
  out->_22 = yScale;
  // With zn = 1 and zf = 101, _33 and _43 are both -1.01. A point at z = -1 gets depth 0 / 1 = 0,
  // and one at z = -101 gets 101 / 101 = 1.
  out->_33 = zf / (zn - zf);
  out->_34 = -1.0f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

#include "platform/d3dx/d3dx_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

D3DXMATRIX Mul(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// p * M for a point (w = 1), returning x, y, z, w.
void Transform(const D3DXMATRIX& m, float x, float y, float z, float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
}

TEST(D3DXMath, LookAtRHFromTheDefaultCamera) {
  // Eye (10, 10, 10) looking at the origin with z up: hand-computed basis.
  const D3DXVECTOR3 eye{10, 10, 10}, at{0, 0, 0}, up{0, 0, 1};
  D3DXMATRIX v;
  ASSERT_EQ(D3DXMatrixLookAtRH(&v, &eye, &at, &up), &v);
  const float s2 = 1.0f / std::sqrt(2.0f), s3 = 1.0f / std::sqrt(3.0f), s6 = 1.0f / std::sqrt(6.0f);
  const float expected[4][4] = {
      {-s2, -s6, s3, 0}, {s2, -s6, s3, 0}, {0, 2 * s6, s3, 0}, {0, 0, -10 * std::sqrt(3.0f), 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(v.m[i][j], expected[i][j], 1e-5f) << i << j;
  // The target lies straight ahead on the view's -z axis (right-handed).
  float p[4];
  Transform(v, 0, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-5f);
  EXPECT_NEAR(p[1], 0, 1e-5f);
  EXPECT_NEAR(p[2], -10 * std::sqrt(3.0f), 1e-4f);
  // A point above the target appears above the centre (+y), one to the right at +x.
  Transform(v, 0, 0, 1, p);
  EXPECT_GT(p[1], 0);
  // A point above the target appears above the centre (+y); right of the view is forward x up.
  Transform(v, -1, 1, 0, p);
  EXPECT_GT(p[0], 0);
}

TEST(D3DXMath, PerspectiveFovRHMapsNearAndFarToZeroAndOne) {
  D3DXMATRIX p;
  const float fovy = 1.0f, aspect = 4.0f / 3.0f, zn = 1.0f, zf = 1300.0f;
  ASSERT_EQ(D3DXMatrixPerspectiveFovRH(&p, fovy, aspect, zn, zf), &p);
  const float ys = 1.0f / std::tan(0.5f);
  EXPECT_FLOAT_EQ(p._11, ys / aspect);
  EXPECT_FLOAT_EQ(p._22, ys);
  EXPECT_FLOAT_EQ(p._33, zf / (zn - zf));
  EXPECT_FLOAT_EQ(p._34, -1.0f);
  EXPECT_FLOAT_EQ(p._43, zn * zf / (zn - zf));
  EXPECT_EQ(p._12, 0.0f);
  EXPECT_EQ(p._44, 0.0f);
  float c[4];
  Transform(p, 0, 0, -zn, c);
  EXPECT_NEAR(c[2] / c[3], 0.0f, 1e-6f);
  Transform(p, 0, 0, -zf, c);
  EXPECT_NEAR(c[2] / c[3], 1.0f, 1e-5f);
}

TEST(D3DXMath, InverseOfAViewTimesTheViewIsIdentity) {
  const D3DXVECTOR3 eye{3, -7, 2}, at{0.5f, 1, 0}, up{0, 0, 1};
  D3DXMATRIX v, inv;
  D3DXMatrixLookAtRH(&v, &eye, &at, &up);
  float det = 0;
  ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &v), &inv);
  EXPECT_NEAR(det, 1.0f, 1e-5f);  // a rotation and a translation
  const D3DXMATRIX id = Mul(v, inv);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
  // The inverse view's translation row is the eye.
  EXPECT_NEAR(inv._41, 3, 1e-5f);
  EXPECT_NEAR(inv._42, -7, 1e-5f);
  EXPECT_NEAR(inv._43, 2, 1e-5f);
}

TEST(D3DXMath, InverseOfAScaleAndInPlace) {
  D3DXMATRIX m{};
  m._11 = 2, m._22 = 4, m._33 = -0.5f, m._44 = 1, m._41 = 6;
  ASSERT_EQ(D3DXMatrixInverse(&m, nullptr, &m), &m);
  EXPECT_FLOAT_EQ(m._11, 0.5f);
  EXPECT_FLOAT_EQ(m._22, 0.25f);
  EXPECT_FLOAT_EQ(m._33, -2.0f);
  EXPECT_FLOAT_EQ(m._41, -3.0f);
}

TEST(D3DXMath, SingularMatrixGivesNullAndLeavesTheOutput) {
  D3DXMATRIX zero{}, out{};
  out._11 = 7;
  EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
  EXPECT_EQ(out._11, 7.0f);
  D3DXMATRIX nan{};
  nan._11 = nan._22 = nan._33 = nan._44 = std::nanf("");
  EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &nan), nullptr);
}

}  // namespace

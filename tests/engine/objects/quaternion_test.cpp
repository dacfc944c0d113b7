#include "engine/objects/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/matrix.h"

namespace RZ {
namespace {

CMatrix43 Diagonal(float a, float b, float c) {
  CMatrix43 m;
  m.SetScale(a, b, c);
  return m;
}

void ExpectQuat(const CQuaternion& q, float x, float y, float z, float w, float tol = 0.0f) {
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
  EXPECT_NEAR(q.w, w, tol);
}

CMatrix43 NanMatrix() {
  CMatrix43 m;
  for (auto& row : m.m) {
    for (float& v : row) v = std::nanf("");
  }
  return m;
}

TEST(QuaternionTest, FromRotationTakesEachBranch) {
  struct Case {
    CMatrix43 m;
    CQuaternion want;
  };
  const Case cases[] = {
      {Diagonal(1, 1, 1), {0, 0, 0, 1}},    // trace branch
      {Diagonal(1, -1, -1), {1, 0, 0, 0}},  // pi about x: i = 0
      {Diagonal(-1, 1, -1), {0, 1, 0, 0}},  // pi about y: i = 1
      {Diagonal(-1, -1, 1), {0, 0, 1, 0}},  // pi about z: i = 2
      {NanMatrix(), {0, 0, 0, 1}},          // no usable root: identity
  };
  for (const Case& c : cases) {
    CQuaternion q(9, 9, 9, 9);
    q.SetFromRotation(c.m);
    ExpectQuat(q, c.want.x, c.want.y, c.want.z, c.want.w);
  }
}

TEST(QuaternionTest, FromRotationInvertsSetRotationQuat) {
  // Rotations all round the sphere, including near-pi turns that leave the trace branch.
  for (int k = 0; k < 200; ++k) {
    CQuaternion q(std::sin(k * 0.7f), std::cos(k * 1.3f), std::sin(k * 2.1f + 1), std::cos(k * 0.31f) - 0.4f);
    q.Normalize();
    CMatrix43 m;
    m.SetRotationQuat(q);
    CQuaternion back;
    back.SetFromRotation(m);
    const float sign = back.Dot(q) < 0 ? -1.0f : 1.0f;
    ExpectQuat(back, sign * q.x, sign * q.y, sign * q.z, sign * q.w, 2e-5f);
  }
}

TEST(QuaternionTest, NormalizeMakesUnitAndZeroBecomesIdentity) {
  CQuaternion q(0, 0, 0, 0);
  q.Normalize();
  ExpectQuat(q, 0, 0, 0, 1);
  CQuaternion r(0, 3, 0, 4);
  r.Normalize();
  ExpectQuat(r, 0, 0.6f, 0, 0.8f, 1e-7f);
}

TEST(QuaternionTest, SlerpEndsAndOppositeSigns) {
  CQuaternion a(0, 0, std::sin(0.2f), std::cos(0.2f));
  CQuaternion b(std::sin(0.5f), 0, 0, std::cos(0.5f));
  CQuaternion q;
  q.Slerp(a, b, 0.0f);
  ExpectQuat(q, a.x, a.y, a.z, a.w, 1e-6f);
  q.Slerp(a, b, 1.0f);
  ExpectQuat(q, b.x, b.y, b.z, b.w, 1e-6f);
  // From q to -q: the first operand is negated, so every t gives -q.
  const CQuaternion minus(-a.x, -a.y, -a.z, -a.w);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    q.Slerp(a, minus, t);
    ExpectQuat(q, minus.x, minus.y, minus.z, minus.w, 1e-6f);
  }
  // With a negative dot product, t = 0 gives -from.
  const CQuaternion away(-b.x, -b.y, -b.z, -b.w);
  ASSERT_LT(a.Dot(away), 0.0f);
  q.Slerp(a, away, 0.0f);
  ExpectQuat(q, -a.x, -a.y, -a.z, -a.w, 1e-6f);
  // Half-way between two turns about one axis is the half turn, unnormalised but unit here.
  CQuaternion z0(0, 0, 0, 1), z1(0, 0, std::sin(0.5f), std::cos(0.5f));
  q.Slerp(z0, z1, 0.5f);
  ExpectQuat(q, 0, 0, std::sin(0.25f), std::cos(0.25f), 1e-6f);
}

TEST(QuaternionTest, SlerpOfNearlyEqualQuaternionsIsLinear) {
  CQuaternion a(0, 0, 0, 1), b(0, 0, 1e-5f, 1);
  CQuaternion q;
  q.Slerp(a, b, 0.5f);
  EXPECT_FLOAT_EQ(q.z, 0.5e-5f);
  EXPECT_FLOAT_EQ(q.w, 1.0f);
}

TEST(QuaternionTest, PackedWordsAndTheirValues) {
  CPackedQuat p;
  p.Pack(CQuaternion(0, 0, 0, 1));
  EXPECT_EQ(p.x, 32767);
  EXPECT_EQ(p.y, 32767);
  EXPECT_EQ(p.z, 32767);
  EXPECT_EQ(p.w, 65534);
  CQuaternion q;
  q.SetPacked(p);
  // 32767 * k - 1 is -2^-30, not 0: the product is kept exact before the subtraction.
  EXPECT_FLOAT_EQ(q.x, -9.313225746e-10f);
  EXPECT_NE(q.x, 0.0f);
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  EXPECT_FLOAT_EQ(kUnitQuantStep, 3.0518509e-5f);

  struct Case {
    float c;
    uint16_t word;
  };
  for (const Case& c : {Case{-1.0f, 0}, Case{0.0f, 32767}, Case{1.0f, 65534}, Case{-2.0f, 0}, Case{2.0f, 65535}}) {
    EXPECT_EQ(PackUnit(c.c), c.word) << c.c;
  }
  EXPECT_EQ(PackUnit(std::nanf("")), 0);
  EXPECT_FLOAT_EQ(UnpackUnit(0), -1.0f);
  EXPECT_FLOAT_EQ(UnpackUnit(65535), 1.0000305f);
  // Packing normalises a copy: the argument stays as it was.
  CQuaternion big(0, 0, 0, 2);
  p.Pack(big);
  EXPECT_EQ(p.w, 65534);
  EXPECT_EQ(big.w, 2.0f);
}

TEST(QuaternionTest, AngleAndScaledQuantisations) {
  EXPECT_NEAR(UnpackAngle(0), -kQuantPi, 1e-4f);
  EXPECT_NEAR(UnpackAngle(32768), 0.0f, 1e-4f);
  EXPECT_LT(UnpackAngle(65535), kQuantPi);
  const float range = 10.0f;
  EXPECT_FLOAT_EQ(UnpackScaled(0, range), -range);
  EXPECT_FLOAT_EQ(UnpackScaled(65534, range), range);
  EXPECT_NEAR(UnpackScaled(32767, range), 0.0f, 1e-8f);
  const float inverse = 1.0f / range;
  EXPECT_EQ(PackScaled(-range, inverse), 0);
  EXPECT_EQ(PackScaled(range, inverse), 65534);
  EXPECT_EQ(PackScaled(0.0f, inverse), 32767);
}

}  // namespace
}  // namespace RZ

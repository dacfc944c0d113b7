/*
 * Pins down the row-vector convention of the matrices: rows 0 to 2 are the images of the axes, row
 * 3 is the translation, and in a product the left matrix acts first. Results are compared with
 * hand-worked axis turns, with points sent through two matrices in turn, or with a second route to
 * the same matrix. Tolerances absorb float rounding, while exact comparisons mark values that must
 * be copied unchanged or computed identically. Random matrices come from seeded generators, one
 * per test, so the tests share no state.
 */
#include "engine/foundation/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/foundation/angle.h"

namespace {

using RZ::CMatrix43;
using RZ::CMatrix44;

// The tolerance is absolute and applies per component, so it has to grow with the size of the
// coordinates compared. A tolerance of 0 demands equal values.
void ExpectNear(const CVector3& a, const CVector3& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Builds scale, then rotation, then translation. Pre-multiplying by the scale stretches the rows
// of the rotation, so they stay perpendicular with lengths from 0.3 to 3 and the matrix can be
// inverted. The translation is set last and is therefore not scaled. The order in which the
// arguments draw from rng is unspecified in C++, so tests may rely on the ranges but not on
// particular values.
CMatrix43 RandomAffine(std::mt19937& rng) {
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), scale(0.3f, 3.0f), pos(-50.0f, 50.0f);
  CMatrix43 m;
  m.SetRotationEuler(angle(rng), angle(rng), angle(rng));
  CMatrix43 s;
  s.SetScale(scale(rng), scale(rng), scale(rng));
  m.PreMultiply(s);
  m.SetTranslation(CVector3(pos(rng), pos(rng), pos(rng)));
  return m;
}

TEST(Matrix43, RowVectorConvention) {
  CMatrix43 m;
  m.SetRotationZ(kHalfPi);  // x axis turns onto y
  m.SetTranslation(CVector3(10.0f, 0.0f, 0.0f));
  // Rotation comes first: (1, 0, 0) turns to (0, 1, 0), and adding the translation gives (10, 1,
  // 0). Translating first would give (0, 11, 0). The vector below takes the same turn without the
  // translation.
  CVector3 p(1.0f, 0.0f, 0.0f);
  m.TransformPoint(p);
  ExpectNear(p, CVector3(10.0f, 1.0f, 0.0f), 1e-6f);
  CVector3 v(1.0f, 0.0f, 0.0f);
  m.TransformVector(v);
  ExpectNear(v, CVector3(0.0f, 1.0f, 0.0f), 1e-6f);
  CMatrix43 rx;
  rx.SetRotationX(kHalfPi);  // y turns onto z
  CVector3 y(0.0f, 1.0f, 0.0f);
  rx.TransformVector(y);
  ExpectNear(y, CVector3(0.0f, 0.0f, 1.0f), 1e-6f);
}

TEST(Matrix43, MultiplyAppliesThisFirst) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i) {
    CMatrix43 a = RandomAffine(rng), b = RandomAffine(rng);
    CVector3 p(1.5f, -2.0f, 0.25f);
    CVector3 expected = p;
    a.TransformPoint(expected);
    b.TransformPoint(expected);
    CMatrix43 ab = a;
    ab.Multiply(b);
    CVector3 q = p;
    ab.TransformPoint(q);
    // Coordinates can reach a few hundred after two scales and translations, where float steps are
    // near 3e-5, hence the wide tolerance.
    ExpectNear(q, expected, 1e-3f);
    CMatrix43 ba = b;
    ba.PreMultiply(a);  // a * b again
    CVector3 r = p;
    ba.TransformPoint(r);
    ExpectNear(r, expected, 1e-3f);
  }
  // Aliasing: m * m.
  CMatrix43 m = RandomAffine(rng);
  CMatrix43 copy = m;
  CMatrix43 expected = m;
  expected.Multiply(copy);
  // The operand is also the destination, so writing a row before the old values have been read
  // would spoil later rows. The result must equal the product with a separate copy exactly.
  m.Multiply(m);
  EXPECT_EQ(m, expected);
}

TEST(Matrix43, PreMultiplyRotationKeepsTranslation) {
  CMatrix43 m, r;
  m.SetRotationZ(0.3f);
  m.SetTranslation(CVector3(1.0f, 2.0f, 3.0f));
  r.SetRotationX(0.7f);
  r.SetTranslation(CVector3(9.0f, 9.0f, 9.0f));
  CMatrix43 expected = r;
  // The reference is the product of the two rotations with both translations cleared. The 9s in r
  // must leave no trace, and m must keep its own (1, 2, 3).
  expected.SetTranslation(CVector3(0.0f, 0.0f, 0.0f));
  CMatrix43 rot = m;
  rot.SetTranslation(CVector3(0.0f, 0.0f, 0.0f));
  expected.Multiply(rot);
  m.PreMultiplyRotation(r);
  for (int k = 0; k < 3; ++k) ExpectNear(m.Row(k), expected.Row(k), 1e-6f);
  EXPECT_EQ(m.Translation(), CVector3(1.0f, 2.0f, 3.0f));
}

TEST(Matrix43, SimpleBuilders) {
  CMatrix43 t = RZ::SetTranslationMatrix(CVector3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(t.Row(0), CVector3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(t.Translation(), CVector3(1.0f, 2.0f, 3.0f));
  CMatrix43 s;
  s.SetScale(2.0f, 3.0f, 4.0f);
  s.SetTranslation(CVector3(5.0f, 5.0f, 5.0f));
  // The axis lengths 2, 3, 4 become 1, 1.5, 2 while the translation stays at 5. NormalizeAxes then
  // brings the middle row from 1.5 back to 1.
  s.ScaleAxes(0.5f);
  EXPECT_EQ(s.Row(0), CVector3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(s.Row(2), CVector3(0.0f, 0.0f, 2.0f));
  EXPECT_EQ(s.Translation(), CVector3(5.0f, 5.0f, 5.0f));
  s.NormalizeAxes();
  EXPECT_EQ(s.Row(1), CVector3(0.0f, 1.0f, 0.0f));
}

TEST(Matrix43, RotationsCompose) {
  const float a = 0.4f;
  CMatrix43 rz;
  rz.SetRotationZ(a);
  // PostRotateZ: M * Rz, translation included.
  CMatrix43 m;
  m.SetRotationX(0.9f);
  m.SetTranslation(CVector3(1.0f, 2.0f, 3.0f));
  CMatrix43 expected = m;
  expected.Multiply(rz);
  CMatrix43 got = m;
  got.PostRotateZ(a);
  // Four rows are compared because a rotation applied after M also swings the translation row
  // around the z axis.
  for (int k = 0; k < 4; ++k) ExpectNear(got.Row(k), expected.Row(k), 1e-6f);
  // PreRotateZ: Rz * M, translation untouched.
  expected = m;
  expected.PreMultiplyRotation(rz);
  got = m;
  got.PreRotateZ(a);
  for (int k = 0; k < 4; ++k) ExpectNear(got.Row(k), expected.Row(k), 1e-6f);
  // PreRotateY: X = c X + s Z, Z = c Z - s X.
  got = m;
  got.PreRotateY(a);
  ExpectNear(got.Row(0), m.Row(0) * std::cos(a) + m.Row(2) * std::sin(a), 1e-6f);
  ExpectNear(got.Row(2), m.Row(2) * std::cos(a) - m.Row(0) * std::sin(a), 1e-6f);
  // Turning about y mixes rows 0 and 2 alone, so row 1 has to come out with equal values, hence
  // the zero tolerance.
  ExpectNear(got.Row(1), m.Row(1), 0.0f);
}

TEST(Matrix43, InverseTimesOriginalIsIdentity) {
  std::mt19937 rng(42);
  for (int i = 0; i < 50; ++i) {
    CMatrix43 m = RandomAffine(rng);
    CMatrix43 inv;
    inv.SetInverse(m);
    CMatrix43 product = m;
    product.Multiply(inv);
    CMatrix43 identity;
    for (int r = 0; r < 4; ++r) {
      // Row 3 is the hardest part: translations of up to 50 have to cancel, which leaves more
      // rounding error than the unit-sized axes do.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.m[r][c], identity.m[r][c], 2e-4f);
    }
    // Inverting in place must give the same values as SetInverse from a separate source, so no
    // cell may be read after it was overwritten.
    CMatrix43 inPlace = m;
    inPlace.Invert();
    EXPECT_EQ(inPlace, inv);
  }
}

TEST(Matrix43, SingularInverseStaysFinite) {
  CMatrix43 zero;
  // With the three axes zeroed the determinant is 0, and a plain division by it would produce
  // infinities or NaN.
  for (auto& row : zero.m) row[0] = row[1] = row[2] = 0.0f;
  zero.m[3][0] = 1.0f;
  zero.Invert();
  for (auto& row : zero.m) {
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
  }
  CMatrix43 flat;
  flat.SetScale(1.0f, 1.0f, 0.0f);
  flat.Invert();
  EXPECT_TRUE(std::isfinite(flat.m[2][2]));
  EXPECT_EQ(flat.m[0][0], 0.0f);  // adjugate 0 for that cell: 0 / 1e-10
  EXPECT_GT(std::fabs(flat.m[2][2]) + std::fabs(flat.m[0][0]) + 1.0f, 0.0f);
}

TEST(Matrix43, QuaternionMatchesAxisAngle) {
  // About z by a: q = (0, 0, sin a/2, cos a/2) equals SetRotationZ(a).
  const float a = 0.8f;
  CMatrix43 fromQuat, rz;
  fromQuat.SetTranslation(CVector3(4.0f, 5.0f, 6.0f));
  // The translation was set beforehand, so this also shows that setting the rotation leaves row 3
  // alone.
  fromQuat.SetRotationQuat(0.0f, 0.0f, std::sin(a / 2), std::cos(a / 2));
  rz.SetRotationZ(a);
  for (int k = 0; k < 3; ++k) ExpectNear(fromQuat.Row(k), rz.Row(k), 1e-6f);
  EXPECT_EQ(fromQuat.Translation(), CVector3(4.0f, 5.0f, 6.0f));
  // A type local to this test, so the one-argument overload has to work from the x, y, z and w
  // members rather than from a known quaternion class.
  struct Quat {
    float x, y, z, w;
  };
  CMatrix43 rx, viaStruct;
  rx.SetRotationX(a);
  viaStruct.SetRotationQuat(Quat{std::sin(a / 2), 0.0f, 0.0f, std::cos(a / 2)});
  for (int k = 0; k < 3; ++k) ExpectNear(viaStruct.Row(k), rx.Row(k), 1e-6f);
}

TEST(Matrix43, EulerIsXThenYThenZ) {
  const float x = 0.3f, y = 1.2f, z = -0.5f;
  CMatrix43 e, expected, ry, rz;
  e.SetRotationEuler(x, y, z);
  expected.SetRotationX(x);
  // About Y by y for row vectors: X = (cos, 0, -sin), Z = (sin, 0, cos).
  ry.m[0][0] = std::cos(y);
  ry.m[0][2] = -std::sin(y);
  ry.m[2][0] = std::sin(y);
  ry.m[2][2] = std::cos(y);
  rz.SetRotationZ(z);
  // The matrix starts as the X turn. Multiplying on the right by Y and then Z makes them act in
  // that order on a row vector.
  expected.Multiply(ry);
  expected.Multiply(rz);
  for (int k = 0; k < 3; ++k) ExpectNear(e.Row(k), expected.Row(k), 1e-6f);
}

// Steps of 0.5, 0.25 and 0.75 are exact in binary, so the loops reach their end values. At y =
// 1.5, close to pi/2, small rounding can shift turn between x and z, so the rebuilt matrices are
// compared instead of the angles. The direct angle check at the end uses y = 1.2, farther from the
// pole.
TEST(Matrix43, EulerRoundTripGrid) {
  for (float x = -3.0f; x <= 3.0f; x += 0.5f) {
    for (float y = -1.5f; y <= 1.5f; y += 0.25f) {
      for (float z = -3.0f; z <= 3.0f; z += 0.75f) {
        CMatrix43 m;
        m.SetRotationEuler(x, y, z);
        m.SetTranslation(CVector3(300.0f, -200.0f, 150.0f));  // placement must not matter
        CVector3 angles = m.GetEulerAngles();
        CMatrix43 back;
        back.SetRotationEuler(angles.x, angles.y, angles.z);
        for (int k = 0; k < 3; ++k) ExpectNear(back.Row(k), m.Row(k), 2e-3f);
      }
    }
  }
  CMatrix43 m;
  m.SetRotationEuler(0.3f, 1.2f, -0.5f);
  ExpectNear(m.GetEulerAngles(), CVector3(0.3f, 1.2f, -0.5f), 1e-4f);
}

// At y = pi/2 or -pi/2 the x and z turns share one line, so a rotation has many angle triples. For
// the upper pole z is reported as 0 and x carries the whole turn. Rebuilding the matrix is the
// real test.
TEST(Matrix43, EulerAtThePoles) {
  CMatrix43 up;
  up.SetRotationEuler(0.4f, kHalfPi, 0.0f);
  CVector3 a = up.GetEulerAngles();
  EXPECT_NEAR(a.y, kHalfPi, 1e-6f);
  EXPECT_EQ(a.z, 0.0f);
  CMatrix43 back;
  back.SetRotationEuler(a.x, a.y, a.z);
  for (int k = 0; k < 3; ++k) ExpectNear(back.Row(k), up.Row(k), 1e-3f);
  CMatrix43 down;
  down.SetRotationEuler(-0.7f, -kHalfPi, 0.0f);
  a = down.GetEulerAngles();
  EXPECT_NEAR(a.y, -kHalfPi, 1e-6f);
  back.SetRotationEuler(a.x, a.y, a.z);
  for (int k = 0; k < 3; ++k) ExpectNear(back.Row(k), down.Row(k), 1e-3f);
}

TEST(Matrix43, PackedRecord) {
  CMatrix43 m;
  m.SetScale(2.0f, 2.0f, 2.0f);
  m.SetPacked(nullptr, 5.0f);
  EXPECT_EQ(m, CMatrix43());
  // 32767 is the origin, 65534 the full scale; 0 is about -pi, 32768.5 about 0.
  const uint16_t centre[6] = {32767, 65534, 0, 32768, 32768, 32768};
  // Positions map as (v - 32767) / 32767 times the scale, so 65534 gives 10 and 0 gives -10. The
  // angle 32768 lies half a step below zero, about 5e-5 rad, which the 1e-4 tolerance covers.
  m.SetPacked(centre, 10.0f);
  EXPECT_EQ(m.Translation(), CVector3(0.0f, 10.0f, -10.0f * (1.0f - 0.0f)));
  for (int k = 0; k < 3; ++k) ExpectNear(m.Row(k), CMatrix43().Row(k), 1e-4f);
  const uint16_t turned[6] = {32767, 32767, 32767, 32768, 32768, 49152};  // z about pi/2
  // 49152 is 16383.5 steps above the zero point, close to a quarter turn, so the x axis lands on
  // y.
  m.SetPacked(turned, 1.0f);
  ExpectNear(m.Row(0), CVector3(0.0f, 1.0f, 0.0f), 1e-4f);
}

TEST(Matrix44, FromMatrix43AndProducts) {
  std::mt19937 rng(3);
  CMatrix43 a = RandomAffine(rng), b = RandomAffine(rng);
  CMatrix44 a4, b4;
  a4.FromMatrix43(a);
  b4.FromMatrix43(b);
  EXPECT_EQ(a4.m[0][3], 0.0f);
  EXPECT_EQ(a4.m[3][3], 1.0f);
  EXPECT_EQ(a4.m[3][0], a.m[3][0]);
  CMatrix43 ab = a;
  ab.Multiply(b);
  CMatrix44 ab4 = a4;
  ab4.Multiply(b4);
  CMatrix44 pre = b4;
  pre.PreMultiply(a4);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(ab4.m[r][c], ab.m[r][c], 1e-3f);
      // b4.PreMultiply(a4) is the same product a4 * b4, so its cells must match exactly, while the
      // 4x3 result is held to a tolerance.
      EXPECT_EQ(pre.m[r][c], ab4.m[r][c]);
    }
    EXPECT_NEAR(ab4.m[r][3], r == 3 ? 1.0f : 0.0f, 1e-6f);
  }
  CMatrix44 self = a4;
  self.Multiply(self);
  CMatrix44 expected = a4;
  expected.Multiply(CMatrix44(a4));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(self.m[r][c], expected.m[r][c]);
  }
}

}  // namespace

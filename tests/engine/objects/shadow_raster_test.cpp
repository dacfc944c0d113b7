// The shadow rasteriser, box passes, texel formats, shadow computation, receiver rectangles and
// the car-shadow follow step.
#include "engine/objects/shadow_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/objects/mesh_record.h"
#include "engine/objects/shared_geometry.h"

namespace {

using namespace RZ;

std::vector<uint8_t> Blank(int w, int h) { return std::vector<uint8_t>(static_cast<size_t>(w * h), 255); }

CShadowPoint P(int c, int r, int shade) { return CShadowPoint{c, r, shade << 16}; }

// Rows of a small coverage as text: '.' for 255, the shade's digit / 10 otherwise.
std::vector<std::string> Rows(const std::vector<uint8_t>& b, int w, int h) {
  std::vector<std::string> out;
  for (int r = 0; r < h; ++r) {
    std::string s;
    for (int c = 0; c < w; ++c) {
      const uint8_t v = b[static_cast<size_t>(r * w + c)];
      s += v == 255 ? '.' : static_cast<char>('0' + v / 100);
    }
    out.push_back(s);
  }
  return out;
}

TEST(ShadowRasterizer, FlatTopFlatBottomAndApexTrianglesCoverTheirRows) {
  struct Case {
    CShadowPoint a, b, c;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      // Flat top: rows 0..3 narrowing towards the apex at the bottom. The edges step by 1/(n + 1)
      // of their width per row and land exactly on the lower end's row, so the middle rows are
      // one texel short on the right and left.
      {P(0, 0, 100), P(6, 0, 100), P(3, 3, 100), {"1111111", "111111.", ".1111..", "...1..."}},
      // Flat bottom: an apex on top.
      {P(3, 0, 100), P(0, 3, 100), P(6, 3, 100), {"...1...", "..11...", ".1111..", "1111111"}},
      // A single texel (every span has width 0: no division).
      {P(2, 2, 200), P(2, 2, 200), P(2, 2, 200), {".......", ".......", "..2....", "......."}},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> b = Blank(7, 4);
    CShadowRasterizer r(b.data(), 7, 4, 7);
    r.DrawTriangle(k.a, k.b, k.c);
    EXPECT_EQ(Rows(b, 7, 4), k.rows);
  }
}

TEST(ShadowRasterizer, TheDarkerOfOverlappingTrianglesWins) {
  std::vector<uint8_t> b = Blank(8, 8);
  CShadowRasterizer r(b.data(), 8, 8, 8);
  r.DrawTriangle(P(0, 0, 200), P(7, 0, 200), P(0, 7, 200));
  r.DrawTriangle(P(0, 0, 100), P(7, 0, 100), P(0, 7, 100));
  r.DrawTriangle(P(0, 0, 200), P(7, 0, 200), P(0, 7, 200));
  EXPECT_EQ(b[0], 100);
  EXPECT_EQ(b[7], 100);
  EXPECT_EQ(b[7 * 8 + 7], 255);
}

TEST(ShadowShade, GroundGivesOneHundredHighGivesTwoHundredAndFarBelowClampsToZero) {
  EXPECT_EQ(ShadowShade(0.0f) >> 16, 100);
  EXPECT_EQ(ShadowShade(10.0f) >> 16, 200);
  EXPECT_EQ(ShadowShade(0.75f) >> 16, 150);
  EXPECT_EQ(ShadowShade(-5.0f), 0);
}

TEST(ShadowTexels, FormatsOfTheCoverageSum) {
  struct Case {
    int a;
    uint16_t l8, a4, x1;
  };
  for (const Case& k : {Case{0, 0, 0xF000, 0}, Case{63, 15, 0xF000, 1057}, Case{64, 16, 0xF111, 2 * 1057},
                        Case{1020, 255, 0xFFFF, 0x7FFF}}) {
    EXPECT_EQ(ShadowTexelValue(k.a, kShadowL8), k.l8) << k.a;
    EXPECT_EQ(ShadowTexelValue(k.a, kShadowA4R4G4B4), k.a4) << k.a;
    EXPECT_EQ(ShadowTexelValue(k.a, kShadowX1R5G5B5), k.x1) << k.a;
  }
}

TEST(ShadowTexels, BorderTexelsKeepTheirClearValue) {
  std::vector<uint8_t> coverage(kCoverageBytes, 0);
  std::vector<uint8_t> tex(64 * 64);
  ClearShadowTexels(kShadowL8, tex.data(), 64);
  WriteShadowTexels(coverage.data(), kShadowL8, tex.data(), 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(tex[static_cast<size_t>(i)], 255);
    EXPECT_EQ(tex[static_cast<size_t>(63 * 64 + i)], 255);
    EXPECT_EQ(tex[static_cast<size_t>(i * 64)], 255);
    EXPECT_EQ(tex[static_cast<size_t>(i * 64 + 63)], 255);
  }
  EXPECT_EQ(tex[65], 0);
  EXPECT_EQ(tex[62 * 64 + 62], 0);
}

TEST(BoxFilter, AveragesInPlaceAndLeavesTheLastTwoRowsAndColumns) {
  std::vector<uint8_t> c(kCoverageBytes, 255);
  c[static_cast<size_t>(10 * kCoverageSize + 10)] = 15;
  c[static_cast<size_t>(123 * kCoverageSize + 123)] = 7;
  BoxFilterCoverage(c.data());
  EXPECT_LT(c[static_cast<size_t>(9 * kCoverageSize + 9)], 255);
  EXPECT_EQ(c[static_cast<size_t>(123 * kCoverageSize + 123)], 7);
  EXPECT_EQ(c[static_cast<size_t>(50 * kCoverageSize + 50)], 255);
}

// A flat square caster of one group (two triangles) at height h.
TRef<CMeshRecord> SquareCaster(float h, float size) {
  TRef<CMeshRecord> mesh = CMeshRecord::Create("square_caster");
  CSubMesh sub;
  CMeshPart part;
  std::vector<CMeshVertex> v = {{0, 0, h, 0, 0, 1, 0, 0},
                                {size, 0, h, 0, 0, 1, 1, 0},
                                {size, size, h, 0, 0, 1, 1, 1},
                                {0, size, h, 0, 0, 1, 0, 1}};
  const uint16_t tris[6] = {0, 1, 2, 0, 2, 3};
  part.m_VertexList = CSharedVertexList::Get(128, -1, ShareKey::kNone, v, {});
  part.m_Triangles = CMeshTriangleList::Get(12, -1, ShareKey::kNone, 2, tris);
  part.m_VertexCount = 4;
  sub.m_Groups.push_back(std::move(part));
  mesh->m_SubMeshes.push_back(std::move(sub));
  mesh->m_Flags |= kMeshLoaded;
  return mesh;
}

TEST(ComputeShadow, ASquareOnTheGroundCoversItsRectangleAndMapsIt) {
  TRef<CMeshRecord> mesh = SquareCaster(0.0f, 2.0f);
  CShadowCasterInput in;
  in.mesh = mesh.Get();
  in.world.SetTranslation(CVector3(5.0f, 3.0f, 0.0f));
  std::vector<uint8_t> coverage(kCoverageBytes);
  std::vector<CShadowPoint> scratch;
  CShadowResult out;
  ASSERT_TRUE(ComputeShadowCoverage(in, coverage.data(), scratch, out));
  EXPECT_FLOAT_EQ(out.rect[0], 5.0f);
  EXPECT_FLOAT_EQ(out.rect[1], 3.0f);
  EXPECT_FLOAT_EQ(out.rect[2], 7.0f);
  EXPECT_FLOAT_EQ(out.rect[3], 5.0f);
  // The middle is shaded 100 (on the ground), the filter leaves it so.
  EXPECT_EQ(coverage[static_cast<size_t>(60 * kCoverageSize + 60)], 100);
  // The texture matrix (identity inverse view) maps the rectangle's corners to 0 and 123/124.
  CVector3 p(7.0f, 5.0f, 0.0f);
  const CMatrix44& m = out.textureMatrix;
  const float u = p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[3][0];
  const float v = p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[3][1];
  EXPECT_NEAR(u, 123.0f / 124.0f, 1e-5f);
  EXPECT_NEAR(v, 123.0f / 124.0f, 1e-5f);
}

TEST(ComputeShadow, AHigherCasterIsShiftedAlongTheLightAndLighter) {
  TRef<CMeshRecord> mesh = SquareCaster(1.0f, 2.0f);
  CShadowCasterInput in;
  in.mesh = mesh.Get();
  std::vector<uint8_t> coverage(kCoverageBytes);
  std::vector<CShadowPoint> scratch;
  CShadowResult out;
  ASSERT_TRUE(ComputeShadowCoverage(in, coverage.data(), scratch, out));
  const CVector3 l = ShadowLightDirection();
  EXPECT_NEAR(out.rect[0], l.x / l.z, 1e-5f);
  EXPECT_NEAR(out.rect[1], l.y / l.z, 1e-5f);
  EXPECT_EQ(coverage[static_cast<size_t>(60 * kCoverageSize + 60)], 166);
}

TEST(ComputeShadow, EmptyPointAndLineCastersMakeNoShadow) {
  std::vector<uint8_t> coverage(kCoverageBytes);
  std::vector<CShadowPoint> scratch;
  CShadowResult out;
  CShadowCasterInput in;
  EXPECT_FALSE(ComputeShadowCoverage(in, coverage.data(), scratch, out));
  const CVector3 line[3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
  in.points = line;
  in.pointCount = 3;
  EXPECT_FALSE(ComputeShadowCoverage(in, coverage.data(), scratch, out));
  TRef<CMeshRecord> point = SquareCaster(0.0f, 0.0f);
  in.mesh = point.Get();
  EXPECT_FALSE(ComputeShadowCoverage(in, coverage.data(), scratch, out));
}

// The fan (p0, p(i), p(i + 1)) for i = 0..n - 3: the first triangle is degenerate, so a
// four-point outline casts the triangle p0, p1, p2 only.
TEST(ComputeShadow, CasterBlockFanCoversItsTriangles) {
  const CVector3 outline[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  CShadowCasterInput in;
  in.points = outline;
  in.pointCount = 4;
  std::vector<uint8_t> coverage(kCoverageBytes);
  std::vector<CShadowPoint> scratch;
  CShadowResult out;
  ASSERT_TRUE(ComputeShadowCoverage(in, coverage.data(), scratch, out));
  EXPECT_EQ(coverage[static_cast<size_t>(40 * kCoverageSize + 80)], 100);
  EXPECT_EQ(coverage[static_cast<size_t>(80 * kCoverageSize + 30)], 255);
}

TEST(ShadowReceiverRect, TheBoxCastFromTheLightPointOntoTheGround) {
  CBoundingBox box;
  box.SetMinMax(CVector3(-1, -1, 0), CVector3(1, 1, 0));
  float r[4];
  GetShadowReceiverRect(r, box, CMatrix43());
  EXPECT_FLOAT_EQ(r[0], -1.0f);
  EXPECT_FLOAT_EQ(r[3], 1.0f);
  // A box reaching above the light point keeps only the corners below it.
  box.SetMinMax(CVector3(-1, -1, 0), CVector3(1, 1, 200));
  GetShadowReceiverRect(r, box, CMatrix43());
  EXPECT_TRUE(std::isfinite(r[0]) && std::isfinite(r[2]));
  const float a[4] = {0, 0, 1, 1}, b[4] = {1, 1, 2, 2}, c[4] = {1.5f, 0, 2, 0.5f};
  EXPECT_TRUE(RectsOverlap(a, b));
  EXPECT_FALSE(RectsOverlap(a, c));
}

TEST(FollowOwner, ATranslatedCarKeepsItsShadowUnderItself) {
  // The ground mapping of a shadow made at the origin: u = x / 4, v = y / 4.
  CMatrix44 ground;
  ground.m[0][0] = 0.25f;
  ground.m[1][1] = 0.25f;
  CMatrix44 view;  // camera space = world shifted by (0, -10, 0)
  view.m[3][1] = -10.0f;
  CMatrix44 inverseView;
  inverseView.m[3][1] = 10.0f;
  CMatrix44 m = inverseView;
  m.Multiply(ground);
  CMatrix43 oldWorld, newWorld;
  newWorld.SetTranslation(CVector3(3.0f, 1.0f, 0.0f));
  const CMatrix44 f = FollowOwnerTextureMatrix(m, view, inverseView, oldWorld, newWorld);
  // The car's corner (1, 1) now stands at world (4, 2), camera (4, -8): it maps as (1, 1) did.
  const float cx = 4.0f, cy = -8.0f;
  const float u = cx * f.m[0][0] + cy * f.m[1][0] + f.m[3][0];
  const float v = cx * f.m[0][1] + cy * f.m[1][1] + f.m[3][1];
  EXPECT_NEAR(u, 0.25f, 1e-5f);
  EXPECT_NEAR(v, 0.25f, 1e-5f);
}

}  // namespace

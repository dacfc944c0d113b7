/*
 * Checks how a map of 200 x 200 bytes is turned into the vertices and triangles of a mirror mesh,
 * and how such a map is read from disk. The mesh tests build a map in memory and compare a few
 * vertices of a 100 x 100 lattice with worked positions and texture coordinates. Each lattice is
 * one quadrant of the screen: quadrants 1 and 3 start at column 99, quadrants 2 and 3 at row 99.
 * The loading test writes real files and must switch to the temporary folder before it reads them.
 */
#include "game/minigames/mad_mirror/mirror_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

// A data folder in a temporary folder holding map files, as the game reads them.
class MirrorMapTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_.path() + "/Data/DidediRirOvudur"); }
  void WriteMap(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.path() + "/Data/DidediRirOvudur/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // A fatal assertion leaves only this helper, which keeps a null handle from fwrite; the
    // calling test carries on.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::vector<uint8_t> IdentityMap() {
    std::vector<uint8_t> map(kMirrorMapBytes);
    for (int32_t row = 0; row < kMirrorMapSide; ++row)
      for (int32_t column = 0; column < kMirrorMapSide; ++column)
        map[row * kMirrorMapSide + column] = IdentityMirrorByte(column);
    return map;
  }
  qimtest::TempDir dir_;
};

TEST_F(MirrorMapTest, IdentityMapLaysTheLatticeOverTheScreenWithThePlainMirroredPicture) {
  const std::vector<uint8_t> map = IdentityMap();
  std::vector<RZ::CFreeFormVertex> mesh(kMirrorMeshVertices);
  const float w = 800.0f, h = 600.0f;
  FillMirrorMesh(3, map.data(), 0, w, h, mesh.data());
  for (const auto& [r, c] : {std::pair{0, 0}, std::pair{5, 17}, std::pair{99, 99}}) {
    const RZ::CFreeFormVertex& v = mesh[100 * r + c];
    EXPECT_NEAR(v.x, (99 + c) * w / 198, 0.01f);
    EXPECT_NEAR(v.y, (99 + r) * h / 198, 0.01f);
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    // Coordinates pass through one byte, so they are only exact to a step of 1/255. For column 17
    // the target is 1 - 116 / 198, about 0.414.
    EXPECT_NEAR(v.u, 1.0f - (99 + c) / 198.0f, 1.0f / 255);
    EXPECT_NEAR(v.v, 1.0f - (99 + r) / 198.0f, 1.0f / 255);
  }
  FillMirrorMesh(0, map.data(), 0, w, h, mesh.data());
  EXPECT_EQ(mesh[0].x, 0.0f);
  EXPECT_EQ(mesh[0].u, 1.0f);
}

TEST_F(MirrorMapTest, PinchAndSolarizeTakeOneCoordinateFromTheLattice) {
  const std::vector<uint8_t> map(kMirrorMapBytes, 0);  // every coordinate 1 from the map
  std::vector<RZ::CFreeFormVertex> mesh(kMirrorMeshVertices);
  FillMirrorMesh(1, map.data(), kMirrorPinch, 640, 480, mesh.data());
  // The zero map would give 1, so 1 - 106 * 0.005 = 0.47 can only come from the lattice column.
  EXPECT_FLOAT_EQ(mesh[100 * 3 + 7].u, 1.0f - (99 + 7) * 0.005f);
  EXPECT_FLOAT_EQ(mesh[100 * 3 + 7].v, 1.0f);
  FillMirrorMesh(2, map.data(), kMirrorSolarize, 640, 480, mesh.data());
  EXPECT_FLOAT_EQ(mesh[100 * 3 + 7].u, 1.0f);
  EXPECT_FLOAT_EQ(mesh[100 * 3 + 7].v, 1.0f - (99 + 3) * 0.005f);
}

TEST_F(MirrorMapTest, RowAndColumn199NeverReachThePicture) {
  std::vector<uint8_t> map = IdentityMap();
  std::vector<RZ::CFreeFormVertex> before(kMirrorMeshVertices), after(kMirrorMeshVertices);
  for (int q = 0; q < 4; ++q) {
    FillMirrorMesh(q, map.data(), 5, 320, 240, before.data());
    std::vector<uint8_t> changed = map;
    // The last lattice index is 99 + 99 = 198, so overwriting index 199 in both directions must
    // leave each quadrant's vertices identical byte for byte.
    for (int32_t i = 0; i < kMirrorMapSide; ++i) {
      changed[199 * kMirrorMapSide + i] = 7;
      changed[i * kMirrorMapSide + 199] = 7;
    }
    FillMirrorMesh(q, changed.data(), 5, 320, 240, after.data());
    EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(RZ::CFreeFormVertex))) << q;
  }
}

TEST_F(MirrorMapTest, TrianglesCoverTheLatticeInColumnsOfRows) {
  std::vector<uint16_t> t(3 * kMirrorMeshTriangles);
  BuildMirrorTriangles(t.data());
  // 99 x 99 cells with two triangles each.
  EXPECT_EQ(kMirrorMeshTriangles, 19602);
  EXPECT_EQ(std::vector<uint16_t>(t.begin(), t.begin() + 6), (std::vector<uint16_t>{0, 100, 101, 0, 101, 1}));
  // The second pair is one row down (rows are the inner loop).
  EXPECT_EQ(t[6], 100);
  // The last pair starts at vertex 98 x 100 + 98 and reaches the last vertex.
  EXPECT_EQ(std::vector<uint16_t>(t.end() - 6, t.end()), (std::vector<uint16_t>{9898, 9998, 9999, 9898, 9999, 9899}));
  for (uint16_t i : t) ASSERT_LT(i, kMirrorMeshVertices);
}

TEST_F(MirrorMapTest, MissingAndShortMapsAreCompletedFromTheIdentityMap) {
  qimtest::ScopedChdir in(dir_.path());
  const std::vector<uint8_t> identity = IdentityMap();
  // The filler differs from a completed map, so a byte the reader failed to write would show up in
  // the comparison.
  std::vector<uint8_t> map(kMirrorMapBytes, 0xEE);
  EXPECT_EQ(ReadMirrorMap(0, map.data()), 0);  // no "twirl.raw"
  EXPECT_EQ(map, identity);

  WriteMap("wave.raw", std::vector<uint8_t>(100, 9));
  EXPECT_EQ(ReadMirrorMap(7, map.data()), 100);
  // Byte 99 is the last one from the file and byte 100 the first one filled in.
  EXPECT_EQ(map[99], 9);
  EXPECT_EQ(map[100], identity[100]);
  EXPECT_EQ(map[kMirrorMapBytes - 1], identity[kMirrorMapBytes - 1]);

  std::vector<uint8_t> whole(kMirrorMapBytes + 50, 3);  // a longer file gives its first 40000 bytes
  WriteMap("distord.raw", whole);
  EXPECT_EQ(ReadMirrorMap(15, map.data()), kMirrorMapBytes);
  EXPECT_EQ(map, std::vector<uint8_t>(kMirrorMapBytes, 3));
}

}  // namespace

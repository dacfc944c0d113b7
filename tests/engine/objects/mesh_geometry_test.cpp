// Border flags of edge-blended groups and the outline normals.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects/mesh_blocks.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/outline_normals.h"
#include "tests/engine/objects/mesh_test_util.h"

namespace {

using namespace RZ;

// Checks two results worked out from mesh triangles: a border flag per vertex, and smoothed
// normals for drawing outlines. Hand-made positions go straight into FindBorderVertices, while the
// other tests build a whole record from a fixture description and then look at its groups. A flag
// of 0 marks a vertex on an open edge and 1 marks an enclosed one. Both results depend on where
// vertices lie rather than on their index, so several tests place separate vertices at equal or
// nearly equal positions.
std::vector<CMeshVertex> Positions(std::initializer_list<std::array<float, 3>> points) {
  std::vector<CMeshVertex> out;
  for (const auto& p : points) out.push_back({p[0], p[1], p[2], 0, 0, 1, 0, 0});
  return out;
}

TEST(BorderVertices, TwoTrianglesSharingAnEdgeAreAllBorder) {
  // Edge 0-2 belongs to both triangles, but edges 0-1, 1-2, 2-3 and 3-0 belong to one each. Each
  // vertex touches such an open edge, so none gets a 1.
  const auto v = Positions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const uint16_t tris[] = {0, 1, 2, 0, 2, 3};
  EXPECT_EQ(FindBorderVertices(tris, 2, v.data(), 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(BorderVertices, ClosedBoxHasNoneEvenWithSplitVertices) {
  // A box of 8 corners; each face has its own 4 vertices (24 vertices), as texture seams do.
  std::vector<CMeshVertex> v;
  std::vector<uint16_t> tris;
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) {
    const uint16_t base = static_cast<uint16_t>(v.size());
    // The bits of the corner number give x, y and z: corner 5 becomes (1, 0, 1).
    for (int c : f) v.push_back({float(c & 1), float((c >> 1) & 1), float((c >> 2) & 1), 0, 0, 1, 0, 0});
    for (uint16_t t : {0, 1, 2, 0, 2, 3}) tris.push_back(static_cast<uint16_t>(base + t));
  }
  const auto flags = FindBorderVertices(tris.data(), 12, v.data(), static_cast<int32_t>(v.size()));
  // Neighbouring faces have no index in common, so the box counts as closed only if edges are
  // matched by position.
  EXPECT_EQ(flags, std::vector<uint8_t>(24, 1));
}

TEST(BorderVertices, InteriorVertexOfAFanStaysInterior) {
  const auto v = Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {-0.0f, 0, 0}});
  // Vertex 5 stands in for vertex 0 in the second triangle, so the spokes to 2 and 3 pair up only
  // if both count as one point. The last triangle must be left out because index 99 lies beyond
  // the 6 vertices.
  const uint16_t tris[] = {0, 1, 2, 5, 2, 3, 0, 3, 4, 0, 4, 1, 99, 0, 1};  // the last has a bad index
  const auto flags = FindBorderVertices(tris, 5, v.data(), 6);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[5], 1);  // -0 is the same position as +0
  EXPECT_EQ(flags[1], 0);
}

TEST(BorderVertices, EdgeBlendedGroupKeepsFlagsOnItsOwnVertexList) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  TRef<CMeshRecord> plain = meshtest::BuildMesh("plain_blend", d);
  d.materials[0].bytes[12] = 1;  // shading type 24
  TRef<CMeshRecord> blended = meshtest::BuildMesh("blended", d);
  const CMeshPart& g = blended->m_SubMeshes[0].m_Groups[0];
  EXPECT_EQ(g.m_VertexList->m_BorderFlags, (std::vector<uint8_t>{0, 0, 0, 0}));
  // The flags live on the vertex list, so the blended mesh must not use the list of the plain mesh
  // built from the same vertices.
  EXPECT_NE(g.m_VertexList, plain->m_SubMeshes[0].m_Groups[0].m_VertexList);
  EXPECT_TRUE(plain->m_SubMeshes[0].m_Groups[0].m_VertexList->m_BorderFlags.empty());
  EXPECT_EQ(g.m_VertexList->OwnFormat(), 4);
}

// The first triangle lies in the plane z = 0 and the second in y = 0, so a normal merged from both
// has a z and a y part. The near corners are vertices 1 and 3.
qimtest::MshFileDesc TwoTriangles(float gap) {
  // Two triangles meeting at x = 0.5; their touching corners are `gap` apart.
  qimtest::MshFileDesc d = qimtest::MshQuad();
  qimtest::MshGroup& g = d.subObjects[0].groups[0];
  g.vertices = {{0, 0, 0, 0, 0, 1, 0, 0},          {0.5f, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0},
                {0.5f + gap, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0},    {1, 0, 1, 0, 0, 1, 0, 0}};
  g.triangles = {0, 1, 2, 3, 4, 5};
  return d;
}

TEST(OutlineNormals, NearPointsInOneCellShareANormal) {
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("outline_near", TwoTriangles(0.0005f));
  BuildOutlineNormals(*mesh);
  const CMeshPart& g = mesh->m_SubMeshes[0].m_Groups[0];
  ASSERT_EQ(g.m_OutlineIndices.size(), 6u);
  // With cells 1/15 wide, 0.5 and 0.5005 give 7.5 and 7.5075, both in cell 7. Six vertices
  // therefore leave five normals.
  EXPECT_EQ(g.m_OutlineIndices[1], g.m_OutlineIndices[3]);
  EXPECT_EQ(mesh->m_OutlineNormals.size(), 5u);
  // The shared point mixes the z-facing and the y-facing faces.
  const CVector3 n = mesh->m_OutlineNormals[g.m_OutlineIndices[1]];
  EXPECT_NEAR(VectorLength(n), 1.0f, 1e-6f);
  EXPECT_GT(std::fabs(n.z), 0.1f);
  EXPECT_GT(std::fabs(n.y), 0.1f);
  EXPECT_NE(mesh->m_Flags & kMeshOutlineNormals, 0u);
}

TEST(OutlineNormals, NearPointsInNeighbouringCellsDoNot) {
  // Cells are 1/15 of the extent (1) wide: x = 0.4666 and 0.4669 lie in cells 6 and 7.
  qimtest::MshFileDesc d = TwoTriangles(0.0f);
  // These two are 0.0001 apart, closer than the 0.0005 of the test above, yet 6.99975 and 7.00125
  // fall in different cells. The cell decides, not the distance.
  d.subObjects[0].groups[0].vertices[1].x = 0.46665f;
  d.subObjects[0].groups[0].vertices[3].x = 0.46675f;
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("outline_far", d);
  BuildOutlineNormals(*mesh);
  const CMeshPart& g = mesh->m_SubMeshes[0].m_Groups[0];
  EXPECT_NE(g.m_OutlineIndices[1], g.m_OutlineIndices[3]);
  EXPECT_EQ(mesh->m_OutlineNormals.size(), 6u);
}

TEST(OutlineNormals, DegenerateTriangleAddsNothing) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  qimtest::MshGroup& g = d.subObjects[0].groups[0];
  // The first two corners coincide, so the triangle has no area and no direction. Dividing by its
  // zero length would give NaN, which the comparisons with 0 would catch.
  g.vertices = {{0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0}};
  g.triangles = {0, 1, 2};
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("outline_degenerate", d);
  BuildOutlineNormals(*mesh);
  for (const CVector3& n : mesh->m_OutlineNormals) {
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
  }
}

}  // namespace

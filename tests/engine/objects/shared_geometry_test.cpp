// Triangle, vertex and skin lists shared between meshes: file keys share, hashes share only equal
// data, -1 never shares.
#include <gtest/gtest.h>

#include "engine/foundation/name_hash.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/shared_geometry.h"
#include "tests/engine/objects/mesh_test_util.h"

namespace {

using namespace RZ;

TEST(SharedGeometry, TwoMeshesWithOneTriangleKeyShareOneList) {
  qimtest::MshFileDesc a = qimtest::MshQuad(1.0f), b = qimtest::MshQuad(3.0f);
  a.subObjects[0].groups[0].keys = std::array<int32_t, 3>{7, -1, -1};
  b.subObjects[0].groups[0].keys = std::array<int32_t, 3>{7, -1, -1};
  // A file key is taken at its word: the differing indices are not compared, so mb ends up with
  // the list that ma brought in.
  b.subObjects[0].groups[0].triangles = {0, 2, 1, 0, 3, 2};  // other bytes, same file key
  TRef<CMeshRecord> ma = meshtest::BuildMesh("key_a", a), mb = meshtest::BuildMesh("key_b", b);
  EXPECT_EQ(ma->m_SubMeshes[0].m_Groups[0].m_Triangles, mb->m_SubMeshes[0].m_Groups[0].m_Triangles);
  // Exactly two references, one for each mesh: the sharing table must not hold a counted one, or
  // lists would outlive their meshes.
  EXPECT_EQ(ma->m_SubMeshes[0].m_Groups[0].m_Triangles->GetRefCount(), 2);
}

// The two quads differ in size but not in indices, so the triangle lists meet under one hash while
// the vertex lists stay apart.
TEST(SharedGeometry, EqualTrianglesWithoutAKeyShareThroughTheirHash) {
  TRef<CMeshRecord> a = meshtest::BuildMesh("hash_a", qimtest::MshQuad(1.0f));
  TRef<CMeshRecord> b = meshtest::BuildMesh("hash_b", qimtest::MshQuad(2.0f));
  const CMeshPart& ga = a->m_SubMeshes[0].m_Groups[0];
  const CMeshPart& gb = b->m_SubMeshes[0].m_Groups[0];
  EXPECT_EQ(ga.m_Triangles, gb.m_Triangles);
  EXPECT_EQ(ga.m_Triangles->How(), ShareKey::kHash);
  EXPECT_NE(ga.m_VertexList, gb.m_VertexList);  // other positions
}

TEST(SharedGeometry, CollidingHashKeysWithDifferentDataDoNotShare) {
  const uint16_t one[3] = {0, 1, 2}, two[3] = {2, 1, 0};
  // The same (byte size, key) as a collision of the hash would give them.
  TRef<CMeshTriangleList> a = CMeshTriangleList::Get(6, 12345, ShareKey::kHash, 1, one);
  // The lookup for b meets a under the same size and key, finds other indices and makes a second
  // list. The lookup for c must then get past a to reach b, so a search that stopped at the first
  // entry under the key would fail here.
  TRef<CMeshTriangleList> b = CMeshTriangleList::Get(6, 12345, ShareKey::kHash, 1, two);
  TRef<CMeshTriangleList> c = CMeshTriangleList::Get(6, 12345, ShareKey::kHash, 1, two);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(b, c);
  EXPECT_EQ(a->Triangles()[0], 0);
  EXPECT_EQ(b->Triangles()[0], 2);

  // Vertex lists follow the same rule: one changed float in 96 bytes is enough to keep lb apart
  // from la, and lb must hold its own value.
  std::vector<CMeshVertex> va(3, CMeshVertex{0, 0, 0, 0, 0, 1, 0, 0}), vb = va;
  vb[1].x = 1.0f;
  TRef<CSharedVertexList> la = CSharedVertexList::Get(96, 99, ShareKey::kHash, va, {});
  TRef<CSharedVertexList> lb = CSharedVertexList::Get(96, 99, ShareKey::kHash, vb, {});
  EXPECT_NE(la, lb);
  EXPECT_EQ(lb->m_Vertices[1].x, 1.0f);

  // Two skin records make the 40 bytes, 20 each. Only one bone index differs, so the comparison
  // has to cover the bone indices as well as the weights.
  std::vector<CSkinRecord> sa(2, CSkinRecord{{1, 0, 0, 0}, {0, 0, 0, 0}}), sb = sa;
  sb[0].bone[0] = 3;
  TRef<CSharedSkin> ka = CSharedSkin::Get(40, 5, ShareKey::kHash, sa);
  TRef<CSharedSkin> kb = CSharedSkin::Get(40, 5, ShareKey::kHash, sb);
  EXPECT_NE(ka, kb);
  EXPECT_EQ(kb->m_Records[0].bone[0], 3);
}

TEST(SharedGeometry, MeshesWhoseKeysCollideKeepTheirOwnTriangles) {
  // Two files give the same file-less key through a forged hash: the lists built from them must
  // hold each file's own triangles.
  const uint16_t tris[6] = {0, 1, 2, 0, 2, 3};
  // The key is the hash of the index bytes, cast because keys are signed. These six indices have
  // to equal those of the default quad: with others the keys would differ and no collision would
  // take place.
  const int32_t hash = static_cast<int32_t>(HashBytes(tris, sizeof tris));
  const uint16_t other[6] = {3, 2, 0, 2, 1, 0};
  // The forged list must exist before the mesh is built and stay referenced while it is, so that
  // the mesh's own lookup runs into it.
  TRef<CMeshTriangleList> forged = CMeshTriangleList::Get(12, hash, ShareKey::kHash, 2, other);
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("collide", qimtest::MshQuad());
  const CMeshPart& g = mesh->m_SubMeshes[0].m_Groups[0];
  EXPECT_NE(g.m_Triangles, forged);
  EXPECT_EQ(g.m_Triangles->Triangles()[0], 0);
  EXPECT_EQ(g.m_Triangles->Triangles()[1], 1);
}

TEST(SharedGeometry, KeyMinusOneNeverShares) {
  const uint16_t tris[3] = {0, 1, 2};
  // Even as a file key, and with identical indices, -1 means no key, so each call makes a new
  // list.
  TRef<CMeshTriangleList> a = CMeshTriangleList::Get(6, -1, ShareKey::kFile, 1, tris);
  TRef<CMeshTriangleList> b = CMeshTriangleList::Get(6, -1, ShareKey::kFile, 1, tris);
  EXPECT_NE(a, b);
  // Zero triangles give a null reference although the key and the index pointer are usable, so
  // callers must be ready for an empty result.
  EXPECT_FALSE(CMeshTriangleList::Get(0, 3, ShareKey::kFile, 0, tris));
}

TEST(SharedGeometry, VertexListsShareOnlyForSharedLoads) {
  TRef<CMeshRecord> a = meshtest::BuildMesh("vs_a", qimtest::MshQuad(), true);
  TRef<CMeshRecord> b = meshtest::BuildMesh("vs_b", qimtest::MshQuad(), true);
  // The last argument asks for shared vertices. Mesh c has the same quad as a and b but is loaded
  // without it, so it gets its own list even though an equal one is live.
  TRef<CMeshRecord> c = meshtest::BuildMesh("vs_c", qimtest::MshQuad(), false);
  EXPECT_EQ(a->m_SubMeshes[0].m_Groups[0].m_VertexList, b->m_SubMeshes[0].m_Groups[0].m_VertexList);
  EXPECT_NE(a->m_SubMeshes[0].m_Groups[0].m_VertexList, c->m_SubMeshes[0].m_Groups[0].m_VertexList);
}

TEST(SharedGeometry, PackedVerticesShareByTheirDecodedValues) {
  // Equal packed words under different ranges are different vertices.
  auto packed = [](float scale) {
    qimtest::MshFileDesc d = qimtest::MshQuad();
    qimtest::MshGroup& g = d.subObjects[0].groups[0];
    // The plain vertices are removed so that the group's vertices come from the packed words
    // alone.
    g.vertices.clear();
    // The positions run from 0 to scale on each axis, so the word 65535 stands for the far end: 1
    // in the first mesh, 2 in the other two. A hash over the packed words alone would wrongly join
    // the first mesh with the second.
    g.range = std::array<float, 14>{0, 0, 0, scale, scale, scale, 0, 0, 1, 1, 0, 0, 1, 1};
    g.packed = {{0, 0, 0, 0, 0, 0, 0, 0},
                {65535, 0, 0, 0, 0, 0, 0, 0},
                {65535, 65535, 0, 0, 0, 0, 0, 0},
                {0, 65535, 0, 0, 0, 0, 0, 0}};
    return d;
  };
  TRef<CMeshRecord> a = meshtest::BuildMesh("pk_a", packed(1.0f));
  TRef<CMeshRecord> b = meshtest::BuildMesh("pk_b", packed(2.0f));
  TRef<CMeshRecord> c = meshtest::BuildMesh("pk_c", packed(2.0f));
  EXPECT_NE(a->m_SubMeshes[0].m_Groups[0].m_VertexList, b->m_SubMeshes[0].m_Groups[0].m_VertexList);
  EXPECT_EQ(b->m_SubMeshes[0].m_Groups[0].m_VertexList, c->m_SubMeshes[0].m_Groups[0].m_VertexList);
}

// Normally a file key shares without comparing, but here the key's list was made for four vertices
// and the second group has three. Index 3 would read past its vertices, so the group must get a
// list from its own indices.
TEST(SharedGeometry, FileKeyedListWithIndicesPastTheGroupIsNotShared) {
  qimtest::MshFileDesc big = qimtest::MshQuad(), small = qimtest::MshQuad();
  big.subObjects[0].groups[0].keys = std::array<int32_t, 3>{4242, -1, -1};
  small.subObjects[0].groups[0].keys = std::array<int32_t, 3>{4242, -1, -1};
  small.subObjects[0].groups[0].vertices.resize(3);
  small.subObjects[0].groups[0].triangles = {0, 1, 2, 0, 2, 1};
  // The larger mesh is built first, so that its list is already registered under 4242 when the
  // smaller one asks for it.
  TRef<CMeshRecord> a = meshtest::BuildMesh("fk_big", big), b = meshtest::BuildMesh("fk_small", small);
  const CMeshPart& gb = b->m_SubMeshes[0].m_Groups[0];
  ASSERT_TRUE(gb.m_Triangles);
  EXPECT_NE(gb.m_Triangles, a->m_SubMeshes[0].m_Groups[0].m_Triangles);
  EXPECT_LE(gb.m_Triangles->IndexLimit(), 3);
}

TEST(SharedGeometry, ListsAreFreedWithTheirLastMesh) {
  // The counts cover every live list in the process, so the test compares against a starting value
  // instead of zero.
  const int32_t triangles = CMeshTriangleList::LiveCount(), vertices = CSharedVertexList::LiveCount();
  {
    qimtest::MshFileDesc d = qimtest::MshQuad(17.0f);
    // The unusual index order and the size of 17 make data that is not already live, so building
    // the mesh adds one list of each kind instead of joining an existing one.
    d.subObjects[0].groups[0].triangles = {3, 2, 1, 3, 1, 0};
    TRef<CMeshRecord> mesh = meshtest::BuildMesh("freed", d);
    EXPECT_EQ(CMeshTriangleList::LiveCount(), triangles + 1);
    EXPECT_EQ(CSharedVertexList::LiveCount(), vertices + 1);
  }
  EXPECT_EQ(CMeshTriangleList::LiveCount(), triangles);
  EXPECT_EQ(CSharedVertexList::LiveCount(), vertices);
}

TEST(SharedGeometry, RemapMovesVerticesAndRefusesNonPermutations) {
  qimtest::MshFileDesc d = qimtest::MshQuad();
  d.subObjects[0].groups[0].skin = {{}, {}, {}, {}};
  d.subObjects[0].groups[0].skin[0].bones[0] = 0;
  d.subObjects[0].groups[0].pairs = {{0, 1}};
  TRef<CMeshRecord> mesh = meshtest::BuildMesh("remap", d);
  TRef<CMeshRecord> twin = meshtest::BuildMesh("remap_twin", d);
  CMeshPart& g = mesh->m_SubMeshes[0].m_Groups[0];
  // The vertex list has to be shared at this point, or the last check would not show that Remap
  // works on a private copy.
  ASSERT_EQ(g.m_VertexList, twin->m_SubMeshes[0].m_Groups[0].m_VertexList);
  // The first order uses 1 twice, the second names vertex 4 of a four-vertex group, and the third
  // is valid but is also tried with a count of 3. The valid one is its own inverse: vertex 0 goes
  // to 3 and 3 goes to 0.
  const uint16_t duplicate[4] = {1, 1, 2, 3}, outside[4] = {0, 1, 2, 4}, swap[4] = {3, 2, 1, 0};
  EXPECT_FALSE(g.Remap(duplicate, 4, true));
  EXPECT_FALSE(g.Remap(outside, 4, true));
  EXPECT_FALSE(g.Remap(swap, 3, true));
  ASSERT_TRUE(g.Remap(swap, 4, true));
  EXPECT_EQ(g.Vertices()[3].x, 0.0f);
  EXPECT_EQ(g.Vertices()[0].y, 1.0f);  // old vertex 3 (0, 1)
  // The pair named vertex 0, which now sits at 3, so references to vertices have to move together
  // with the vertices.
  EXPECT_EQ(g.m_Pairs[0].vertex, 3);
  // The twin keeps the old order.
  EXPECT_EQ(twin->m_SubMeshes[0].m_Groups[0].Vertices()[3].y, 1.0f);
}

}  // namespace

// Shared lists uploaded into the geometry pools of a recording device, in their own formats.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/objects/shared_geometry.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/shared_triangle_list.h"
#include "engine/render/vertex_layouts.h"
#include "tests/engine/render/frame_fixture.h"

namespace {

using namespace RZ;

class SharedGeometryDevice : public qimtest::RecordingRendererTest {};

// The three positions are all different, so a wrong offset or stride in the pool shows up in the
// checks. Each vertex is eight floats, 32 bytes, which gives the 96 passed to Get.
std::vector<CMeshVertex> Three() {
  return {{1, 2, 3, 0, 0, 1, 0.25f, 0.5f}, {4, 5, 6, 0, 1, 0, 1, 0}, {7, 8, 9, 1, 0, 0, 0, 1}};
}

TEST_F(SharedGeometryDevice, BorderFlagsGiveTheColourFormatWithClearedAlphaOnBorders) {
  // Key -1 gives this test a list of its own, so setting border flags on it cannot change a list
  // held elsewhere.
  TRef<CSharedVertexList> list = CSharedVertexList::Get(96, -1, ShareKey::kNone, Three(), {});
  list->m_BorderFlags = {1, 0, 1};
  ASSERT_EQ(list->OwnFormat(), kVertexColorTex1);
  ASSERT_TRUE(list->MakeCurrent(false, -1));
  CVertexPool* pool = FirstVertexPool();
  ASSERT_NE(pool, nullptr);
  void* p = nullptr;
  // BaseVertex counts vertices, not bytes. The colour format takes 24 bytes each (12 position, 4
  // colour, 8 texture coordinates), so three vertices lock 72 bytes.
  const UINT offset = static_cast<UINT>(list->BaseVertex() * 24);
  ASSERT_EQ(pool->buffer->Lock(offset, 72, &p, D3DLOCK_READONLY), D3D_OK);
  Vertex4 v[3];
  std::memcpy(v, p, sizeof v);
  pool->buffer->Unlock();
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_EQ(v[0].u, 0.25f);
  EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
  // Flag 1 gives opaque white and flag 0 gives white with alpha 0; only the middle vertex has flag
  // 0.
  EXPECT_EQ(v[1].color, 0x00FFFFFFu);
  EXPECT_EQ(v[2].z, 9.0f);
  // A second call uses the placed range.
  const int32_t base = list->BaseVertex();
  EXPECT_TRUE(list->MakeCurrent(false, -1));
  EXPECT_EQ(list->BaseVertex(), base);
}

TEST_F(SharedGeometryDevice, OwnFormatsFollowSecondCoordinatesAndBorders) {
  TRef<CSharedVertexList> plain = CSharedVertexList::Get(96, -1, ShareKey::kNone, Three(), {});
  // The size counts both arrays: 3 x 32 bytes of vertices plus 3 x 8 bytes of second coordinates
  // is 120.
  TRef<CSharedVertexList> second =
      CSharedVertexList::Get(120, -1, ShareKey::kNone, Three(), {{0.5f, 0.5f}, {1, 1}, {0, 0}});
  EXPECT_EQ(plain->OwnFormat(), kVertexLitTex1);
  EXPECT_EQ(second->OwnFormat(), kVertexLitTex2);
  second->m_BorderFlags = {1, 1, 1};
  EXPECT_EQ(second->OwnFormat(), kVertexColorTex2);
  // The flag alone selects the colour format, even with no border flags set.
  plain->m_Flags |= kVertexListColorFormat;
  EXPECT_EQ(plain->OwnFormat(), kVertexColorTex1);
  EXPECT_TRUE(second->MakeCurrent(false, -1));
  EXPECT_TRUE(plain->MakeCurrent(true, -1));
}

TEST_F(SharedGeometryDevice, TriangleListsUploadOnFirstUse) {
  const uint16_t tris[6] = {0, 1, 2, 2, 1, 0};
  // Six 16-bit indices make the 12 bytes, and two triangles.
  TRef<CMeshTriangleList> list = CMeshTriangleList::Get(12, 31337, ShareKey::kFile, 2, tris);
  ASSERT_TRUE(list->MakeCurrent());
  EXPECT_GE(list->StartIndex(), 0);
  EXPECT_EQ(list->DeviceList()->TriangleCount(), 2);
}

}  // namespace

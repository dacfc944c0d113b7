/*
 * Checks how quads turn into vertices, indices and device state by drawing them on a recording
 * D3D9 device and inspecting what was recorded. A quad's corners become four vertices in a dynamic
 * ring buffer. Its six indices come from a shared static list, or from a dynamic index ring when
 * too many quads are asked for at once. The tests read the call list for counts, order and
 * arguments, then copy the vertex bytes back out of the ring. Recorded calls accumulate within a
 * test, so some tests clear them before the part they measure.
 */
#include "engine/render/quad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/shared_triangle_list.h"
#include "engine/render/texture_record.h"
#include "engine/render/vertex_layouts.h"
#include "tests/engine/render/frame_fixture.h"

namespace {

using qim::d3d9::CallKind;

class QuadTest : public qimtest::RecordingRendererTest {
 protected:
  // The vertices of the last quad drawn.
  template <class V>
  std::vector<V> LastVertices() {
    auto draws = Calls(CallKind::kDrawIndexedPrimitive);
    // With no draw recorded this returns an empty vector, so a caller that indexes the result
    // needs a successful draw first.
    if (draws.empty()) return {};
    const auto& d = draws.back();
    // The draw's base vertex counts vertices, not bytes, so it is scaled by sizeof(V). V must
    // therefore be the layout the quad was drawn with: at 28 bytes, base vertex 4 starts at byte
    // 112, while a 36-byte layout would read from byte 144.
    std::vector<uint8_t> bytes = Contents(RZ::GetDynamicVertexBuffer(), d.b * sizeof(V), 4 * sizeof(V));
    std::vector<V> out(4);
    if (bytes.size() == 4 * sizeof(V)) std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }
};

TEST(VertexLayouts, SizesAndFormatsOfTheElevenLayouts) {
  const uint32_t sizes[11] = {32, 28, 36, 16, 24, 20, 36, 40, 12, 32, 24};
  const DWORD fvfs[11] = {274, 324, 580, 66, 322, 258, 338, 530, 2, 578, 260};
  for (int t = 0; t < 11; ++t) {
    EXPECT_EQ(RZ::VertexSizeOfType(t), sizes[t]) << t;
    EXPECT_EQ(RZ::FvfOfType(t), fvfs[t]) << t;
  }
  // Types outside 0 to 10 must give 0 from both lookups.
  for (int t : {-1, 11, 255}) {
    EXPECT_EQ(RZ::VertexSizeOfType(t), 0u);
    EXPECT_EQ(RZ::FvfOfType(t), 0u);
  }
}

TEST_F(QuadTest, ADefaultQuadCoversTheViewportWithHalfPixelCorners) {
  RZ::CQuad q;
  q.m_Color = 0x80FF0000u;
  q.Draw();
  auto draws = Calls(CallKind::kDrawIndexedPrimitive);
  ASSERT_EQ(draws.size(), 1u);
  // The recorded fields follow the DrawIndexedPrimitive arguments: a is the primitive type, b the
  // base vertex, c the lowest index, d the vertex count, e the start index and f the triangle
  // count.
  EXPECT_EQ(draws[0].a, static_cast<uint32_t>(D3DPT_TRIANGLELIST));
  EXPECT_EQ(draws[0].c, 0u);
  EXPECT_EQ(draws[0].d, 4u);
  EXPECT_EQ(draws[0].e, static_cast<uint32_t>(RZ::GetStaticQuadIndexList()->StartIndex()));
  EXPECT_EQ(draws[0].f, 2u);
  ASSERT_EQ(Calls(CallKind::kSetFVF).back().a, 324u);
  EXPECT_EQ(Calls(CallKind::kSetStreamSource).back().c, 28u);
  auto v = LastVertices<RZ::CVertexScreenTex1>();
  // Corners run top left, bottom left, bottom right, top right. Only the sides at zero move by
  // half a pixel; the far sides stay at 800 and 600.
  const float want[4][4] = {{-0.5f, -0.5f, 0, 0}, {-0.5f, 600, 0, 1}, {800, 600, 1, 1}, {800, -0.5f, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_EQ(v[i].y, want[i][1]) << i;
    EXPECT_EQ(v[i].u, want[i][2]) << i;
    EXPECT_EQ(v[i].v, want[i][3]) << i;
    EXPECT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].color, 0x80FF0000u);
  }
  // A second quad follows in the ring and reuses the static index list (no index written).
  qim::d3d9::ClearRecordedCalls(dev_);
  q.Draw();
  auto second = Calls(CallKind::kDrawIndexedPrimitive);
  ASSERT_EQ(second.size(), 1u);
  // The indices are relative to the base vertex, so the same static indices serve both quads and
  // only the base moves on by four.
  EXPECT_EQ(second[0].b, draws[0].b + 4);
  EXPECT_EQ(second[0].e, draws[0].e);
  EXPECT_EQ(Calls(CallKind::kLockBuffer).size(), 1u);  // the vertices only
}

TEST_F(QuadTest, RotationTurnsPositionsAboutTheCentreAndLeavesTextureCoordinates) {
  RZ::CQuad q;
  q.m_Corner0 = CVector3(100, 100, 0.0f);
  // Corner 0's z of 0 keeps the quad in screen space, even though corner 1's z is not zero.
  q.m_Corner1 = CVector3(300, 200, 0.75f);
  q.m_Rotation = 1.5707964f;
  q.Draw();
  auto v = LastVertices<RZ::CVertexScreenTex1>();
  // Centre (200, 150): corner 0 (-100, -50) turned by -90 degrees goes to (-50, +100).
  EXPECT_NEAR(v[0].x, 150.0f, 1e-3f);
  EXPECT_NEAR(v[0].y, 250.0f, 1e-3f);
  // Corner 2 starts at (+100, +50) from the centre and turns to (+50, -100), so the 200 by 100
  // quad ends up 100 wide and 200 high.
  EXPECT_NEAR(v[2].x, 250.0f, 1e-3f);
  EXPECT_NEAR(v[2].y, 50.0f, 1e-3f);
  EXPECT_EQ(v[0].u, 0.0f);
  EXPECT_EQ(v[2].u, 1.0f);
  EXPECT_EQ(v[0].z, 0.0f);  // the first two vertices take corner 0's z, the last two corner 1's
  EXPECT_EQ(v[1].z, 0.0f);
  EXPECT_EQ(v[2].z, 0.75f);
  EXPECT_EQ(v[3].z, 0.75f);
}

TEST_F(QuadTest, AProjectedQuadNearerThanTheNearPlaneSitsJustBeyondIt) {
  RZ::CCamera& cam = RZ::GetCamera();
  cam.SetLookAt(CVector3(0, -10, 0), CVector3(0, 0, 0), 0.0f);
  RZ::CQuad q;
  q.m_Corner0 = CVector3(100, 100, 0.2f);  // near is 1
  q.m_Corner1 = CVector3(200, 200, 0);
  q.Draw();
  // A non-zero z in corner 0 selects the world-space layout, 322, instead of the screen-space 324.
  ASSERT_EQ(Calls(CallKind::kSetFVF).back().a, 322u);
  auto v = LastVertices<RZ::CVertexColorTex1>();
  for (int i = 0; i < 4; ++i) {
    const CVector3 p(v[i].x, v[i].y, v[i].z);
    // The dot product with the forward vector is the depth along the view axis. All four vertices
    // share one depth, although corner 1's z is 0.
    EXPECT_NEAR(DotProduct(p - cam.m_Eye, cam.m_Forward), 1.0001f, 1e-4f) << i;
    CVector2 s;
    ASSERT_TRUE(cam.WorldToScreen(p, s));
  }
  CVector2 s0;
  cam.WorldToScreen(CVector3(v[0].x, v[0].y, v[0].z), s0);
  // Projecting the vertex back must land on the pixel asked for: moving the quad out to the near
  // plane may not shift it on screen.
  EXPECT_NEAR(s0.x, 100.0f, 0.01f);
  EXPECT_NEAR(s0.y, 100.0f, 0.01f);
  // The world matrix is the identity for it.
  D3DMATRIX w{};
  // The vertices are already in world space, so a world matrix left over from an earlier draw
  // would move them a second time.
  dev_->GetTransform(D3DTS_WORLD, &w);
  EXPECT_EQ(w._41, 0.0f);
  EXPECT_EQ(w._11, 1.0f);
}

TEST_F(QuadTest, PointFilteringIsSwitchedForTheQuadAndRestored) {
  // The linear filters are set before the recording is cleared, so the list holds only what the
  // quad itself switches.
  dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  qim::d3d9::ClearRecordedCalls(dev_);
  RZ::CQuad q;
  q.m_Flags = RZ::CQuad::kPointFilter;
  q.Draw();
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  for (const auto& c : qim::d3d9::RecordedCalls(dev_)) {
    if (c.kind == CallKind::kSetSamplerState) seen.push_back({c.b, c.c});
    // The pair {0, 0} marks the draw among the sampler changes, which lets one comparison check
    // that the point filters come before it and the restored ones after it.
    if (c.kind == CallKind::kDrawIndexedPrimitive) seen.push_back({0, 0});
  }
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{D3DSAMP_MINFILTER, D3DTEXF_POINT},
                                                           {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
                                                           {0, 0},
                                                           {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
                                                           {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}};
  EXPECT_EQ(seen, want);
}

TEST_F(QuadTest, TwoLayerQuadsCarryTheSecondCoordinates) {
  RZ::CQuad q;
  q.m_Corner0 = CVector3(0, 0, 0);
  q.m_Corner1 = CVector3(10, 20, 0);
  // The rectangle is left, top, right, bottom, spread over the corners in vertex order: (0.25,
  // 0.5), (0.25, 1), (0.75, 1), (0.75, 0.5).
  q.DrawTwoLayer(CRect(0.25f, 0.5f, 0.75f, 1.0f));
  ASSERT_EQ(Calls(CallKind::kSetFVF).back().a, 580u);
  EXPECT_EQ(Calls(CallKind::kSetStreamSource).back().c, 36u);
  auto v = LastVertices<RZ::CVertexScreenTex2>();
  EXPECT_EQ(v[0].u2, 0.25f);
  EXPECT_EQ(v[0].v2, 0.5f);
  EXPECT_EQ(v[1].v2, 1.0f);
  EXPECT_EQ(v[2].u2, 0.75f);
  EXPECT_EQ(v[3].v2, 0.5f);
  q.m_Corner0.z = 5.0f;  // projected: type 9
  q.DrawTwoLayer(CRect(0, 0, 1, 1));
  EXPECT_EQ(Calls(CallKind::kSetFVF).back().a, 578u);
}

TEST_F(QuadTest, AMaterialWhoseTextureIsNotReadyDrawsNothing) {
  RZ::CTextureRecord loading;  // a record whose creation has not finished
  RZ::CMaterial material;
  material.m_BaseTexture = &loading;
  RZ::CQuad q;
  q.m_Material = &material;
  q.Draw();
  EXPECT_TRUE(Calls(CallKind::kDrawIndexedPrimitive).empty());
  // The quad's material is made two-sided and unlit for good, drawn or not.
  EXPECT_EQ(material.m_Flags & (RZ::kMaterialTwoSided | RZ::kMaterialLighting), RZ::kMaterialTwoSided);
  // The readiness check has to come before the material is applied, or a skipped quad would still
  // change device state.
  EXPECT_TRUE(Calls(CallKind::kSetRenderState).empty());
  loading.m_Flags = RZ::kTextureReady;
  q.Draw();
  EXPECT_EQ(Calls(CallKind::kDrawIndexedPrimitive).size(), 1u);
  // Applied before the draw: lighting off on the device.
  bool unlit = false;
  for (const auto& call : Calls(CallKind::kSetRenderState)) unlit |= call.a == D3DRS_LIGHTING && call.b == FALSE;
  EXPECT_TRUE(unlit);
  material.m_BaseTexture = nullptr;  // the record is the test's, not counted
}

TEST_F(QuadTest, QuadIndicesBeyondTheStaticListComeFromTheRing) {
  int32_t start = -1;
  // Zero quads is refused, yet the start index is still written, replacing the -1.
  EXPECT_FALSE(RZ::SetQuadIndices(0, &start));
  EXPECT_EQ(start, 0);
  ASSERT_TRUE(RZ::SetQuadIndices(512, &start));
  EXPECT_EQ(start, RZ::GetStaticQuadIndexList()->StartIndex());
  qim::d3d9::ClearRecordedCalls(dev_);
  ASSERT_TRUE(RZ::SetQuadIndices(513, &start));
  ASSERT_EQ(Calls(CallKind::kSetIndices).size(), 1u);
  EXPECT_EQ(Calls(CallKind::kSetIndices)[0].object, RZ::GetDynamicIndexBuffer());
  // Indices are 16 bits wide, so the start index is doubled to get a byte offset, and each quad
  // takes six of them, 12 bytes.
  std::vector<uint8_t> bytes = Contents(RZ::GetDynamicIndexBuffer(), static_cast<UINT>(start) * 2, 513 * 12);
  ASSERT_EQ(bytes.size(), 513u * 12);
  uint16_t last[6];
  std::memcpy(last, bytes.data() + 512 * 12, 12);
  // The last of the 513 quads is number 512, whose vertices start at 512 * 4 = 2048. Its two
  // triangles share the diagonal from the first to the third vertex.
  const uint16_t want[6] = {2048, 2049, 2050, 2048, 2050, 2051};
  EXPECT_EQ(std::memcmp(last, want, 12), 0);
  // 16384 quads use vertices 0 to 65535, so one more quad would need index 65536.
  EXPECT_FALSE(RZ::SetQuadIndices(16385, &start));  // beyond what 16-bit indices reach
}

TEST_F(QuadTest, FlushQuadsDrawsAndEmptiesTheQueue) {
  RZ::CQuad a, b;
  RZ::QueueQuad(&a);
  RZ::QueueQuad(&b);
  RZ::FlushQuads(0);
  EXPECT_EQ(Calls(CallKind::kDrawIndexedPrimitive).size(), 2u);
  // The count stays at 2 because the calls were not cleared: a second flush finds nothing left to
  // draw.
  RZ::FlushQuads(0);
  EXPECT_EQ(Calls(CallKind::kDrawIndexedPrimitive).size(), 2u);
}

TEST_F(QuadTest, WithoutRingsNothingIsDrawn) {
  RZ::FreeGeomBuffers();
  RZ::CQuad q;
  q.Draw();
  EXPECT_TRUE(Calls(CallKind::kDrawIndexedPrimitive).empty());
  // A draw that gives up for lack of a ring must not leave the vertices marked as locked.
  EXPECT_FALSE(RZ::AreDynamicVerticesLocked());
}

}  // namespace

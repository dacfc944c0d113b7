// The water record and the material scrolling driven by the frame clock: the frame before
// lasts a known number of milliseconds (a manual clock and one frame tick), then the rotating
// bump matrix, the scrolling texture matrices that follow the camera, their wrap-arounds and the
// factor alpha are compared with values worked out from the rates.
#include "engine/render/water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/foundation/clock.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/material.h"
#include "engine/render/object_services.h"
#include "engine/render/texture_cache.h"
#include "tests/engine/render/device_fixture.h"

namespace {

class WaterClockTest : public qimtest::DeviceSetUpTest {
 protected:
  void SetUp() override {
    DeviceSetUpTest::SetUp();
    ResetTimer();
    SetManualClock(5'000'000'000);
    InitTimer();
    RZ::ResetFrameClock();
  }
  void TearDown() override {
    RZ::ClearAnimatedMaterialMeshes();
    ResetTimer();
    SetClockSource(nullptr);
    RZ::ResetFrameClock();
    DeviceSetUpTest::TearDown();
  }
  // Makes the frame before last `ms` milliseconds.
  static void FrameOf(int64_t ms) {
    AdvanceManualClock(ms * 1'000'000);
    RZ::FrameTick();
  }
  // The camera as the water reads it: an inverse view that only moves, and a forward vector.
  static void Camera(float tx, float ty, float tz, float forwardZ) {
    RZ::CCamera& camera = RZ::GetCamera();
    camera.m_InverseView = RZ::CMatrix44();
    camera.m_InverseView.m[3][0] = tx;
    camera.m_InverseView.m[3][1] = ty;
    camera.m_InverseView.m[3][2] = tz;
    camera.m_Forward = CVector3(std::sqrt(1.0f - forwardZ * forwardZ), 0.0f, forwardZ);
  }
};

TEST_F(WaterClockTest, BumpMatrixTurnsAndTextureMatricesScrollWithTheFrameTime) {
  RZ::CreateWaterRecord();  // offsets back at 0
  RZ::CWaterRecord* w = RZ::GetWaterRecord();
  ASSERT_NE(w, nullptr);
  Camera(10.0f, 20.0f, 30.0f, -1.0f);
  FrameOf(100);
  ASSERT_EQ(RZ::FrameDtMs(), 100);

  const float before = RZ::GetWaterPhase();
  RZ::AnimateWater();
  const float phase = RZ::GetWaterPhase();
  EXPECT_NEAR(phase - before, 0.4f, 1e-3f);
  EXPECT_NEAR(w->m_Bump[0][0], 0.25f * std::cos(phase), 1e-6f);
  EXPECT_NEAR(w->m_Bump[0][1], -0.25f * std::sin(phase), 1e-6f);
  EXPECT_NEAR(w->m_Bump[1][0], 0.25f * std::sin(phase), 1e-6f);
  EXPECT_NEAR(w->m_Bump[1][1], 0.25f * std::cos(phase), 1e-6f);
  // The first frame's matrices use the offsets before they moved; camera-space positions are
  // taken back to world space first, so the camera's own translation is scaled with them.
  EXPECT_FLOAT_EQ(w->m_A.m[0][0], 0.2f);
  EXPECT_FLOAT_EQ(w->m_A.m[2][2], 0.2f);
  EXPECT_FLOAT_EQ(w->m_A.m[3][0], 2.0f);
  EXPECT_FLOAT_EQ(w->m_A.m[3][1], 4.0f);
  EXPECT_FLOAT_EQ(w->m_A.m[3][2], 6.0f);
  EXPECT_FLOAT_EQ(w->m_B.m[1][1], 0.02f);
  EXPECT_FLOAT_EQ(w->m_B.m[3][0], 0.2f);
  EXPECT_NEAR(w->m_UOffset, 100 * 0.00009f, 1e-7f);
  EXPECT_NEAR(w->m_VOffset, 100 / 150000.0f, 1e-8f);
  EXPECT_EQ(w->m_FactorColor, 150u << 24);  // straight down

  Camera(10.0f, 20.0f, 30.0f, -0.5f);
  RZ::AnimateWater();
  EXPECT_NEAR(w->m_A.m[3][0], 2.0f + 0.009f, 1e-5f);
  EXPECT_NEAR(w->m_A.m[3][1], 4.0f + 0.009f, 1e-5f);
  EXPECT_NEAR(w->m_B.m[3][0], 0.2f + 100 / 150000.0f, 1e-6f);
  EXPECT_FLOAT_EQ(w->m_C.m[3][0], 2.0f);  // the still matrices never scroll
  EXPECT_FLOAT_EQ(w->m_D.m[3][1], 0.4f);
  EXPECT_EQ(w->m_FactorColor, 190u << 24);
  Camera(0.0f, 0.0f, 0.0f, 0.0f);
  RZ::AnimateWater();
  EXPECT_EQ(w->m_FactorColor, 230u << 24);  // looking level
}

TEST_F(WaterClockTest, OffsetsAndPhaseWrapAsTheirRatesSay) {
  RZ::CreateWaterRecord();
  RZ::CWaterRecord* w = RZ::GetWaterRecord();
  ASSERT_NE(w, nullptr);
  Camera(0.0f, 0.0f, 0.0f, -1.0f);
  FrameOf(200);
  ASSERT_EQ(RZ::FrameDtMs(), 200);
  const float uStep = 200.0f * 0.00009f;
  const float vStep = 200.0f * (1.0f / 150000.0f);
  bool uWrapped = false, vFlipped = false, phaseWrapped = false;
  int uWrapFrame = -1, vFlipFrame = -1;
  for (int frame = 0; frame < 3000 && !(uWrapped && vFlipped && phaseWrapped); ++frame) {
    const float u = w->m_UOffset, v = w->m_VOffset, phase = RZ::GetWaterPhase();
    RZ::AnimateWater();
    if (!uWrapped && w->m_UOffset < u) {
      uWrapped = true;
      uWrapFrame = frame;
      EXPECT_GT(u + uStep, 1.0f);
      EXPECT_EQ(w->m_UOffset, 0.0f);
    }
    if (!vFlipped && w->m_VOffset < v) {
      vFlipped = true;
      vFlipFrame = frame;
      EXPECT_GT(v + vStep, 1.0f);
      EXPECT_FLOAT_EQ(w->m_VOffset, -(v + vStep));
    }
    if (!phaseWrapped && RZ::GetWaterPhase() < phase) {
      phaseWrapped = true;
      EXPECT_GT(phase + 0.8f, 1000.0f);
      EXPECT_EQ(RZ::GetWaterPhase(), 0.0f);
    }
  }
  EXPECT_TRUE(uWrapped && vFlipped && phaseWrapped);
  EXPECT_EQ(uWrapFrame, 55);  // 56 frames of 0.018 pass 1
  // 750 frames of 1/750 reach 1 (give or take the rounding of the sum), 751 pass it.
  EXPECT_GE(vFlipFrame, 749);
  EXPECT_LE(vFlipFrame, 750);
}

struct ScrollingMesh {
  RZ::CMaterial material;
  float u = 0.0f, v = 0.0f, rotation = 0.0f;
};

class CScrollingMeshes final : public RZ::CNullObjectServices {
 public:
  int32_t MeshReferenceCount(const RZ::CMeshRecord&) override { return 2; }
  void ScrollMeshMaterials(RZ::CMeshRecord& m, float dtMs) override {
    auto& mesh = reinterpret_cast<ScrollingMesh&>(m);
    RZ::AnimateTextureScroll(mesh.material, dtMs, mesh.u, mesh.v, mesh.rotation);
  }
};

TEST_F(WaterClockTest, MaterialsScrollByTheFrameBefore) {
  CScrollingMeshes objects;
  RZ::SetObjectServices(&objects);
  ScrollingMesh mesh;
  mesh.material.m_USpeed = 64;
  mesh.material.m_VSpeed = 200;
  mesh.material.m_RotationSpeed = 10;
  RZ::AddAnimatedMaterialMesh(reinterpret_cast<RZ::CMeshRecord*>(&mesh));
  FrameOf(150);
  mesh.u = mesh.v = mesh.rotation = 0.0f;  // whatever the tick itself did
  RZ::AnimateMaterials();
  EXPECT_NEAR(mesh.u, 64 * 150 / 256000.0f, 1e-6f);
  EXPECT_NEAR(mesh.v, 200 * 150 / 256000.0f, 1e-6f);
  EXPECT_NEAR(mesh.rotation, 10 * 150 * 0.00003125f, 1e-6f);
}

// Water parts on an adapter without two-channel bump textures: the adapter's answers decide
// the texture-format bits, and the water material falls back to the plain sorted-alpha type.

// The recording adapter with one texture format refused.
class RefusingAdapter final : public IDirect3D9 {
 public:
  RefusingAdapter(IDirect3D9* inner, D3DFORMAT refused) : inner_(inner), refused_(refused) {}
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  UINT GetAdapterCount() override { return inner_->GetAdapterCount(); }
  HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* m) override { return inner_->GetAdapterDisplayMode(a, m); }
  UINT GetAdapterModeCount(UINT a, D3DFORMAT f) override { return inner_->GetAdapterModeCount(a, f); }
  HRESULT EnumAdapterModes(UINT a, D3DFORMAT f, UINT i, D3DDISPLAYMODE* m) override {
    return inner_->EnumAdapterModes(a, f, i, m);
  }
  HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT af, DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) override {
    if (f == refused_) return D3DERR_NOTAVAILABLE;
    return inner_->CheckDeviceFormat(a, t, af, u, r, f);
  }
  HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* c) override { return inner_->GetDeviceCaps(a, t, c); }
  HRESULT CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD b, D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** d) override {
    return inner_->CreateDevice(a, t, w, b, p, d);
  }

 private:
  IDirect3D9* inner_;
  D3DFORMAT refused_;
};

class WaterFallbackTest : public qimtest::DeviceSetUpTest {
 protected:
  void Readopt(IDirect3D9* d3d) {
    RZ::FreeGeomBuffers();
    RZ::AdoptRenderDevice(d3d, dev_, nullptr, params_, true);
  }
};

TEST_F(WaterFallbackTest, WithoutBumpTexturesWaterIsSortedAlphaOverTheWaterPicture) {
  RefusingAdapter adapter(d3d_, D3DFMT_V8U8);
  Readopt(&adapter);
  EXPECT_EQ(RZ::TextureFormatBits(), RZ::kTextureFormatL8 | RZ::kTextureFormatX1R5G5B5);

  RZ::CMaterial m;
  m.m_Flags = RZ::kMaterialLighting | RZ::kMaterialAlphaTest | RZ::kMaterialZWrite;
  m.m_SecondFlags = 0x3;
  m.m_AlphaRef = 7;
  m.m_FactorColor = 0x12345678u;
  RZ::MakeWaterMaterial(m);
  EXPECT_EQ(m.m_ShadingType, 6);
  EXPECT_TRUE(m.IsSortedAlphaType());
  ASSERT_NE(m.m_BaseTexture, nullptr);
  EXPECT_STREQ(m.m_BaseTexture->m_Name, "eau.dds");
  EXPECT_EQ(m.m_BaseTexture->m_Format, RZ::kTextureFormatFile);
  EXPECT_EQ(m.m_BaseTexture->m_RefCount, 2);  // the material's and the cache's
  // Nothing else of the material changes on this path.
  EXPECT_EQ(m.m_Flags, RZ::kMaterialLighting | RZ::kMaterialAlphaTest | RZ::kMaterialZWrite);
  EXPECT_EQ(m.m_SecondFlags, 0x3u);
  EXPECT_EQ(m.m_AlphaRef, 7);
  EXPECT_EQ(m.m_FactorColor, 0x12345678u);
  m.ReleaseTextures();

  Readopt(d3d_);
  EXPECT_NE(RZ::TextureFormatBits() & RZ::kTextureFormatV8U8, 0u);
}

TEST_F(WaterFallbackTest, EachRefusedFormatClearsOnlyItsOwnBit) {
  struct Row {
    D3DFORMAT refused;
    uint32_t bits;
  } rows[] = {
      {D3DFMT_L8, RZ::kTextureFormatX1R5G5B5 | RZ::kTextureFormatV8U8},
      {D3DFMT_X1R5G5B5, RZ::kTextureFormatL8 | RZ::kTextureFormatV8U8},
      {D3DFMT_V8U8, RZ::kTextureFormatL8 | RZ::kTextureFormatX1R5G5B5},
  };
  for (const Row& r : rows) {
    RefusingAdapter adapter(d3d_, r.refused);
    Readopt(&adapter);
    EXPECT_EQ(RZ::TextureFormatBits(), r.bits) << r.refused;
  }
  Readopt(d3d_);
  EXPECT_EQ(RZ::TextureFormatBits(), 0x01u | 0x02u | 0x10u);
}

}  // namespace

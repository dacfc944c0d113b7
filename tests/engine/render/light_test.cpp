/*
 * Checks that the lights set through the renderer arrive at the device and that texture projectors
 * rebuild their matrix only when the view has changed. Values are read back from the device or
 * from its recorded calls. The last test also follows the reference counts of a projector and its
 * texture down to zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "tests/engine/render/device_fixture.h"

namespace {

using qim::d3d9::CallKind;

class LightTest : public qimtest::DeviceSetUpTest {};

// Normalises the expected vector, so callers can pass plain positions while the device holds unit
// directions.
void ExpectDirection(const D3DVECTOR& d, float x, float y, float z) {
  const float n = std::sqrt(x * x + y * y + z * z);
  EXPECT_NEAR(d.x, x / n, 1e-6);
  EXPECT_NEAR(d.y, y / n, 1e-6);
  EXPECT_NEAR(d.z, z / n, 1e-6);
}

TEST_F(LightTest, MainAndFillLightsAfterStart) {
  // Switched off first, so that the later check proves SetMainLight turned it on.
  RZ::SetRenderStateCached(D3DRS_LIGHTING, FALSE);
  RZ::SetMainLight(RZ::kDefaultSunPosition);
  D3DLIGHT9 sun{}, fill{};
  ASSERT_EQ(dev_->GetLight(0, &sun), D3D_OK);
  ASSERT_EQ(dev_->GetLight(1, &fill), D3D_OK);
  EXPECT_EQ(sun.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(sun.Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(sun.Diffuse.b, 1.0f);
  EXPECT_FLOAT_EQ(sun.Diffuse.a, 1.0f);
  EXPECT_NEAR(sun.Ambient.g, 0.3764706f, 1e-6);
  EXPECT_EQ(sun.Specular.r, 0.0f);
  EXPECT_EQ(sun.Range, 1000.0f);
  // A directional light points from its position towards the origin, so the sun's position appears
  // negated. The fill light shines the opposite way.
  ExpectDirection(sun.Direction, -7100, 9300, -14800);
  EXPECT_EQ(fill.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_NEAR(fill.Diffuse.r, 0x70 / 255.0f, 1e-6);
  EXPECT_NEAR(fill.Diffuse.b, 0x80 / 255.0f, 1e-6);
  EXPECT_EQ(fill.Ambient.r, 0.0f);
  ExpectDirection(fill.Direction, 7100, -9300, 14800);
  BOOL on0 = FALSE, on1 = FALSE;
  dev_->GetLightEnable(0, &on0);
  dev_->GetLightEnable(1, &on1);
  EXPECT_TRUE(on0);
  EXPECT_TRUE(on1);
  EXPECT_EQ(Render(D3DRS_LIGHTING), 1u);
  const CVector3& unit = RZ::GetUnitLightVector();
  EXPECT_NEAR(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z, 1.0f, 1e-6);
  // This vector points towards the light, against the direction sent to the device, so z is
  // positive at about 0.78.
  EXPECT_NEAR(unit.z, 14800 / std::sqrt(7100.f * 7100 + 9300.f * 9300 + 14800.f * 14800), 1e-6);
  EXPECT_EQ(RZ::GetMainLight().m_Position.x, 7100.0f);
}

TEST_F(LightTest, FillLightWaitsForADeviceAndFollowsTheView) {
  // With no device the call must send nothing, yet the next view change after the device returns
  // sends light 1 exactly once.
  RZ::SetDrawDevice(nullptr);
  RZ::SetFillLight();
  RZ::SetDrawDevice(dev_);
  EXPECT_EQ(Count(CallKind::kSetLight), 0u);
  RZ::GetCamera().SetLookAt(CVector3(1, 2, 3), CVector3(0, 0, 0), 0.0f);
  const auto lights = Calls(CallKind::kSetLight);
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0].a, 1u);
}

TEST_F(LightTest, ProjectorMatrixIsMadeOncePerViewChange) {
  RZ::GetCamera().SetLookAt(CVector3(0, -10, 5), CVector3(0, 0, 0), 0.0f);
  RZ::CTextureProjector* p = RZ::CTextureProjector::Create();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RZ::FirstTextureProjector(), p);
  // A new projector is made at its first use even without a view change.
  RZ::CMatrix44 expected = RZ::GetCamera().m_InverseView;
  const RZ::CMatrix44& first = p->GetMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(first.m[r][c], expected.m[r][c]) << r << c;
  // A new source is only taken after the next view change.
  p->m_Source.m[3][0] = 3.0f;
  EXPECT_FLOAT_EQ(p->GetMatrix().m[3][0], expected.m[3][0]);
  // Setting the same look-at again still counts as a view change, which makes the projector take
  // the new source.
  RZ::GetCamera().SetLookAt(CVector3(0, -10, 5), CVector3(0, 0, 0), 0.0f);
  RZ::CMatrix44 source;
  source.FromMatrix43(p->m_Source);
  source.PreMultiply(RZ::GetCamera().m_InverseView);
  EXPECT_FLOAT_EQ(p->GetMatrix().m[3][0], source.m[3][0]);
  EXPECT_NE(p->GetMatrix().m[3][0], expected.m[3][0]);

  RZ::CTextureRecord* t = RZ::GetTexture("shadow", D3DFMT_L8, 8, 8);
  p->SetTexture(t);
  // The projector now holds the only reference. Setting the same texture again must not release it
  // first, or the record would reach zero and be lost.
  RZ::ReleaseTexture(t);
  p->SetTexture(t);  // the one it holds: kept
  EXPECT_EQ(t->m_RefCount, 1);
  p->AddRef();
  p->Release();
  EXPECT_EQ(RZ::FirstTextureProjector(), p);
  EXPECT_EQ(t->m_RefCount, 1);
  // The last reference takes the projector off the list and gives up its texture, so t must not be
  // read after this.
  p->Release();
  EXPECT_EQ(RZ::FirstTextureProjector(), nullptr);
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

}  // namespace

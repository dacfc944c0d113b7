// The device recovery seen from what comes back after the reset (both lights, the material, the
// render targets at their sizes), a recovery asked for again while one runs, and the back-buffer
// format of a 16-bit fullscreen device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "engine/render/device.h"
#include "engine/render/display_formats.h"
#include "engine/render/light.h"
#include "engine/render/texture_cache.h"
#include "tests/engine/render/device_fixture.h"

namespace {

using qim::d3d9::CallKind;

// Global like the shell object that fills it, so SetUp assigns a fresh one to keep counts from
// carrying over between tests.
struct Wait {
  int minimised = 0;
  int pumped = 0;
  int nestedCalls = 0;
};
Wait g_Wait;

class CNestingShell final : public RZ::CNullShellServices {
 public:
  void MinimizeWindow(HWND) override { ++g_Wait.minimised; }
  void PumpMessages(HWND) override {
    ++g_Wait.pumped;
    // A window message that draws while the device is away asks for the recovery again.
    ++g_Wait.nestedCalls;
    // The nested call has to return without pumping: if it pumped, it would come back here and
    // recurse without end. The counter is raised first, so it counts attempts.
    RZ::HandleDeviceLost();
  }
  void SleepMs(int32_t) override {}
  bool IsWindowClosed(HWND) override { return false; }
};
CNestingShell g_NestingShell;

class ReviewDeviceLossTest : public qimtest::DeviceSetUpTest {
 protected:
  void SetUp() override {
    DeviceSetUpTest::SetUp();
    g_Wait = Wait{};
    RZ::SetShellServices(&g_NestingShell);
  }
  void TearDown() override {
    // Cleared before the base teardown so that a test ending with the flag still set does not
    // affect the next test's recovery.
    RZ::ClearDeviceLossBusyFlag();
    DeviceSetUpTest::TearDown();
  }
  // Finds the first recorded call of a kind at or after index from. The default for a matches any
  // first argument. SIZE_MAX means no such call, so check a result before using it as the next
  // start.
  size_t IndexOf(CallKind kind, size_t from, uint32_t a = UINT32_MAX) {
    const auto calls = qim::d3d9::RecordedCalls(dev_);
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].kind == kind && (a == UINT32_MAX || calls[i].a == a)) return i;
    return SIZE_MAX;
  }
};

TEST_F(ReviewDeviceLossTest, NestedRecoveryDuringTheWaitDoesNothing) {
  // Two lost answers give two waits, each pumping and nesting once; the third lets the single
  // reset go ahead.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
  ClearCalls();
  RZ::HandleDeviceLost();
  EXPECT_EQ(g_Wait.nestedCalls, 2);
  EXPECT_EQ(g_Wait.pumped, 2);  // the nested calls neither pumped nor waited again
  EXPECT_EQ(g_Wait.minimised, 1);
  EXPECT_EQ(Count(CallKind::kReset), 1u);
  EXPECT_FALSE(RZ::IsDeviceLossHandlerBusy());
}

TEST_F(ReviewDeviceLossTest, LightsMaterialAndRenderTargetsComeBackAfterTheReset) {
  RZ::CTextureRecord* target = RZ::GetTexture(nullptr, RZ::kTextureFormatRenderTarget, 64, 32);
  ASSERT_NE(target, nullptr);
  // With no lost answer ahead of it, this one leads straight to the reset, so the window is not
  // minimised.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICENOTRESET});
  ClearCalls();
  RZ::HandleDeviceLost();
  const size_t reset = IndexOf(CallKind::kReset, 0);
  ASSERT_NE(reset, SIZE_MAX);
  EXPECT_EQ(g_Wait.minimised, 0);

  // Searching from the reset's index leaves out state set before it, which a reset discards.
  EXPECT_NE(IndexOf(CallKind::kSetMaterial, reset), SIZE_MAX);
  EXPECT_NE(IndexOf(CallKind::kSetLight, reset, 0), SIZE_MAX);
  EXPECT_NE(IndexOf(CallKind::kSetLight, reset, 1), SIZE_MAX);
  EXPECT_NE(IndexOf(CallKind::kLightEnable, reset, 1), SIZE_MAX);
  D3DLIGHT9 sun{}, fill{};
  ASSERT_EQ(dev_->GetLight(0, &sun), D3D_OK);
  ASSERT_EQ(dev_->GetLight(1, &fill), D3D_OK);
  EXPECT_FLOAT_EQ(sun.Diffuse.g, 1.0f);
  EXPECT_NEAR(sun.Ambient.r, 0x60 / 255.0f, 1e-6f);
  EXPECT_NEAR(fill.Diffuse.r, 0x70 / 255.0f, 1e-6f);
  EXPECT_NEAR(fill.Diffuse.b, 0x80 / 255.0f, 1e-6f);
  EXPECT_EQ(fill.Ambient.r, 0.0f);
  // Directions are expected at unit length: len is about 18866.4, so the sun's x is about -0.376
  // and its z about -0.784. The fill light has the opposite z sign.
  const float len = std::sqrt(7100.0f * 7100.0f + 9300.0f * 9300.0f + 14800.0f * 14800.0f);
  EXPECT_NEAR(sun.Direction.x, -7100.0f / len, 1e-5f);
  EXPECT_NEAR(sun.Direction.z, -14800.0f / len, 1e-5f);
  EXPECT_NEAR(fill.Direction.y, -9300.0f / len, 1e-5f);
  EXPECT_NEAR(fill.Direction.z, 14800.0f / len, 1e-5f);
  BOOL on = FALSE;
  EXPECT_EQ(dev_->GetLightEnable(1, &on), D3D_OK);
  EXPECT_TRUE(on);
  EXPECT_EQ(Render(D3DRS_LIGHTING), 1u);

  // The render target is made again after the reset, at its requested size, in the default pool.
  bool remade = false;
  const auto calls = qim::d3d9::RecordedCalls(dev_);
  for (size_t i = reset; i < calls.size(); ++i) {
    const auto& c = calls[i];
    // The recorded fields follow CreateTexture's arguments: width, height, levels, usage, format,
    // pool. Each render target made after the reset is checked, so a second one of another size
    // would fail here.
    if (c.kind == CallKind::kCreateTexture && c.d == D3DUSAGE_RENDERTARGET) {
      remade = true;
      EXPECT_EQ(c.a, 64u);
      EXPECT_EQ(c.b, 32u);
      EXPECT_EQ(c.c, 1u);
      EXPECT_EQ(c.e, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
      EXPECT_EQ(c.f, static_cast<uint32_t>(D3DPOOL_DEFAULT));
    }
  }
  EXPECT_TRUE(remade);
  EXPECT_NE(target->m_Texture, nullptr);
  RZ::ReleaseTexture(target);
}

class ReviewCreateDeviceTest : public qimtest::CreateDeviceFixture {};

TEST_F(ReviewCreateDeviceTest, SixteenBitFullscreenTakesTheSixteenBitListsFormat) {
  ASSERT_TRUE(RZ::CreateRenderDeviceFor(nullptr, false, 800, 600, true));
  const D3DPRESENT_PARAMETERS& pp = RZ::GetPresentParameters();
  EXPECT_EQ(pp.BackBufferWidth, 800u);
  EXPECT_EQ(pp.BackBufferHeight, 600u);
  // Compared with the 16-bit mode list's own format, so the test holds whichever format that list
  // carries.
  EXPECT_EQ(static_cast<uint32_t>(pp.BackBufferFormat), RZ::DisplayModes16().m_Format);
  EXPECT_FALSE(pp.Windowed);
  EXPECT_EQ(pp.hDeviceWindow, nullptr);
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(pp.Flags, 0u);
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
}

}  // namespace

/*
 * Checks how a Direct3D 9 device is created, released and brought back after a loss, using a fake
 * adapter with hand-picked modes and a recording device that logs its calls. A test scripts a loss
 * with InjectDeviceLoss, whose list holds the status answers the recovery meets in turn. It then
 * runs HandleDeviceLost or PresentFrame and compares the call log, the device state and the
 * shell's counters. The shell doubles count into globals, so each loss fixture renews them in
 * SetUp and clears the handler's busy flag in TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/display_formats.h"
#include "engine/render/engine_start.h"
#include "engine/render/water.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/light.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "tests/engine/render/device_fixture.h"
#include "tests/support/engine_services.h"

namespace {

using qim::d3d9::CallKind;

// An adapter that offers given modes per format; nothing else of it is used.
class FakeAdapter final : public IDirect3D9 {
 public:
  // Keyed by the format asked for; a format without an entry has no modes at all.
  std::map<int32_t, std::vector<D3DDISPLAYMODE>> modes;
  // The counts are constant because the tests keep this object on the stack, so no Release may
  // delete it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_FAIL; }
  // Uses find rather than the index operator, so asking about an absent format does not add an
  // empty entry to the map.
  UINT GetAdapterModeCount(UINT, D3DFORMAT f) override {
    auto it = modes.find(f);
    return it == modes.end() ? 0 : static_cast<UINT>(it->second.size());
  }
  HRESULT EnumAdapterModes(UINT, D3DFORMAT f, UINT i, D3DDISPLAYMODE* mode) override {
    auto it = modes.find(f);
    // Valid indices run from 0 to the mode count minus one; an unknown format fails for each
    // index.
    if (it == modes.end() || i >= it->second.size()) return D3DERR_INVALIDCALL;
    *mode = it->second[i];
    return D3D_OK;
  }
  // Queries outside the enumeration of modes fail, so a list filled from this adapter can only
  // come from the map.
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override { return E_FAIL; }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return E_FAIL; }
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
    return E_FAIL;
  }
};

// The mode's own format stays unknown, so the format a list reports must come from the candidate
// that was asked about, not from the mode.
D3DDISPLAYMODE Mode(UINT w, UINT h, UINT hz = 60) { return {w, h, hz, D3DFMT_UNKNOWN}; }

// Leaves out the refresh rate, so two lists compare by size and order alone.
std::vector<std::pair<int32_t, int32_t>> Sizes(const RZ::CDisplayModeList& list) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const auto& m : list.Modes()) out.emplace_back(m.width, m.height);
  return out;
}

// A size is accepted as a whole pair, not by limits on its sides: 600 by 800 is refused although
// 800 by 600 passes.
TEST(DisplayFormats, AcceptedSizes) {
  EXPECT_TRUE(RZ::IsSupportedDisplaySize(800, 600));
  EXPECT_TRUE(RZ::IsSupportedDisplaySize(1280, 1024));
  EXPECT_TRUE(RZ::IsSupportedDisplaySize(1600, 1200));
  EXPECT_FALSE(RZ::IsSupportedDisplaySize(1920, 1080));
  EXPECT_FALSE(RZ::IsSupportedDisplaySize(600, 800));
  EXPECT_FALSE(RZ::IsSupportedDisplaySize(640, 480));
}

// The candidates are tried in the order of k16. A1R5G5B5 has only the refused 640x480 and X1R5G5B5
// has nothing, so R5G6B5 wins and the 1280x960 of the later A4R4G4B4 stays out. Within the winner
// 1920x1080 is dropped, and 800x600 at 60, 75 and 85 Hz becomes one entry, even though 1024x768
// stands between the repeats.
TEST(DisplayFormats, FirstCandidateWithAnAcceptedModeGivesTheList) {
  FakeAdapter a;
  a.modes[D3DFMT_A1R5G5B5] = {Mode(640, 480)};
  a.modes[D3DFMT_R5G6B5] = {Mode(800, 600, 60), Mode(800, 600, 75), Mode(1920, 1080), Mode(1024, 768),
                            Mode(800, 600, 85)};
  a.modes[D3DFMT_A4R4G4B4] = {Mode(1280, 960)};
  const D3DFORMAT k16[] = {D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
  RZ::CDisplayModeList list;
  RZ::FillDisplayModeList(&a, 5, k16, list);
  EXPECT_TRUE(list.m_Found);
  EXPECT_EQ(list.m_Format, static_cast<uint32_t>(D3DFMT_R5G6B5));
  const std::vector<std::pair<int32_t, int32_t>> expected = {{800, 600}, {1024, 768}};
  EXPECT_EQ(Sizes(list), expected);

  FakeAdapter none;
  none.modes[D3DFMT_A1R5G5B5] = {Mode(640, 480)};
  none.modes[D3DFMT_X4R4G4B4] = {Mode(1920, 1200)};
  RZ::CDisplayModeList empty;
  RZ::FillDisplayModeList(&none, 5, k16, empty);
  EXPECT_FALSE(empty.m_Found);
  EXPECT_TRUE(empty.IsEmpty());
  // With no acceptable mode anywhere the list still names a format, the first candidate's, so
  // m_Found is what tells success from failure.
  EXPECT_EQ(empty.m_Format, static_cast<uint32_t>(D3DFMT_A1R5G5B5));
}

TEST(DisplayFormats, TheLayersAdapterOffersEveryAcceptedSize) {
  IDirect3D9* d3d = qim::d3d9::CreateRecordingDirect3D9();
  RZ::BuildDisplayModeLists(d3d, true, 1024, 768);
  EXPECT_EQ(RZ::DisplayModes32().Count(), 6);
  EXPECT_EQ(RZ::DisplayModes32().m_Format, static_cast<uint32_t>(D3DFMT_X8R8G8B8));
  EXPECT_TRUE(RZ::DisplayModes16().m_Found);
  // Both lists are global and outlive the test, so they are emptied before the next one.
  RZ::DisplayModes16().Clear();
  RZ::DisplayModes32().Clear();
  d3d->Release();
}

class CreateDeviceTest : public qimtest::CreateDeviceFixture {};

TEST_F(CreateDeviceTest, FullscreenDeviceWithTheChosenModesFormat) {
  // The second argument chooses the 32-bit list over the 16-bit one, and the last asks for
  // fullscreen.
  ASSERT_TRUE(RZ::CreateRenderDeviceFor(nullptr, true, 1024, 768, true));
  IDirect3DDevice9* dev = RZ::GetRenderDevice();
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(RZ::DrawDevice(), dev);
  const D3DPRESENT_PARAMETERS& pp = RZ::GetPresentParameters();
  EXPECT_EQ(pp.BackBufferWidth, 1024u);
  EXPECT_EQ(pp.BackBufferHeight, 768u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(pp.BackBufferCount, 1u);
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_FALSE(pp.Windowed);
  EXPECT_TRUE(pp.EnableAutoDepthStencil);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_EQ(RZ::TextureFormatBits(), RZ::kTextureFormatL8 | RZ::kTextureFormatX1R5G5B5 | RZ::kTextureFormatV8U8);
  EXPECT_EQ(RZ::MaxTextureBlendStages(), 8u);
  EXPECT_NE(RZ::GetDynamicVertexBuffer(), nullptr);
  const auto calls = qim::d3d9::RecordedCalls(dev);
  ASSERT_FALSE(calls.empty());
  // Creation has to leave a cleared target behind, so the first recorded call is a clear of colour
  // and depth together, to opaque black.
  EXPECT_EQ(calls[0].kind, CallKind::kClear);
  EXPECT_EQ(calls[0].a, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  EXPECT_EQ(calls[0].b, 0xFF000000u);
  EXPECT_TRUE(RZ::ReleaseDevice());
  // Release has to null the device, the drawing alias and the dynamic vertex buffer alike, or
  // later code would reach a destroyed object through the one left over.
  EXPECT_EQ(RZ::GetRenderDevice(), nullptr);
  EXPECT_EQ(RZ::DrawDevice(), nullptr);
  EXPECT_EQ(RZ::GetDynamicVertexBuffer(), nullptr);
}

TEST_F(CreateDeviceTest, WindowedDeviceUsesTheDesktopFormatAndTheWindowsSize) {
  // The 16-bit choice has no effect in a window: the back buffer below still has the desktop's
  // X8R8G8B8. A width of 0 makes Direct3D take the size from the window, so the 800 by 600 is not
  // passed on.
  ASSERT_TRUE(RZ::CreateRenderDeviceFor(nullptr, false, 800, 600, false));
  const D3DPRESENT_PARAMETERS& pp = RZ::GetPresentParameters();
  EXPECT_EQ(pp.BackBufferWidth, 0u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_TRUE(pp.Windowed);
  // A windowed device is never reset by the loss handler.
  qim::d3d9::InjectDeviceLoss(RZ::GetRenderDevice(), {D3DERR_DEVICENOTRESET});
  qim::d3d9::ClearRecordedCalls(RZ::GetRenderDevice());
  RZ::HandleDeviceLost();
  // The same answer makes the handler reset a fullscreen device at once, so a count of 0 here
  // comes from the windowed mode.
  EXPECT_EQ(qim::d3d9::CountCalls(RZ::GetRenderDevice(), CallKind::kReset), 0u);
}

// The recovery's view of the shell: counts of what it asked for.
struct LossLog {
  int minimised = 0, pumped = 0, quit = 0;
  std::vector<int32_t> sleeps;
  // Number of pumps after which the window reports itself closed; a negative value keeps it open
  // for good.
  int closeAfterPumps = -1;
};
LossLog g_Loss;

class CLossShell final : public RZ::CNullShellServices {
 public:
  void MinimizeWindow(HWND) override { ++g_Loss.minimised; }
  void PumpMessages(HWND) override { ++g_Loss.pumped; }
  // Notes the requested time without sleeping, which keeps the tests quick and lets them check
  // each wait's length.
  void SleepMs(int32_t ms) override { g_Loss.sleeps.push_back(ms); }
  // With closeAfterPumps at 1 this is false before the first pump and true after it; 0 would mean
  // closed from the start.
  bool IsWindowClosed(HWND) override { return g_Loss.closeAfterPumps >= 0 && g_Loss.pumped >= g_Loss.closeAfterPumps; }
  void RequestQuit() override { ++g_Loss.quit; }
};

class DeviceLossTest : public qimtest::DeviceSetUpTest {
 protected:
  void SetUp() override {
    DeviceSetUpTest::SetUp();
    // Done after the base set-up, so the counts cover the test body and nothing that happened
    // while the device was made.
    g_Loss = LossLog{};
    RZ::SetShellServices(&shell_);
  }
  void TearDown() override {
    // The flag is global and stays set when a wait ends by quitting. Left that way, the next
    // test's HandleDeviceLost would return at once.
    RZ::ClearDeviceLossBusyFlag();
    DeviceSetUpTest::TearDown();
  }

  CLossShell shell_;

  // Gives the position of the first call of that kind at or after from, or SIZE_MAX when there is
  // none. Passing the reset's position therefore finds only what was done again after it.
  size_t IndexOf(CallKind kind, size_t from = 0) {
    const auto calls = qim::d3d9::RecordedCalls(dev_);
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].kind == kind) return i;
    return SIZE_MAX;
  }
};

TEST_F(DeviceLossTest, WaitsMinimisedThenResetsAndRestoresEverything) {
  // A render target lives in the default pool, and Direct3D refuses a Reset while such a resource
  // exists. The handler has to drop its texture first and make it again later, while this record
  // pointer stays valid.
  RZ::CTextureRecord* target = RZ::GetTexture(nullptr, RZ::kTextureFormatRenderTarget, 16, 16);
  // Fog, the viewport and the camera are moved off their defaults, so that the checks can tell a
  // restored value from an untouched one.
  RZ::SetRenderStateCached(D3DRS_FOGENABLE, TRUE);
  const D3DVIEWPORT9 window{100, 50, 200, 120, 0.0f, 1.0f};
  RZ::SetCurrentViewport(window);
  RZ::GetCamera().SetLookAt(CVector3(3, -8, 4), CVector3(0, 0, 1), 0.0f);
  ClearCalls();

  // Each lost answer costs one pump and one sleep of 200 ms, and the third answer allows the
  // reset: two pumps and two sleeps in all. The Present below fails without using up an answer.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  RZ::HandleDeviceLost();

  EXPECT_EQ(g_Loss.minimised, 1);
  EXPECT_EQ(g_Loss.pumped, 2);
  EXPECT_EQ(g_Loss.sleeps, (std::vector<int32_t>{200, 200}));
  EXPECT_FALSE(RZ::IsDeviceLossHandlerBusy());
  ASSERT_EQ(Count(CallKind::kReset), 1u);
  // The reset worked: the device is back at Direct3D's defaults, then the engine's states.
  EXPECT_EQ(Render(D3DRS_FOGENABLE), 0u);
  // The cache must follow the device back to 0, or it would report fog that the device no longer
  // has.
  EXPECT_EQ(RZ::CachedRenderState(D3DRS_FOGENABLE), 0u);
  // Direct3D's own default is 0, so 100 shows that the engine's states were applied again after
  // the reset.
  EXPECT_EQ(Render(D3DRS_ALPHAREF), 100u);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Lights, camera transforms, viewport, world matrix and the default-pool resources come back.
  const size_t reset = IndexOf(CallKind::kReset);
  EXPECT_GT(IndexOf(CallKind::kSetLight, reset), reset);
  D3DLIGHT9 sun{};
  EXPECT_EQ(dev_->GetLight(0, &sun), D3D_OK);
  EXPECT_EQ(sun.Type, D3DLIGHT_DIRECTIONAL);
  D3DMATRIX view{};
  dev_->GetTransform(D3DTS_VIEW, &view);
  // The view matrix is compared byte for byte, since the camera's stored matrix is expected to be
  // sent again and not worked out anew.
  EXPECT_EQ(std::memcmp(&view, &RZ::GetCamera().m_View, sizeof(view)), 0);
  D3DVIEWPORT9 vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.X, 100u);
  EXPECT_EQ(vp.Width, 200u);
  EXPECT_NE(IndexOf(CallKind::kCreateVertexBuffer, reset), SIZE_MAX);
  EXPECT_NE(RZ::GetDynamicVertexBuffer(), nullptr);
  EXPECT_NE(target->m_Texture, nullptr);
  EXPECT_NE(RZ::GetWaterRecord(), nullptr);
  RZ::ReleaseTexture(target);
}

// No lost answer comes first, so the wait is skipped altogether and with it the minimising.
TEST_F(DeviceLossTest, DeviceReadyForResetIsResetWithoutMinimising) {
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICENOTRESET});
  RZ::HandleDeviceLost();
  EXPECT_EQ(g_Loss.minimised, 0);
  EXPECT_TRUE(g_Loss.sleeps.empty());
  EXPECT_EQ(Count(CallKind::kReset), 1u);
}

TEST_F(DeviceLossTest, LossInsideAnOpenSceneEndsItBeforeTheResetAndOpensANewOne) {
  RZ::BeginDeviceScene();
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
  // Drops the BeginScene recorded above; otherwise the search from index 0 would find that one
  // instead of the scene opened after the reset.
  ClearCalls();
  RZ::HandleDeviceLost();
  const size_t end = IndexOf(CallKind::kEndScene);
  const size_t reset = IndexOf(CallKind::kReset);
  const size_t begin = IndexOf(CallKind::kBeginScene);
  // Without this stop a missing reset would give SIZE_MAX, and the end-before-reset check would
  // pass for nothing.
  ASSERT_NE(reset, SIZE_MAX);
  EXPECT_LT(end, reset);
  EXPECT_GT(begin, reset);
  // SIZE_MAX is also greater than the reset's index, so the order check needs this one beside it.
  EXPECT_NE(begin, SIZE_MAX);
  EXPECT_EQ(Render(D3DRS_ALPHAREF), 100u);  // the reset itself succeeded
  // Closes the scene that the recovery opened.
  RZ::EndDeviceScene();
}

TEST_F(DeviceLossTest, QuitDuringTheWaitEndsItWithoutAReset) {
  g_Loss.closeAfterPumps = 1;
  // More lost answers are queued than the test uses, so only the closed window can end the wait.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST});
  RZ::HandleDeviceLost();
  EXPECT_EQ(Count(CallKind::kReset), 0u);
  // Quitting leaves the flag set on purpose of this check: the second call must not start a new
  // wait, which the unchanged pump count of 1 confirms.
  EXPECT_TRUE(RZ::IsDeviceLossHandlerBusy());
  RZ::HandleDeviceLost();  // returns at once
  EXPECT_EQ(g_Loss.pumped, 1);
  EXPECT_EQ(g_Loss.minimised, 1);
}

TEST_F(DeviceLossTest, DeviceThatComesBackByItselfNeedsNoReset) {
  // One wait, then the device reports itself ready. The handler must finish normally and clear its
  // flag, without a reset or a request to quit.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3D_OK});
  RZ::HandleDeviceLost();
  EXPECT_EQ(Count(CallKind::kReset), 0u);
  EXPECT_FALSE(RZ::IsDeviceLossHandlerBusy());
  EXPECT_EQ(g_Loss.sleeps.size(), 1u);
  EXPECT_EQ(g_Loss.quit, 0);
}

// An internal driver error can't be cured by waiting or by a reset, so the handler asks the shell
// to quit, once, after the single sleep.
TEST_F(DeviceLossTest, DriverErrorWhileWaitingAsksToQuit) {
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR});
  RZ::HandleDeviceLost();
  EXPECT_EQ(g_Loss.quit, 1);
  EXPECT_EQ(Count(CallKind::kReset), 0u);
  EXPECT_EQ(g_Loss.sleeps.size(), 1u);
}

TEST_F(DeviceLossTest, PresentFrameRecoversThroughTheInstalledHandler) {
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICENOTRESET});
  RZ::PresentFrame();
  EXPECT_EQ(Count(CallKind::kReset), 1u);
  ClearCalls();
  // The second frame shows that the loss is over: it presents without another reset.
  RZ::PresentFrame();
  EXPECT_EQ(Count(CallKind::kReset), 0u);
}

}  // namespace

namespace {

TEST_F(CreateDeviceTest, EngineStartAndStopThroughTheseServices) {
  // The services must be in place before EngineStart, which stops in a debug build when they are
  // missing.
  qimtest::ScopedEngineServices services;
  ASSERT_TRUE(RZ::EngineStart(800, 600, nullptr, true, true));
  IDirect3DDevice9* dev = RZ::GetRenderDevice();
  ASSERT_NE(dev, nullptr);
  EXPECT_STREQ(RZ::GetTextureFolder(), "Data\\Textures");
  EXPECT_EQ(RZ::ShadowTextureFormat(), D3DFMT_L8);
  ASSERT_NE(RZ::EngineNoiseTexture(), nullptr);
  EXPECT_TRUE(RZ::EngineNoiseTexture()->IsMissing());  // no data folder here
  D3DLIGHT9 sun{};
  EXPECT_EQ(dev->GetLight(0, &sun), D3D_OK);
  EXPECT_EQ(RZ::CachedRenderState(D3DRS_ALPHAREF), 100u);
  EXPECT_NE(RZ::GetWaterRecord(), nullptr);
  // The fullscreen device is recovered through the frame.
  qim::d3d9::InjectDeviceLoss(dev, {D3DERR_DEVICENOTRESET});
  RZ::PresentFrame();
  // One PresentFrame is enough for the whole recovery; the device reports itself ready straight
  // afterwards.
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_TRUE(RZ::EngineStop());
  EXPECT_EQ(RZ::GetRenderDevice(), nullptr);
  EXPECT_EQ(RZ::GetWaterRecord(), nullptr);
  EXPECT_EQ(RZ::TextureRecordCount(), 0);  // the noise texture went with the cache's references
}

// The device recovery seen from what comes back after the reset (both lights, the material, the
// render targets at their sizes), a recovery asked for again while one runs, and the back-buffer
// format of a 16-bit fullscreen device.

using qim::d3d9::CallKind;

struct Wait {
  int minimised = 0;
  int pumped = 0;
  int nestedCalls = 0;
};
Wait g_Wait;

// Calls the recovery from within its own message pump, as a window procedure that draws would do.
class CNestingShell final : public RZ::CNullShellServices {
 public:
  void MinimizeWindow(HWND) override { ++g_Wait.minimised; }
  void PumpMessages(HWND) override {
    ++g_Wait.pumped;
    // A window message that draws while the device is away asks for the recovery again.
    ++g_Wait.nestedCalls;
    // Runs while the outer HandleDeviceLost is still waiting. Without the busy flag each nested
    // call would pump again and recurse.
    RZ::HandleDeviceLost();
  }
  void SleepMs(int32_t) override {}
  bool IsWindowClosed(HWND) override { return false; }
};
CNestingShell g_NestingShell;

class DeviceLossWhileDrawingTest : public qimtest::DeviceSetUpTest {
 protected:
  void SetUp() override {
    DeviceSetUpTest::SetUp();
    g_Wait = Wait{};
    RZ::SetShellServices(&g_NestingShell);
  }
  void TearDown() override {
    RZ::ClearDeviceLossBusyFlag();
    DeviceSetUpTest::TearDown();
  }
  // The last parameter also matches the call's first recorded argument, which is the light's index
  // for kSetLight; UINT32_MAX accepts any value.
  size_t IndexOf(CallKind kind, size_t from, uint32_t a = UINT32_MAX) {
    const auto calls = qim::d3d9::RecordedCalls(dev_);
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].kind == kind && (a == UINT32_MAX || calls[i].a == a)) return i;
    return SIZE_MAX;
  }
};

TEST_F(DeviceLossWhileDrawingTest, NestedRecoveryDuringTheWaitDoesNothing) {
  // Two lost answers give two pumps, and each pump makes one nested call. A nested call that used
  // up an answer or pumped by itself would upset these counts.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
  ClearCalls();
  RZ::HandleDeviceLost();
  EXPECT_EQ(g_Wait.nestedCalls, 2);
  EXPECT_EQ(g_Wait.pumped, 2);  // the nested calls neither pumped nor waited again
  EXPECT_EQ(g_Wait.minimised, 1);
  EXPECT_EQ(Count(CallKind::kReset), 1u);
  EXPECT_FALSE(RZ::IsDeviceLossHandlerBusy());
}

TEST_F(DeviceLossWhileDrawingTest, LightsMaterialAndRenderTargetsComeBackAfterTheReset) {
  // Width and height differ, so a target remade with the two swapped would be noticed.
  RZ::CTextureRecord* target = RZ::GetTexture(nullptr, RZ::kTextureFormatRenderTarget, 64, 32);
  ASSERT_NE(target, nullptr);
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICENOTRESET});
  ClearCalls();
  RZ::HandleDeviceLost();
  const size_t reset = IndexOf(CallKind::kReset, 0);
  ASSERT_NE(reset, SIZE_MAX);
  EXPECT_EQ(g_Wait.minimised, 0);

  EXPECT_NE(IndexOf(CallKind::kSetMaterial, reset), SIZE_MAX);
  EXPECT_NE(IndexOf(CallKind::kSetLight, reset, 0), SIZE_MAX);
  EXPECT_NE(IndexOf(CallKind::kSetLight, reset, 1), SIZE_MAX);
  EXPECT_NE(IndexOf(CallKind::kLightEnable, reset, 1), SIZE_MAX);
  D3DLIGHT9 sun{}, fill{};
  ASSERT_EQ(dev_->GetLight(0, &sun), D3D_OK);
  ASSERT_EQ(dev_->GetLight(1, &fill), D3D_OK);
  EXPECT_FLOAT_EQ(sun.Diffuse.g, 1.0f);
  // Colours are bytes divided by 255: 0x60 is 96, about 0.376, and the second light's 0x70 and
  // 0x80 give about 0.439 and 0.502.
  EXPECT_NEAR(sun.Ambient.r, 0x60 / 255.0f, 1e-6f);
  EXPECT_NEAR(fill.Diffuse.r, 0x70 / 255.0f, 1e-6f);
  EXPECT_NEAR(fill.Diffuse.b, 0x80 / 255.0f, 1e-6f);
  EXPECT_EQ(fill.Ambient.r, 0.0f);
  // The directions are unit vectors, so the raw components are divided by their length, about
  // 18866.4. That gives the first light x -0.376 and z -0.784, and the second y -0.493 and z
  // +0.784, the opposite sign in z.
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
    // The recorded fields a to f follow CreateTexture's arguments: width, height, levels, usage,
    // format and pool. Each render target created after the reset has to match, so a second one of
    // another size would fail here.
    if (c.kind == CallKind::kCreateTexture && c.d == D3DUSAGE_RENDERTARGET) {
      remade = true;
      EXPECT_EQ(c.a, 64u);
      EXPECT_EQ(c.b, 32u);
      EXPECT_EQ(c.c, 1u);
      EXPECT_EQ(c.e, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
      EXPECT_EQ(c.f, static_cast<uint32_t>(D3DPOOL_DEFAULT));
    }
  }
  // The checks in the loop don't run when no call matches, so this flag catches a target that was
  // never made again.
  EXPECT_TRUE(remade);
  EXPECT_NE(target->m_Texture, nullptr);
  RZ::ReleaseTexture(target);
}

TEST_F(CreateDeviceTest, SixteenBitFullscreenTakesTheSixteenBitListsFormat) {
  ASSERT_TRUE(RZ::CreateRenderDeviceFor(nullptr, false, 800, 600, true));
  const D3DPRESENT_PARAMETERS& pp = RZ::GetPresentParameters();
  EXPECT_EQ(pp.BackBufferWidth, 800u);
  EXPECT_EQ(pp.BackBufferHeight, 600u);
  // Compared with the list rather than with a fixed format, since the 16-bit format depends on
  // which candidate the adapter offers first.
  EXPECT_EQ(static_cast<uint32_t>(pp.BackBufferFormat), RZ::DisplayModes16().m_Format);
  EXPECT_FALSE(pp.Windowed);
  EXPECT_EQ(pp.hDeviceWindow, nullptr);
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(pp.Flags, 0u);
  // A rate of 0 leaves the choice of refresh rate to Direct3D.
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
}

}  // namespace

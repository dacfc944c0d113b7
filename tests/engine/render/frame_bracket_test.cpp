/*
 * Drives whole frames on a recording device with a clock moved by hand, so that call order and
 * times can be compared exactly. Layer callbacks and the shell and object hooks append to one
 * shared log, and a test compares that log as a whole. BeginFrame and EndFrame bracket the device
 * scene and run the layers, while PresentFrame calls the shell, presents, does the per-frame work
 * and moves the frame clock. Other tests cover what surrounds a frame: nested viewports, resending
 * the view after a device reset, clears, clock hands and the time stamps of cached files.
 */
#include "engine/render/frame_bracket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/clock.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/render/material.h"
#include "tests/engine/render/frame_fixture.h"
#include "tests/support/engine_services.h"
#include "tests/support/present_parameters.h"
#include "tests/support/temp_dir.h"

namespace {

using qim::d3d9::CallKind;

// At namespace scope because the layer lambdas capture nothing. SetUp empties it; a test that
// checks two frames clears it in between.
std::vector<std::string> g_Log;

class FrameBracketTest : public qimtest::RecordingRendererTest {
 protected:
  // No test here draws geometry, so the fixture does without the pools.
  bool MakePools() const override { return false; }
  void SetUp() override {
    qimtest::RecordingRendererTest::SetUp();
    g_Log.clear();
    RZ::ClearFrameLayers();
    ResetTimer();
    // The clock counts nanoseconds, so it starts at one second. It has to be set before InitTimer,
    // which takes its start time from it: 40 ms later the frame time is then 40, not 1040.
    SetManualClock(1'000'000'000);
    InitTimer();
    RZ::ResetFrameClock();
    RZ::ResetFrameCounter();
  }
  // Layers, local time source and clock source outlive the fixture object, so they are dropped
  // here; otherwise the next test would start with them.
  void TearDown() override {
    RZ::ClearFrameLayers();
    RZ::SetLocalTimeSource(nullptr);
    ResetTimer();
    SetClockSource(nullptr);
    qimtest::RecordingRendererTest::TearDown();
  }
  // Negative values turn the clock back, which the dt test uses.
  static void AdvanceMs(int64_t ms) { AdvanceManualClock(ms * 1'000'000); }
};

TEST_F(FrameBracketTest, SlotsRunInIndexOrderBeforeTheSceneCloses) {
  RZ::SetFrameLayer(
      20, [](uint32_t a) { g_Log.push_back("20:" + std::to_string(a)); }, 7, 0);
  RZ::SetFrameLayer(
      3, [](uint32_t a) { g_Log.push_back("3:" + std::to_string(a)); }, 1, 0);
  RZ::SetFrameLayer(
      0, [](uint32_t a) { g_Log.push_back("0:" + std::to_string(a)); }, 0, 3);
  // Slot 20 is the last valid one. Setting 21 must leave no trace, and its callback must not show
  // up in the log.
  RZ::SetFrameLayer(
      21, [](uint32_t) { g_Log.push_back("out of range"); }, 0, 0);
  EXPECT_EQ(RZ::GetFrameLayer(3).slot, 3u);
  EXPECT_EQ(RZ::GetFrameLayer(0).flags, 3u);
  EXPECT_EQ(RZ::GetFrameLayer(5).callback, nullptr);
  ASSERT_TRUE(RZ::BeginFrame());
  EXPECT_TRUE(RZ::IsInDeviceScene());
  ASSERT_TRUE(RZ::EndFrame());
  EXPECT_FALSE(RZ::IsInDeviceScene());
  EXPECT_EQ(g_Log, (std::vector<std::string>{"0:0", "3:1", "20:7"}));
  auto calls = qim::d3d9::RecordedCalls(dev_);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front().kind, CallKind::kBeginScene);
  EXPECT_EQ(calls.back().kind, CallKind::kEndScene);
}

// Dt is held between 0 and 200, but the time it is measured from follows the clock unclamped.
// After the 250 ms step the 50 ms cut off are not carried over, so the next dt is 0. After the
// step of -40 the following 33 ms give 33, not -7.
TEST_F(FrameBracketTest, DtIsClampedAndTheCounterCountsTicks) {
  struct Step {
    int64_t advanceMs;
    int32_t dt;
  } steps[] = {{16, 16}, {250, 200}, {0, 0}, {-40, 0}, {33, 33}};
  AdvanceMs(5);  // time since engine start counts for the first frame
  RZ::FrameTick();
  EXPECT_EQ(RZ::FrameDtMs(), 5);
  EXPECT_EQ(RZ::FrameCounter(), 1u);
  uint32_t frames = 1;
  for (const Step& s : steps) {
    AdvanceMs(s.advanceMs);
    RZ::FrameTick();
    EXPECT_EQ(RZ::FrameDtMs(), s.dt) << s.advanceMs;
    EXPECT_EQ(RZ::FrameTimeMs(), GetTimeMs());
    // EXPECT_EQ evaluates its arguments once, so the increment inside it is sound.
    EXPECT_EQ(RZ::FrameCounter(), ++frames);
  }
}

// The shell's pre-present call and the object floor's frame work, logged in order.
class CTickShell final : public RZ::CNullShellServices {
 public:
  explicit CTickShell(IDirect3DDevice9* device) : m_Device(device) {}
  void BeforePresent() override {
    // The number of presents recorded so far tells whether this ran before or after the device
    // call: 0 in the first frame means before.
    g_Log.push_back("callback presents=" + std::to_string(qim::d3d9::CountCalls(m_Device, CallKind::kPresent)));
  }

 private:
  // Not owned; the fixture's device has to outlive the shell.
  IDirect3DDevice9* m_Device;
};

class CTickObjects final : public RZ::CNullObjectServices {
 public:
  void ResetDynamicShadows() override { g_Log.push_back("shadows"); }
  void UpdateAnimatedObjects() override { g_Log.push_back("objects"); }
  // The first present logs 1, so the counter has already gone up when this runs, while the
  // material scroll ahead of it still gets the old dt.
  void PurgeUnusedMeshes() override { g_Log.push_back("meshes counter=" + std::to_string(RZ::FrameCounter())); }
  // The one animated-material mesh is held elsewhere too, so its materials scroll.
  int32_t MeshReferenceCount(const RZ::CMeshRecord&) override { return 2; }
  void ScrollMeshMaterials(RZ::CMeshRecord&, float dtMs) override {
    // The cast keeps decimals out of the log text.
    g_Log.push_back("materials dt=" + std::to_string(static_cast<int>(dtMs)));
  }
};

TEST_F(FrameBracketTest, PresentCallsTheShellThenPresentsThenTicks) {
  CTickShell shell(dev_);
  CTickObjects objects;
  qimtest::ScopedEngineServices services(objects, shell);
  // Serves just as an address. The hooks above ignore the record they are given; reading a mesh
  // record through this pointer would be invalid.
  int mesh = 0;
  RZ::AddAnimatedMaterialMesh(reinterpret_cast<RZ::CMeshRecord*>(&mesh));
  AdvanceMs(12);
  ASSERT_TRUE(RZ::PresentFrame());
  // The per-frame work before the clock moves uses the dt of the frame before (0 after start).
  EXPECT_EQ(g_Log, (std::vector<std::string>{"callback presents=0", "shadows", "materials dt=0", "objects",
                                             "meshes counter=1"}));
  EXPECT_EQ(RZ::FrameDtMs(), 12);
  g_Log.clear();
  // A lost device does not keep the frame tick from running.
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICENOTRESET});
  ASSERT_TRUE(RZ::PresentFrame());
  EXPECT_EQ(g_Log, (std::vector<std::string>{"callback presents=1", "shadows", "materials dt=12", "objects",
                                             "meshes counter=2"}));
  EXPECT_EQ(RZ::FrameCounter(), 2u);
  // The list holds the address of a local variable, so it has to be emptied before the test
  // returns.
  RZ::ClearAnimatedMaterialMeshes();
}

TEST_F(FrameBracketTest, FileBlocksReadAfterATickAreStampedWithItsTime) {
  qimtest::TempDir dir;
  const std::string path = dir.WriteFile("Data/Scenes/a.flm", "film");
  AdvanceMs(40);
  RZ::FrameTick();
  // The clock has not moved since the first tick, so dt is now 0 while the frame time stays 40.
  // The stamp therefore has to come from the frame time.
  RZ::FrameTick();
  ResetRawFileCache();
  const uint8_t* data = GetFileData(path.c_str());
  ASSERT_NE(data, nullptr);
  char name[32];
  uint32_t stamp = 0;
  ASSERT_TRUE(GetRawFileBlockInfo(data, name, &stamp));
  EXPECT_EQ(stamp, static_cast<uint32_t>(RZ::FrameTimeMs()));
  EXPECT_EQ(stamp, 40u);  // 40 ms after the timer started
  ClearRawFileCache();
}

TEST_F(FrameBracketTest, ClockHandsOfTheLocalTime) {
  std::tm t{};
  t.tm_hour = 14;
  t.tm_min = 30;
  t.tm_sec = 45;
  RZ::ClockHands h = RZ::ClockHandsOf(t);
  // The hour hand makes two turns a day, 4 pi in all. At 14:30 that is 14.5 / 24 * 4 pi, about
  // 7.59: one full turn plus 75 degrees, which is half past two. The 45 seconds do not enter.
  EXPECT_FLOAT_EQ(h.hour, 14.5f / 24.0f * 12.566371f);
  EXPECT_FLOAT_EQ(h.minute, 3.1415927f);
  EXPECT_FLOAT_EQ(h.second, 0.75f * 6.2831855f);
  t.tm_sec = 0;
  EXPECT_FLOAT_EQ(RZ::ClockHandsOf(t).minute, h.minute);  // whatever the seconds
  RZ::SetLocalTimeSource([](std::tm* out) {
    *out = std::tm{};
    // Six o'clock gives 6 / 24 * 4 pi = pi, the value expected below.
    out->tm_hour = 6;
    return true;
  });
  RZ::BeginFrame();
  EXPECT_FLOAT_EQ(RZ::GetClockHands().hour, 3.1415927f);
  RZ::EndFrame();
}

TEST_F(FrameBracketTest, PushedViewportKeepsDepthRangeAndPopRestoresCameraAndViewport) {
  D3DVIEWPORT9 full{0, 0, 800, 600, 0.25f, 0.75f};
  RZ::SetCurrentViewport(full);
  RZ::CCamera& cam = RZ::GetCamera();
  cam.SetFov(1.0f);
  cam.SetLookAt(CVector3(1, 2, 3), CVector3(0, 0, 0), 0.0f);
  RZ::CSavedViewport saved;
  // The arguments after the saved state are width, height, x and y, then whether to keep the
  // camera. With false the camera is saved and refitted: aspect 200 / 100 = 2.
  RZ::PushViewport(saved, 200, 100, 40, 30, false);
  D3DVIEWPORT9 vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.X, 40u);
  EXPECT_EQ(vp.Y, 30u);
  EXPECT_EQ(vp.Width, 200u);
  EXPECT_EQ(vp.Height, 100u);
  EXPECT_FLOAT_EQ(vp.MinZ, 0.25f);
  EXPECT_FLOAT_EQ(vp.MaxZ, 0.75f);
  EXPECT_EQ(cam.m_ViewportX, 40);
  EXPECT_FLOAT_EQ(cam.m_ScreenWidth, 200.0f);
  EXPECT_FLOAT_EQ(cam.m_Aspect, 2.0f);
  ASSERT_NE(saved.camera, nullptr);
  // Changes the camera inside the pushed viewport, so the checks after the pop show a real
  // restore.
  cam.SetFov(0.5f);
  cam.SetLookAt(CVector3(9, 9, 9), CVector3(0, 0, 1), 0.0f);
  RZ::PopViewport(saved);
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 800u);
  EXPECT_EQ(cam.m_ViewportX, 0);
  EXPECT_FLOAT_EQ(cam.m_Fov, 1.0f);
  EXPECT_EQ(cam.m_Eye, CVector3(1, 2, 3));
  // Popping clears the pointer, so the same saved state can be used for another push.
  EXPECT_EQ(saved.camera, nullptr);

  RZ::PushViewport(saved, 100, 100, -5, 10, true);  // kept camera, negative origin
  EXPECT_EQ(saved.camera, nullptr);
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  // One negative coordinate moves both to 0; the y of 10 is not kept.
  EXPECT_EQ(vp.Y, 0u);
  EXPECT_EQ(cam.m_ViewportY, 0);
  RZ::PopViewport(saved);
  EXPECT_EQ(cam.m_Eye, CVector3(1, 2, 3));
}

TEST_F(FrameBracketTest, AfterAResetTheViewViewportAndWorldAreSentAgain) {
  RZ::CSavedViewport saved;
  RZ::PushViewport(saved, 320, 200, 10, 20, true);
  RZ::GetCamera().SetWorldMatrix(RZ::IdentityMatrix43(), true);
  qim::d3d9::InjectDeviceLoss(dev_, {D3DERR_DEVICENOTRESET});
  ASSERT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Reset puts transforms back to their defaults and the viewport back to the whole 800 x 600
  // target. The width of 320 found below must therefore have been sent again.
  D3DPRESENT_PARAMETERS pp = qimtest::PresentParameters(800, 600, false);
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  // Drops the calls made before this point, so the transforms counted are those of the restore.
  qim::d3d9::ClearRecordedCalls(dev_);
  RZ::RestoreViewAfterReset();
  std::vector<DWORD> transforms;
  for (const auto& c : Calls(CallKind::kSetTransform)) transforms.push_back(c.a);
  EXPECT_EQ(transforms, (std::vector<DWORD>{D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD}));
  D3DVIEWPORT9 vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.X, 10u);
  EXPECT_EQ(vp.Width, 320u);
  D3DMATRIX view{};
  dev_->GetTransform(D3DTS_VIEW, &view);
  EXPECT_FLOAT_EQ(view._11, RZ::GetCamera().m_View.m[0][0]);
  RZ::PopViewport(saved);
}

TEST_F(FrameBracketTest, ClearsReachTheDevice) {
  RZ::ClearTarget(0xFF102030u, true);
  RZ::ClearTarget(0xFF405060u, false);
  RZ::ClearDepth(0.5f);
  auto clears = Calls(CallKind::kClear);
  ASSERT_EQ(clears.size(), 3u);
  EXPECT_EQ(clears[0].a, static_cast<uint32_t>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
  EXPECT_EQ(clears[0].b, 0xFF102030u);
  EXPECT_EQ(clears[1].a, static_cast<uint32_t>(D3DCLEAR_TARGET));
  EXPECT_EQ(clears[2].a, static_cast<uint32_t>(D3DCLEAR_ZBUFFER));
  float z = 0;
  // The recorder keeps the depth as the bits of a float in an integer field, so they are copied,
  // not converted.
  std::memcpy(&z, &clears[2].c, 4);
  EXPECT_EQ(z, 0.5f);
}

}  // namespace

// The shell's services as the engine reaches them: the present runs the frame callback, a lost
// device is waited for with the shell's own message pump, the camera view loads the shared
// interface pictures, and a close during the wait asks the program to quit.
#include "game/shell/shell_services.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/render/device.h"
#include "engine/render/display_formats.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/screen_loop.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/d3d9/device_control.h"
#include "tests/support/engine_services.h"

namespace {

class ShellServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QIM_D3D9_BACKEND", "recording", 1);
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    // A pointer another test left shown would be drawn by the frame callback, whose drawing
    // checks the device first and so takes part of a device loss meant for the present.
    hud_testing::ResetHud();
  }
  void TearDown() override {
    RZ::SetCaptureRenderer(nullptr);
    if (started_) RZ::EngineStop();
    RZ::DisplayModes16().Clear();
    RZ::DisplayModes32().Clear();
    RZ::testing::SetFrameClock(0, 0);
    unsetenv("QIM_D3D9_BACKEND");
    loop_testing::ResetLoop();
    input_testing::ResetInput();
  }
  bool Start() {
    started_ = RZ::EngineStart(800, 600, nullptr, true, true);
    if (started_) RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
    return started_;
  }
  CShellServices shell_;
  qimtest::ScopedEngineServices services_{RZ::NullObjectServices(), shell_};
  bool started_ = false;
};

TEST_F(ShellServicesTest, EveryPresentRunsTheFrameCallback) {
  ASSERT_TRUE(Start());
  for (int i = 0; i < 3; ++i) {
    RZ::BeginFrame();
    RZ::EndFrame();
    RZ::PresentFrame();
  }
  EXPECT_EQ(shell_.presents, 3);
  EXPECT_EQ(PresentedFrames(), 3);
  EXPECT_EQ(RZ::FrameCounter(), 3u) << "the frame clock that the audio update and the caches read";
}

TEST_F(ShellServicesTest, TheAudioUpdateRunsOncePerPresentedFrame) {
  qim::audio::RecordingAudioBackend audio;
  audio_testing::ResetAudio();
  SetAudioBackend(&audio);
  InitAudio();
  ASSERT_TRUE(Start());
  auto updates = [&] {
    int n = 0;
    for (const auto& c : audio.calls) n += c.op == "Update";
    return n;
  };
  const int before = updates();
  for (int i = 0; i < 4; ++i) {
    UpdateAudio();
    UpdateAudio();       // a second call within the same frame is no update
    RZ::PresentFrame();  // nor is the frame callback's, before the frame tick
  }
  EXPECT_EQ(updates() - before, 4);
  ShutdownAudio();
  audio_testing::ResetAudio();
}

TEST_F(ShellServicesTest, ALostDeviceIsWaitedForWithTheShellsPumpAndRecovers) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* dev = RZ::GetRenderDevice();
  qim::d3d9::InjectDeviceLoss(dev, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
  RZ::PresentFrame();
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_GE(shell_.pumps, 2);
  EXPECT_FALSE(IsQuitRequested());
}

TEST_F(ShellServicesTest, AWindowClosedDuringTheWaitEndsIt) {
  ASSERT_TRUE(Start());
  IDirect3DDevice9* dev = RZ::GetRenderDevice();
  qim::d3d9::InjectDeviceLoss(dev, {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST});
  ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
  RZ::PresentFrame();  // returns: the window is gone
  EXPECT_TRUE(IsQuitRequested());
  RZ::ClearDeviceLossBusyFlag();
}

TEST_F(ShellServicesTest, TheCameraViewLoadsAndFreesTheSharedPictures) {
  ASSERT_TRUE(Start());
  RZ::SetCameraError(RZ::kCameraErrorNone);
  {
    RZ::CWebcamView view;  // no capture handle
    EXPECT_TRUE(SharedUiResourcesLoaded());
    EXPECT_NE(GetUiTexture(kUiMousePointer), nullptr);
  }
  EXPECT_FALSE(SharedUiResourcesLoaded());
  EXPECT_EQ(GetUiTexture(kUiMousePointer), nullptr);
}

}  // namespace

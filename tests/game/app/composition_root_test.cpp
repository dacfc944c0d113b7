/*
 * Starts the whole program through the composition root on a recording device, then checks which
 * global services, window and capture renderer exist after a start, a stop and a failed start. Two
 * logging service objects append to one shared list, so the order of start, present and stop can
 * be compared in one go. The fixture sets the environment before a start, and its teardown stops
 * the root before it clears the display modes and the frame clock, which are global and would leak
 * into the next test.
 */
#include "game/app/composition_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "engine/foundation/frame_clock.h"
#include "engine/render/device.h"
#include "engine/render/display_formats.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "platform/window/window.h"

namespace {

// Global because both log classes write to it; SetUp empties it so no entry survives from an
// earlier test.
std::vector<std::string> g_Log;

class CLogObjects final : public RZ::CNullObjectServices {
 public:
  void StartAnimWorker() override { g_Log.push_back("objects start"); }
  void FreeClipBuffer() override { g_Log.push_back("objects stop"); }
};

class CLogShell final : public RZ::CNullShellServices {
 public:
  void BeforePresent() override { g_Log.push_back("before present"); }
};

// The whole start-up on the recording device in a hidden window.
class CompositionRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // A skip here still runs TearDown, so Stop must also accept a root that was never started.
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    // Overwrite 0 keeps a video driver already chosen in the environment; the two settings below
    // replace whatever is there.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    setenv("QIM_D3D9_BACKEND", "recording", 1);
    setenv("QIM_TEXTURE_MEM_MIB", "8", 1);
    g_Log.clear();
    options_.hiddenWindow = true;
  }
  void TearDown() override {
    root_.Stop();
    RZ::DisplayModes16().Clear();
    RZ::DisplayModes32().Clear();
    RZ::testing::SetFrameClock(0, 0);
    unsetenv("QIM_D3D9_BACKEND");
    unsetenv("QIM_TEXTURE_MEM_MIB");
  }
  CStartOptions options_;
  // Declared before root_, so both service objects are destroyed after the root they are
  // registered through.
  CLogObjects objects_;
  CLogShell shell_;
  CCompositionRoot root_;
};

TEST_F(CompositionRootTest, StartsTheEngineWithTheServicesRegisteredAndStopsInReverse) {
  ASSERT_TRUE(root_.Start(options_, objects_, shell_));
  EXPECT_TRUE(root_.IsStarted());
  ASSERT_NE(root_.Window(), nullptr);
  EXPECT_NE(RZ::GetRenderDevice(), nullptr);
  // Addresses are compared: the caller's own objects are registered, so they must outlive the
  // started root.
  EXPECT_EQ(&RZ::ObjectServices(), &objects_);
  EXPECT_EQ(&RZ::ShellServices(), &shell_);
  EXPECT_EQ(RZ::GetCaptureRenderer(), RZ::GetEngineCaptureRenderer());
  EXPECT_EQ(RZ::CaptureScreenWidth(), 800);
  RZ::PresentFrame();
  EXPECT_EQ(RZ::FrameCounter(), 1u);

  root_.Stop();
  EXPECT_FALSE(root_.IsStarted());
  EXPECT_EQ(root_.Window(), nullptr);
  EXPECT_EQ(RZ::GetRenderDevice(), nullptr);
  EXPECT_EQ(RZ::GetCaptureRenderer(), nullptr);
  EXPECT_FALSE(RZ::HasObjectServices());
  EXPECT_FALSE(RZ::HasShellServices());
  EXPECT_EQ(g_Log, (std::vector<std::string>{"objects start", "before present", "objects stop"}));
  root_.Stop();  // a second stop does nothing
  EXPECT_EQ(g_Log.size(), 3u);
}

TEST_F(CompositionRootTest, AStartThatCannotMakeTheDeviceLeavesNothingBehind) {
  // A fullscreen device of no size cannot be made.
  options_.width = 0;
  options_.height = 0;
  options_.fullscreen = true;
  EXPECT_FALSE(root_.Start(options_, objects_, shell_));
  EXPECT_FALSE(root_.IsStarted());
  EXPECT_EQ(root_.Window(), nullptr);
  EXPECT_EQ(RZ::GetRenderDevice(), nullptr);
  EXPECT_EQ(RZ::GetCaptureRenderer(), nullptr);
  EXPECT_FALSE(RZ::HasObjectServices());
  EXPECT_FALSE(RZ::HasShellServices());
  EXPECT_TRUE(g_Log.empty());
}

}  // namespace

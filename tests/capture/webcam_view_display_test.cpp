// The camera view's display side: the game's view built over a fake capture backend (its order,
// its early stops on camera errors and the safe release of a view that stopped early), the
// "WebCam" texture, and the drawing of the picture, its overlays and the keys: as the recording
// renderer side sees it, in pixels on the GL device under Xvfb, and through the engine's renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/motion_key.h"
#include "capture/webcam.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "engine/render/text/text_system.h"
#include "engine/render/texture_cache.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"
#include "platform/registry/settings_store.h"
#include "platform/video/test_cameras.h"
#include "platform/window/window.h"
#include "tests/capture/capture_rig.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"
#include "tests/fixtures/synthetic_camera.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/engine_services.h"
#include "tests/support/picture.h"
#include "tests/support/present_parameters.h"
#include "tests/support/temp_dir.h"

namespace {

using qim::video::StartOutcome;
using qimtest::CRecordingCaptureRenderer;
using RZ::CCaptureQuad;
using RZ::CWebcamView;

// ---- a fake camera world -------------------------------------------------------------------

struct World {
  // The fields down to the size are the scripted answers of the fake backend, read at the moment
  // of each call, so a test changes them before the camera is started. The sink and the stop count
  // go the other way: the backend writes them for the test to use.
  bool buildOk = true;
  std::vector<std::u16string> names{u"Cam"};
  bool connectOk = true;
  StartOutcome run = StartOutcome::kRunning;
  int32_t width = 176, height = 144;
  // Borrowed, not owned. It is null until Connect runs, and Connect stores it even when it then
  // answers false. Tests push frames through it, so it must be set before a SyntheticCamera is
  // built on it.
  qim::video::FrameSink* sink = nullptr;
  int stops = 0;
};
// The backend factory is a plain function without arguments, so the fake finds its script through
// this pointer. It must be set before the camera starts and stay set until the camera is freed,
// because Stop still counts through it.
World* g_world = nullptr;

// Reports the scripted size at 30 frames a second and refuses each request to change it, so the
// size a test put in the world is the one that stands.
class FixedConfig : public qim::video::IStreamConfig {
 public:
  bool GetFormat(qim::video::CaptureFormat* f) override {
    f->width = g_world->width;
    f->height = g_world->height;
    f->fps = 30.0f;
    return true;
  }
  bool SetFormat(int32_t, int32_t, float) override { return false; }
};

class FakeBackend : public qim::video::ICaptureBackend {
 public:
  bool BuildGraph() override { return g_world->buildOk; }
  bool ListDevices(size_t max, std::vector<std::u16string>* names) override {
    // Copies no more than max names, for example one name for a max of 8 when the world holds one.
    // An empty world gives an empty list while the call still succeeds, so "no device" is told by
    // the list and not by the return value.
    names->assign(g_world->names.begin(), g_world->names.begin() + std::min(max, g_world->names.size()));
    return true;
  }
  bool SelectDevice(size_t) override { return true; }
  qim::video::IStreamConfig* StreamConfig() override { return &config_; }
  bool Connect(qim::video::FrameSink* sink) override {
    // The sink is kept before the scripted answer is given, so a refused connection leaves it
    // filled in too.
    g_world->sink = sink;
    return g_world->connectOk;
  }
  StartOutcome Run() override { return g_world->run; }
  void Stop() override { ++g_world->stops; }

 private:
  FixedConfig config_;
};
std::unique_ptr<qim::video::ICaptureBackend> MakeFake() { return std::make_unique<FakeBackend>(); }

// Lets the shell below write into the same event list as the recording renderer. With one shared
// list a test can check how shell calls and renderer calls interleave, which two separate lists
// could not show.
CRecordingCaptureRenderer* g_renderer = nullptr;

// The shell's part of the camera view's life, logged among the renderer's events.
class CViewShell final : public RZ::CNullShellServices {
 public:
  void LoadSharedUiResources() override { g_renderer->events.push_back("load ui"); }
  void FreeSharedUiResources() override { g_renderer->events.push_back("free ui"); }
  void InitGameScene() override { g_renderer->events.push_back("init scene"); }
  void FreeGameScene() override { g_renderer->events.push_back("free scene"); }
};
CViewShell g_viewShell;

// Installs the fake camera, the recording renderer, the logging shell and a virtual clock in the
// process-wide slots, and empties those slots again after the test. The members are built before
// SetUp runs, so a test body can still change the world before it calls MakeView.
class GameViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings folder has already been redirected by the configHome member at this point, so
    // stores opened from here on do not reuse values cached by an earlier test.
    qim::SettingsStore::ForgetLoadedStores();
    g_world = &world;
    g_renderer = &renderer;
    RZ::SetCaptureBackendFactory(MakeFake);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    RZ::SetCaptureRenderer(&renderer);
    RZ::SetShellServices(&g_viewShell);
    RZ::ResetMotionProcessState();
    RZ::ResetFrameRateWindow();
    RZ::testing::SetFrameRateClock(&qimtest::VirtualClockMs);
  }
  void TearDown() override {
    // Comes first because freeing a running camera reaches FakeBackend::Stop, which writes through
    // g_world. Clearing g_world earlier would make that a write through null. When the view has
    // already freed the handle, this call finds none left.
    RZ::FreeWebcam();
    RZ::SetShellServices(nullptr);
    RZ::SetCaptureRenderer(nullptr);
    RZ::SetCaptureBackendFactory(nullptr);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    RZ::testing::SetFrameRateClock(nullptr);
    g_world = nullptr;
    g_renderer = nullptr;
    qim::SettingsStore::ForgetLoadedStores();
  }
  // The camera is started first because the view takes its picture size and its error state from
  // it. The events are cleared in between, so the recorded list begins with the view's own
  // constructor.
  std::unique_ptr<CWebcamView> MakeView() {
    RZ::StartWebcam();
    renderer.events.clear();
    return std::make_unique<CWebcamView>();
  }
  // Builds the expected events in the order of kOverlayNames. The prefix carries its own trailing
  // space, as in "load ", because nothing is put between it and the name.
  static std::vector<std::string> Overlays(const char* prefix) {
    std::vector<std::string> out;
    for (const char* n : CWebcamView::kOverlayNames) out.push_back(std::string(prefix) + n);
    return out;
  }

  // The declaration order matters: configHome reads dir.path() while it is being built, so the
  // folder has to come first. Destruction runs backwards, so the environment is restored before
  // the folder goes.
  qimtest::TempDir dir;
  qimtest::ScopedEnv configHome{"QIM_CONFIG_HOME", dir.path().c_str()};
  World world;
  CRecordingCaptureRenderer renderer;
};

TEST_F(GameViewTest, BuildsInOrderAndReleasesInOrder) {
  auto view = MakeView();
  EXPECT_EQ(RZ::GetWebcamView(), view.get());
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  std::vector<std::string> built{"load ui", "style", "create WebCam"};
  for (const auto& o : Overlays("load ")) built.push_back(o);
  built.push_back("init scene");
  // Comparing the whole list checks the order and also that no further event slipped in between or
  // after.
  EXPECT_EQ(renderer.events, built);

  EXPECT_TRUE(view->HasBuffers());
  EXPECT_EQ(view->GetWidth(), 176);
  EXPECT_EQ(view->GetHeight(), 144);
  const auto* texture = renderer.Find(view->GetTexture());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->format, 21);
  EXPECT_EQ(texture->width, 176);
  EXPECT_EQ(texture->height, 144);
  const auto* style = renderer.FindStyle(view->GetLargeTextStyle());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->face, "");
  EXPECT_EQ(style->pixels, 80.0f);
  EXPECT_EQ(style->flags, 0u);
  EXPECT_EQ(style->outline, 0xFF000000u);
  EXPECT_EQ(view->GetDisplayTopLeft(), CVector2(0.0f, 0.0f));
  EXPECT_EQ(view->GetDisplayBottomRight(), CVector2(1024.0f, 768.0f));
  EXPECT_FALSE(view->IsMotionValid());

  renderer.events.clear();
  view.reset();
  // The release is not a plain mirror of the build. The text style goes before the overlays
  // although it was made before them, and the overlays go in their loading order rather than in
  // reverse. The scene goes first and the shared resources last.
  std::vector<std::string> released{"free scene", "delete style"};
  for (const auto& o : Overlays("release ")) released.push_back(o);
  released.push_back("release WebCam");
  released.push_back("free ui");
  EXPECT_EQ(renderer.events, released);
  // Zero means that each texture and style reference counted by the recorder was given back, which
  // the event names alone would not prove for repeated loads.
  EXPECT_EQ(renderer.LiveReferences(), 0);
  EXPECT_EQ(RZ::GetWebcam(), nullptr) << "the view frees the capture handle";
  // Read before TearDown calls FreeWebcam again, so the single stop is the one caused by the
  // view's destructor.
  EXPECT_EQ(world.stops, 1);
  EXPECT_EQ(RZ::GetWebcamView(), nullptr);
}

TEST_F(GameViewTest, TheWebCamTextureStartsBlack) {
  auto view = MakeView();
  const auto* texture = renderer.Find(view->GetTexture());
  ASSERT_NE(texture, nullptr);
  for (int32_t y = 0; y < texture->height; ++y) {
    // Rows are found through the pitch, which may be larger than four bytes per texel. Stepping by
    // width * 4 instead would drift into the padding from the second row on.
    const uint8_t* row = texture->bytes.data() + static_cast<size_t>(y) * texture->pitch;
    for (int32_t k = 0; k < texture->width * 4; ++k) ASSERT_EQ(row[k], 0) << y << "," << k;
    // The padding must still hold 0xCD. A view that cleared pitch * height bytes at once would
    // turn it to zero and fail here. When the pitch equals width * 4 the loop has nothing to
    // check.
    for (int32_t k = texture->width * 4; k < texture->pitch; ++k)
      ASSERT_EQ(row[k], 0xCD) << "row padding is not the picture's";
  }
  // The view's own copy is packed without padding, so one running index over 176 * 144 pixels
  // covers it. Zero here includes the alpha byte.
  for (int32_t i = 0; i < 176 * 144; ++i) ASSERT_EQ(view->GetPicture()[i], 0u);
}

TEST_F(GameViewTest, CameraFramesReachTheWebCamTexture) {
  auto view = MakeView();
  ASSERT_NE(world.sink, nullptr);
  qimtest::SyntheticCamera camera(*world.sink, 176, 144);
  camera.Fill(10, 20, 30);
  camera.SetPixel(0, 0, 200, 100, 50);  // first stored row, first column
  uint32_t now = 0;
  // Three deliveries, at 33, 66 and 99 ms, because the first two updates do not yet bring the new
  // picture to the texture; the reason stands at ShowQuadrants.
  for (int i = 0; i < 3; ++i) {
    now += 33;
    camera.DeliverAt(now);
    view->Update(1.0f / 30.0f);
  }
  const auto* texture = renderer.Find(view->GetTexture());
  // At least one lock for each of the three updates. The bound is open upwards because the texture
  // may also have been locked when it was first filled with black.
  EXPECT_GE(texture->locks, 3);
  EXPECT_EQ(texture->locks, texture->unlocks + 0);
  // Leaves out the fourth byte, so these checks say nothing about the alpha that the view stores.
  auto texel = [&](int32_t x, int32_t y) {
    const uint8_t* p = texture->bytes.data() + static_cast<size_t>(y) * texture->pitch + x * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Rows in the frame's stored order; bytes blue, green, red.
  EXPECT_EQ(texel(0, 0), (std::vector<int>{200, 100, 50}));
  // A texel away from the marked one must keep the fill colour, which shows that the single pixel
  // was neither spread nor moved by a wrong row step.
  EXPECT_EQ(texel(5, 7), (std::vector<int>{10, 20, 30}));
}

// One way for the camera start to go wrong: four settings for the world and the error code that
// GetCameraError must report afterwards.
struct ErrorCase {
  const char* name;
  bool buildOk;
  bool devices;
  bool connectOk;
  StartOutcome run;
  int32_t error;
};
// Googletest picks this overload up by argument type and prints the case's name in failure
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class GameViewErrorTest : public GameViewTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(GameViewErrorTest, AViewStoppedByACameraErrorIsSafe) {
  const ErrorCase& c = GetParam();
  world.buildOk = c.buildOk;
  if (!c.devices) world.names.clear();
  world.connectOk = c.connectOk;
  world.run = c.run;
  auto view = MakeView();
  EXPECT_EQ(RZ::GetCameraError(), c.error);
  EXPECT_FALSE(view->HasBuffers());
  EXPECT_EQ(view->GetTexture(), nullptr);
  EXPECT_EQ(view->GetArmTracker(), nullptr);
  // Only the two steps before the camera check have left a trace: no texture, no overlay and no
  // scene. The release list at the end of the test is therefore just as short.
  EXPECT_EQ(renderer.events, (std::vector<std::string>{"load ui", "style"}));
  // Never to be updated or drawn, but harmless when it is.
  view->Update(1.0f / 60.0f);
  // The first update ran with no flag set. Setting the overlay and tracker flags now sends the
  // second update and the draw through the optional paths too, although GetArmTracker returned
  // null.
  view->SetFlags(CWebcamView::kFlagGuide | CWebcamView::kFlagCircle | CWebcamView::kFlagBorder |
                 CWebcamView::kFlagArmTracker);
  view->Update(1.0f / 60.0f);
  view->Draw(CColor());
  EXPECT_TRUE(renderer.quads.empty());
  // Cell ranges are inclusive, so 0 to 41 and 0 to 31 ask for the whole 42 x 32 grid. A view
  // without buffers must answer zero.
  EXPECT_EQ(view->GetRectMotion(0, 0, 41, 31), 0.0f);
  // The values start at one, so reading zero afterwards proves that GetLabelMotion wrote the
  // result even though the view has no motion data.
  float values[4] = {1, 1, 1, 1};
  uint8_t map[RZ::kGridCells] = {};
  view->GetLabelMotion(map, values, 4);
  EXPECT_EQ(values[0], 0.0f);
  renderer.events.clear();
  view.reset();
  // What was made is released and nothing else: an "free scene" or a "release WebCam" here would
  // mean the destructor undid a step that never ran.
  EXPECT_EQ(renderer.events, (std::vector<std::string>{"delete style", "free ui"}));
  EXPECT_EQ(RZ::GetWebcam(), nullptr);
}

// Code 1 stands for a graph that was not built, an empty device list or a failed run. Code 2
// stands for a refused connection or a run that answers kTaken. BusyOnRun and RunFails differ in
// the run outcome alone, so they show that the two outcomes are told apart.
INSTANTIATE_TEST_SUITE_P(Errors, GameViewErrorTest,
                         ::testing::Values(ErrorCase{"GraphNotBuilt", false, true, true, StartOutcome::kRunning, 1},
                                           ErrorCase{"NoDevice", true, false, true, StartOutcome::kRunning, 1},
                                           ErrorCase{"RunFails", true, true, true, StartOutcome::kFailed, 1},
                                           ErrorCase{"NotConnected", true, true, false, StartOutcome::kRunning, 2},
                                           ErrorCase{"BusyOnRun", true, true, true, StartOutcome::kTaken, 2}),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(GameViewTest, WithoutACaptureHandleThePictureIs320By240AndBlack) {
  renderer.events.clear();
  CWebcamView view;  // no StartWebcam: no handle
  EXPECT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
  EXPECT_TRUE(view.HasBuffers());
  EXPECT_EQ(view.GetWidth(), 320);
  EXPECT_EQ(view.GetHeight(), 240);
  ASSERT_NE(renderer.Find(view.GetTexture()), nullptr);
  view.Update(1.0f / 60.0f);
  EXPECT_FALSE(view.IsMotionValid());
  view.Draw(CColor());
  // The one quad is the picture itself. No flag was set, so no overlay follows it.
  EXPECT_EQ(renderer.quads.size(), 1u);
}

// The renderer is taken away before the view is built, so each place that would use it meets null.
// The picture buffers still exist because they belong to the view. The last calls have no
// expectation: the test passes when they return.
TEST_F(GameViewTest, WithoutARendererTheViewStillRuns) {
  RZ::SetCaptureRenderer(nullptr);
  auto view = MakeView();
  EXPECT_TRUE(view->HasBuffers());
  EXPECT_EQ(view->GetTexture(), nullptr);
  EXPECT_EQ(view->GetLargeTextStyle(), nullptr);
  qimtest::SyntheticCamera camera(*world.sink, 176, 144);
  camera.FillGrey(90);
  camera.DeliverAt(33);
  view->Update(1.0f / 30.0f);
  view->Draw(CColor());
}

// ---- drawing -------------------------------------------------------------------------------

class DrawTest : public ::testing::Test {
 protected:
  // The rig is a member and so is already built when this runs. The renderer installed here is the
  // one that the view's later Draw calls reach.
  void SetUp() override { RZ::SetCaptureRenderer(&renderer); }
  void TearDown() override { RZ::SetCaptureRenderer(nullptr); }
  CRecordingCaptureRenderer renderer;
  qimtest::CaptureRig rig{320, 240};
};

TEST_F(DrawTest, ThePictureIsDrawnMirroredAndUprightOverTheDisplayRectangle) {
  rig.view->ResetDisplay();
  // An unusual grey is passed in, so the colour check below shows that the caller's colour reaches
  // the quad unchanged and is not replaced by a default.
  rig.view->Draw(CColor(0xFF808080u));
  ASSERT_EQ(renderer.quads.size(), 1u);
  const CCaptureQuad& q = renderer.quads[0];
  EXPECT_EQ(q.shadingType, RZ::kShadingPicture);
  EXPECT_FALSE(q.depth);
  EXPECT_EQ(q.colour, 0xFF808080u);
  EXPECT_EQ(q.x0, 0.0f);
  EXPECT_EQ(q.y0, 0.0f);
  EXPECT_EQ(q.x1, 1024.0f);
  EXPECT_EQ(q.y1, 768.0f);
  // Both axes turned: the top-left corner shows texture (1, 1), the last stored row's last
  // column, which is the top of the picture at the camera image's right edge.
  EXPECT_EQ(q.u0, 1.0f);
  EXPECT_EQ(q.v0, 1.0f);
  EXPECT_EQ(q.u1, 0.0f);
  EXPECT_EQ(q.v1, 0.0f);
  EXPECT_FALSE(q.twoLayer);
}

TEST_F(DrawTest, TheDisplayTransformMapsTheScreenIntoTheRectangle) {
  // The rectangle is 512 x 384, half the 1024 x 768 screen in both directions. The screen centre
  // (512, 384) therefore lands on 100 + 512 / 2 = 356 and 50 + 384 / 2 = 242.
  rig.view->SetDisplayRect(CVector2(100.0f, 50.0f), CVector2(612.0f, 434.0f));
  rig.view->Draw(CColor());
  CVector3 centre(512.0f, 384.0f, 0.0f);
  // TransformPoint changes its argument in place, so centre holds the mapped point from here on.
  rig.view->GetDisplayTransform().TransformPoint(centre);
  EXPECT_FLOAT_EQ(centre.x, 356.0f);
  EXPECT_FLOAT_EQ(centre.y, 242.0f);
  const CCaptureQuad& q = renderer.quads[0];
  EXPECT_EQ(q.x0, 100.0f);
  EXPECT_EQ(q.y0, 50.0f);
  EXPECT_EQ(q.x1, 612.0f);
  EXPECT_EQ(q.y1, 434.0f);
}

TEST_F(DrawTest, OverlaysFollowTheFlags) {
  // Each row gives the flags, the colours of the full-screen overlays in drawing order and the
  // number of ring sprites. The ring has 26 sprites: two arcs with the indices -6 to 6, which is
  // 13 for each side.
  struct Row {
    uint16_t flags;
    std::vector<uint32_t> colours;  // of the quads after the picture, ring excluded
    size_t ring;
  } rows[] = {
      {0, {}, 0},
      {CWebcamView::kFlagGuide, {0xFF000000u}, 0},
      {CWebcamView::kFlagBorder, {0xFFFFFFFFu}, 0},
      {CWebcamView::kFlagCircle, {}, 26},
      {CWebcamView::kFlagGuide | CWebcamView::kFlagBorder | CWebcamView::kFlagCircle, {0xFF000000u, 0xFFFFFFFFu}, 26},
  };
  for (const Row& r : rows) {
    renderer.quads.clear();
    // Resets the flags as well as the rectangle, so no row can inherit an overlay from the row
    // before it.
    rig.view->ResetDisplay();
    rig.view->SetFlags(r.flags);
    rig.view->Draw(CColor());
    // The picture is the one quad that is there for each row. The last row, for example, expects 1
    // + 2 + 26 = 29 quads.
    ASSERT_EQ(renderer.quads.size(), 1 + r.colours.size() + r.ring) << r.flags;
    // Looks at the quads straight after the picture, so it also fixes the order: the guide comes
    // before the border, and the ring sprites follow both.
    for (size_t i = 0; i < r.colours.size(); ++i) {
      EXPECT_EQ(renderer.quads[1 + i].colour, r.colours[i]) << r.flags;
      EXPECT_EQ(renderer.quads[1 + i].shadingType, RZ::kShadingSprite);
      EXPECT_EQ(renderer.quads[1 + i].x1, 1024.0f);
    }
  }
  rig.view->ResetDisplay();
  // The mask limits the check to the four overlay and tracker flags. Other bits may be set without
  // failing the test.
  EXPECT_EQ(rig.view->GetFlags() & (CWebcamView::kFlagGuide | CWebcamView::kFlagBorder | CWebcamView::kFlagCircle |
                                    CWebcamView::kFlagArmTracker),
            0);
}

TEST_F(DrawTest, ResetDisplayClearsMotionUntilTheNextFrame) {
  // Motion is a difference between frames, so a flat grey frame goes in first as the base. The lit
  // cells of the next frame then stand out against it.
  rig.camera.FillGrey(10);
  rig.Step();
  rig.camera.LightCells(5, 5, 9, 9, 200);
  ASSERT_TRUE(rig.Step());
  ASSERT_GT(rig.view->GetRectMotion(5, 5, 9, 9), 0.0f);
  rig.view->SetDisplayRect(CVector2(10.0f, 10.0f), CVector2(20.0f, 20.0f));
  rig.view->ResetDisplay();
  // No frame was delivered since the last reading, so the zero comes from the reset itself and not
  // from a still picture.
  EXPECT_EQ(rig.view->GetRectMotion(5, 5, 9, 9), 0.0f);
  EXPECT_EQ(rig.view->GetDisplayBottomRight(), CVector2(1024.0f, 768.0f));
}

// The ring in a one-third inset (as the running game sets it), lit by a scripted arm flap:
// arms up light the top sprite of each arc, arms down the bottom one.
TEST_F(DrawTest, ArmFlapLightsTheRingSpritesInAnInset) {
  const float W = 1024.0f, H = 768.0f;
  // The middle third of the screen, about 341.3 to 682.7 across and 256 to 512 down. Its centre is
  // the screen centre, so the checks below can use W / 2 and H / 2 for the ring's centre.
  const float x0 = W / 3, y0 = H / 3, x1 = 2 * W / 3, y1 = 2 * H / 3;
  rig.view->SetFlags(CWebcamView::kFlagArmTracker);
  // Each pass shows a flat frame and then one with two lit cells at the given height in the
  // outermost columns, 0 and 41. The change between the two is the motion that pulls the tracker
  // there. Four passes give it time to settle at the end of each arc.
  auto arms = [&](int32_t gridRow) {
    for (int i = 0; i < 4; ++i) {
      rig.camera.FillGrey(60);
      rig.Step();
      rig.camera.LightCells(0, gridRow, 0, gridRow + 1, 220);
      rig.camera.LightCells(41, gridRow, 41, gridRow + 1, 220);
      rig.Step();
    }
  };
  struct Lit {
    float cx, cy, half;
  };
  auto drawRing = [&]() {
    renderer.quads.clear();
    rig.view->SetDisplayRect(CVector2(x0, y0), CVector2(x1, y1));
    rig.view->SetFlags(CWebcamView::kFlagGuide | CWebcamView::kFlagCircle | CWebcamView::kFlagBorder);
    rig.view->Draw(CColor());
    std::vector<Lit> lit;
    // The picture, the guide and the border come first, so the ring starts at index 3.
    EXPECT_EQ(renderer.quads.size(), 3u + 26u);
    for (size_t i = 3; i < renderer.quads.size(); ++i) {
      const CCaptureQuad& q = renderer.quads[i];
      // The sprite's centre is the middle of its quad. With an inset 341.33 wide it must lie 0.43
      // * 341.33, about 146.8, from the screen centre, whichever index it has.
      const float cx = (q.x0 + q.x1) * 0.5f, cy = (q.y0 + q.y1) * 0.5f;
      // Every sprite lies on the circle of the inset's round frame.
      EXPECT_NEAR(std::hypot(cx - W / 2, cy - H / 2), 0.43f * (x1 - x0), 0.01f);
      // The ring sprites ask for depth, unlike the picture quad, which does not.
      EXPECT_TRUE(q.depth);
      EXPECT_EQ(q.shadingType, RZ::kShadingSprite);
      // A lit sprite is opaque red. The others carry the same red at alpha 0x40, about a quarter,
      // and a third colour would fail the check in the other branch.
      if (q.colour == 0xFFFF0000u)
        lit.push_back({cx, cy, (q.x1 - q.x0) * 0.5f});
      else
        EXPECT_EQ(q.colour, 0x40FF0000u);
    }
    return lit;
  };

  arms(3);  // both arms high
  // Raised arms give opposite signs because both arcs count in the same turning direction. On the
  // right arc a negative angle points above the centre line. The left arc is the same arc turned
  // by half a circle, so there a positive index does.
  const int32_t up = rig.view->GetArmTracker()->rightIndex();
  EXPECT_EQ(up, -6);
  EXPECT_EQ(rig.view->GetArmTracker()->leftIndex(), 6);
  std::vector<Lit> lit = drawRing();
  ASSERT_EQ(lit.size(), 2u);
  // The plain half size of a ring sprite, 341.33 * 0.025390625, about 8.67. The lit sprite is
  // expected 1.2 times as large, a half size of about 10.4.
  const float s = (x1 - x0) * 0.025390625f;
  const float r = 0.43f * (x1 - x0);
  // Six steps of 0.10833333 make 0.65 radians. The right sprite then sits near x = 512 + 146.8 *
  // 0.796 = 628.8 and y = 384 - 146.8 * 0.605 = 295.2.
  const float a = 6 * 0.10833333f;
  // Right arc first (index -6: above the centre line), then the left arc (index 6: above).
  EXPECT_NEAR(lit[0].cx, W / 2 + r * std::cos(a), 0.01f);
  // The factor behind the sine corrects for the inset's shape against the screen's. Here it is
  // 0.75 * 4 / 3 = 1, because the inset has the proportions of the screen, so the ring stays
  // round.
  EXPECT_NEAR(lit[0].cy, H / 2 - r * std::sin(a) * (y1 - y0) / (x1 - x0) * W / H, 0.01f);
  EXPECT_NEAR(lit[1].cx, W / 2 - r * std::cos(a), 0.01f);
  EXPECT_LT(lit[1].cy, H / 2);
  EXPECT_NEAR(lit[0].half, 1.2f * s, 1e-3f);

  arms(28);  // both arms low
  lit = drawRing();
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_EQ(rig.view->GetArmTracker()->rightIndex(), 6);
  EXPECT_EQ(rig.view->GetArmTracker()->leftIndex(), -6);
  // Drawn in ring order: the left arc's index -6 comes before the right arc's 6.
  EXPECT_LT(lit[0].cx, W / 2);
  EXPECT_GT(lit[1].cx, W / 2);
  EXPECT_GT(lit[0].cy, H / 2);
  EXPECT_GT(lit[1].cy, H / 2);
}

TEST_F(DrawTest, NothingIsDrawnOnAScreenOfNoSize) {
  // A screen of no width stops the whole drawing, the picture included. The circle flag is set so
  // that the ring's size calculation would be reached if the early stop were missing.
  renderer.width = 0;
  rig.view->SetFlags(CWebcamView::kFlagCircle);
  rig.view->Draw(CColor());
  EXPECT_TRUE(renderer.quads.empty());
}

}  // namespace

// ---- on the GL device under Xvfb ---------------------------------------------------------
//
// A stand-in for the engine's renderer side that draws the capture quads straight through the
// device layer: textures are device textures, quads are pre-transformed two-layer vertices with
// the blend and stage set-up of their shading type. It lets the picture's orientation, the
// display rectangle and the key fill be checked in real pixels.

namespace {

// The field order and sizes must match the vertex format given to SetFVF: 16 bytes of position, 4
// of colour and two pairs of floats, 36 bytes in all. That is also the stride passed to
// SetStreamSource, so adding or moving a field breaks the drawing.
struct TexVertex2 {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2
  float x, y, z, rhw;
  DWORD colour;
  float u0, v0, u1, v1;
};

// The device is borrowed, while the buffers and textures are owned, so this object must be
// destroyed before the device is released. Handles given out stay valid until then.
class GLCaptureRenderer final : public RZ::ICaptureRenderer {
 public:
  struct Picture {
    int32_t width, height;
    std::vector<uint32_t> argb;
  };
  GLCaptureRenderer(IDirect3DDevice9* dev, int32_t w, int32_t h) : dev_(dev), w_(w), h_(h) {
    dev_->CreateVertexBuffer(4 * sizeof(TexVertex2), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb_,
                             nullptr);
    // Twelve bytes hold six 16-bit indices, two triangles over the four corners. They do not
    // change from quad to quad, so they are written once here, while the vertices are rewritten
    // for each draw.
    dev_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib_, nullptr);
    void* p = nullptr;
    if (ib_ != nullptr && ib_->Lock(0, 0, &p, 0) == D3D_OK) {
      const WORD idx[6] = {0, 1, 2, 0, 2, 3};
      std::memcpy(p, idx, sizeof idx);
      ib_->Unlock();
    }
  }
  ~GLCaptureRenderer() override {
    for (auto& t : textures_)
      if (t->tex) t->tex->Release();
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
  }
  // Must be filled before the view or key that wants the names is set up, since LoadTexture looks
  // here at the time of the call. A name that is not here gives a null handle.
  std::map<std::string, Picture> files;  // the file textures that exist

  int32_t ScreenWidth() override { return w_; }
  int32_t ScreenHeight() override { return h_; }
  RZ::CTextureRecord* LoadTexture(const char* name) override {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    // A name loaded twice gets the same handle. No references are counted, which is why
    // ReleaseTexture cannot free anything: another holder may still use the texture.
    for (auto& t : textures_)
      if (t->name == name) return Handle(t.get());
    RZ::CTextureRecord* h = CreateTexture(name, 21, it->second.width, it->second.height);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (h != nullptr && LockTexture(h, bits, pitch)) {
      // Copied row by row because the locked pitch may be wider than the packed picture.
      for (int32_t y = 0; y < it->second.height; ++y)
        std::memcpy(bits + y * pitch, &it->second.argb[static_cast<size_t>(y * it->second.width)],
                    static_cast<size_t>(it->second.width) * 4);
      UnlockTexture(h);
    }
    return h;
  }
  // The requested format is ignored: textures here are A8R8G8B8 with one level. On failure the
  // record is dropped before it enters the list, so no handle to it exists.
  RZ::CTextureRecord* CreateTexture(const char* name, int32_t, int32_t w, int32_t h) override {
    auto t = std::make_unique<Tex>();
    t->name = name;
    if (dev_->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t->tex,
                            nullptr) != D3D_OK)
      return nullptr;
    textures_.push_back(std::move(t));
    return Handle(textures_.back().get());
  }
  void ReleaseTexture(RZ::CTextureRecord*) override {}  // freed with the renderer
  bool LockTexture(RZ::CTextureRecord* h, uint8_t*& bits, int32_t& pitch) override {
    D3DLOCKED_RECT lr{};
    // A null or foreign handle finds no texture and makes the lock fail. The output arguments are
    // written only after success, so a caller has to check the result first.
    if (Of(h) == nullptr || Of(h)->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK) != D3D_OK) return false;
    bits = static_cast<uint8_t*>(lr.pBits);
    pitch = lr.Pitch;
    return true;
  }
  void UnlockTexture(RZ::CTextureRecord* h) override {
    if (Of(h) != nullptr) Of(h)->UnlockRect(0);
  }
  // Sends one quad at once: fills the vertex buffer, sets the states it depends on and draws.
  // Nothing is batched, so the order of calls is the order on the screen.
  void DrawQuad(const RZ::CCaptureQuad& q) override {
    // Corners in the quad order (corner 0), (x0, y1), (corner 1), (x1, y0), with the half-pixel
    // offset that puts texel centres on pixel centres.
    const TexVertex2 v[4] = {{q.x0 - 0.5f, q.y0 - 0.5f, 0, 1, q.colour, q.u0, q.v0, q.su0, q.sv0},
                             {q.x0 - 0.5f, q.y1 - 0.5f, 0, 1, q.colour, q.u0, q.v1, q.su0, q.sv1},
                             {q.x1 - 0.5f, q.y1 - 0.5f, 0, 1, q.colour, q.u1, q.v1, q.su1, q.sv1},
                             {q.x1 - 0.5f, q.y0 - 0.5f, 0, 1, q.colour, q.u1, q.v0, q.su1, q.sv0}};
    void* p = nullptr;
    // The one buffer is reused for each quad. Discarding its old contents lets the device hand out
    // fresh memory, so draws already issued keep their own vertices.
    if (vb_->Lock(0, sizeof v, &p, D3DLOCK_DISCARD) != D3D_OK) return;
    std::memcpy(p, v, sizeof v);
    vb_->Unlock();
    // Depth is switched off for each quad and its depth flag is not consulted. Later quads simply
    // cover earlier ones.
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The picture is drawn without blending and takes its alpha from the vertex colour. Its
    // texture starts with alpha zero, so a blended black picture would leave the background
    // showing through.
    const bool blend = q.shadingType != RZ::kShadingPicture;
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetTexture(0, Of(q.baseTexture));
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, blend ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // With clamped addressing a coordinate outside the texture repeats the edge texel. The key
    // fill relies on it when its mask is shifted.
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    if (q.shadingType == RZ::kShadingKeyFill) {
      // The fill colour, its alpha masked by the second texture.
      dev_->SetTexture(1, Of(q.secondTexture));
      dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
      dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      dev_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
      // The mask reads the second coordinate pair, su and sv of the quad. It can therefore slide
      // over the key with the charge while the fill picture beneath stays in place.
      dev_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
      dev_->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      dev_->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    } else {
      // Device states last from one draw to the next, so the second stage has to be switched off
      // here. Otherwise a quad drawn after a key fill would still be cut by that key's mask.
      dev_->SetTexture(1, nullptr);
      dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
      dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    dev_->SetStreamSource(0, vb_, 0, sizeof(TexVertex2));
    dev_->SetIndices(ib_);
    dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  }
  // No text is drawn by this renderer: styles are null and fitting reports failure. Captions are
  // checked through the engine's renderer instead.
  RZ::CTextStyle* CreateTextStyle(const char*, float, uint32_t, uint32_t) override { return nullptr; }
  void DeleteTextStyle(RZ::CTextStyle*) override {}
  bool FitTextToBox(RZ::CTextStyle*, float, float, float, float, const char16_t*) override { return false; }
  void DrawText(RZ::CTextStyle*, const char16_t*, uint32_t, float, float) override {}
  void EndFit() override {}

 private:
  struct Tex {
    std::string name;
    IDirect3DTexture9* tex = nullptr;
  };
  // A handle is just the address of the Tex record in disguise. It is compared and passed around
  // but not read as a CTextureRecord here.
  static RZ::CTextureRecord* Handle(Tex* t) { return reinterpret_cast<RZ::CTextureRecord*>(t); }
  // Searches the list instead of casting the handle back, so null and handles from elsewhere give
  // null rather than a bad read.
  IDirect3DTexture9* Of(RZ::CTextureRecord* h) {
    for (auto& t : textures_)
      if (Handle(t.get()) == h) return t->tex;
    return nullptr;
  }
  IDirect3DDevice9* dev_;
  int32_t w_, h_;
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DIndexBuffer9* ib_ = nullptr;
  // Held through pointers so that the records keep their addresses when the vector grows. Those
  // addresses are the handles.
  std::vector<std::unique_ptr<Tex>> textures_;
};

GLCaptureRenderer::Picture Solid(uint32_t argb, int32_t w = 4, int32_t h = 4) {
  return {w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), argb)};
}

// Opens a hidden window with a device of its own and installs the straight-through renderer.
// TearDown runs after a skipped or failed SetUp as well, which is why it tests the pointers that
// may still be null.
class GLDisplayTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 256;
  static constexpr int32_t kH = 192;

  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    // Set before the window is created, because SDL chooses its video driver when it starts up.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
    qim::WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    window_ = qim::Window::Create(o);
    ASSERT_NE(window_, nullptr);
    d3d_ = qim::d3d9::CreateGLDirect3D9();
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS params = qimtest::PresentParameters(kW, kH, true);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &dev_),
              D3D_OK);
    gl_ = std::make_unique<GLCaptureRenderer>(dev_, kW, kH);
    RZ::SetCaptureRenderer(gl_.get());
  }
  void TearDown() override {
    RZ::SetCaptureRenderer(nullptr);
    // The renderer's textures and buffers go first, then the device, then the Direct3D object, and
    // last the window that the device draws into.
    gl_.reset();
    if (dev_ != nullptr) dev_->Release();
    if (d3d_ != nullptr) d3d_->Release();
    delete window_;
  }
  // Clears the target and opens the scene. Each call needs a matching End, which closes the scene
  // before the pixels are read.
  void Begin(uint32_t clear = 0xFF000000u) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    dev_->BeginScene();
  }
  // The back buffer, top row first, 0xAARRGGBB.
  std::vector<uint32_t> End() {
    dev_->EndScene();
    return qimtest::ReadRenderTarget(dev_).pixels;
  }
  // Writes the frame as a binary PPM beside the test program, for a look by eye.
  static void Save(const std::vector<uint32_t>& px, const char* name) {
    qimtest::WritePpm(name, qimtest::Picture{kW, kH, px});
  }
  // Drops the alpha byte, so comparisons are made with plain 0xRRGGBB values such as kRed. The
  // position is not checked against the frame's bounds.
  static uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t y) {
    return px[static_cast<size_t>(y * kW + x)] & 0x00FFFFFFu;
  }

  qim::Window* window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  std::unique_ptr<GLCaptureRenderer> gl_;
};

constexpr uint32_t kRed = 0xFF0000u;
constexpr uint32_t kBlue = 0x0000FFu;

// A camera image whose top-left quadrant is red and the rest blue, in the stored order (bottom
// row first).
void QuadrantImage(qimtest::SyntheticCamera& camera) {
  const int32_t w = camera.width(), h = camera.height();
  // The colour arguments come in the order blue, green, red, so this fills with blue and the loop
  // below paints red.
  camera.Fill(255, 0, 0);
  // Stored rows run from the bottom up, so the upper half of the image is the second half of the
  // rows: 72 to 143 for a height of 144, with the columns 0 to 87 for a width of 176.
  for (int32_t row = h / 2; row < h; ++row)
    for (int32_t x = 0; x < w / 2; ++x) camera.SetPixel(x, row, 0, 0, 255);
}

// The game's camera started over the fake capture backend on the virtual clock, with settings in
// a folder of its own; everything is put back when it goes.
struct FakeCameraRun {
  FakeCameraRun() : configHome("QIM_CONFIG_HOME", dir.path().c_str()) {
    g_world = &world;
    qim::SettingsStore::ForgetLoadedStores();
    RZ::SetCaptureBackendFactory(MakeFake);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    RZ::ResetMotionProcessState();
    RZ::testing::SetFrameRateClock(&qimtest::VirtualClockMs);
    // Comes last because starting the camera calls the factory, reads g_world and uses the
    // settings folder, all of which have to be in place.
    RZ::StartWebcam();
  }
  ~FakeCameraRun() {
    // The backend may still count a stop through g_world here, so the pointer is cleared
    // afterwards.
    RZ::FreeWebcam();
    RZ::SetCaptureBackendFactory(nullptr);
    RZ::testing::SetFrameRateClock(nullptr);
    g_world = nullptr;
    qim::SettingsStore::ForgetLoadedStores();
  }
  // Copying is ruled out because g_world holds the address of this object's own world, and the
  // destructor undoes process-wide settings that must be undone once.
  FakeCameraRun(const FakeCameraRun&) = delete;
  FakeCameraRun& operator=(const FakeCameraRun&) = delete;

  World world;
  qimtest::TempDir dir;
  qimtest::ScopedEnv configHome;
};

// Three camera frames of the quadrant picture into the view. The store hands out its black record
// first and ties on the second frame, so the third is the one the view shows.
void ShowQuadrants(FakeCameraRun& run, CWebcamView& view) {
  qimtest::SyntheticCamera camera(*run.world.sink, 176, 144);
  QuadrantImage(camera);
  for (uint32_t t = 33; t <= 99; t += 33) {
    camera.DeliverAt(t);
    view.Update(1.0f / 30.0f);
  }
}

TEST_F(GLDisplayTest, TheLivePictureIsMirroredAndUpright) {
  // The game's view over a fake camera, its "WebCam" texture a device texture.
  FakeCameraRun run;
  {
    // The inner block ends the view while the fake camera, the renderer and the device still
    // exist, since its destructor uses them.
    CWebcamView view;
    ASSERT_TRUE(view.HasBuffers());
    ASSERT_NE(view.GetTexture(), nullptr);
    ShowQuadrants(run, view);

    Begin();
    view.ResetDisplay();
    view.Draw(CColor());
    std::vector<uint32_t> px = End();
    ASSERT_FALSE(px.empty());
    Save(px, "webcam_view_mirrored.ppm");
    // The camera image's top-left quadrant shows at the screen's top right.
    EXPECT_EQ(At(px, 3 * kW / 4, kH / 4), kRed);
    EXPECT_EQ(At(px, kW / 4, kH / 4), kBlue);
    EXPECT_EQ(At(px, kW / 4, 3 * kH / 4), kBlue);
    EXPECT_EQ(At(px, 3 * kW / 4, 3 * kH / 4), kBlue);
    // The corner pixel itself is red, so the quad reaches the last column and the first row with
    // no gap left by the half-pixel offset.
    EXPECT_EQ(At(px, kW - 1, 0), kRed);
    // The quadrants meet at (128, 96). The samples keep two or three pixels away from that seam,
    // where the enlarged picture may mix both colours.
    EXPECT_EQ(At(px, kW / 2 + 2, kH / 2 - 2), kRed);
    EXPECT_EQ(At(px, kW / 2 - 3, kH / 2 - 2), kBlue);
    EXPECT_EQ(At(px, kW / 2 + 2, kH / 2 + 2), kBlue);

    // The inset (100, 50)-(612, 434) of a 1024 x 768 screen, at this screen's scale.
    const float s = static_cast<float>(kW) / 1024.0f;
    // Green occurs nowhere in the camera picture, so a green pixel afterwards is one that the
    // inset did not touch.
    Begin(0xFF00FF00u);
    // At a quarter of the design size the inset runs from (25, 12.5) to (153, 108.5), and its
    // centre is (89, 60.5). The samples at x = 155 and x = 151 below thus lie just outside and
    // just inside its right edge.
    view.SetDisplayRect(CVector2(100 * s, 50 * s), CVector2(612 * s, 434 * s));
    view.Draw(CColor());
    px = End();
    Save(px, "webcam_view_inset.ppm");
    // The screen centre lands on (356, 242) of the design screen: the picture's centre.
    CVector3 c(kW * 0.5f, kH * 0.5f, 0.0f);
    view.GetDisplayTransform().TransformPoint(c);
    EXPECT_FLOAT_EQ(c.x, 356 * s);
    EXPECT_FLOAT_EQ(c.y, 242 * s);
    const int32_t cx = static_cast<int32_t>(c.x), cy = static_cast<int32_t>(c.y);
    EXPECT_EQ(At(px, cx + 3, cy - 3), kRed);
    EXPECT_EQ(At(px, cx - 3, cy - 3), kBlue);
    EXPECT_EQ(At(px, cx + 3, cy + 3), kBlue);
    EXPECT_EQ(At(px, 10, 5), 0x00FF00u) << "outside the inset the screen is untouched";
    EXPECT_EQ(At(px, static_cast<int32_t>(612 * s) + 2, cy), 0x00FF00u);
    EXPECT_EQ(At(px, static_cast<int32_t>(612 * s) - 2, static_cast<int32_t>(50 * s) + 2), kRed);
  }
}

TEST_F(GLDisplayTest, AKeyAtHalfChargeShowsItsLowerHalfFilled) {
  gl_->files["key_empty.dds"] = Solid(0xFF404040u);
  gl_->files["key_full.dds"] = Solid(0xFF00FF00u);
  // The fill mask: opaque but for its top row, which also stands for everything above the
  // mask under clamped addressing.
  GLCaptureRenderer::Picture mask = Solid(0xFFFFFFFFu, 8, 8);
  for (int32_t x = 0; x < 8; ++x) mask.argb[static_cast<size_t>(x)] = 0x00FFFFFFu;
  gl_->files["key_alpha.dds"] = mask;
  RZ::CMotionKey key;
  key.Setup(nullptr, "key_empty.dds", "key_full.dds", 6);
  key.column = 21;
  key.row = 12;
  // Half the key's size: 6 cells of 256 / 42 pixels, halved, about 18.3. The key's centre is (128,
  // 72), so it spans roughly 54 to 90 from top to bottom.
  const float c = 6 * kW * 0.011904762f;
  const float x = 21 * kW * 0.023809524f, y = 12 * kH * 0.03125f;
  // Sets the charge directly instead of building it up through motion, and draws the key alone on
  // a fresh black frame.
  auto draw = [&](float charge) {
    key.charge.charge = charge;
    Begin();
    key.Draw(nullptr);
    return End();
  };
  const int32_t px = static_cast<int32_t>(x);
  // Halfway between the centre and the upper edge, row 62, while the lower sample is row 81. At
  // half charge the fill must end between them, near row 72.
  const int32_t upper = static_cast<int32_t>(y - c * 0.5f);
  const int32_t lower = static_cast<int32_t>(y + c * 0.5f);
  const int32_t top = static_cast<int32_t>(y - c * 0.7f);

  std::vector<uint32_t> half = draw(0.5f);
  ASSERT_FALSE(half.empty());
  Save(half, "motion_key_half.ppm");
  EXPECT_EQ(At(half, px, lower), 0x00FF00u);
  EXPECT_EQ(At(half, px, upper), 0x404040u);
  // A corner well outside the key still has the clear colour, so the fill did not spill beyond the
  // key.
  EXPECT_EQ(At(half, 2, 2), 0u);

  std::vector<uint32_t> empty = draw(0.0f);
  EXPECT_EQ(At(empty, px, lower), 0x404040u) << "an empty key shows no fill";
  EXPECT_EQ(At(empty, px, upper), 0x404040u);

  std::vector<uint32_t> full = draw(1.0f);
  EXPECT_EQ(At(full, px, lower), 0x00FF00u);
  EXPECT_EQ(At(full, px, upper), 0x00FF00u);
  // The third sample, row 59, lies nearer the upper edge than the others and checks that a full
  // charge fills beyond the upper quarter.
  EXPECT_EQ(At(full, px, top), 0x00FF00u);
}

}  // namespace

namespace {

TEST_F(GLDisplayTest, AnArmFlapLightsRingSpritesInAOneThirdInset) {
  // Clear overlays, so only the ring shows over the picture of a view without a camera (its
  // "WebCam" texture stays black).
  gl_->files["man_no_arms.dds"] = Solid(0x00000000u);
  gl_->files["border.dds"] = Solid(0x00000000u);
  gl_->files["border_circle.dds"] = Solid(0x00000000u);
  // White sprites leave the vertex colour unchanged, so the pixels read below show the ring's own
  // red and its alpha.
  gl_->files["lutin.dds"] = Solid(0xFFFFFFFFu);
  RZ::SetCameraError(RZ::kCameraErrorNone);
  CWebcamView view;
  ASSERT_TRUE(view.HasBuffers());
  // Both arms up for four frames: the tracker's indices settle at the top of each arc.
  view.SetFlags(CWebcamView::kFlagArmTracker);
  // The tracker is stepped directly because a view without a camera gets no frames that could move
  // it. Equal values for both arms must bring the two indices to mirrored ends.
  for (int i = 0; i < 8; ++i) view.GetArmTracker()->Step(1.0f / 60.0f, 11.5f, 11.5f);
  ASSERT_EQ(view.GetArmTracker()->rightIndex(), -6);
  ASSERT_EQ(view.GetArmTracker()->leftIndex(), 6);

  const float W = kW, H = kH;
  const float x0 = W / 3, y0 = H / 3, x1 = 2 * W / 3, y1 = 2 * H / 3;
  view.SetDisplayRect(CVector2(x0, y0), CVector2(x1, y1));
  view.SetFlags(CWebcamView::kFlagGuide | CWebcamView::kFlagCircle | CWebcamView::kFlagBorder);
  Begin();
  view.Draw(CColor());
  std::vector<uint32_t> px = End();
  ASSERT_FALSE(px.empty());
  Save(px, "webcam_view_ring.ppm");
  const float r = 0.43f * (x1 - x0);
  // Gives the pixel at the centre of ring sprite i, with side +1 for the right arc and -1 for the
  // left one, which is turned by half a circle. For i = -6 on the right the angle is -0.65 and the
  // radius 36.7, which gives pixel (157, 73).
  auto sprite = [&](int32_t i, int32_t side) {
    const float a = i * 0.10833333f;
    const float sx = side > 0 ? 1.0f : -1.0f;
    return At(px, static_cast<int32_t>(W / 2 + sx * r * std::cos(a)),
              static_cast<int32_t>(H / 2 + sx * r * std::sin(a)));
  };
  // Lit: opaque red. Unlit: a quarter red over the black picture.
  EXPECT_EQ(sprite(-6, +1), kRed);
  EXPECT_EQ(sprite(6, -1), kRed);
  // Unlit places on both arcs, including the lower ends opposite the lit sprites. The left arc is
  // read at the negated index so that both samples of a pass lie at the same height.
  for (int32_t i : {-4, 0, 4, 6}) {
    // Red 255 at alpha 0x40 over black gives 64. The margin of 2 allows for rounding in the blend.
    EXPECT_NEAR(static_cast<int>(sprite(i, +1) >> 16), 64, 2) << i;
    EXPECT_NEAR(static_cast<int>(sprite(-i, -1) >> 16), 64, 2) << -i;
  }
  EXPECT_EQ(At(px, kW / 2, kH / 2), 0u) << "the ring leaves the picture's middle alone";
}

}  // namespace

// ---- through the engine's renderer --------------------------------------------------------

namespace {

// A DDS file of one colour, A8R8G8B8, with an optional clear top row.
std::string SolidDds(uint32_t argb, uint32_t size, bool clearTopRow = false) {
  std::string level;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      // The clear row keeps its colour and loses its alpha alone, so filtering between the first
      // two rows fades the mask without darkening it.
      const uint32_t c = clearTopRow && y == 0 ? (argb & 0x00FFFFFFu) : argb;
      // The lowest byte goes first, which stores each texel as blue, green, red, alpha.
      for (int k = 0; k < 4; ++k) level.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
    }
  return qimtest::SerializeDds(qimtest::MakeDdsHeader(qimtest::DdsKind::kA8R8G8B8, size, size, 1), level);
}

// The same kind of checks as GLDisplayTest, but with the engine started on the hidden window and
// its own capture renderer doing the drawing. Textures come from real DDS files in a temporary
// folder.
class EngineDisplayTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 320;
  static constexpr int32_t kH = 240;

  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
    qim::WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    window_.reset(qim::Window::Create(o));
    ASSERT_NE(window_, nullptr);
    // A machine without a usable GL device skips the test instead of failing it. The started_ flag
    // is set only past this point, so EngineStop is not called for an engine that did not start.
    if (!RZ::EngineStart(kW, kH, window_.get(), false, true)) GTEST_SKIP() << "no GL device";
    started_ = true;
    RZ::SetTextureFolder(textures_.path().c_str());
    RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
  }
  void TearDown() override {
    // The capture renderer is withdrawn before the engine behind it stops. The window is a member
    // and outlives both steps.
    RZ::SetCaptureRenderer(nullptr);
    if (started_) RZ::EngineStop();
  }
  std::vector<uint32_t> ReadBack() { return qimtest::ReadRenderTarget(RZ::GetRenderDevice()).pixels; }
  static uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t y) {
    return px[static_cast<size_t>(y * kW + x)] & 0x00FFFFFFu;
  }
  static void Save(const std::vector<uint32_t>& px, const char* name) {
    qimtest::WritePpm(name, qimtest::Picture{kW, kH, px});
  }

  qimtest::TempDir textures_;
  qimtest::ScopedEngineServices services_;
  std::unique_ptr<qim::Window> window_;
  bool started_ = false;
};

TEST_F(EngineDisplayTest, TheLivePictureIsMirroredAndUpright) {
  FakeCameraRun run;
  {
    CWebcamView view;
    ASSERT_TRUE(view.HasBuffers());
    ASSERT_NE(view.GetTexture(), nullptr);
    ShowQuadrants(run, view);
    std::vector<uint32_t> px;
    for (int frame = 0; frame < 2; ++frame) {
      RZ::ClearTarget(0xFF000000u, true);
      RZ::BeginFrame();
      view.ResetDisplay();
      view.Draw(CColor());
      RZ::EndFrame();
      // Read between EndFrame and PresentFrame, while the finished picture is still in the render
      // target. The second pass overwrites the first, so the checks look at the later frame.
      px = ReadBack();
      RZ::PresentFrame();
    }
    ASSERT_FALSE(px.empty());
    Save(px, "webcam_view_engine.ppm");
    EXPECT_EQ(At(px, 3 * kW / 4, kH / 4), kRed);
    EXPECT_EQ(At(px, kW / 4, kH / 4), kBlue);
    EXPECT_EQ(At(px, kW / 4, 3 * kH / 4), kBlue);
    EXPECT_EQ(At(px, 3 * kW / 4, 3 * kH / 4), kBlue);
    // The picture's edges lie on pixel centres: its first row and column are covered too.
    EXPECT_EQ(At(px, kW - 1, 0), kRed);
    EXPECT_EQ(At(px, 0, kH - 1), kBlue);
  }
}

TEST_F(EngineDisplayTest, AKeyAtHalfChargeShowsItsLowerHalfFilled) {
  textures_.WriteFile("key_empty.dds", SolidDds(0xFF404040u, 8));
  textures_.WriteFile("key_full.dds", SolidDds(0xFF00FF00u, 8));
  textures_.WriteFile("key_alpha.dds", SolidDds(0xFFFFFFFFu, 8, true));
  RZ::CMotionKey key;
  key.Setup(nullptr, "key_empty.dds", "key_full.dds", 6);
  // Stops here if the fill texture could not be loaded from the folder. The colour checks further
  // down would otherwise fail without showing why.
  ASSERT_NE(key.GetFill(), nullptr);
  key.column = 21;
  key.row = 12;
  // On this 320 x 240 screen half the key is about 22.9 pixels and its centre is (160, 90), so the
  // samples fall on the rows 78 and 101.
  const float c = 6 * kW * 0.011904762f;
  const float x = 21 * kW * 0.023809524f, y = 12 * kH * 0.03125f;
  auto draw = [&](float charge) {
    key.charge.charge = charge;
    std::vector<uint32_t> px;
    for (int frame = 0; frame < 2; ++frame) {
      RZ::ClearTarget(0xFF000000u, true);
      RZ::BeginFrame();
      key.Draw(nullptr);
      RZ::EndFrame();
      px = ReadBack();
      RZ::PresentFrame();
    }
    return px;
  };
  const int32_t px = static_cast<int32_t>(x);
  const int32_t upper = static_cast<int32_t>(y - c * 0.5f);
  const int32_t lower = static_cast<int32_t>(y + c * 0.5f);
  std::vector<uint32_t> half = draw(0.5f);
  ASSERT_FALSE(half.empty());
  Save(half, "motion_key_engine_half.ppm");
  // Only the green byte is compared: 0xFF from the fill against 0x40 from the empty key.
  EXPECT_EQ(At(half, px, lower) & 0x00FF00u, 0x00FF00u) << std::hex << At(half, px, lower);
  EXPECT_EQ(At(half, px, upper) & 0x00FF00u, 0x004000u) << std::hex << At(half, px, upper);
  std::vector<uint32_t> empty = draw(0.0f);
  EXPECT_EQ(At(empty, px, lower) & 0x00FF00u, 0x004000u) << "an empty key shows no fill";
}

}  // namespace

namespace {

// The whole road: a GStreamer test camera with colour bars, the game's view, the engine's
// quads. The bars' first (white) column must show at the screen's right, the last (blue) one at
// its left. (The bars are the same from top to bottom; the quadrant tests above check the
// picture is upright.)
TEST_F(EngineDisplayTest, ATestCamerasColourBarsShowMirrored) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv configHome("QIM_CONFIG_HOME", dir.path().c_str());
  // Describes the test camera, a single 320 x 240 mode at 30 frames a second. It has to be in the
  // environment before StartWebcam looks for devices.
  qimtest::ScopedEnv cams(qim::video::kTestCamerasVariable, "still,name=Bars,sizes=320x240,current=320x240@30");
  qim::SettingsStore::ForgetLoadedStores();
  // No factory is installed, so the camera starts through the real capture path rather than
  // through the fake backend.
  RZ::SetCaptureBackendFactory(nullptr);
  RZ::SetCameraError(RZ::kCameraErrorNone);
  RZ::ResetMotionProcessState();
  RZ::ResetFrameRateWindow();
  RZ::StartWebcam();
  {
    CWebcamView view;
    ASSERT_EQ(RZ::GetCameraError(), RZ::kCameraErrorNone);
    ASSERT_TRUE(view.HasBuffers());
    ASSERT_EQ(view.GetWidth(), 320);
    // Frames come on the camera's own clock; take them until the picture is no longer black.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int taken = 0;
    // Counts the updates that ended with valid motion and wants three of them. The five-second
    // limit turns a silent camera into a failed check instead of an endless loop, and the short
    // sleep leaves the capture time to deliver.
    while (taken < 3 && std::chrono::steady_clock::now() < until) {
      view.Update(1.0f / 60.0f);
      if (view.IsMotionValid()) ++taken;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(taken, 3) << "no frames from the test camera";
    std::vector<uint32_t> px;
    for (int frame = 0; frame < 2; ++frame) {
      RZ::ClearTarget(0xFF000000u, true);
      RZ::BeginFrame();
      view.Draw(CColor());
      RZ::EndFrame();
      px = ReadBack();
      RZ::PresentFrame();
    }
    ASSERT_FALSE(px.empty());
    Save(px, "webcam_view_test_camera.ppm");
    auto r = [](uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
    auto g = [](uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); };
    auto b = [](uint32_t c) { return static_cast<int>(c & 0xFF); };
    // Twelve pixels in from the edge lies well within the outermost bar. The limits are loose
    // because the colours may shift a little on their way through the video formats.
    const uint32_t topRight = At(px, kW - 12, kH / 4);
    const uint32_t topLeft = At(px, 12, kH / 4);
    EXPECT_GT(r(topRight), 200) << std::hex << topRight;
    EXPECT_GT(g(topRight), 200) << std::hex << topRight;
    EXPECT_GT(b(topRight), 200) << std::hex << topRight;
    EXPECT_GT(b(topLeft), 180) << std::hex << topLeft;
    EXPECT_LT(r(topLeft), 80) << std::hex << topLeft;
    EXPECT_LT(g(topLeft), 80) << std::hex << topLeft;
  }
  RZ::FreeWebcam();
  qim::SettingsStore::ForgetLoadedStores();
}

}  // namespace

namespace {

// A caption key through the engine's text: the caption, fitted into the middle third of the key
// in the view's large style, shows in the caption colour there and nowhere above or below it.
TEST(EngineKeyCaption, TheCaptionFillsTheMiddleThirdOfTheKey) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("QIM_NO_FRAME_PACING", "1", 1);
  constexpr int32_t kW = 320, kH = 240;
  qimtest::TempDir data;
  // The test's Data folder is found relative to the current directory, so the old one is
  // remembered here and restored before the test can end by skipping.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(data.path().c_str()), 0);
  // Folder listings cached under the old directory would hide the files written below.
  qim::fs::ClearFolderCache();
  qimtest::FntFont font;
  font.face = u"Fixture";
  for (char16_t code : std::u16string(u"PLAY")) font.glyphs.push_back(qimtest::SolidGlyph(code, 10, font.size, 255));
  data.WriteFile("Data/Fonts/fixture.fnt", qimtest::SerializeFnt(font));
  data.WriteFile("Data/Fonts/FontSetup.txt",
                 "default_font \"Fixture\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");
  // The empty and the full key picture are the same grey, so neither can be taken for the green
  // caption, whatever the key's charge is.
  data.WriteFile("Data/Textures/key_empty.dds", SolidDds(0xFF404040u, 8));
  data.WriteFile("Data/Textures/key_full.dds", SolidDds(0xFF404040u, 8));
  data.WriteFile("Data/Textures/key_alpha.dds", SolidDds(0xFFFFFFFFu, 8));

  qim::WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  ASSERT_NE(window, nullptr);
  qimtest::ScopedEngineServices services;
  // A failed start is only noted here. Skipping at once would leave the process in the temporary
  // folder.
  bool started = RZ::EngineStart(kW, kH, window.get(), false, true);
  std::vector<uint32_t> px;
  float top = 0, bottom = 0, left = 0, right = 0;
  if (started) {
    RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
    RZ::SetCameraError(RZ::kCameraErrorNone);
    {
      // Must live as long as the key is drawn, since the caption uses this view's large text
      // style. The block ends both before the engine stops.
      CWebcamView view;  // no capture handle: the view for its large text style
      ASSERT_NE(view.GetLargeTextStyle(), nullptr);
      RZ::CMotionKey key;
      key.Setup(nullptr, "key_empty.dds", "key_full.dds", 7);
      key.SetCaption("PLAY", 0xFF00FF00u);
      // Half the key is 7 * 320 / 84, about 26.7 pixels, around the centre (163.8, 123.75). The
      // key thus spans about 97.1 to 150.4 from top to bottom, and its middle third about 114.9 to
      // 132.6.
      const float c = 7 * kW * 0.011904762f;
      const float x = 21.5f * kW * 0.023809524f, y = 16.5f * kH * 0.03125f;
      top = y - c;
      bottom = y + c;
      left = x - c;
      right = x + c;
      for (int frame = 0; frame < 2; ++frame) {
        RZ::ClearTarget(0xFF000000u, true);
        RZ::BeginFrame();
        key.Draw(nullptr);
        RZ::EndFrame();
        if (frame == 1) px = qimtest::ReadRenderTarget(RZ::GetRenderDevice()).pixels;
        RZ::PresentFrame();
      }
    }
    RZ::SetCaptureRenderer(nullptr);
    RZ::EngineStop();
  }
  ASSERT_EQ(chdir(old), 0);
  qim::fs::ClearFolderCache();
  if (!started) GTEST_SKIP() << "no GL device";
  ASSERT_FALSE(px.empty());
  qimtest::WritePpm("motion_key_caption.ppm", qimtest::Picture{kW, kH, px});
  const float h = bottom - top;
  int middle = 0, outside = 0;
  for (int32_t yy = 0; yy < kH; ++yy) {
    for (int32_t xx = 0; xx < kW; ++xx) {
      const uint32_t c = px[static_cast<size_t>(yy * kW + xx)];
      // Counts clearly green pixels only, so the faint edges of the glyphs, mixed with the grey of
      // the key, belong to neither count.
      const bool green = ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 80 && (c & 0xFF) < 80;
      if (!green) continue;
      // One pixel of slack on each side allows for edges that fall between pixels, which makes the
      // accepted rows about 113.9 to 133.6.
      if (yy >= top + h / 3 - 1 && yy <= bottom - h / 3 + 1 && xx >= left - 1 && xx <= right + 1)
        ++middle;
      else
        ++outside;
    }
  }
  // Both counts are needed: with no caption drawn at all, nothing would lie outside the band and
  // the second check would pass by itself.
  EXPECT_GT(middle, 50);
  EXPECT_EQ(outside, 0);
}

}  // namespace

// The camera view's display side: the game's view built over a fake capture backend (its order,
// its early stops on camera errors and the safe release of a view that stopped early), the
// "WebCam" texture, and the drawing of the picture and its overlays as the recording renderer
// side sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "capture/capture_hooks.h"
#include "capture/webcam.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "platform/registry/settings_store.h"
#include "tests/capture/capture_rig.h"
#include "tests/fixtures/synthetic_camera.h"
#include "tests/support/temp_dir.h"

namespace {

using RZ::CCaptureQuad;
using RZ::CRecordingCaptureRenderer;
using RZ::CWebcamView;
using qim::video::StartOutcome;

// ---- a fake camera world -------------------------------------------------------------------

struct World {
  bool buildOk = true;
  std::vector<std::u16string> names{u"Cam"};
  bool connectOk = true;
  StartOutcome run = StartOutcome::kRunning;
  int32_t width = 176, height = 144;
  qim::video::FrameSink* sink = nullptr;
  int stops = 0;
};
World* g_world = nullptr;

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
    names->assign(g_world->names.begin(), g_world->names.begin() + std::min(max, g_world->names.size()));
    return true;
  }
  bool SelectDevice(size_t) override { return true; }
  qim::video::IStreamConfig* StreamConfig() override { return &config_; }
  bool Connect(qim::video::FrameSink* sink) override {
    g_world->sink = sink;
    return g_world->connectOk;
  }
  StartOutcome Run() override { return g_world->run; }
  void Stop() override { ++g_world->stops; }

 private:
  FixedConfig config_;
};
std::unique_ptr<qim::video::ICaptureBackend> MakeFake() { return std::make_unique<FakeBackend>(); }

CRecordingCaptureRenderer* g_renderer = nullptr;
void LoadUi() { g_renderer->events.push_back("load ui"); }
void FreeUi() { g_renderer->events.push_back("free ui"); }
void InitScene() { g_renderer->events.push_back("init scene"); }
void FreeScene() { g_renderer->events.push_back("free scene"); }

class GameViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    g_world = &world;
    g_renderer = &renderer;
    RZ::SetCaptureBackendFactory(MakeFake);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    RZ::SetCaptureRenderer(&renderer);
    RZ::CCaptureShellHooks hooks;
    hooks.loadSharedUiResources = LoadUi;
    hooks.freeSharedUiResources = FreeUi;
    hooks.initGameScene = InitScene;
    hooks.freeGameScene = FreeScene;
    RZ::SetCaptureShellHooks(hooks);
    RZ::ResetMotionProcessState();
    RZ::ResetFrameRateWindow();
    RZ::SetFrameClock(&qimtest::VirtualClockMs);
  }
  void TearDown() override {
    RZ::FreeWebcam();
    RZ::SetCaptureShellHooks(RZ::CCaptureShellHooks());
    RZ::SetCaptureRenderer(nullptr);
    RZ::SetCaptureBackendFactory(nullptr);
    RZ::SetCameraError(RZ::kCameraErrorNone);
    RZ::SetFrameClock(nullptr);
    g_world = nullptr;
    g_renderer = nullptr;
    qim::SettingsStore::ForgetLoadedStores();
  }
  std::unique_ptr<CWebcamView> MakeView() {
    RZ::StartWebcam();
    renderer.events.clear();
    return std::make_unique<CWebcamView>();
  }
  static std::vector<std::string> Overlays(const char* prefix) {
    std::vector<std::string> out;
    for (const char* n : CWebcamView::kOverlayNames) out.push_back(std::string(prefix) + n);
    return out;
  }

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
  std::vector<std::string> released{"free scene", "delete style"};
  for (const auto& o : Overlays("release ")) released.push_back(o);
  released.push_back("release WebCam");
  released.push_back("free ui");
  EXPECT_EQ(renderer.events, released);
  EXPECT_EQ(renderer.LiveReferences(), 0);
  EXPECT_EQ(RZ::GetWebcam(), nullptr) << "the view frees the capture handle";
  EXPECT_EQ(world.stops, 1);
  EXPECT_EQ(RZ::GetWebcamView(), nullptr);
}

TEST_F(GameViewTest, TheWebCamTextureStartsBlack) {
  auto view = MakeView();
  const auto* texture = renderer.Find(view->GetTexture());
  ASSERT_NE(texture, nullptr);
  for (int32_t y = 0; y < texture->height; ++y) {
    const uint8_t* row = texture->bytes.data() + static_cast<size_t>(y) * texture->pitch;
    for (int32_t k = 0; k < texture->width * 4; ++k) ASSERT_EQ(row[k], 0) << y << "," << k;
    for (int32_t k = texture->width * 4; k < texture->pitch; ++k)
      ASSERT_EQ(row[k], 0xCD) << "row padding is not the picture's";
  }
  for (int32_t i = 0; i < 176 * 144; ++i) ASSERT_EQ(view->GetPicture()[i], 0u);
}

TEST_F(GameViewTest, CameraFramesReachTheWebCamTexture) {
  auto view = MakeView();
  ASSERT_NE(world.sink, nullptr);
  qimtest::SyntheticCamera camera(*world.sink, 176, 144);
  camera.Fill(10, 20, 30);
  camera.SetPixel(0, 0, 200, 100, 50);  // first stored row, first column
  uint32_t now = 0;
  for (int i = 0; i < 3; ++i) {
    now += 33;
    camera.DeliverAt(now);
    view->Update(1.0f / 30.0f);
  }
  const auto* texture = renderer.Find(view->GetTexture());
  EXPECT_GE(texture->locks, 3);
  EXPECT_EQ(texture->locks, texture->unlocks + 0);
  auto texel = [&](int32_t x, int32_t y) {
    const uint8_t* p = texture->bytes.data() + static_cast<size_t>(y) * texture->pitch + x * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Rows in the frame's stored order; bytes blue, green, red.
  EXPECT_EQ(texel(0, 0), (std::vector<int>{200, 100, 50}));
  EXPECT_EQ(texel(5, 7), (std::vector<int>{10, 20, 30}));
}

struct ErrorCase {
  const char* name;
  bool buildOk;
  bool devices;
  bool connectOk;
  StartOutcome run;
  int32_t error;
};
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
  EXPECT_EQ(renderer.events, (std::vector<std::string>{"load ui", "style"}));
  // Never to be updated or drawn, but harmless when it is.
  view->Update(1.0f / 60.0f);
  view->SetFlags(CWebcamView::kFlagGuide | CWebcamView::kFlagCircle | CWebcamView::kFlagBorder |
                 CWebcamView::kFlagArmTracker);
  view->Update(1.0f / 60.0f);
  view->Draw(CColor());
  EXPECT_TRUE(renderer.quads.empty());
  EXPECT_EQ(view->GetRectMotion(0, 0, 41, 31), 0.0f);
  float values[4] = {1, 1, 1, 1};
  uint8_t map[RZ::kGridCells] = {};
  view->GetLabelMotion(map, values, 4);
  EXPECT_EQ(values[0], 0.0f);
  renderer.events.clear();
  view.reset();
  EXPECT_EQ(renderer.events, (std::vector<std::string>{"delete style", "free ui"}));
  EXPECT_EQ(RZ::GetWebcam(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, GameViewErrorTest,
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
  EXPECT_EQ(renderer.quads.size(), 1u);
}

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
  void SetUp() override { RZ::SetCaptureRenderer(&renderer); }
  void TearDown() override { RZ::SetCaptureRenderer(nullptr); }
  CRecordingCaptureRenderer renderer;
  qimtest::CaptureRig rig{320, 240};
};

TEST_F(DrawTest, ThePictureIsDrawnMirroredAndUprightOverTheDisplayRectangle) {
  rig.view->ResetDisplay();
  rig.view->Draw(CColor(0xFF808080u));
  ASSERT_EQ(renderer.quads.size(), 1u);
  const CCaptureQuad& q = renderer.quads[0];
  EXPECT_EQ(q.shadingType, RZ::kShadingPicture);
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
  rig.view->SetDisplayRect(CVector2(100.0f, 50.0f), CVector2(612.0f, 434.0f));
  rig.view->Draw(CColor());
  CVector3 centre(512.0f, 384.0f, 0.0f);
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
  struct Row {
    uint16_t flags;
    std::vector<uint32_t> colours;  // of the quads after the picture, ring excluded
    size_t ring;
  } rows[] = {
      {0, {}, 0},
      {CWebcamView::kFlagGuide, {0xFF000000u}, 0},
      {CWebcamView::kFlagBorder, {0xFFFFFFFFu}, 0},
      {CWebcamView::kFlagCircle, {}, 26},
      {CWebcamView::kFlagGuide | CWebcamView::kFlagBorder | CWebcamView::kFlagCircle,
       {0xFF000000u, 0xFFFFFFFFu}, 26},
  };
  for (const Row& r : rows) {
    renderer.quads.clear();
    rig.view->ResetDisplay();
    rig.view->SetFlags(r.flags);
    rig.view->Draw(CColor());
    ASSERT_EQ(renderer.quads.size(), 1 + r.colours.size() + r.ring) << r.flags;
    for (size_t i = 0; i < r.colours.size(); ++i) {
      EXPECT_EQ(renderer.quads[1 + i].colour, r.colours[i]) << r.flags;
      EXPECT_EQ(renderer.quads[1 + i].shadingType, RZ::kShadingSprite);
      EXPECT_EQ(renderer.quads[1 + i].x1, 1024.0f);
    }
  }
  rig.view->ResetDisplay();
  EXPECT_EQ(rig.view->GetFlags() & (CWebcamView::kFlagGuide | CWebcamView::kFlagBorder |
                                    CWebcamView::kFlagCircle | CWebcamView::kFlagArmTracker),
            0);
}

TEST_F(DrawTest, ResetDisplayClearsMotionUntilTheNextFrame) {
  rig.camera.FillGrey(10);
  rig.Step();
  rig.camera.LightCells(5, 5, 9, 9, 200);
  ASSERT_TRUE(rig.Step());
  ASSERT_GT(rig.view->GetRectMotion(5, 5, 9, 9), 0.0f);
  rig.view->SetDisplayRect(CVector2(10.0f, 10.0f), CVector2(20.0f, 20.0f));
  rig.view->ResetDisplay();
  EXPECT_EQ(rig.view->GetRectMotion(5, 5, 9, 9), 0.0f);
  EXPECT_EQ(rig.view->GetDisplayBottomRight(), CVector2(1024.0f, 768.0f));
}

// The ring in a one-third inset (as the running game sets it), lit by a scripted arm flap:
// arms up light the top sprite of each arc, arms down the bottom one.
TEST_F(DrawTest, ArmFlapLightsTheRingSpritesInAnInset) {
  const float W = 1024.0f, H = 768.0f;
  const float x0 = W / 3, y0 = H / 3, x1 = 2 * W / 3, y1 = 2 * H / 3;
  rig.view->SetFlags(CWebcamView::kFlagArmTracker);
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
    EXPECT_EQ(renderer.quads.size(), 3u + 26u);
    for (size_t i = 3; i < renderer.quads.size(); ++i) {
      const CCaptureQuad& q = renderer.quads[i];
      const float cx = (q.x0 + q.x1) * 0.5f, cy = (q.y0 + q.y1) * 0.5f;
      // Every sprite lies on the circle of the inset's round frame.
      EXPECT_NEAR(std::hypot(cx - W / 2, cy - H / 2), 0.43f * (x1 - x0), 0.01f);
      if (q.colour == 0xFFFF0000u) lit.push_back({cx, cy, (q.x1 - q.x0) * 0.5f});
      else EXPECT_EQ(q.colour, 0x40FF0000u);
    }
    return lit;
  };

  arms(3);  // both arms high
  const int32_t up = rig.view->GetArmTracker()->rightIndex();
  EXPECT_EQ(up, -6);
  EXPECT_EQ(rig.view->GetArmTracker()->leftIndex(), 6);
  std::vector<Lit> lit = drawRing();
  ASSERT_EQ(lit.size(), 2u);
  const float s = (x1 - x0) * 0.025390625f;
  const float r = 0.43f * (x1 - x0);
  const float a = 6 * 0.10833333f;
  // Right arc first (index -6: above the centre line), then the left arc (index 6: above).
  EXPECT_NEAR(lit[0].cx, W / 2 + r * std::cos(a), 0.01f);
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
  renderer.width = 0;
  rig.view->SetFlags(CWebcamView::kFlagCircle);
  rig.view->Draw(CColor());
  EXPECT_TRUE(renderer.quads.empty());
}

}  // namespace

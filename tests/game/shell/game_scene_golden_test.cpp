// A game's panel frame drawn by the GL device at 800 x 600: the camera view, the game scene in its
// two viewports and the key panel over them. A fixture film sends the presenter to one side or the
// other by the channel "outcome", which the test writes as a game does; the two pictures must differ
// inside the viewports (the presenter's side against the other), be the same everywhere else, and
// each match its golden 8 x 8 block averages. QIM_RECORD_GOLDEN=1 records the goldens again (look at
// game_scene_outcome<N>.png, written beside the test run, before committing them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/render/display_formats.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "game/shell/frame_dump.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/shell_services.h"
#include "platform/fs/path.h"
#include "platform/window/window.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/flm_writer.h"
#include "tests/game/shell/outcome_film.h"
#include "tests/fixtures/msh_writer.h"
#include "tests/support/engine_services.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kW = 800, kH = 600, kBlock = 8;
constexpr float kSide = 0.6f;  // how far to either side the film sends the presenter

struct Picture {
  std::vector<uint8_t> rgb;  // kW x kH, top row first
  int32_t At(int32_t x, int32_t y, int c) const { return rgb[(static_cast<size_t>(y) * kW + x) * 3 + c]; }
};

// A box from lo to hi with flat faces, every vertex on one bone.
void AddBox(qimtest::MshGroup& g, const float lo[3], const float hi[3], uint8_t bone) {
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const int axis = f / 2, a = (axis + 1) % 3, b = (axis + 2) % 3;
    const uint16_t base = static_cast<uint16_t>(g.vertices.size());
    for (int k = 0; k < 4; ++k) {
      float p[3];
      p[axis] = n[f][axis] > 0 ? hi[axis] : lo[axis];
      p[a] = (k & 1) != 0 ? hi[a] : lo[a];
      p[b] = (k & 2) != 0 ? hi[b] : lo[b];
      qimtest::MshVertex v;
      v.x = p[0];
      v.y = p[1];
      v.z = p[2];
      v.nx = n[f][0];
      v.ny = n[f][1];
      v.nz = n[f][2];
      g.vertices.push_back(v);
      qimtest::MshSkin s;
      s.bones[0] = bone;
      g.skin.push_back(s);
    }
    const bool outwards = n[f][axis] > 0;
    for (uint16_t k : {0, 1, 2, 1, 3, 2})
      g.triangles.push_back(static_cast<uint16_t>(base + (outwards ? k : (k == 1 ? 2 : (k == 2 ? 1 : k)))));
  }
}

// The fixture presenter: a body and a head on two bones, about as tall as the real one.
std::string PresenterMesh() {
  qimtest::MshFileDesc d;
  d.skeletonId = 901;
  d.bones = {{"root", -1, qimtest::MshIdentity()}, {"upper", 0, qimtest::MshTranslation(0, 0, 1.1f)}};
  d.materials = {qimtest::MshMaterial::Textured(255)};
  qimtest::MshSubObject sub;
  qimtest::MshGroup g;
  const float lo0[3] = {-0.15f, -0.25f, 0.0f}, hi0[3] = {0.15f, 0.25f, 1.1f};
  const float lo1[3] = {-0.15f, -0.15f, 1.15f}, hi1[3] = {0.15f, 0.15f, 1.6f};
  AddBox(g, lo0, hi0, 0);
  AddBox(g, lo1, hi1, 1);
  sub.groups.push_back(g);
  d.subObjects.push_back(sub);
  return qimtest::WriteMshFile(d);
}

// A frame texture: its border ninths in shades of the tint, its centre ninth clear, so that a
// frame drawn over a viewport leaves the viewport showing.
std::string FrameDds(uint32_t tint) {
  const uint32_t size = 48;
  std::vector<uint32_t> px(size * size);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      const uint32_t k = (y / 16) * 3 + x / 16;
      const uint32_t v = 0x60 + k * 0x10;
      px[y * size + x] =
          k == 4 ? 0u
                 : 0xFF000000u | ((v * ((tint >> 16) & 1)) << 16) | ((v * ((tint >> 8) & 1)) << 8) | (v * (tint & 1));
    }
  return qimtest::SerializeDds(qimtest::MakeDdsHeader(qimtest::DdsKind::kA8R8G8B8, size, size, 1),
                               qimtest::PackPixels(qimtest::DdsKind::kA8R8G8B8, size, size, px));
}

std::vector<uint8_t> Blocks(const Picture& p) {
  std::vector<uint8_t> out;
  for (int32_t by = 0; by < kH / kBlock; ++by)
    for (int32_t bx = 0; bx < kW / kBlock; ++bx)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int32_t y = 0; y < kBlock; ++y)
          for (int32_t x = 0; x < kBlock; ++x) sum += p.At(bx * kBlock + x, by * kBlock + y, c);
        out.push_back(static_cast<uint8_t>((sum + kBlock * kBlock / 2) / (kBlock * kBlock)));
      }
  return out;
}

bool ReadPpm(const std::string& path, std::vector<uint8_t>* rgb, int* w, int* h) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int max = 0;
  bool ok = std::fscanf(f, "P6 %d %d %d", w, h, &max) == 3 && max == 255 && std::fgetc(f) != EOF;
  if (ok) {
    rgb->resize(static_cast<size_t>(*w) * *h * 3);
    ok = std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
  }
  std::fclose(f);
  return ok;
}

// A camera picture for the "WebCam" texture: a light wall that darkens from top to bottom, with a
// warm stripe down its middle (the texture is shown turned, so the stripe tells its sides apart).
void PaintCameraPicture(RZ::CWebcamView& view) {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  ASSERT_NE(view.GetTexture(), nullptr);
  ASSERT_TRUE(renderer->LockTexture(view.GetTexture(), bits, pitch));
  const int32_t w = view.GetWidth(), h = view.GetHeight();
  ASSERT_GE(pitch, w * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* px = bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
      const uint8_t v = static_cast<uint8_t>(230 - 100 * y / h);
      const bool stripe = x > w / 4 && x < w / 3;
      px[0] = stripe ? 60 : v;   // blue
      px[1] = stripe ? 140 : v;  // green
      px[2] = v;                 // red
      px[3] = 255;
    }
  renderer->UnlockTexture(view.GetTexture());
}

struct Rect {
  int32_t x0, y0, x1, y1;  // x1, y1 past the end
  bool Holds(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The viewports of the panel frame, as the driver sets them.
void Viewports(Rect* left, Rect* right) {
  const CGameSceneBoxes b = GameSceneBoxes(kW);
  const int32_t ix = kW * 10 / 1024, iy = kH * 10 / 768;
  const int32_t y0 = static_cast<int32_t>(b.top) + iy, y1 = static_cast<int32_t>(b.bottom) - iy;
  *left = {static_cast<int32_t>(b.left0x) + ix, y0, static_cast<int32_t>(b.left1x) - ix, y1};
  *right = {static_cast<int32_t>(b.right0x) + ix, y0, static_cast<int32_t>(b.right1x) - ix, y1};
}

// Pixels of the rectangle where the two pictures differ.
int32_t Differing(const Picture& a, const Picture& b, const Rect& r) {
  int32_t n = 0;
  for (int32_t y = r.y0; y < r.y1; ++y)
    for (int32_t x = r.x0; x < r.x1; ++x)
      if (a.At(x, y, 0) != b.At(x, y, 0) || a.At(x, y, 1) != b.At(x, y, 1) || a.At(x, y, 2) != b.At(x, y, 2)) ++n;
  return n;
}

// Pixels of the rectangle as dark as the presenter's black outline (the camera picture, the frames
// and the keys are all lighter).
int32_t Dark(const Picture& p, const Rect& r) {
  int32_t n = 0;
  for (int32_t y = r.y0; y < r.y1; ++y)
    for (int32_t x = r.x0; x < r.x1; ++x)
      if (p.At(x, y, 0) < 40 && p.At(x, y, 1) < 40 && p.At(x, y, 2) < 40) ++n;
  return n;
}

// Compares with the golden block averages, or records them.
void MatchGolden(const Picture& p, const std::string& name, const std::string& dump) {
  const std::vector<uint8_t> blocks = Blocks(p);
  const std::string golden = std::string(QIM_SOURCE_DIR) + "/tests/game/shell/golden/" + name + ".ppm";
  if (const char* record = std::getenv("QIM_RECORD_GOLDEN"); record != nullptr && record[0] == '1') {
    std::FILE* f = std::fopen(golden.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n%d %d\n255\n", kW / kBlock, kH / kBlock);
    std::fwrite(blocks.data(), 1, blocks.size(), f);
    std::fclose(f);
    return;
  }
  std::vector<uint8_t> expected;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPpm(golden, &expected, &w, &h)) << golden;
  ASSERT_EQ(expected.size(), blocks.size()) << golden;
  int off = 0, worst = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int d = std::abs(static_cast<int>(blocks[i]) - static_cast<int>(expected[i]));
    worst = std::max(worst, d);
    if (d > 8) ++off;
  }
  // Drivers round a little differently: a few channels may move, none far.
  EXPECT_LE(off, 12) << name << ": block channels off by more than 8 (worst " << worst << "); see " << dump;
  EXPECT_LE(worst, 48) << name << ": see " << dump;
}

TEST(GameSceneGolden, AChannelWrittenByTheGameMovesThePresenterInThePanelFrame) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
  qimtest::ScopedEnv video("SDL_VIDEODRIVER", "x11");
  qimtest::ScopedEnv pacing("QIM_NO_FRAME_PACING", "1");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dumpBase = std::string(cwd) + "/game_scene_outcome";
  qimtest::TempDir data;
  qimtest::ScopedEnv config("QIM_CONFIG_HOME", data.path().c_str());
  data.WriteFile("Data/Meshes/hero.msh", PresenterMesh());
  data.WriteFile("Data/Scene/film.flm", qimtest::OutcomeFilm(1, kSide));  // left or right in the view
  data.WriteFile("Data/Textures/square_button.dds", FrameDds(0x000101u));
  data.WriteFile("Data/Textures/square_button_hole.dds", FrameDds(0x010000u));
  data.WriteFile("Data/Textures/square_button_frame.dds", FrameDds(0x000100u));
  qimtest::ScopedChdir here(data.path());
  qim::fs::ClearFolderCache();

  qim::WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  ASSERT_NE(window, nullptr);
  CShellServices shellServices;
  Picture pictures[2];
  bool started = false;
  {
    qimtest::ScopedEngineServices services(RZ::NullObjectServices(), shellServices);
    started = RZ::EngineStart(kW, kH, window.get(), false, true);
    if (started) {
      RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
      RZ::SetCameraError(RZ::kCameraErrorNone);
      {
        RZ::CWebcamView view;  // no capture handle: the shared pictures
        RZ::CKeysPanel keys(&view, true);
        keys.levelShown = 1;
        PaintCameraPicture(view);
        ASSERT_NE(GetPresenter(), nullptr);
        for (int outcome = 0; outcome < 2; ++outcome) {
          LoadGameScene("film.flm");
          ASSERT_NE(GetGameScene(), nullptr);
          ASSERT_TRUE(GetGameScene()->SetVariable("outcome", static_cast<float>(outcome)));
          // A second of 50 ms frames, drawn as a game draws its panel state. The frame clock is
          // set before every step: the present moves it on by the timer's time, which another test
          // of the process may have left standing.
          for (int frame = 0; frame < 20; ++frame) {
            RZ::testing::SetFrameClock(static_cast<uint32_t>(frame + 1), frame * 50, 50);
            StepGameScene();
            DrawGameScene();
            RZ::BeginFrame();
            keys.Draw(nullptr);
            RZ::EndFrame();
            if (frame == 19) {
              const std::string dump = dumpBase + std::to_string(outcome);
              ASSERT_TRUE(DumpBackBuffer(dump + ".ppm"));
              DumpBackBuffer(dump + ".png");
              int w = 0, h = 0;
              ASSERT_TRUE(ReadPpm(dump + ".ppm", &pictures[outcome].rgb, &w, &h));
              ASSERT_EQ(w, kW);
              ASSERT_EQ(h, kH);
            }
            RZ::PresentFrame();
          }
          const RZ::CSceneElement* at = GetGameScene()->GetSetObject(0)->GetCurrentElement();
          ASSERT_NE(at, nullptr);
          EXPECT_EQ(at->GetId(), 10 + outcome);
        }
        LoadGameScene(nullptr);
      }
      RZ::SetCaptureRenderer(nullptr);
      RZ::EngineStop();
    }
  }
  RZ::testing::SetFrameClock(0, 0);
  RZ::SetSceneTickTime(0);
  RZ::DisplayModes16().Clear();
  RZ::DisplayModes32().Clear();
  if (!started) GTEST_SKIP() << "no GL device";
  if (HasFatalFailure()) return;

  // Inside each viewport the presenter stands in the left half for outcome 0 and in the right half
  // for outcome 1 (its outline shows in both the scene and the silhouettes), and both halves change.
  Rect left{}, right{};
  Viewports(&left, &right);
  for (const Rect& r : {left, right}) {
    const int32_t mid = (r.x0 + r.x1) / 2;
    const Rect halves[2] = {{r.x0, r.y0, mid, r.y1}, {mid, r.y0, r.x1, r.y1}};
    for (int side = 0; side < 2; ++side) {
      const Rect& half = halves[side];
      const int32_t area = (half.x1 - half.x0) * (half.y1 - half.y0);
      EXPECT_GT(Differing(pictures[0], pictures[1], half), area / 50)
          << "viewport half at x " << half.x0 << ".." << half.x1 << "; see " << dumpBase << "*.png";
      EXPECT_GT(Dark(pictures[side], half), 200) << "outcome " << side << " at x " << half.x0 << ".." << half.x1;
      EXPECT_LT(Dark(pictures[1 - side], half), 20) << "outcome " << 1 - side << " at x " << half.x0 << ".." << half.x1;
    }
  }
  // Outside the viewports (the camera picture, the frames, the keys and the message) nothing moves.
  int32_t outside = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      if (left.Holds(x, y) || right.Holds(x, y)) continue;
      for (int c = 0; c < 3; ++c)
        if (pictures[0].At(x, y, c) != pictures[1].At(x, y, c)) {
          ++outside;
          break;
        }
    }
  EXPECT_EQ(outside, 0) << "see " << dumpBase << "*.png";

  for (int outcome = 0; outcome < 2; ++outcome)
    MatchGolden(pictures[outcome], "game_scene_outcome" + std::to_string(outcome),
                dumpBase + std::to_string(outcome) + ".png");
}

}  // namespace

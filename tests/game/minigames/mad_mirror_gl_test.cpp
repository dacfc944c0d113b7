// MadMirror on OpenGL: with the identity map (no map file: every byte comes from the identity
// map) the four warped lattices show the camera picture as the camera view itself draws it, to
// within 2 steps a channel over the whole 800 x 600 screen (the map's bytes quantise the texture
// coordinates to 1/255, and the lattice interpolates them linearly).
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
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/texture_cache.h"
#include "game/minigames/mad_mirror/mad_mirror_game.h"
#include "game/shell/frame_dump.h"
#include "platform/window/window.h"
#include "tests/support/engine_services.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

bool ReadPpm(const std::string& path, std::vector<uint8_t>* rgb) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int w = 0, h = 0, max = 0;
  bool ok =
      std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && std::fgetc(f) != EOF && w == kW && h == kH;
  if (ok) {
    rgb->resize(static_cast<size_t>(w) * h * 3);
    ok = std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
  }
  std::fclose(f);
  return ok;
}

// A smooth picture in both directions: red across, green down, blue along the diagonal.
bool PaintPicture(RZ::CTextureRecord* texture, int32_t width, int32_t height) {
  D3DLOCKED_RECT locked{};
  if (texture == nullptr || !RZ::LockTexture(texture, &locked) || locked.pBits == nullptr) return false;
  for (int32_t y = 0; y < height; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r = static_cast<uint32_t>(40 + 170 * x / (width - 1));
      const uint32_t g = static_cast<uint32_t>(30 + 190 * y / (height - 1));
      const uint32_t b = static_cast<uint32_t>(60 + 120 * (x + y) / (width + height - 2));
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  RZ::UnlockTexture(texture);
  return true;
}

TEST(MadMirrorGl, TheIdentityMirrorDrawsTheCameraPictureAsTheViewDoes) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
  qimtest::ScopedEnv video("SDL_VIDEODRIVER", "x11");
  qimtest::ScopedEnv pacing("QIM_NO_FRAME_PACING", "1");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string base = std::string(cwd) + "/mad_mirror_identity";
  qimtest::TempDir data;
  data.WriteFile("Data/.keep", "");
  qimtest::ScopedEnv config("QIM_CONFIG_HOME", data.path().c_str());
  qimtest::ScopedChdir here(data.path());

  qim::WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  ASSERT_NE(window, nullptr);
  // No shell services: the view needs no shared pictures and no game scene here.
  qimtest::ScopedEngineServices services;
  const bool started = RZ::EngineStart(kW, kH, window.get(), false, true);
  bool painted = false, viewDumped = false, mirrorDumped = false;
  if (started) {
    RZ::ICaptureRenderer* const renderer = RZ::GetCaptureRenderer();
    const int32_t cameraError = RZ::GetCameraError();
    RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
    RZ::SetCameraError(RZ::kCameraErrorNone);
    {
      RZ::CWebcamView view;  // no camera: a still 320 x 240 picture, painted here
      painted = PaintPicture(view.GetTexture(), view.GetWidth(), view.GetHeight());
      for (int frame = 0; frame < 2; ++frame) {
        RZ::ClearTarget(0xFF000000u, true);
        RZ::BeginFrame();
        view.Draw(CColor(0xFFFFFFFFu));
        RZ::EndFrame();
        if (frame == 1) viewDumped = DumpBackBuffer(base + "_view.ppm");
        RZ::PresentFrame();
      }
      CMadMirrorGame game(&view);
      for (int frame = 0; frame < 2; ++frame) {
        RZ::ClearTarget(0xFF000000u, true);
        RZ::BeginFrame();
        CMadMirrorGame::DrawMirrorPhoto(&game);
        RZ::EndFrame();
        if (frame == 1) {
          mirrorDumped = DumpBackBuffer(base + "_mirror.ppm");
          DumpBackBuffer(base + "_mirror.png");
        }
        RZ::PresentFrame();
      }
    }
    RZ::SetCaptureRenderer(renderer);
    RZ::SetCameraError(cameraError);
    RZ::EngineStop();
  }
  if (!started) GTEST_SKIP() << "no GL device";
  ASSERT_TRUE(painted);
  ASSERT_TRUE(viewDumped);
  ASSERT_TRUE(mirrorDumped);
  std::vector<uint8_t> view, mirror;
  ASSERT_TRUE(ReadPpm(base + "_view.ppm", &view));
  ASSERT_TRUE(ReadPpm(base + "_mirror.ppm", &mirror));
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < view.size(); ++i) {
    const int d = std::abs(static_cast<int>(view[i]) - static_cast<int>(mirror[i]));
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  const size_t pixel = worstAt / 3;
  EXPECT_LE(worst, 2) << "at (" << pixel % kW << ", " << pixel / kW << ") channel " << worstAt % 3 << "; see " << base
                      << "_mirror.png";
  // The picture is there at all: its corners differ.
  EXPECT_NE(view[0], view[(static_cast<size_t>(kW) * kH - 1) * 3]);
}

}  // namespace

// MadMirror: one frame of the game at 800 x 600 (the key panel's update and the four warped
// lattices of 10,000 screen vertices and 19,602 triangles each drawn), on the recording device
// (CPU time of the game and the drawing code) and on the GL device (wall time; run under
// xvfb-run for llvmpipe); and the lattices rebuilt from a map, as on every change of mirror.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/render/engine_start.h"
#include "engine/render/object_services.h"
#include "game/minigames/mad_mirror/mad_mirror_game.h"
#include "game/minigames/mad_mirror/mirror_map.h"
#include "game/shell/shell_services.h"
#include "platform/window/window.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

void BM_MadMirrorFrame(benchmark::State& state) {
  const bool gl = state.range(0) != 0;
  if (gl) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) {
      state.SkipWithError("no display");
      return;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("QIM_D3D9_BACKEND");
  } else {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("QIM_D3D9_BACKEND", "recording", 1);
  }
  setenv("QIM_NO_FRAME_PACING", "1", 1);
  qim::WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  CShellServices shell;
  RZ::SetObjectServices(&RZ::NullObjectServices());
  RZ::SetShellServices(&shell);
  if (window == nullptr || !RZ::EngineStart(kW, kH, window.get(), false, true)) {
    RZ::SetShellServices(nullptr);
    RZ::SetObjectServices(nullptr);
    state.SkipWithError("no device");
    return;
  }
  RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
  RZ::SetCameraError(RZ::kCameraErrorNone);
  {
    RZ::CWebcamView view;  // no camera: a still 320 x 240 picture
    CMadMirrorGame game(&view);
    for (int i = 0; i < 90; ++i) game.Update(1.0f / 60.0f);  // past the fade-in
    for (auto _ : state) {
      game.Update(1.0f / 60.0f);
      game.Draw();
    }
  }
  RZ::SetCaptureRenderer(nullptr);
  RZ::EngineStop();
  RZ::SetShellServices(nullptr);
  RZ::SetObjectServices(nullptr);
}
BENCHMARK(BM_MadMirrorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MirrorLatticesFromMap(benchmark::State& state) {
  std::vector<uint8_t> map(kMirrorMapBytes);
  for (int32_t i = 0; i < kMirrorMapBytes; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7) & 0xFF);
  std::vector<RZ::CFreeFormVertex> vertices(kMirrorMeshVertices);
  for (auto _ : state) {
    for (int32_t q = 0; q < 4; ++q) FillMirrorMesh(q, map.data(), 0, kW, kH, vertices.data());
    benchmark::DoNotOptimize(vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * 4 * kMirrorMeshVertices);
}
BENCHMARK(BM_MirrorLatticesFromMap)->Unit(benchmark::kMicrosecond);

}  // namespace

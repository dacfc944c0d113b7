// One frame of SoapBubble in play at 800 x 600 on the recording device: the scripted camera's
// frame and the camera update, the clouds, the gift and bubbles with their touch tests and
// wobbles, the score labels, the score bar, then the frame's end and present. The walls of fame
// live in a temporary documents folder; the pictures, the gift's mesh and the font come from the
// sample data folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/scripted_camera.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/clock.h"
#include "engine/objects/object_services.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "game/minigames/soap_bubble/soap_bubble_game.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/shell_services.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"

// No scene is loaded in the benchmark: the driver's calls do nothing.
__attribute__((weak)) void LoadGameScene(const char*) {}
__attribute__((weak)) int32_t StepGameScene() { return 0; }
__attribute__((weak)) void DrawGameScene() {}
__attribute__((weak)) void SetGameSceneDrawHook(void (*)()) {}
__attribute__((weak)) RZ::CScene* GetGameScene() { return nullptr; }

namespace {

constexpr float kDt = 1.0f / 60.0f;

void UseTemporaryDocuments() {
  static std::string folder;
  if (!folder.empty()) return;
  char pattern[] = "/tmp/qim-bench-soap-XXXXXX";
  if (mkdtemp(pattern) != nullptr) folder = pattern;
  setenv("QIM_DOCUMENTS_DIR", folder.c_str(), 1);
}

int32_t g_now = 0;

void Frame(CSoapBubbleGame& game) {
  g_now += 17;
  AdvanceManualClock(17'000'000);
  RZ::PumpScriptedCamera(g_now);
  game.Update(kDt);
  game.Draw();
}

void StartPlay(CSoapBubbleGame& game) {
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(game);
}

void BM_SoapBubbleFrame(benchmark::State& state) {
  UseTemporaryDocuments();
  setenv("QIM_D3D9_BACKEND", "recording", 1);
  char old[4096];
  if (getcwd(old, sizeof old) == nullptr || chdir(QIM_SAMPLE_DATA_DIR) != 0) {
    state.SkipWithError("no sample data folder (build the sample_data target)");
    return;
  }
  qim::fs::ClearFolderCache();
  SetManualClock(0);
  InitTimer();
  static CShellServices shellServices;
  RZ::SetObjectServices(&RZ::ObjectFloorServices());
  RZ::SetShellServices(&shellServices);
  if (!RZ::EngineStart(800, 600, nullptr, true, true)) {
    state.SkipWithError("no recording device");
    return;
  }
  qim::d3d9::SetRecording(RZ::GetRenderDevice(), false);
  RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
  LoadSharedUiResources();
  // A player moving over a third of the picture all the time.
  RZ::CCameraScript script;
  script.background = RZ::CCameraScript::Background::kNoise;
  script.spans.push_back({0, int64_t{1} << 40, true, 8, 6, 24, 26});
  RZ::InstallScriptedCamera(script);
  RZ::StartWebcam();
  {
    auto view = std::make_unique<RZ::CWebcamView>();
    auto game = std::make_unique<CSoapBubbleGame>(view.get());
    game->GetKeyPanel()->LevelKey().counterValue = 2;  // three bubbles
    StartPlay(*game);
    int64_t events = 0;
    for (auto _ : state) {
      Frame(*game);
      if (game->GetState() != CMiniGame::STATE_PLAY) {
        state.PauseTiming();
        events += game->GetGiftCount() + game->GetTouchCount() + game->GetBurstCount();
        StartPlay(*game);
        state.ResumeTiming();
      }
    }
    events += game->GetGiftCount() + game->GetTouchCount() + game->GetBurstCount();
    state.counters["events"] = static_cast<double>(events);
    game.reset();
    view.reset();
  }
  FreeSharedUiResources();
  RZ::SetCaptureRenderer(nullptr);
  RZ::EngineStop();
  RZ::SetShellServices(nullptr);
  RZ::SetObjectServices(nullptr);
  if (chdir(old) != 0) state.SkipWithError("chdir back");
}
BENCHMARK(BM_SoapBubbleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// One frame of a RunningMan race (update + draw + present) at 800 x 600 on the recording device,
// with the runner, track, flag, backdrop and race animations of the sample data folder and a
// scripted player flapping both arms. The race runs on level 2 (580 units), so restarts are rare;
// a finished race starts again outside the timing. The wall of fame lives in a temporary
// documents folder.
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
#include "engine/render/frame_bracket.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "game/minigames/running_man/running_man_game.h"
#include "game/shell/game_scene.h"
#include "game/shell/shell_services.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"

namespace {

constexpr int32_t kStepMs = 33;

void UseTemporaryDocuments() {
  static std::string folder;
  if (!folder.empty()) return;
  char pattern[] = "/tmp/qim-bench-running-man-XXXXXX";
  if (mkdtemp(pattern) != nullptr) folder = pattern;
  setenv("QIM_DOCUMENTS_DIR", folder.c_str(), 1);
}

// Both arms sweeping up and down below the keys, one grid row per camera frame.
RZ::CCameraScript FlappingPlayer() {
  RZ::CCameraScript script;  // 352 x 288 at 30 frames per second
  script.background = RZ::CCameraScript::Background::kNoise;
  const int64_t frameMs = 1000 / script.fps;
  for (int64_t i = 0; i < 20000; ++i) {
    const int32_t phase = static_cast<int32_t>(i % 40);
    const int32_t row = 8 + (phase < 20 ? phase : 40 - phase);
    const int64_t from = i * frameMs, until = from + frameMs;
    script.spans.push_back({from, until, true, 0, row, 2, row + 2});
    script.spans.push_back({from, until, true, 39, row, 41, row + 2});
  }
  return script;
}

void StartRace(CRunningManGame& game, int32_t& now) {
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.Reset();
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CRunningManGame::RUN_RUNNING; ++i) {
    now += kStepMs;
    AdvanceManualClock(int64_t{kStepMs} * 1'000'000);
    RZ::PumpScriptedCamera(now);
    game.Update(kStepMs * 0.001f);
    game.Draw();
  }
}

void BM_RunningManRaceFrame(benchmark::State& state) {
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
  static CShellServices shell;
  RZ::SetObjectServices(&RZ::ObjectFloorServices());
  RZ::SetShellServices(&shell);
  if (!RZ::EngineStart(800, 600, nullptr, true, true)) {
    state.SkipWithError("no recording device");
    return;
  }
  qim::d3d9::SetRecording(RZ::GetRenderDevice(), false);
  RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
  RZ::InstallScriptedCamera(FlappingPlayer());
  RZ::StartWebcam();
  {
    auto view = std::make_unique<RZ::CWebcamView>();
    auto game = std::make_unique<CRunningManGame>(view.get());
    int32_t now = 0;
    StartRace(*game, now);
    if (game->GetState() != CRunningManGame::RUN_RUNNING) state.SkipWithError("the race did not start");
    int restarts = 0;
    for (auto _ : state) {
      now += kStepMs;
      AdvanceManualClock(int64_t{kStepMs} * 1'000'000);
      RZ::PumpScriptedCamera(now);
      game->Update(kStepMs * 0.001f);
      game->Draw();  // presents
      if (game->GetState() == CRunningManGame::RUN_RESULT) {
        state.PauseTiming();
        StartRace(*game, now);
        ++restarts;
        state.ResumeTiming();
      }
    }
    state.counters["runner_x"] = game->GetRunnerPosition().x;
    state.counters["restarts"] = restarts;
    game.reset();
    view.reset();
  }
  RZ::SetCaptureRenderer(nullptr);
  RZ::EngineStop();
  RZ::SetShellServices(nullptr);
  RZ::SetObjectServices(nullptr);
  if (chdir(old) != 0) state.SkipWithError("chdir back");
}
BENCHMARK(BM_RunningManRaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

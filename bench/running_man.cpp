// One frame of a RunningMan race (update + draw + present) at 800 x 600 on the recording device,
// with the runner, track, flag, backdrop and race animations of the sample data folder and a
// scripted player flapping both arms. The race runs on level 2 (580 units), so restarts are rare;
// a finished race starts again outside the timing. The wall of fame lives in a temporary
// documents folder.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/engine_bench.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "game/minigames/running_man/running_man_game.h"
#include "game/shell/game_scene.h"

namespace {

constexpr int32_t kStepMs = 33;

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

void StartRace(qimbench::CEngineBench& bench, CRunningManGame& game) {
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.Reset();
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CRunningManGame::RUN_RUNNING; ++i) {
    bench.Step(kStepMs);
    game.Update(kStepMs * 0.001f);
    game.Draw();
  }
}

void BM_RunningManRaceFrame(benchmark::State& state) {
  qimbench::CEngineBench bench(state, QIM_SAMPLE_DATA_DIR, FlappingPlayer(), true);
  if (!bench.Started()) return;
  {
    auto view = std::make_unique<RZ::CWebcamView>();
    auto game = std::make_unique<CRunningManGame>(view.get());
    StartRace(bench, *game);
    if (game->GetState() != CRunningManGame::RUN_RUNNING) state.SkipWithError("the race did not start");
    int restarts = 0;
    for (auto _ : state) {
      bench.Step(kStepMs);
      game->Update(kStepMs * 0.001f);
      game->Draw();  // presents
      if (game->GetState() == CRunningManGame::RUN_RESULT) {
        state.PauseTiming();
        StartRace(bench, *game);
        ++restarts;
        state.ResumeTiming();
      }
    }
    state.counters["runner_x"] = game->GetRunnerPosition().x;
    state.counters["restarts"] = restarts;
    game.reset();
    view.reset();
  }
}
BENCHMARK(BM_RunningManRaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

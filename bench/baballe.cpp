// One frame of Baballe at 800 x 600 on the recording device, with the sample data folder: the
// camera update, the rules (sub-steps, motion queries against the ball), the ball and item meshes,
// the grass, the score bar and the present. The walls of fame live in a temporary documents
// folder.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/engine_bench.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/text/text_table.h"
#include "game/minigames/baballe/baballe_game.h"

#ifndef QIM_SAMPLE_DATA_DIR
#define QIM_SAMPLE_DATA_DIR ""
#endif

namespace {

constexpr float kDt = 1.0f / 30.0f;

// One loop frame: a camera frame, the game's update and draw (which presents).
void Frame(qimbench::CEngineBench& bench, CBaballeGame& game) {
  bench.Step(34);
  game.Update(kDt);
  game.Draw();
}

// A hand moving over the lower middle of the picture, where the ball falls and rolls.
RZ::CCameraScript Hand() { return qimbench::MovingPlayer(14, 20, 20, 31); }

void StartPlay(qimbench::CEngineBench& bench, CBaballeGame& game) {
  game.GetKeyPanel()->LevelKey().counterValue = 2;  // both items
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(bench, game);
}

void BM_BaballePlayFrame(benchmark::State& state) {
  qimbench::CEngineBench bench(state, QIM_SAMPLE_DATA_DIR, Hand(), true);
  if (!bench.Started()) return;
  LoadTextTable();
  RZ::CWebcamView view;
  CBaballeGame game(&view);
  StartPlay(bench, game);
  if (game.GetState() != CMiniGame::STATE_PLAY) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state) {
    Frame(bench, game);
    if (game.GetState() != CMiniGame::STATE_PLAY) {
      state.PauseTiming();
      StartPlay(bench, game);
      state.ResumeTiming();
    }
  }
  state.counters["ball_distance"] = game.GetBall().distance;
}
BENCHMARK(BM_BaballePlayFrame)->Unit(benchmark::kMicrosecond);

void BM_BaballePanelFrame(benchmark::State& state) {
  qimbench::CEngineBench bench(state, QIM_SAMPLE_DATA_DIR, Hand(), true);
  if (!bench.Started()) return;
  LoadTextTable();
  RZ::CWebcamView view;
  CBaballeGame game(&view);
  for (auto _ : state) {
    Frame(bench, game);
    if (game.GetState() != CMiniGame::STATE_PANEL) {
      state.PauseTiming();
      game.Restart();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BaballePanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

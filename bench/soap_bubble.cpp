// One frame of SoapBubble in play at 800 x 600 on the recording device: the scripted camera's
// frame and the camera update, the clouds, the gift and bubbles with their touch tests and
// wobbles, the score labels, the score bar, then the frame's end and present. The walls of fame
// live in a temporary documents folder; the pictures, the gift's mesh and the font come from the
// sample data folder.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/engine_bench.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "game/minigames/soap_bubble/soap_bubble_game.h"
#include "game/shell/game_scene.h"

// No scene is loaded in the benchmark: the driver's calls do nothing.
__attribute__((weak)) void LoadGameScene(const char*) {}
__attribute__((weak)) int32_t StepGameScene() { return 0; }
__attribute__((weak)) void DrawGameScene() {}
__attribute__((weak)) void SetGameSceneDrawHook(void (*)()) {}
__attribute__((weak)) RZ::CScene* GetGameScene() { return nullptr; }

namespace {

constexpr float kDt = 1.0f / 60.0f;

void Frame(qimbench::CEngineBench& bench, CSoapBubbleGame& game) {
  bench.Step(17);
  game.Update(kDt);
  game.Draw();
}

void StartPlay(qimbench::CEngineBench& bench, CSoapBubbleGame& game) {
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CMiniGame::STATE_PLAY; ++i) Frame(bench, game);
}

void BM_SoapBubbleFrame(benchmark::State& state) {
  // A player moving over a third of the picture all the time.
  qimbench::CEngineBench bench(state, QIM_SAMPLE_DATA_DIR, qimbench::MovingPlayer(8, 6, 24, 26), true);
  if (!bench.Started()) return;
  const qimbench::CSharedUi ui;
  {
    auto view = std::make_unique<RZ::CWebcamView>();
    auto game = std::make_unique<CSoapBubbleGame>(view.get());
    game->GetKeyPanel()->LevelKey().counterValue = 2;  // three bubbles
    StartPlay(bench, *game);
    int64_t events = 0;
    for (auto _ : state) {
      Frame(bench, *game);
      if (game->GetState() != CMiniGame::STATE_PLAY) {
        state.PauseTiming();
        events += game->GetGiftCount() + game->GetTouchCount() + game->GetBurstCount();
        StartPlay(bench, *game);
        state.ResumeTiming();
      }
    }
    events += game->GetGiftCount() + game->GetTouchCount() + game->GetBurstCount();
    state.counters["events"] = static_cast<double>(events);
    game.reset();
    view.reset();
  }
}
BENCHMARK(BM_SoapBubbleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

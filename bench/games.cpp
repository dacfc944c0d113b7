// CleanScreen's wipe over a camera frame in which about a third of the pixels move (the band of a
// sweeping arm), and one update of each game in its play state. The walls of fame live in a
// temporary documents folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "game/minigames/clean_screen/clean_screen_game.h"
#include "game/minigames/clean_screen/clean_screen_wipe.h"
#include "game/minigames/yellow_vs_red/yellow_vs_red_game.h"
#include "game/shell/game_scene.h"

// No scene is loaded in the benchmark: the driver's calls do nothing.
__attribute__((weak)) void LoadGameScene(const char*) {}
__attribute__((weak)) int32_t StepGameScene() { return 0; }
__attribute__((weak)) void DrawGameScene() {}
__attribute__((weak)) void SetGameSceneDrawHook(void (*)()) {}
__attribute__((weak)) RZ::CScene* GetGameScene() { return nullptr; }

namespace {

void UseTemporaryDocuments() {
  static std::string folder;
  if (!folder.empty()) return;
  char pattern[] = "/tmp/qim-bench-games-XXXXXX";
  if (mkdtemp(pattern) != nullptr) folder = pattern;
  setenv("QIM_DOCUMENTS_DIR", folder.c_str(), 1);
}

void BM_CleanScreenWipe(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0));
  const int32_t h = static_cast<int32_t>(state.range(1));
  std::vector<uint8_t> difference(static_cast<size_t>(w) * h, 0);
  std::mt19937 random(3);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = w / 3; c < 2 * w / 3; ++c) difference[static_cast<size_t>(r) * w + c] = 20 + (random() & 127);
  std::vector<uint8_t> layer(difference.size(), 255);
  int32_t wiped = 0;
  int frames = 0;
  for (auto _ : state) {
    wiped += WipeLayer(difference.data(), w, h, {0, 0, w, h}, layer.data());
    if (++frames == 22) {  // the band is wiped through: cover it again
      std::fill(layer.begin(), layer.end(), uint8_t{255});
      frames = 0;
    }
    benchmark::DoNotOptimize(layer.data());
  }
  benchmark::DoNotOptimize(wiped);
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_CleanScreenWipe)->Args({352, 288})->Args({320, 240})->Args({640, 480})->Unit(benchmark::kMicrosecond);

template <class TGame>
void StartPlay(TGame& game) {
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CMiniGame::STATE_PLAY; ++i) game.Update(1.0f / 60.0f);
}

template <class TGame>
void BM_GameUpdate(benchmark::State& state) {
  UseTemporaryDocuments();
  RZ::CWebcamView view(nullptr, nullptr);
  TGame game(&view);
  StartPlay(game);
  for (auto _ : state) {
    game.Update(1.0f / 60.0f);
    if (game.GetState() != CMiniGame::STATE_PLAY) {
      state.PauseTiming();
      StartPlay(game);
      state.ResumeTiming();
    }
  }
}
BENCHMARK_TEMPLATE(BM_GameUpdate, CYellowVsRedGame)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_GameUpdate, CCleanScreenGame)->Unit(benchmark::kMicrosecond);

}  // namespace

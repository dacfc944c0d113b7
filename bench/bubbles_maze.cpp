// One BubblesMaze frame (update + draw) in play at 800 x 600 on the recording device, over a level
// whose every cell holds a bubble, with the player moving beside the wall: every visible
// bubble's touch box is scanned whole on every camera frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/engine_bench.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "game/minigames/bubbles_maze/bubbles_maze_game.h"
#include "game/shell/game_scene.h"

// No scene is loaded in the benchmark: the driver's calls do nothing.
__attribute__((weak)) void LoadGameScene(const char*) {}
__attribute__((weak)) int32_t StepGameScene() { return 0; }
__attribute__((weak)) void DrawGameScene() {}
__attribute__((weak)) void SetGameSceneDrawHook(void (*)()) {}
__attribute__((weak)) RZ::CScene* GetGameScene() { return nullptr; }

namespace {

// A data folder with a font, the interface and bubble pictures, the key masks and a level of
// 4000 full rows (about 40 minutes of play at level 0).
std::string MakeData() {
  const std::string root = qimbench::TemporaryFolder("qim_bench_bubbles_");
  if (root.empty()) return root;
  qimbench::WriteFixtureFontAndInterface(root);
  for (const char* name : {"key_empty.dds", "key_full.dds", "border.dds", "border_highlited.dds"})
    qimbench::WriteDataFile(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF406080u));
  qimbench::WriteDataFile(root, "Data/Textures/bubble_blue.dds", qimtest::SolidArgbDds(64, 64, 0xC02060FFu));
  qimbench::WriteDataFile(root, "Data/Textures/bubble_red.dds", qimtest::SolidArgbDds(64, 64, 0xC0FF2020u));
  for (int n = 1; n <= 7; ++n)
    qimbench::WriteDataFile(root, "Data/Mask/sphere_" + std::to_string(n) + ".raw",
                            std::string(static_cast<size_t>(n * n), '\1'));
  std::string level(4000 * 17, '\0');
  for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<char>(i % 2);
  qimbench::WriteDataFile(root, "Data/Bubbles/level_1.raw", level);
  return root;
}

void BM_BubblesMazeFrame(benchmark::State& state) {
  // The player moves at the picture's left edge, beside the wall (a third of a column wide).
  qimbench::CEngineBench bench(state, MakeData(), qimbench::MovingPlayer(0, 60, 4, 280, false), false);
  if (!bench.Started()) return;
  const qimbench::CSharedUi ui;
  RZ::CWebcamView view;
  CBubblesMazeGame game(&view);
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CMiniGame::STATE_PLAY; ++i) {
    bench.Step(34);
    game.Update(0.034f);
  }
  // Into the wall: the screen full of bubbles.
  for (int i = 0; i < 200; ++i) {
    bench.Step(34);
    game.Update(0.034f);
  }
  if (game.GetState() != CMiniGame::STATE_PLAY || game.GetRows() != 4000) {
    state.SkipWithError("the game did not reach its play state");
    return;
  }
  for (auto _ : state) {
    bench.Step(34);
    game.Update(0.034f);
    game.Draw();  // presents
  }
  state.counters["pops"] = game.GetPops();
  state.counters["fouls"] = game.GetFouls();
}
BENCHMARK(BM_BubblesMazeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

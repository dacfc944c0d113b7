#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/engine_bench.h"
#include "capture/webcam_view.h"
#include "game/shell/game_select_menu.h"
#include "game/shell/main_menu.h"

namespace {

const char* const kTitles[] = {"GAME_A", "GAME_B", "GAME_C", "GAME_D", "GAME_E", "GAME_F",
                               "GAME_G", "GAME_H", "GAME_I", "GAME_J", "GAME_K"};

// A data folder with a font, the interface pictures, the menu background and eleven icons.
std::string MakeData() {
  const std::string root = qimbench::TemporaryFolder("qim_bench_menu_");
  if (root.empty()) return root;
  qimbench::WriteFixtureFontAndInterface(root);
  for (const char* name : {"key_empty.dds", "key_full.dds", "blue.dds", "border.dds", "border_highlited.dds"})
    qimbench::WriteDataFile(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF406080u));
  for (int n = 1; n <= 7; ++n)
    qimbench::WriteDataFile(root, "Data/Mask/sphere_" + std::to_string(n) + ".raw",
                            std::string(static_cast<size_t>(n * n), '\1'));
  for (const char* title : kTitles)
    qimbench::WriteDataFile(root, std::string("Data/Textures/Games/") + title + ".dds",
                            qimtest::SolidArgbDds(64, 64, 0xFF60A040u));
  return root;
}

// The engine with the carousel's eleven fixture games for the length of one benchmark, with
// motion over the right arrow's cells, so that it keeps filling and the icons slide.
class CFrontEndRig {
 public:
  explicit CFrontEndRig(benchmark::State& state)
      : m_Bench(state, MakeData(), qimbench::MovingPlayer(35, 11, 41, 17), false) {
    std::vector<CGameChoice> choices;
    for (const char* title : kTitles) choices.push_back({title, nullptr});
    SetGameChoices(choices);
  }
  ~CFrontEndRig() { SetGameChoices({}); }
  bool Started() const { return m_Bench.Started(); }
  void Step(int32_t ms) { m_Bench.Step(ms); }

 private:
  qimbench::CEngineBench m_Bench;
};

void BM_MainMenuFrame(benchmark::State& state) {
  CFrontEndRig rig(state);
  if (!rig.Started()) return;
  RZ::CWebcamView view;
  CMainMenu menu;
  ShowPointer(true);
  for (auto _ : state) {
    AdvanceManualClock(16'000'000);
    menu.Update(0.016f);
    menu.Draw();  // presents
  }
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_CarouselFrame(benchmark::State& state) {
  CFrontEndRig rig(state);
  if (!rig.Started()) return;
  RZ::CWebcamView view;
  CGameSelectMenu carousel;
  for (auto _ : state) {
    rig.Step(34);  // one camera frame per loop frame
    carousel.Update(0.034f);
    carousel.Draw();  // presents
  }
  // How far the carousel turned while the right arrow kept filling (it turns about every 0.8 s).
  state.counters["turned_to"] = carousel.GetCurrent();
}
BENCHMARK(BM_CarouselFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

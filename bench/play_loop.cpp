/*
 * Times one frame of the play loop on a synthetic moving camera picture and splits it into four
 * consecutive stages: camera step and motion update, key panel with the clear and the picture,
 * score and pointer drawing, then the flush and present. MakeData prepares the folder the engine
 * bench starts from. Stage times are summed over the iterations and reported as shares of their
 * total.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/support/engine_bench.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/render/frame_bracket.h"

namespace {

// A data folder with a font and the interface pictures, made once.
std::string MakeData() {
  const std::string root = qimbench::TemporaryFolder("qim_bench_play_");
  // An empty path is passed on before any fixture is written.
  if (root.empty()) return root;
  qimbench::WriteFixtureFontAndInterface(root);
  for (const char* name : {"key_empty.dds", "key_full.dds"})
    qimbench::WriteDataFile(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF406080u));
  return root;
}

void BM_PlayLoopFrame(benchmark::State& state) {
  // The shell's services as the program registers them: the present runs the frame callback.
  qimbench::CEngineBench bench(state, MakeData(), qimbench::MovingPlayer(12, 4, 20, 12), false);
  if (!bench.Started()) return;
  {
    // The block ends the view and panel while bench is still alive.
    auto view = std::make_unique<RZ::CWebcamView>();
    RZ::CKeysPanel panel(view.get(), false);
    ShowPointer(true);
    using Clock = std::chrono::steady_clock;
    double camera = 0, keys = 0, hud = 0, present = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      // The 34 here and the 0.034f below describe the same frame time and should change together.
      bench.Step(34);  // one camera frame per loop frame
      view->Update(0.034f);
      const auto t1 = Clock::now();
      panel.Update(0.034f);
      RZ::ClearTarget(0xFF000000u, true);
      RZ::BeginFrame();
      view->Draw(CColor());
      panel.Draw(nullptr);
      const auto t2 = Clock::now();
      DrawScoreBar(1234, 0.5f, true);
      DrawGameMessage();
      DrawPointer();
      const auto t3 = Clock::now();
      RZ::EndFrame();  // queued quads and text
      RZ::PresentFrame();
      const auto t4 = Clock::now();
      camera += std::chrono::duration<double>(t1 - t0).count();
      keys += std::chrono::duration<double>(t2 - t1).count();
      hud += std::chrono::duration<double>(t3 - t2).count();
      present += std::chrono::duration<double>(t4 - t3).count();
    }
    const double total = camera + keys + hud + present;
    // Skips the division when no time was accumulated.
    if (total > 0) {
      state.counters["camera_share"] = camera / total;
      state.counters["keys_picture_share"] = keys / total;
      state.counters["hud_share"] = hud / total;
      state.counters["text_present_share"] = present / total;
    }
    view.reset();
  }
}
BENCHMARK(BM_PlayLoopFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

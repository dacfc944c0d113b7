// One frame of Asteroid in play (update and draw) at 800 x 600 on the recording device: the
// scripted camera's frame and the camera update, 32 meteors painting their ids into the id map,
// the one label query, the hit tests, the level-three zone query, the backdrop, the meteors at
// their wrapped places, the explosions, the zone, the time box and the present.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/engine_bench.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "game/minigames/asteroid/asteroid_game.h"
#include "game/minigames/asteroid/meteor.h"

namespace {

// A data folder with a font, the interface pictures, the game's pictures and its masks.
std::string MakeData() {
  const std::string root = qimbench::TemporaryFolder("qim_bench_asteroid_");
  if (root.empty()) return root;
  qimbench::WriteFixtureFontAndInterface(root);
  for (const std::string name : {"galaxy2.dds", "Asteroid/meteor_1.dds", "Asteroid/meteor_2.dds",
                                 "Asteroid/meteor_3.dds", "Asteroid/explosion.dds"})
    qimbench::WriteDataFile(root, "Data/Textures/" + name, qimtest::SolidArgbDds(128, 128, 0x80FFFFFFu));
  for (int z = 0; z < 3; ++z) {
    qimbench::WriteDataFile(root, "Data/Textures/Asteroid/exclusion_off_" + std::to_string(z) + ".dds",
                            qimtest::SolidArgbDds(128, 128, 0x40FF0000u));
    qimbench::WriteDataFile(root, "Data/Textures/Asteroid/exclusion_on_" + std::to_string(z) + ".dds",
                            qimtest::SolidArgbDds(128, 128, 0x80FF0000u));
    std::string mask(1344, '\0');
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 42; ++c)
        if ((z == 0 && r < 8) || (z == 1 && c >= 30) || (z == 2 && c < 12)) mask[static_cast<size_t>(r * 42 + c)] = 1;
    qimbench::WriteDataFile(root, "Data/Mask/Asteroid/exclusion_mask_" + std::to_string(z) + ".raw", mask);
  }
  for (int n = 1; n <= 8; ++n)
    qimbench::WriteDataFile(root, "Data/Mask/sphere_" + std::to_string(n) + ".raw", std::string(n * n, '\1'));
  return root;
}

// Level 2 in play with 32 meteors that charge too slowly to burst, and a few explosions.
void FillSky(CAsteroidGame& game) {
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 200 && !(game.GetState() == CAsteroidGame::STATE_PLAY && game.GetElapsed() > 1.0f); ++i) {
    game.Update(0.034f);
    for (CMeteor* m = game.GetMeteors(); m != nullptr; m = m->next) m->hitMeter.chargeRate = 1e-6f;
  }
  AsteroidShared().hitRate = 1e-6f;
  while (CountMeteors() < 32) {
    CMeteor* biggest = game.GetMeteors();
    if (biggest == nullptr) break;
    for (CMeteor* m = biggest; m != nullptr; m = m->next)
      if (m->size > biggest->size) biggest = m;
    if (biggest->size <= 3) break;
    biggest->Explode();
  }
  for (CMeteor* m = game.GetMeteors(); m != nullptr; m = m->next) m->hitMeter.chargeRate = 1e-6f;
}

void BM_AsteroidFrame(benchmark::State& state) {
  // A waving arm over a quarter of the picture.
  qimbench::CEngineBench bench(state, MakeData(), qimbench::MovingPlayer(12, 4, 30, 20), false);
  if (!bench.Started()) return;
  {
    auto view = std::make_unique<RZ::CWebcamView>();
    auto game = std::make_unique<CAsteroidGame>(view.get());
    const auto step = [&]() { bench.Step(34); };
    step();
    FillSky(*game);
    for (auto _ : state) {
      step();
      game->Update(0.034f);
      game->Draw();
      if (game->GetState() != CAsteroidGame::STATE_PLAY) {
        state.PauseTiming();
        FillSky(*game);
        state.ResumeTiming();
      }
    }
    state.counters["meteors"] = CountMeteors();
    game.reset();
    view.reset();
  }
}
BENCHMARK(BM_AsteroidFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

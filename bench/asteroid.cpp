// One frame of Asteroid in play (update and draw) at 800 x 600 on the recording device: the
// scripted camera's frame and the camera update, 32 meteors painting their ids into the id map,
// the one label query, the hit tests, the level-three zone query, the backdrop, the meteors at
// their wrapped places, the explosions, the zone, the time box and the present.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/scripted_camera.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/clock.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "game/minigames/asteroid/asteroid_game.h"
#include "game/minigames/asteroid/meteor.h"
#include "game/shell/hud.h"
#include "game/shell/shell_services.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"

namespace {

// Creates the parent folders one by one: the search for '/' starts at 1 so the leading slash never
// yields an empty path. For root /tmp/x and rel Data/Fonts/a.fnt it makes /tmp, /tmp/x,
// /tmp/x/Data and /tmp/x/Data/Fonts. A file that can't be opened is passed over silently, so its
// absence shows only when something reads it.
void Write(const std::string& root, const std::string& rel, const std::string& bytes) {
  const std::string path = root + "/" + rel;
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    qim::fs::MakeFolder(path.substr(0, at));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A data folder with a font, the interface pictures, the game's pictures and its masks.
std::string MakeData() {
  // mkdtemp fills in the X characters in place, so this must be a writable array; the returned
  // pointer refers to it, and the path is copied into root before the array goes away.
  char tmpl[] = "/tmp/qim_bench_asteroid_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  // The empty string is the failure signal that BM_AsteroidFrame tests before it changes
  // directory.
  if (dir == nullptr) return std::string();
  const std::string root = dir;
  qimtest::FntFont font;
  for (char16_t c = 32; c < 127; ++c) font.glyphs.push_back(qimtest::SolidGlyph(c, 10, font.size, 255));
  Write(root, "Data/Fonts/fixture.fnt", qimtest::SerializeFnt(font));
  Write(root, "Data/Fonts/FontSetup.txt",
        "default_font \"Fixture\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");
  for (const char* name : kUiTextureNames)
    Write(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF808080u));
  for (const std::string name : {"galaxy2.dds", "Asteroid/meteor_1.dds", "Asteroid/meteor_2.dds",
                                 "Asteroid/meteor_3.dds", "Asteroid/explosion.dds"})
    Write(root, "Data/Textures/" + name, qimtest::SolidArgbDds(128, 128, 0x80FFFFFFu));
  for (int z = 0; z < 3; ++z) {
    Write(root, "Data/Textures/Asteroid/exclusion_off_" + std::to_string(z) + ".dds",
          qimtest::SolidArgbDds(128, 128, 0x40FF0000u));
    Write(root, "Data/Textures/Asteroid/exclusion_on_" + std::to_string(z) + ".dds",
          qimtest::SolidArgbDds(128, 128, 0x80FF0000u));
    // One byte per cell, 42 columns by 32 rows, stored row by row: 1344 bytes.
    std::string mask(1344, '\0');
    // Mask 0 covers the top 8 rows, mask 1 columns 30 to 41 and mask 2 columns 0 to 11, so they
    // overlap in the upper corners. Row 3, column 5 is byte 3 * 42 + 5 = 131, set in masks 0 and
    // 2.
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 42; ++c)
        if ((z == 0 && r < 8) || (z == 1 && c >= 30) || (z == 2 && c < 12)) mask[static_cast<size_t>(r * 42 + c)] = 1;
    Write(root, "Data/Mask/Asteroid/exclusion_mask_" + std::to_string(z) + ".raw", mask);
  }
  for (int n = 1; n <= 8; ++n) Write(root, "Data/Mask/sphere_" + std::to_string(n) + ".raw", std::string(n * n, '\1'));
  return root;
}

// Level 2 in play with 32 meteors that charge too slowly to burst, and a few explosions.
void FillSky(CAsteroidGame& game) {
  // The level and the full charge are written straight into the keys, so no camera movement is
  // needed to start the game.
  game.GetKeyPanel()->LevelKey().counterValue = 2;
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  // At most 200 updates, 6.8 seconds of game time, so a game that never reaches play cannot hang
  // the benchmark. These updates neither advance the manual clock nor pump the camera.
  for (int i = 0; i < 200 && !(game.GetState() == CAsteroidGame::STATE_PLAY && game.GetElapsed() > 1.0f); ++i) {
    game.Update(0.034f);
    // Repeated after every update so that meteors which have just joined the list are slowed as
    // well.
    for (CMeteor* m = game.GetMeteors(); m != nullptr; m = m->next) m->hitMeter.chargeRate = 1e-6f;
  }
  AsteroidShared().hitRate = 1e-6f;
  // Bursts the largest meteor each time until 32 exist. It gives up when the list is empty or the
  // largest is down to size 3, otherwise the loop might never end.
  while (CountMeteors() < 32) {
    CMeteor* biggest = game.GetMeteors();
    if (biggest == nullptr) break;
    for (CMeteor* m = biggest; m != nullptr; m = m->next)
      if (m->size > biggest->size) biggest = m;
    if (biggest->size <= 3) break;
    biggest->Explode();
  }
  // The pieces made by Explode came after the first slowing, so the whole list is slowed again.
  for (CMeteor* m = game.GetMeteors(); m != nullptr; m = m->next) m->hitMeter.chargeRate = 1e-6f;
}

void BM_AsteroidFrame(benchmark::State& state) {
  setenv("QIM_D3D9_BACKEND", "recording", 1);
  char documents[] = "/tmp/qim_bench_asteroid_docs_XXXXXX";
  if (mkdtemp(documents) != nullptr) setenv("QIM_DOCUMENTS_DIR", documents, 1);
  const std::string data = MakeData();
  char old[4096];
  if (getcwd(old, sizeof old) == nullptr || data.empty() || chdir(data.c_str()) != 0) {
    state.SkipWithError("no data folder");
    return;
  }
  // Cleared after the chdir, so nothing remembered about the former directory is used for the new
  // one.
  qim::fs::ClearFolderCache();
  SetManualClock(0);
  InitTimer();
  // Static because SetShellServices is given its address, which must outlive this function's early
  // returns.
  static CShellServices shellServices;
  RZ::SetObjectServices(&RZ::NullObjectServices());
  RZ::SetShellServices(&shellServices);
  if (!RZ::EngineStart(800, 600, nullptr, true, true)) {
    state.SkipWithError("no recording device");
    return;
  }
  qim::d3d9::SetRecording(RZ::GetRenderDevice(), false);
  RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
  RZ::CCameraScript script;  // 352 x 288 at 30 frames per second
  script.background = RZ::CCameraScript::Background::kNoise;
  // A waving arm over a quarter of the picture.
  script.spans.push_back({0, int64_t{1} << 40, true, 12, 4, 30, 20});
  RZ::InstallScriptedCamera(script);
  RZ::StartWebcam();
  {
    // The inner scope ends the game and the view while the engine still runs. The game is built on
    // the view's pointer, so it is reset first.
    auto view = std::make_unique<RZ::CWebcamView>();
    auto game = std::make_unique<CAsteroidGame>(view.get());
    int32_t now = 0;
    // Moves the clock (nanoseconds) and the script time (milliseconds) by the same 34 ms, matching
    // the 0.034 s given to Update. That is just over the camera's 33.3 ms period, so a new picture
    // is due on every step.
    const auto step = [&]() {
      now += 34;
      AdvanceManualClock(34'000'000);
      RZ::PumpScriptedCamera(now);
    };
    step();
    FillSky(*game);
    for (auto _ : state) {
      step();
      game->Update(0.034f);
      game->Draw();
      // The refill is kept out of the timing; the frame that ended play has already been counted.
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
  RZ::SetCaptureRenderer(nullptr);
  RZ::EngineStop();
  RZ::SetShellServices(nullptr);
  RZ::SetObjectServices(nullptr);
  if (chdir(old) != 0) state.SkipWithError("chdir back");
}
BENCHMARK(BM_AsteroidFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

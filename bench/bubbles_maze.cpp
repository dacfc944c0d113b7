// One BubblesMaze frame (update + draw) in play at 800 x 600 on the recording device, over a level
// whose every cell holds a bubble, with the player moving beside the wall: every visible
// bubble's touch box is scanned whole on every camera frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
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
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "game/minigames/bubbles_maze/bubbles_maze_game.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/shell_services.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"

// No scene is loaded in the benchmark: the driver's calls do nothing.
__attribute__((weak)) void LoadGameScene(const char*) {}
__attribute__((weak)) int32_t StepGameScene() { return 0; }
__attribute__((weak)) void DrawGameScene() {}
__attribute__((weak)) void SetGameSceneDrawHook(void (*)()) {}
__attribute__((weak)) RZ::CScene* GetGameScene() { return nullptr; }

namespace {

void Write(const std::string& root, const std::string& rel, const std::string& bytes) {
  const std::string path = root + "/" + rel;
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    qim::fs::MakeFolder(path.substr(0, at));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A data folder with a font, the interface and bubble pictures, the key masks and a level of
// 4000 full rows (about 40 minutes of play at level 0).
std::string MakeData() {
  char tmpl[] = "/tmp/qim_bench_bubbles_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return std::string();
  const std::string root = dir;
  qimtest::FntFont font;
  for (char16_t c = 32; c < 127; ++c) font.glyphs.push_back(qimtest::SolidGlyph(c, 10, font.size, 255));
  Write(root, "Data/Fonts/fixture.fnt", qimtest::SerializeFnt(font));
  Write(root, "Data/Fonts/FontSetup.txt",
        "default_font \"Fixture\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");
  for (const char* name : kUiTextureNames)
    Write(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF808080u));
  for (const char* name : {"key_empty.dds", "key_full.dds", "border.dds", "border_highlited.dds"})
    Write(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF406080u));
  Write(root, "Data/Textures/bubble_blue.dds", qimtest::SolidArgbDds(64, 64, 0xC02060FFu));
  Write(root, "Data/Textures/bubble_red.dds", qimtest::SolidArgbDds(64, 64, 0xC0FF2020u));
  for (int n = 1; n <= 7; ++n)
    Write(root, "Data/Mask/sphere_" + std::to_string(n) + ".raw", std::string(static_cast<size_t>(n * n), '\1'));
  std::string level(4000 * 17, '\0');
  for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<char>(i % 2);
  Write(root, "Data/Bubbles/level_1.raw", level);
  return root;
}

void UseTemporaryDocuments(const std::string& root) { setenv("QIM_DOCUMENTS_DIR", (root + "/documents").c_str(), 1); }

class CGameRig {
 public:
  bool Start(benchmark::State& state) {
    setenv("QIM_D3D9_BACKEND", "recording", 1);
    const std::string data = MakeData();
    if (getcwd(old_, sizeof old_) == nullptr || data.empty() || chdir(data.c_str()) != 0) {
      state.SkipWithError("no data folder");
      return false;
    }
    UseTemporaryDocuments(data);
    qim::fs::ClearFolderCache();
    SetManualClock(0);
    InitTimer();
    RZ::SetObjectServices(&RZ::NullObjectServices());
    RZ::SetShellServices(&shell_);
    if (!RZ::EngineStart(800, 600, nullptr, true, true)) {
      state.SkipWithError("no recording device");
      return false;
    }
    started_ = true;
    qim::d3d9::SetRecording(RZ::GetRenderDevice(), false);
    RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
    LoadSharedUiResources();
    RZ::CCameraScript script;
    script.background = RZ::CCameraScript::Background::kNoise;
    // The player moves at the picture's left edge, beside the wall (a third of a column wide).
    script.spans.push_back({0, int64_t{1} << 40, false, 0, 60, 4, 280});
    RZ::InstallScriptedCamera(script);
    RZ::StartWebcam();
    view_ = std::make_unique<RZ::CWebcamView>();
    return true;
  }
  ~CGameRig() {
    view_.reset();
    FreeSharedUiResources();
    RZ::SetCaptureRenderer(nullptr);
    if (started_) RZ::EngineStop();
    RZ::SetShellServices(nullptr);
    RZ::SetObjectServices(nullptr);
    if (old_[0] != 0 && chdir(old_) != 0) std::abort();
  }
  RZ::CWebcamView* view() { return view_.get(); }
  // One loop frame: a camera frame is due every 34 ms.
  void Advance() {
    now_ += 34;
    AdvanceManualClock(34'000'000);
    RZ::PumpScriptedCamera(now_);
  }

 private:
  CShellServices shell_;
  std::unique_ptr<RZ::CWebcamView> view_;
  char old_[4096] = {};
  bool started_ = false;
  int32_t now_ = 0;
};

void BM_BubblesMazeFrame(benchmark::State& state) {
  CGameRig rig;
  if (!rig.Start(state)) return;
  CBubblesMazeGame game(rig.view());
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CMiniGame::STATE_PLAY; ++i) {
    rig.Advance();
    game.Update(0.034f);
  }
  // Into the wall: the screen full of bubbles.
  for (int i = 0; i < 200; ++i) {
    rig.Advance();
    game.Update(0.034f);
  }
  if (game.GetState() != CMiniGame::STATE_PLAY || game.GetRows() != 4000) {
    state.SkipWithError("the game did not reach its play state");
    return;
  }
  for (auto _ : state) {
    rig.Advance();
    game.Update(0.034f);
    game.Draw();  // presents
  }
  state.counters["pops"] = game.GetPops();
  state.counters["fouls"] = game.GetFouls();
}
BENCHMARK(BM_BubblesMazeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

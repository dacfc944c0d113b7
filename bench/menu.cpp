#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/scripted_camera.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/clock.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "game/shell/game_select_menu.h"
#include "game/shell/hud.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell_services.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"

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

const char* const kTitles[] = {"GAME_A", "GAME_B", "GAME_C", "GAME_D", "GAME_E", "GAME_F",
                               "GAME_G", "GAME_H", "GAME_I", "GAME_J", "GAME_K"};

// A data folder with a font, the interface pictures, the menu background and eleven icons.
std::string MakeData() {
  char tmpl[] = "/tmp/qim_bench_menu_XXXXXX";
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
  for (const char* name : {"key_empty.dds", "key_full.dds", "blue.dds", "border.dds", "border_highlited.dds"})
    Write(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF406080u));
  for (int n = 1; n <= 7; ++n)
    Write(root, "Data/Mask/sphere_" + std::to_string(n) + ".raw", std::string(static_cast<size_t>(n * n), '\1'));
  for (const char* title : kTitles)
    Write(root, std::string("Data/Textures/Games/") + title + ".dds", qimtest::SolidArgbDds(64, 64, 0xFF60A040u));
  return root;
}

// The recording device with the shell's services, the scripted camera and one camera view, for
// the length of one benchmark.
class CFrontEndRig {
 public:
  bool Start(benchmark::State& state) {
    setenv("QIM_D3D9_BACKEND", "recording", 1);
    const std::string data = MakeData();
    if (getcwd(old_, sizeof old_) == nullptr || data.empty() || chdir(data.c_str()) != 0) {
      state.SkipWithError("no data folder");
      return false;
    }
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
    RZ::CCameraScript script;
    script.background = RZ::CCameraScript::Background::kNoise;
    // Motion over the right arrow's cells, so that it keeps filling and the icons slide.
    script.spans.push_back({0, int64_t{1} << 40, true, 35, 11, 41, 17});
    RZ::InstallScriptedCamera(script);
    RZ::StartWebcam();
    view_ = std::make_unique<RZ::CWebcamView>();
    std::vector<CGameChoice> choices;
    for (const char* title : kTitles) choices.push_back({title, nullptr});
    SetGameChoices(choices);
    return true;
  }
  ~CFrontEndRig() {
    SetGameChoices({});
    view_.reset();
    RZ::SetCaptureRenderer(nullptr);
    if (started_) RZ::EngineStop();
    RZ::SetShellServices(nullptr);
    RZ::SetObjectServices(nullptr);
    if (old_[0] != 0 && chdir(old_) != 0) std::abort();
  }

 private:
  CShellServices shell_;
  std::unique_ptr<RZ::CWebcamView> view_;
  char old_[4096] = {};
  bool started_ = false;
};

void BM_MainMenuFrame(benchmark::State& state) {
  CFrontEndRig rig;
  if (!rig.Start(state)) return;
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
  CFrontEndRig rig;
  if (!rig.Start(state)) return;
  CGameSelectMenu carousel;
  int32_t now = 0;
  for (auto _ : state) {
    now += 34;  // one camera frame per loop frame
    AdvanceManualClock(34'000'000);
    RZ::PumpScriptedCamera(now);
    carousel.Update(0.034f);
    carousel.Draw();  // presents
  }
  // How far the carousel turned while the right arrow kept filling (it turns about every 0.8 s).
  state.counters["turned_to"] = carousel.GetCurrent();
}
BENCHMARK(BM_CarouselFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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
#include "game/shell/hud.h"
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

// A data folder with a font and the interface pictures, made once.
std::string MakeData() {
  char tmpl[] = "/tmp/qim_bench_play_XXXXXX";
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
  for (const char* name : {"key_empty.dds", "key_full.dds"})
    Write(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF406080u));
  return root;
}

void BM_PlayLoopFrame(benchmark::State& state) {
  setenv("QIM_D3D9_BACKEND", "recording", 1);
  const std::string data = MakeData();
  char old[4096];
  if (getcwd(old, sizeof old) == nullptr || data.empty() || chdir(data.c_str()) != 0) {
    state.SkipWithError("no data folder");
    return;
  }
  qim::fs::ClearFolderCache();
  SetManualClock(0);
  InitTimer();
  // The shell's services as the program registers them: the present runs the frame callback.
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
  script.spans.push_back({0, int64_t{1} << 40, true, 12, 4, 20, 12});
  RZ::InstallScriptedCamera(script);
  RZ::StartWebcam();
  {
    auto view = std::make_unique<RZ::CWebcamView>();
    RZ::CKeysPanel panel(view.get(), false);
    ShowPointer(true);
    using Clock = std::chrono::steady_clock;
    double camera = 0, keys = 0, hud = 0, present = 0;
    int32_t now = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      now += 34;  // one camera frame per loop frame
      AdvanceManualClock(34'000'000);
      RZ::PumpScriptedCamera(now);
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
    if (total > 0) {
      state.counters["camera_share"] = camera / total;
      state.counters["keys_picture_share"] = keys / total;
      state.counters["hud_share"] = hud / total;
      state.counters["text_present_share"] = present / total;
    }
    view.reset();
  }
  RZ::SetCaptureRenderer(nullptr);
  RZ::EngineStop();
  RZ::SetShellServices(nullptr);
  RZ::SetObjectServices(nullptr);
  if (chdir(old) != 0) state.SkipWithError("chdir back");
}
BENCHMARK(BM_PlayLoopFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// One frame of Baballe at 800 x 600 on the recording device, with the sample data folder: the
// camera update, the rules (sub-steps, motion queries against the ball), the ball and item meshes,
// the grass, the score bar and the present. The walls of fame live in a temporary documents
// folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/scripted_camera.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/text/text_table.h"
#include "engine/objects/object_services.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/shell_services.h"
#include "game/minigames/baballe/baballe_game.h"
#include "game/shell/shell_services.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"

#ifndef QIM_SAMPLE_DATA_DIR
#define QIM_SAMPLE_DATA_DIR ""
#endif

namespace {

constexpr float kDt = 1.0f / 30.0f;

// The recording device with the shell's and the objects floor's services, the scripted camera
// and the one camera view, for the length of one benchmark.
class CBaballeRig {
 public:
  bool Start(benchmark::State& state) {
    setenv("QIM_D3D9_BACKEND", "recording", 1);
    char documents[] = "/tmp/qim-bench-baballe-XXXXXX";
    if (mkdtemp(documents) == nullptr) {
      state.SkipWithError("no documents folder");
      return false;
    }
    documents_ = documents;
    setenv("QIM_DOCUMENTS_DIR", documents, 1);
    const std::string data = QIM_SAMPLE_DATA_DIR;
    if (getcwd(old_, sizeof old_) == nullptr || data.empty() || chdir(data.c_str()) != 0) {
      state.SkipWithError("no sample data folder (build the sample_data target)");
      return false;
    }
    qim::fs::ClearFolderCache();
    SetManualClock(0);
    InitTimer();
    LoadTextTable();
    RZ::SetObjectServices(&RZ::ObjectFloorServices());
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
    // A hand moving over the lower middle of the picture, where the ball falls and rolls.
    script.spans.push_back({0, int64_t{1} << 40, true, 14, 20, 20, 31});
    RZ::InstallScriptedCamera(script);
    RZ::StartWebcam();
    view_ = std::make_unique<RZ::CWebcamView>();
    return true;
  }
  ~CBaballeRig() {
    view_.reset();
    RZ::SetCaptureRenderer(nullptr);
    if (started_) RZ::EngineStop();
    RZ::SetShellServices(nullptr);
    RZ::SetObjectServices(nullptr);
    if (old_[0] != 0 && chdir(old_) != 0) std::abort();
    std::error_code ignored;
    if (!documents_.empty()) std::filesystem::remove_all(documents_, ignored);
  }

  RZ::CWebcamView* view() { return view_.get(); }

  // One loop frame: a camera frame, the game's update and draw (which presents).
  void Frame(CBaballeGame& game) {
    now_ += 34;
    AdvanceManualClock(34'000'000);
    RZ::PumpScriptedCamera(now_);
    game.Update(kDt);
    game.Draw();
  }

 private:
  CShellServices shell_;
  std::unique_ptr<RZ::CWebcamView> view_;
  std::string documents_;
  char old_[4096] = {};
  bool started_ = false;
  int32_t now_ = 0;
};

void StartPlay(CBaballeRig& rig, CBaballeGame& game) {
  game.GetKeyPanel()->LevelKey().counterValue = 2;  // both items
  game.GetKeyPanel()->PlayKey().charge.charge = 1.0f;
  for (int i = 0; i < 400 && game.GetState() != CMiniGame::STATE_PLAY; ++i) rig.Frame(game);
}

void BM_BaballePlayFrame(benchmark::State& state) {
  CBaballeRig rig;
  if (!rig.Start(state)) return;
  CBaballeGame game(rig.view());
  StartPlay(rig, game);
  if (game.GetState() != CMiniGame::STATE_PLAY) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state) {
    rig.Frame(game);
    if (game.GetState() != CMiniGame::STATE_PLAY) {
      state.PauseTiming();
      StartPlay(rig, game);
      state.ResumeTiming();
    }
  }
  state.counters["ball_distance"] = game.GetBall().distance;
}
BENCHMARK(BM_BaballePlayFrame)->Unit(benchmark::kMicrosecond);

void BM_BaballePanelFrame(benchmark::State& state) {
  CBaballeRig rig;
  if (!rig.Start(state)) return;
  CBaballeGame game(rig.view());
  for (auto _ : state) {
    rig.Frame(game);
    if (game.GetState() != CMiniGame::STATE_PANEL) {
      state.PauseTiming();
      game.Restart();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BaballePanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// What the tests of the shell's own screens (intro, how-to-play) set up alike: every piece of
// process state a screen reads reset before and after it (audio on the recording backend, the
// screen loop, input and keys, the HUD, the clock set by hand at 5 s), the recording capture
// renderer and the camera rig, the shell services that drive each present, and the HUD's shared
// pictures.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "capture/capture_renderer.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/render/shell_services.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/screen_loop.h"
#include "platform/audio/recording_audio_backend.h"
#include "tests/capture/capture_rig.h"
#include "tests/support/capture/recording_capture_renderer.h"

namespace qimtest {

// TDriver: the shell services of the test (a CNullShellServices with a `rig` pointer).
template <class TDriver>
class CShellScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_testing::ResetAudio();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    ResetKeyboardState();
    hud_testing::ResetHud();
    ResetTimer();
    SetManualClock(5'000'000'000);
    InitTimer();
    SetAudioBackend(&audio_);
    InitAudio();
    RZ::SetCaptureRenderer(&renderer_);
    rig_ = std::make_unique<CaptureRig>(320, 240);
    driver_.rig = rig_.get();
    RZ::SetShellServices(&driver_);
    LoadSharedUiResources();
  }
  void TearDown() override {
    FreeSharedUiResources();
    RZ::SetShellServices(nullptr);
    rig_.reset();
    RZ::SetCaptureRenderer(nullptr);
    audio_testing::ResetAudio();
    ResetTimer();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    hud_testing::ResetHud();
  }

  qim::audio::RecordingAudioBackend audio_;
  CRecordingCaptureRenderer renderer_{800, 600};
  std::unique_ptr<CaptureRig> rig_;
  TDriver driver_;
};

}  // namespace qimtest

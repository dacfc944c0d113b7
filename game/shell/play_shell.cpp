/*
 * Shows the camera picture under the key panel until the player leaves, taking messages and input,
 * updating, then drawing on each turn. Leaving has two stages: a flag is set and the fade to black
 * starts, then the loop ends when the fader rests. The quit flag ends the loop without waiting for
 * the fade.
 */
#include "game/shell/play_shell.h"

#include <chrono>
#include <thread>
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/screen_fader.h"
#include "game/shell/screen_loop.h"
#include "platform/window/messages.h"

long RunPlayShell(RZ::CWebcamView& view) {
  RZ::CKeysPanel panel(&view, false);
  panel.PlayKey().SetEnabled(false);
  CScreenFader fader;
  bool leaving = false;
  long frames = 0;
  ShowPointer(true);
  view.ResetDisplay();
  while (true) {
    // The fader also rests after the opening fade, so its state alone cannot end the loop.
    if (leaving && !fader.IsBusy()) break;
    if (IsQuitRequested()) break;
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    // The window's quit message: this screen leaves (with its fade); the quit flag ends the rest.
    if (PumpMessages() && !leaving) {
      leaving = true;
      fader.Start(false);
    }
    PollInput();

    fader.Update(dt);
    view.Update(dt);
    panel.Update(dt);

    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    view.Draw(CColor());
    panel.Draw(nullptr);
    // Drawn last, so the black covers both the picture and the panel.
    fader.Draw();
    RZ::EndFrame();
    RZ::PresentFrame();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

    if (!leaving && (IsKeyPressed(VK_ESCAPE) || panel.ExitKey().IsPressed())) {
      leaving = true;
      fader.Start(false);
      if (CSound* exitSound = GetUiSound(kUiSoundMainExit)) exitSound->Play(1.0f);
    }
  }
  return frames;
}

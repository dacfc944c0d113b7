/*
 * Alternates between the game-choice carousel and at most one game at a time, one of the two
 * updated and drawn on each turn of the loop. The faders decide the hand-over: a chosen game waits
 * until the carousel has gone black (255), and a finished game is deleted only once its own fader
 * is black. The game's music follows the same steps, starting when the game is built and fading
 * out when it is deleted. The frame-rate check for the camera stands apart from this loop.
 */
#include "game/shell/play_session.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "capture/webcam.h"
#include "capture/webcam_capture.h"
#include "engine/foundation/engine_settings.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/log.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/camera.h"
#include "game/shell/camera_message.h"
#include "game/shell/fly_camera.h"
#include "game/shell/game_select_menu.h"
#include "game/shell/how_to_play.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/menu_music.h"
#include "game/shell/mini_game.h"
#include "game/shell/screen_loop.h"
#include "game/shell/test_switches.h"

namespace {

constexpr float kPlayFov = 1.3962634f;  // 80 degrees
play_testing::CPlayCounts g_counts;

// Writes only when QIM_SHELL_TRACE begins with '1'; the variable is read again on each call.
void Trace(const char* what, const char* detail = "") {
  if (const char* t = std::getenv("QIM_SHELL_TRACE"); t != nullptr && t[0] == '1')
    QIM_LOG("shell", "%s%s", what, detail);
}

// Both fade flags must be clear and the fade at rest on zero. The kPlayed test keeps a sound
// without that flag from counting as faded out, even at volume zero.
bool FadedOut(const CSound* music) {
  return (music->GetFlags() & (CSound::kFadingOut | CSound::kFadingIn)) == 0 && music->GetFade().IsDone() &&
         music->GetFade().Value() == 0.0f && (music->GetFlags() & CSound::kPlayed) != 0;
}

// The music hand-over when a game starts: games of the menu music keep it playing.
void StartGameMusic(CMiniGame& game) {
  const CSmallString music = game.GetMusic();
  if (std::strcmp(music.Text(), kMenuMusicName) == 0) return;
  // A previous game's music may still be fading out when the next game is chosen, so it is deleted
  // before the new one takes its place.
  DeleteGameMusic();
  FadeOutMusic(GetMenuMusic());
  auto sound = std::make_unique<CSound>(music.Text());
  sound->SetLoop(true);
  StartMusicFadeIn(sound.get());
  // Ownership passes to the game-music slot here; DeleteGameMusic is what ends the sound later.
  SetGameMusic(sound.release());
  Trace("play: game music ", music.Text());
}

}  // namespace

namespace play_testing {
const CPlayCounts& Counts() { return g_counts; }
}  // namespace play_testing

void PlaySession() {
  // The first run of the program shows the how-to-play pages first, unless the player already
  // opened them from the main menu in this run.
  if (RZ::IsFirstRun() && !IsTutorialShown() && !GetTestSwitches().skipIntro) {
    Trace("play: how to play");
    CHowToPlay tutorial;
    tutorial.Run();
    // The quit flag may have been raised during the pages, so the carousel is not even built then.
    if (IsQuitRequested()) return;
  }
  Trace("play: carousel");
  auto carousel = std::make_unique<CGameSelectMenu>();
  RZ::GetCamera().SetFov(kPlayFov);
  CFlyCamera fly;
  ShowPointer(false);
  std::unique_ptr<CMiniGame> game;
  bool done = false;
  while (!done) {
    // Music sent into its fade when a game ended is deleted here, on a later turn, once it is
    // silent.
    if (CSound* music = GetGameMusic(); music != nullptr && FadedOut(music)) DeleteGameMusic();
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    const CMouseInputState& mouse = GetMouseInput();
    // This position dates from before the turn's messages are pumped; FrameCallback writes it
    // again before the present.
    RZ::GetCamera().m_Pointer = CVector2(static_cast<float>(mouse.cursorX), static_cast<float>(mouse.cursorY));
    if (PumpMessages()) done = true;
    fly.Update();
    PollInput();
    ++g_counts.frames;

    if (game != nullptr) {
      // The carousel keeps running until it is fully black; the game is neither updated nor drawn
      // before that.
      if (carousel->GetFader().Value() != 255.0f) {
        carousel->Update(dt);
        carousel->Draw();
      } else {
        // Kept from before the update, so the exit sound and the fade to black start only on the
        // turn the game becomes finished.
        const bool wasFinished = game->IsFinished();
        game->Update(dt);
        if (!wasFinished && game->IsFinished()) {
          if (CSound* exitSound = GetUiSound(kUiSoundMainExit)) exitSound->Play(1.0f);
          game->GetFader().Start(false);
          if (RZ::CKeysPanel* panel = game->GetKeyPanel()) panel->ExitKey().charge.charge = 1.0f;
          Trace("play: game finished");
        }
        game->Draw();
        if (game->IsFinished() && game->GetFader().Value() == 255.0f) {
          game.reset();
          ++g_counts.gamesDeleted;
          Trace("play: game deleted");
          carousel->Reset();
          FadeOutMusic(GetGameMusic());
          RestartMusic(GetMenuMusic());
        }
      }
    } else {
      // A non-null result is a new game, which this loop then owns.
      if (CMiniGame* built = carousel->Update(dt)) {
        game.reset(built);
        ++g_counts.gamesBuilt;
        const std::vector<CGameChoice>& choices = GetGameChoices();
        const size_t current = static_cast<size_t>(carousel->GetCurrent());
        // A negative index becomes a huge size_t, so this one test covers both ends of the list.
        Trace("play: game built ", current < choices.size() ? choices[current].titleKey : "");
        StartGameMusic(*game);
        carousel->GetFader().Start(false);
      }
      carousel->Draw();
    }
    if (carousel->IsExitRequested() && carousel->GetFader().Value() == 255.0f) done = true;
    if (IsQuitRequested()) done = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop can end through a quit while a game still runs; deleting it here keeps the built and
  // deleted counts equal.
  if (game != nullptr) {
    game.reset();
    ++g_counts.gamesDeleted;
  }
  carousel.reset();
  Trace("play: end");
}

int32_t CameraFpsMessage(float fps) {
  // The lower limit goes first, as 12 is below both. The comparisons are strict: 14.0 gives the
  // low message and 20.0 gives none.
  if (fps < kVeryLowFps) return kCameraMessageVeryLowFps;
  if (fps < kLowFps) return kCameraMessageLowFps;
  return 0;
}

void CheckWebcamFps() {
  RZ::CWebcam* webcam = RZ::GetWebcam();
  if (webcam == nullptr || webcam->capture == nullptr) return;
  const float fps = webcam->capture->GetAverageFps();
  // Read before the message is shown, so that the old index can be put back and applied to the
  // sounds afterwards.
  const int32_t saved = GetVolumeIndex();
  const int32_t code = CameraFpsMessage(fps);
  if (code == 0) return;
  ShowCameraMessage(code);
  SetVolumeIndex(saved);
  ApplySoundVolumes();
}

#include "game/shell/menu_music.h"

#include <memory>

#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"

namespace {

std::unique_ptr<CSound> g_menuMusic;
std::unique_ptr<CSound> g_gameMusic;

}  // namespace

void StartMusicFadeIn(CSound* sound) {
  if (sound == nullptr) return;
  sound->Play(0.0f);
  sound->FadeIn();
}

void StartMenuMusic() {
  // The slot owns its sound, so emptying it deletes the sound (nothing else could).
  g_gameMusic.reset();
  g_menuMusic = std::make_unique<CSound>(kMenuMusicName);
  g_menuMusic->SetLoop(true);
  StartMusicFadeIn(g_menuMusic.get());
}

void RestartMusic(CSound* sound) {
  if (sound == nullptr) return;
  // A music still playing (a game that kept the menu music) is replaced by the new start, not
  // doubled: its looping channel would otherwise play on at full volume beside the new one.
  if (sound->IsPlaying()) GetAudioSystem()->StopChannel(sound->GetChannel());
  StartMusicFadeIn(sound);
}

void FadeOutMusic(CSound* sound) {
  if (sound != nullptr) sound->FadeOut();
}

void StopMusic() {
  g_menuMusic.reset();
  g_gameMusic.reset();
}

CSound* GetMenuMusic() { return g_menuMusic.get(); }
CSound* GetGameMusic() { return g_gameMusic.get(); }
void SetGameMusic(CSound* sound) { g_gameMusic.reset(sound); }
void DeleteGameMusic() { g_gameMusic.reset(); }

// The shell's two music slots: the menu music, which plays from the start of the program to the
// closing sequence, and the running game's own music. Two musics can sound at once while one
// fades out and the other fades in (each music is its own stream on its own channel).
#pragma once

class CSound;

inline constexpr const char* kMenuMusicName = "appetite-ftb.ogg";

// The game slot is emptied; the menu music becomes a new looping "appetite-ftb.ogg" rising from silence.
void StartMenuMusic();
// Plays the sound from silence and fades it in over 2 s.
void StartMusicFadeIn(CSound* sound);
// StartMusicFadeIn when there is a sound (a channel of it still playing is stopped first).
void RestartMusic(CSound* sound);
// A fade towards silence when there is a sound.
void FadeOutMusic(CSound* sound);
// Deletes both musics; both slots empty.
void StopMusic();

CSound* GetMenuMusic();
CSound* GetGameMusic();
// The game slot takes the sound (owned from now on); the previous one is deleted.
void SetGameMusic(CSound* sound);
// Deletes the game music (the slot empty).
void DeleteGameMusic();

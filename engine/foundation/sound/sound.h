// CSound: a sound effect or a music, loaded by file name, with its own volume, looping, a guard
// against restarting too quickly and two-second fades in and out.
//
// A name ending in ".ogg" is a music, streamed from "Data\Audio\Musics\"; any other name is a
// sound effect, loaded whole from "Data\Audio\Sounds\". A sound that cannot be loaded (missing
// file, no audio device) is silent, and every call on it is harmless.
//
// Each CSound starts its sound on a free channel; a channel that still plays it from an earlier
// start goes on to its end. Only the latest channel is followed: volume changes and fades reach
// it, and only while it still plays this sound (a channel reused by another sound is left alone).
// A fade-out that reaches its end stops the channel, so faded-out musics give their channels back.
//
// Every live CSound is on the sound list, in creation order; UpdateSoundFades advances their
// fades once per frame and ApplySoundVolumes re-applies their volumes after a volume change.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/damped_value.h"
#include "platform/audio/audio_backend.h"

// The backend's sound object and the channel of its latest start.
class CFmodSound {
 public:
  explicit CFmodSound(const char* name);
  ~CFmodSound();
  CFmodSound(const CFmodSound&) = delete;
  CFmodSound& operator=(const CFmodSound&) = delete;

  bool IsLoaded() const { return m_Sound != qim::audio::kNoSound; }

  qim::audio::SoundId m_Sound = qim::audio::kNoSound;  // kNoSound when loading failed
  qim::audio::ChannelId m_Channel;                     // invalid before the first start
};

// The shared part of a sound: the loaded sound, a reference count and the restart guard.
class CSoundData {
 public:
  explicit CSoundData(const char* name);
  // Reference count - 1; at 0 the sound is released and the data deleted.
  void Release();

  CFmodSound* m_Sound;  // owned
  int32_t m_RefCount = 1;
  int32_t m_LatestStart = 0;  // GetTimeMs of the latest start
  int32_t m_RestartGuard = 100;

 private:
  ~CSoundData();
};

class CSound {
 public:
  // Flag bits.
  static constexpr uint32_t kLoop = 1u << 0;    // set by the owner before playing
  static constexpr uint32_t kPlayed = 1u << 1;  // played at least once
  static constexpr uint32_t kFadingOut = 1u << 2;
  static constexpr uint32_t kFadingIn = 1u << 3;

  explicit CSound(const char* name);
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // The sound's own volume, clamped to 0..1; a playing channel takes it scaled by the volume index.
  void SetVolume(float v);
  // Sets the volume and starts the sound, unless it still plays from a start less than the
  // restart guard (100 ms) ago, in which case only the volume changes.
  void Play(float v);
  // True while the latest channel still plays this sound.
  bool IsPlaying() const;
  // Fades towards full volume (in) or silence (out) over 2 s from the current fade value. A sound
  // that was never played does not fade until it is played.
  void FadeIn();
  void FadeOut();
  // Advances a running fade by dt seconds (only once the sound has been played).
  void UpdateFade(float dt);

  void SetLoop(bool loop) { m_Flags = loop ? (m_Flags | kLoop) : (m_Flags & ~kLoop); }
  uint32_t GetFlags() const { return m_Flags; }
  float GetVolume() const { return m_Volume; }
  const CDampedValue& GetFade() const { return m_Fade; }
  bool IsLoaded() const { return m_Data != nullptr && m_Data->m_Sound->IsLoaded(); }
  // The channel of the latest start (for tests and diagnostics).
  qim::audio::ChannelId GetChannel() const;

 private:
  CSoundData* m_Data;
  uint32_t m_Flags = 0;
  CDampedValue m_Fade;
  float m_Volume = 1.0f;
};

// Advances the fades of every sound on the list, in list order.
void UpdateSoundFades(float dt);
// Gives every sound on the list its own volume again, so a new volume index reaches every channel.
void ApplySoundVolumes();
// The live sounds, in creation order.
const std::vector<CSound*>& GetSoundList();

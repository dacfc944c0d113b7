// The audio backend: exactly the operations the game's sound code uses, after the sound library
// the game was written for. One implementation plays through SDL2_mixer (sdl_mixer_backend.h),
// one records every call for tests (recording_audio_backend.h).
//
// Sounds are named by engine paths ("Data\Audio\Sounds\x.wav"), which the backend resolves through
// the path layer. A sound is decoded whole; a stream (music) is decoded while it plays, so it opens
// at once whatever its length, and any number of streams can play together.
//
// Channels are handed out as (index, serial) pairs. Channel numbers are reused as sounds come and
// go; every channel operation first checks that the channel still plays what it was started for,
// so an old handle never changes a sound started later on the same channel.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qim::audio {

using SoundId = uint32_t;
inline constexpr SoundId kNoSound = 0;

struct ChannelId {
  int32_t index = -1;
  uint32_t serial = 0;
  bool IsValid() const { return index >= 0; }
  friend bool operator==(const ChannelId&, const ChannelId&) = default;
};

class IAudioBackend {
 public:
  virtual ~IAudioBackend() = default;

  // Opens the output with room for `channels` sounds at once. False when there is no usable
  // device; every later call then does nothing and every sound is silent.
  virtual bool Start(int channels) = 0;
  // Stops every channel, releases every sound and closes the output. Harmless when not started.
  virtual void Stop() = 0;
  // The output's update, once per frame (finished streams give their channels back).
  virtual void Update() = 0;

  // A sound decoded whole (plays once unless its channel is set to loop); kNoSound when the file
  // is missing, unreadable or of an unknown kind, or the output is not started.
  virtual SoundId CreateSound(const char* path) = 0;
  // A stream decoded while it plays (loops unless its channel is set otherwise); kNoSound as above.
  virtual SoundId CreateStream(const char* path) = 0;
  // Stops the channels that play the sound and frees it.
  virtual void ReleaseSound(SoundId sound) = 0;

  // Starts the sound on a free channel, at volume 1 and its own loop mode. Paused, the channel is
  // held but makes no sound until SetChannelPaused(false); volume and loop mode set meanwhile apply
  // from the first sample. When every channel is taken, the oldest one-shot channel is taken over;
  // when all of them loop, nothing starts (invalid channel).
  virtual ChannelId PlaySound(SoundId sound, bool paused) = 0;
  virtual void SetChannelVolume(ChannelId channel, float volume) = 0;  // 0..1
  virtual void SetChannelPaused(ChannelId channel, bool paused) = 0;
  // Loop mode; a sound's channel takes it while paused before its first sample, a stream's at any time.
  virtual void SetChannelLoop(ChannelId channel, bool loop) = 0;
  // True while the channel plays (or holds, paused) what it was started for.
  virtual bool IsChannelPlaying(ChannelId channel) = 0;
  // The sound the channel plays; kNoSound when it has stopped or plays something started later.
  virtual SoundId GetChannelSound(ChannelId channel) = 0;
  // Stops the channel at once.
  virtual void StopChannel(ChannelId channel) = 0;
};

}  // namespace qim::audio

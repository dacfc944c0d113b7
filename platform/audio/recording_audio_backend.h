// A backend for tests: plays nothing, records every call in order, and keeps the state of its
// channels so tests can look at them.
//
// Its channels behave like plain mixer channel numbers: a handle names a channel by index only,
// and a channel that is reused by another sound is the same channel to an old handle. That is
// the hazard the sound code must guard against itself (checking what the channel plays before
// touching it), and this backend lets tests see whether it does.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace qim::audio {

class RecordingAudioBackend final : public IAudioBackend {
 public:
  struct Call {
    std::string op;  // "Start", "Stop", "Update", "CreateSound", "CreateStream", "ReleaseSound",
                     // "PlaySound", "SetChannelVolume", "SetChannelPaused", "SetChannelLoop",
                     // "IsChannelPlaying", "GetChannelSound", "StopChannel"
    SoundId sound = kNoSound;
    int32_t channel = -1;
    float value = 0.0f;  // volume; 1/0 for paused and loop flags
    std::string path;
  };
  struct Channel {
    SoundId sound = kNoSound;
    bool playing = false;
    bool paused = false;
    bool loop = false;
    float volume = 1.0f;
  };
  struct Sound {
    std::string path;
    bool stream = false;
    bool released = false;
  };

  explicit RecordingAudioBackend(int channelCount = 32);

  // Test controls.
  bool startSucceeds = true;
  std::set<std::string> missingPaths;  // creating a sound from one of these fails
  void FinishChannel(int index);       // the channel's sound ends by itself
  const Channel& ChannelAt(int index) const { return channels_.at(static_cast<size_t>(index)); }
  const Sound& SoundAt(SoundId id) const { return sounds_.at(id - 1); }
  int CountCalls(const std::string& op) const;
  int PlayingChannels() const;
  std::vector<Call> calls;

  bool Start(int channels) override;
  void Stop() override;
  void Update() override;
  SoundId CreateSound(const char* path) override;
  SoundId CreateStream(const char* path) override;
  void ReleaseSound(SoundId sound) override;
  ChannelId PlaySound(SoundId sound, bool paused) override;
  void SetChannelVolume(ChannelId channel, float volume) override;
  void SetChannelPaused(ChannelId channel, bool paused) override;
  void SetChannelLoop(ChannelId channel, bool loop) override;
  bool IsChannelPlaying(ChannelId channel) override;
  SoundId GetChannelSound(ChannelId channel) override;
  void StopChannel(ChannelId channel) override;

 private:
  Channel* At(ChannelId channel);
  SoundId Create(const char* path, bool stream, const char* op);
  void Record(const char* op, SoundId sound, int32_t channel, float value = 0.0f, const char* path = "");

  bool started_ = false;
  std::vector<Channel> channels_;
  std::vector<Sound> sounds_;
};

}  // namespace qim::audio

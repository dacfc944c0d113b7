/*
 * Imitates a mixer in memory: the backend operations are logged in `calls`, and those that change
 * something also update plain tables of sounds and channels. A sound's id is its position in the
 * sound table plus one, and entries are never removed, so an id keeps naming the same sound.
 * Sounds can be created and played only after a successful Start; tests set startSucceeds and
 * missingPaths beforehand to provoke failures.
 */
#include "platform/audio/recording_audio_backend.h"

namespace qim::audio {

RecordingAudioBackend::RecordingAudioBackend(int channelCount) : channels_(static_cast<size_t>(channelCount)) {}

void RecordingAudioBackend::Record(const char* op, SoundId sound, int32_t channel, float value, const char* path) {
  Call c;
  c.op = op;
  c.sound = sound;
  c.channel = channel;
  c.value = value;
  c.path = path;
  calls.push_back(std::move(c));
}

int RecordingAudioBackend::CountCalls(const std::string& op) const {
  int n = 0;
  for (const Call& c : calls) n += c.op == op ? 1 : 0;
  return n;
}

int RecordingAudioBackend::PlayingChannels() const {
  int n = 0;
  for (const Channel& c : channels_) n += c.playing ? 1 : 0;
  return n;
}

void RecordingAudioBackend::FinishChannel(int index) {
  // Only the playing flag falls, so a test can still read the finished sound, its volume and its
  // loop mode. An index out of range throws.
  Channel& c = channels_.at(static_cast<size_t>(index));
  c.playing = false;
}

bool RecordingAudioBackend::Start(int channels) {
  // The requested count is only logged; the number of channels was fixed by the constructor.
  Record("Start", kNoSound, -1, static_cast<float>(channels));
  started_ = startSucceeds;
  return started_;
}

void RecordingAudioBackend::Stop() {
  Record("Stop", kNoSound, -1);
  // The channels are cleared but the sound table stays, so SoundAt still answers for earlier ids.
  for (Channel& c : channels_) c = Channel{};
  started_ = false;
}

void RecordingAudioBackend::Update() { Record("Update", kNoSound, -1); }

SoundId RecordingAudioBackend::Create(const char* path, bool stream, const char* op) {
  // Logged before the checks, so failed attempts appear too, with kNoSound. The path must not be
  // null, as it is copied into a string.
  Record(op, kNoSound, -1, 0.0f, path);
  if (!started_ || missingPaths.count(path) != 0) return kNoSound;
  Sound s;
  s.path = path;
  s.stream = stream;
  sounds_.push_back(s);
  // Fills the id into the entry logged above; nothing may be recorded in between.
  calls.back().sound = static_cast<SoundId>(sounds_.size());
  return static_cast<SoundId>(sounds_.size());
}

SoundId RecordingAudioBackend::CreateSound(const char* path) { return Create(path, false, "CreateSound"); }
SoundId RecordingAudioBackend::CreateStream(const char* path) { return Create(path, true, "CreateStream"); }

void RecordingAudioBackend::ReleaseSound(SoundId sound) {
  Record("ReleaseSound", sound, -1);
  if (sound == kNoSound || sound > sounds_.size()) return;
  sounds_[sound - 1].released = true;
  for (Channel& c : channels_) {
    // Finished channels still name their sound, so they are cleared as well as playing ones.
    if (c.sound == sound) c = Channel{};
  }
}

RecordingAudioBackend::Channel* RecordingAudioBackend::At(ChannelId channel) {
  if (channel.index < 0 || static_cast<size_t>(channel.index) >= channels_.size()) return nullptr;
  return &channels_[static_cast<size_t>(channel.index)];
}

// Takes the lowest free channel: with 0 and 2 playing, the sound starts on 1. When all are taken
// nothing is displaced and the handle stays invalid.
ChannelId RecordingAudioBackend::PlaySound(SoundId sound, bool paused) {
  ChannelId id;
  if (started_ && sound != kNoSound && sound <= sounds_.size() && !sounds_[sound - 1].released) {
    for (size_t i = 0; i < channels_.size(); ++i) {
      if (!channels_[i].playing) {
        Channel& c = channels_[i];
        // Brings the volume back to 1, so nothing of the previous sound carries over.
        c = Channel{};
        c.sound = sound;
        c.playing = true;
        c.paused = paused;
        c.loop = sounds_[sound - 1].stream;
        id.index = static_cast<int32_t>(i);
        break;
      }
    }
  }
  // Logged last, because only now is the chosen channel known; -1 means that nothing started.
  Record("PlaySound", sound, id.index, paused ? 1.0f : 0.0f);
  return id;
}

void RecordingAudioBackend::SetChannelVolume(ChannelId channel, float volume) {
  Record("SetChannelVolume", kNoSound, channel.index, volume);
  // Without a playing channel the call is logged but changes nothing; the value is stored
  // unclamped.
  if (Channel* c = At(channel); c != nullptr && c->playing) c->volume = volume;
}

void RecordingAudioBackend::SetChannelPaused(ChannelId channel, bool paused) {
  Record("SetChannelPaused", kNoSound, channel.index, paused ? 1.0f : 0.0f);
  if (Channel* c = At(channel); c != nullptr && c->playing) c->paused = paused;
}

void RecordingAudioBackend::SetChannelLoop(ChannelId channel, bool loop) {
  Record("SetChannelLoop", kNoSound, channel.index, loop ? 1.0f : 0.0f);
  if (Channel* c = At(channel); c != nullptr && c->playing) c->loop = loop;
}

bool RecordingAudioBackend::IsChannelPlaying(ChannelId channel) {
  Record("IsChannelPlaying", kNoSound, channel.index);
  Channel* c = At(channel);
  // A paused channel counts as playing.
  return c != nullptr && c->playing;
}

SoundId RecordingAudioBackend::GetChannelSound(ChannelId channel) {
  Record("GetChannelSound", kNoSound, channel.index);
  Channel* c = At(channel);
  // After reuse, an old handle gets the newer sound's id here, which is how a caller can notice
  // the change.
  return c != nullptr && c->playing ? c->sound : kNoSound;
}

void RecordingAudioBackend::StopChannel(ChannelId channel) {
  Record("StopChannel", kNoSound, channel.index);
  // Clears the whole channel, sound included, whereas FinishChannel leaves those details readable.
  if (Channel* c = At(channel); c != nullptr && c->playing) *c = Channel{};
}

}  // namespace qim::audio

#include "platform/audio/sdl_mixer_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/vorbis_stream.h"
#include "platform/audio/wav_guard.h"
#include "platform/fs/path.h"

namespace qim::audio {
namespace {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kBufferFrames = 1024;
// A sound is decoded whole: larger files are not sounds.
constexpr uint64_t kMaxSoundFileBytes = 64ull << 20;
// Frames in the silent chunk a stream's channel loops.
constexpr int kSilentFrames = 4096;

int MixVolume(float volume) {
  if (!(volume > 0.0f)) return 0;  // NaN too
  if (volume >= 1.0f) return MIX_MAX_VOLUME;
  return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

// Runs on the audio thread with the mixer locked, before the channel's volume is applied.
void StreamEffect(int /*channel*/, void* stream, int len, void* user) {
  static_cast<VorbisStream*>(user)->Read(static_cast<uint8_t*>(stream), len);
}

class SdlMixerBackend final : public IAudioBackend {
 public:
  ~SdlMixerBackend() override { Stop(); }

  bool Start(int channels) override {
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    sdlAudio_ = true;
    // Effects that replace a channel's data before its volume is applied, as streams need, and
    // channel volumes that persist across plays: both hold from 2.0 on; the effect order of 2.6
    // is what was tested.
    const SDL_version* linked = Mix_Linked_Version();
    if (linked == nullptr || SDL_VERSIONNUM(linked->major, linked->minor, linked->patch) < SDL_VERSIONNUM(2, 6, 0)) {
      Close();
      return false;
    }
    Mix_Init(MIX_INIT_OGG);  // sounds may be Ogg too; a missing decoder only fails those sounds
    mixInit_ = true;
    if (Mix_OpenAudio(kOutputRate, AUDIO_S16SYS, kOutputChannels, kBufferFrames) != 0) {
      Close();
      return false;
    }
    audioOpen_ = true;
    int rate = 0;
    Uint16 format = 0;
    int outChannels = 0;
    if (Mix_QuerySpec(&rate, &format, &outChannels) == 0 || channels < 1) {
      Close();
      return false;
    }
    output_.rate = rate;
    output_.format = format;
    output_.channels = outChannels;
    const int frameBytes = static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * outChannels;
    silence_.assign(static_cast<size_t>(frameBytes) * kSilentFrames, 0);
    if (Mix_AllocateChannels(channels) != channels) {
      Close();
      return false;
    }
    records_.clear();
    records_.resize(static_cast<size_t>(channels));
    started_ = true;
    return true;
  }

  void Stop() override { Close(); }

  void Update() override {
    if (!started_) return;
    for (size_t i = 0; i < records_.size(); ++i) {
      Record& r = records_[i];
      if (r.sound == kNoSound || r.pending) continue;
      const bool streamEnded = r.stream != nullptr && r.stream->Ended();
      if (streamEnded || !Mix_Playing(static_cast<int>(i))) Clear(static_cast<int>(i));
    }
  }

  SoundId CreateSound(const char* path) override {
    if (!started_ || path == nullptr) return kNoSound;
    std::string host;
    if (!ResolveFile(path, host)) return kNoSound;
    // Read by the path layer (without blocking, regular files only), its header's claims checked
    // against its bytes, and handed to the decoder from memory.
    std::string file;
    if (!fs::ReadHostFile(host, kMaxSoundFileBytes, file)) return kNoSound;
    std::vector<uint8_t> bytes(file.begin(), file.end());
    const uint64_t outputBytesPerSecond =
        static_cast<uint64_t>(output_.rate) * output_.channels * (SDL_AUDIO_BITSIZE(output_.format) / 8);
    if (!GuardWaveHeader(bytes, outputBytesPerSecond)) return kNoSound;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return kNoSound;
    // The stream stays ours and is closed here: the mixer does not close it on every path by
    // which a damaged file fails.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 0);
    SDL_RWclose(rw);
    if (chunk == nullptr) return kNoSound;
    Sound s;
    s.chunk = chunk;
    return Add(std::move(s));
  }

  SoundId CreateStream(const char* path) override {
    if (!started_ || path == nullptr) return kNoSound;
    std::string host;
    if (!ResolveFile(path, host)) return kNoSound;
    // Opening checks the file and is kept for the first play.
    std::unique_ptr<VorbisStream> first = VorbisStream::Open(host, output_);
    if (first == nullptr) return kNoSound;
    Mix_Chunk* silent = Mix_QuickLoad_RAW(silence_.data(), static_cast<Uint32>(silence_.size()));
    if (silent == nullptr) return kNoSound;
    Sound s;
    s.chunk = silent;
    s.isStream = true;
    s.loop = true;
    s.hostPath = std::move(host);
    s.spare = std::move(first);
    return Add(std::move(s));
  }

  void ReleaseSound(SoundId sound) override {
    auto it = sounds_.find(sound);
    if (it == sounds_.end()) return;
    for (size_t i = 0; i < records_.size(); ++i) {
      if (records_[i].sound == sound) Clear(static_cast<int>(i));
    }
    Mix_FreeChunk(it->second.chunk);
    sounds_.erase(it);
  }

  ChannelId PlaySound(SoundId sound, bool paused) override {
    if (!started_) return {};
    auto it = sounds_.find(sound);
    if (it == sounds_.end()) return {};
    const int index = FindChannel();
    if (index < 0) return {};
    Clear(index);
    Record& r = records_[static_cast<size_t>(index)];
    r.serial = ++serials_;
    r.sound = sound;
    r.chunk = it->second.chunk;
    r.pending = true;
    r.loop = it->second.loop;
    r.volume = 1.0f;
    const ChannelId id{index, r.serial};
    if (!paused && !Begin(index)) return {};
    return id;
  }

  void SetChannelVolume(ChannelId channel, float volume) override {
    Record* r = Live(channel);
    if (r == nullptr) return;
    r->volume = volume;
    const int v = MixVolume(volume);
    if (!r->pending && v != r->mixVolume) {  // unchanged volumes cost nothing
      Mix_Volume(channel.index, v);
      r->mixVolume = v;
    }
  }

  void SetChannelPaused(ChannelId channel, bool paused) override {
    Record* r = Live(channel);
    if (r == nullptr) return;
    if (r->pending) {
      if (!paused) Begin(channel.index);
      return;
    }
    if (paused) {
      Mix_Pause(channel.index);
    } else {
      Mix_Resume(channel.index);
    }
  }

  void SetChannelLoop(ChannelId channel, bool loop) override {
    Record* r = Live(channel);
    if (r == nullptr) return;
    r->loop = loop;
    if (r->stream != nullptr) r->stream->SetLoop(loop);
  }

  bool IsChannelPlaying(ChannelId channel) override { return Live(channel) != nullptr; }

  SoundId GetChannelSound(ChannelId channel) override {
    Record* r = Live(channel);
    return r == nullptr ? kNoSound : r->sound;
  }

  void StopChannel(ChannelId channel) override {
    if (Live(channel) != nullptr) Clear(channel.index);
  }

 private:
  struct Sound {
    Mix_Chunk* chunk = nullptr;  // a stream's is the silent chunk its channel loops
    bool isStream = false;
    bool loop = false;
    std::string hostPath;
    std::unique_ptr<VorbisStream> spare;  // opened at creation, used by the first play
  };
  // What we know of one mixer channel.
  struct Record {
    uint32_t serial = 0;
    SoundId sound = kNoSound;  // kNoSound: free
    Mix_Chunk* chunk = nullptr;
    bool pending = false;  // started paused: held, not yet mixing
    bool loop = false;
    float volume = 1.0f;
    int mixVolume = -1;  // the volume last given to the mixer
    uint64_t startOrder = 0;
    std::unique_ptr<VorbisStream> stream;
  };

  static bool ResolveFile(const char* path, std::string& host) {
    if (!fs::ResolveExisting(path, host)) return false;
    return fs::Stat(host).kind == fs::Kind::kFile;
  }

  SoundId Add(Sound&& s) {
    const SoundId id = ++soundIds_ == kNoSound ? ++soundIds_ : soundIds_;
    sounds_.emplace(id, std::move(s));
    return id;
  }

  // The record of a channel that still plays (or holds) what the handle was given for.
  Record* Live(ChannelId channel) {
    if (!started_ || channel.index < 0 || static_cast<size_t>(channel.index) >= records_.size()) return nullptr;
    Record& r = records_[static_cast<size_t>(channel.index)];
    if (r.serial != channel.serial || r.sound == kNoSound) return nullptr;
    if (r.pending) return &r;
    if (!Mix_Playing(channel.index) || Mix_GetChunk(channel.index) != r.chunk) return nullptr;
    if (r.stream != nullptr && r.stream->Ended()) return nullptr;
    return &r;
  }

  // A free channel; else the oldest one-shot channel; else none.
  int FindChannel() {
    int oldest = -1;
    for (size_t i = 0; i < records_.size(); ++i) {
      const Record& r = records_[i];
      if (r.pending) continue;
      const bool streamEnded = r.stream != nullptr && r.stream->Ended();
      if (r.sound == kNoSound || streamEnded || !Mix_Playing(static_cast<int>(i))) return static_cast<int>(i);
      if (!r.loop && (oldest < 0 || r.startOrder < records_[static_cast<size_t>(oldest)].startOrder)) {
        oldest = static_cast<int>(i);
      }
    }
    return oldest;
  }

  // Makes a held channel sound: volume first, so the first samples mix at the right level.
  bool Begin(int index) {
    Record& r = records_[static_cast<size_t>(index)];
    const Sound& s = sounds_.at(r.sound);
    r.mixVolume = MixVolume(r.volume);
    Mix_Volume(index, r.mixVolume);
    Mix_UnregisterAllEffects(index);
    int loops = r.loop ? -1 : 0;
    if (s.isStream) {
      Sound& owner = sounds_.at(r.sound);
      r.stream = owner.spare != nullptr ? std::move(owner.spare) : VorbisStream::Open(owner.hostPath, output_);
      if (r.stream == nullptr) {
        Forget(r);
        return false;
      }
      r.stream->SetLoop(r.loop);
      if (Mix_RegisterEffect(index, StreamEffect, nullptr, r.stream.get()) == 0) {
        Forget(r);
        return false;
      }
      loops = -1;  // the silent chunk loops for as long as the stream plays
    }
    if (Mix_PlayChannel(index, r.chunk, loops) != index) {
      Mix_UnregisterAllEffects(index);
      Forget(r);
      return false;
    }
    r.pending = false;
    r.startOrder = ++startOrder_;
    return true;
  }

  static void Forget(Record& r) {
    r.sound = kNoSound;
    r.chunk = nullptr;
    r.pending = false;
    r.stream.reset();
  }

  // Stops a channel and frees its stream (after the halt, so the audio thread is done with it).
  void Clear(int index) {
    Record& r = records_[static_cast<size_t>(index)];
    if (r.sound != kNoSound && !r.pending) Mix_HaltChannel(index);
    Forget(r);
  }

  void Close() {
    if (audioOpen_) {
      Mix_HaltChannel(-1);
      for (Record& r : records_) Forget(r);
      for (auto& entry : sounds_) Mix_FreeChunk(entry.second.chunk);
      sounds_.clear();
      records_.clear();
      Mix_CloseAudio();
      audioOpen_ = false;
    }
    if (mixInit_) {
      Mix_Quit();
      mixInit_ = false;
    }
    if (sdlAudio_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      sdlAudio_ = false;
    }
    started_ = false;
  }

  bool started_ = false;
  bool sdlAudio_ = false;
  bool mixInit_ = false;
  bool audioOpen_ = false;
  OutputFormat output_;
  std::vector<uint8_t> silence_;
  std::unordered_map<SoundId, Sound> sounds_;
  std::vector<Record> records_;
  SoundId soundIds_ = 0;
  uint32_t serials_ = 0;
  uint64_t startOrder_ = 0;
};

}  // namespace

std::unique_ptr<IAudioBackend> CreateSdlMixerBackend() { return std::make_unique<SdlMixerBackend>(); }

}  // namespace qim::audio

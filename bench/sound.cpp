// Sound benchmarks.
//
// Opening a four-minute music: our streamed music (headers only) beside decoding the whole file
// into one sample (SDL_mixer's Mix_LoadWAV), the simple design it replaces. Decoding speed of the
// stream, as a multiple of real time. The per-frame fade update with 100 live sounds.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "platform/audio/sdl_mixer_backend.h"
#include "platform/audio/vorbis_stream.h"
#include "tests/fixtures/ogg_writer.h"

namespace {

// A four-minute track at the size real music has (white noise over a tone, quality 0.4).
const std::string& LongTrack() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp != nullptr ? tmp : "/tmp") + "/qim_bench_4min.ogg";
    FILE* f = std::fopen(p.c_str(), "rb");
    if (f != nullptr) {
      std::fclose(f);
    } else if (!qimtest::WriteSineOgg(p, 440.0, 240.0, 44100, 2, 0.4f, 0.3, 0.2)) {
      p.clear();
    }
    return p;
  }();
  return path;
}

void BM_OpenMusicStreamed(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string& path = LongTrack();
  auto backend = qim::audio::CreateSdlMixerBackend();
  if (path.empty() || !backend->Start(32)) {
    state.SkipWithError("no fixture or no audio");
    return;
  }
  for (auto _ : state) {
    const qim::audio::SoundId id = backend->CreateStream(path.c_str());
    benchmark::DoNotOptimize(id);
    backend->ReleaseSound(id);
  }
  backend->Stop();
}
BENCHMARK(BM_OpenMusicStreamed)->Unit(benchmark::kMillisecond);

// The same with the file dropped from the page cache before each open, as on the first play
// after start-up.
void BM_OpenMusicStreamedCold(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string& path = LongTrack();
  auto backend = qim::audio::CreateSdlMixerBackend();
  if (path.empty() || !backend->Start(32)) {
    state.SkipWithError("no fixture or no audio");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      close(fd);
    }
    state.ResumeTiming();
    const qim::audio::SoundId id = backend->CreateStream(path.c_str());
    benchmark::DoNotOptimize(id);
    backend->ReleaseSound(id);
  }
  backend->Stop();
}
BENCHMARK(BM_OpenMusicStreamedCold)->Unit(benchmark::kMillisecond);

void BM_OpenMusicDecodedWhole(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string& path = LongTrack();
  if (path.empty() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    state.SkipWithError("no fixture or no audio");
    return;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    state.SkipWithError("no audio");
    return;
  }
  for (auto _ : state) {
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    benchmark::DoNotOptimize(chunk);
    Mix_FreeChunk(chunk);
  }
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(BM_OpenMusicDecodedWhole)->Unit(benchmark::kMillisecond);

// Decoding one second of output per iteration; items per second = seconds of music per second.
void BM_StreamDecode(benchmark::State& state) {
  const std::string& path = LongTrack();
  auto stream = qim::audio::VorbisStream::Open(path, qim::audio::OutputFormat{});
  if (stream == nullptr) {
    state.SkipWithError("no fixture");
    return;
  }
  std::vector<uint8_t> buffer(4096);
  for (auto _ : state) {
    for (int i = 0; i < 44100 / 1024; ++i) stream->Read(buffer.data(), static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamDecode)->Unit(benchmark::kMillisecond);

// A backend that does nothing, answering that every channel plays what it was given.
class NullBackend final : public qim::audio::IAudioBackend {
 public:
  bool Start(int) override { return true; }
  void Stop() override {}
  void Update() override {}
  qim::audio::SoundId CreateSound(const char*) override { return ++ids_; }
  qim::audio::SoundId CreateStream(const char*) override { return ++ids_; }
  void ReleaseSound(qim::audio::SoundId) override {}
  qim::audio::ChannelId PlaySound(qim::audio::SoundId sound, bool) override { return {static_cast<int32_t>(sound), 1}; }
  void SetChannelVolume(qim::audio::ChannelId, float v) override { benchmark::DoNotOptimize(v); }
  void SetChannelPaused(qim::audio::ChannelId, bool) override {}
  void SetChannelLoop(qim::audio::ChannelId, bool) override {}
  bool IsChannelPlaying(qim::audio::ChannelId) override { return true; }
  qim::audio::SoundId GetChannelSound(qim::audio::ChannelId c) override {
    return static_cast<qim::audio::SoundId>(c.index);
  }
  void StopChannel(qim::audio::ChannelId) override {}

 private:
  qim::audio::SoundId ids_ = 0;
};

// One frame's fade update with 100 live sounds, all fading and playing.
void BM_UpdateSoundFades100(benchmark::State& state) {
  NullBackend backend;
  audio_testing::ResetAudio();
  SetAudioBackend(&backend);
  InitAudio();
  std::vector<std::unique_ptr<CSound>> sounds;
  for (int i = 0; i < 100; ++i) {
    sounds.push_back(std::make_unique<CSound>("s.wav"));
    sounds.back()->Play(0.0f);
    sounds.back()->FadeIn();
  }
  int n = 0;
  bool in = true;
  for (auto _ : state) {
    // Keep the fades running, turning them round every simulated second before they end (a
    // finished fade costs nothing and would flatter the figure).
    if (++n % 1000 == 0) {
      in = !in;
      for (auto& s : sounds) in ? s->FadeIn() : s->FadeOut();
    }
    UpdateSoundFades(0.001f);
  }
  state.counters["still_fading"] = (sounds.front()->GetFlags() & (CSound::kFadingIn | CSound::kFadingOut)) != 0 ? 1 : 0;
  sounds.clear();
  audio_testing::ResetAudio();
}
BENCHMARK(BM_UpdateSoundFades100);

}  // namespace

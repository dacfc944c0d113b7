// ".wav" sounds: any bytes, opened as a sound file the way the game opens one (path layer, then
// the mixer's decoder) and played once on the dummy output.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/audio/sdl_mixer_backend.h"

namespace {

struct Rig {
  Rig() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char templ[] = "/tmp/qim-fuzz-wav-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir) std::abort();
    file = std::string(dir) + "/sound.wav";
    backend = qim::audio::CreateSdlMixerBackend();
    started = backend->Start(4);
  }
  std::string file;
  std::unique_ptr<qim::audio::IAudioBackend> backend;
  bool started = false;
};

Rig& TheRig() {
  static Rig* rig = new Rig;  // kept to the end: the mixer is closed by the process exit
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  if (FILE* f = std::fopen(rig.file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const qim::audio::SoundId sound = rig.backend->CreateSound(rig.file.c_str());
  if (sound != qim::audio::kNoSound) {
    const qim::audio::ChannelId channel = rig.backend->PlaySound(sound, false);
    rig.backend->Update();
    if (channel.IsValid()) rig.backend->StopChannel(channel);
    rig.backend->ReleaseSound(sound);
  }
  return 0;
}

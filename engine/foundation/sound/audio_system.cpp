/*
 * Keeps the program's single audio state and passes start, stop and update on to the chosen
 * backend. InitAudio loads the volume index and, the first time, calls StartFmod, which picks the
 * injected backend or the owned default. From then until ShutdownAudio the system pointer is set,
 * and UpdateAudio works through it. Volume scaling needs only the index, so it works without a
 * backend.
 */
#include "engine/foundation/sound/audio_system.h"

#include <memory>

#include "engine/foundation/frame_clock.h"
#include "engine/foundation/registry_key.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/sdl_mixer_backend.h"

namespace {

constexpr int kChannels = 32;

struct AudioState {
  int32_t volumeIndex = kDefaultVolumeIndex;
  int64_t lastUpdatedFrame = -1;  // no frame updated yet
  bool initialised = false;
  qim::audio::IAudioBackend* system = nullptr;
  qim::audio::IAudioBackend* injected = nullptr;
  // Kept after ShutdownAudio, so a later start reuses the same backend object.
  std::unique_ptr<qim::audio::IAudioBackend> owned;
};

// Reached through a function so that sounds made by static initialisers find it constructed.
AudioState& State() {
  static AudioState state;
  return state;
}

int32_t ClampIndex(int64_t index) {
  if (index < 0) return 0;
  if (index >= kVolumeSteps) return kVolumeSteps - 1;
  return static_cast<int32_t>(index);
}

}  // namespace

void InitAudio() {
  AudioState& s = State();
  {
    RZ::CRegistryKey key;
    // Read as the signed 32-bit value it was stored as; anything outside the table's range would
    // read past it.
    const uint32_t raw = key.ReadDword(kVolumeAudioValue, static_cast<uint32_t>(kDefaultVolumeIndex));
    // A stored 0xFFFFFFFF is -1 here and becomes 0; a stored 9 becomes 5.
    s.volumeIndex = ClampIndex(static_cast<int32_t>(raw));
  }
  if (!s.initialised) {
    // Stays set through ShutdownAudio and a failed start, so further InitAudio calls only re-read
    // the volume.
    s.initialised = true;
    StartFmod();
  }
}

bool StartFmod() {
  AudioState& s = State();
  if (s.injected != nullptr) {
    s.system = s.injected;
  } else {
    if (s.owned == nullptr) s.owned = qim::audio::CreateSdlMixerBackend();
    s.system = s.owned.get();
  }
  return s.system->Start(kChannels);
}

void ShutdownAudio() {
  AudioState& s = State();
  if (s.system == nullptr) return;
  s.system->Stop();
  s.system = nullptr;
}

void UpdateAudio() {
  AudioState& s = State();
  const int64_t frame = RZ::FrameCounter();
  if (frame == s.lastUpdatedFrame) return;
  // The frame counts as used even with no backend, so one started later in it is first updated on
  // another frame.
  s.lastUpdatedFrame = frame;
  if (s.system != nullptr) s.system->Update();
}

float ScaleVolume(float v) {
  // At index 4 a volume of 0.5 gives 0.5 x 0.7 = 0.35.
  const float scaled = v * kVolumeTable[ClampIndex(State().volumeIndex)];
  if (!(scaled > 0.0f)) return 0.0f;  // NaN too
  return scaled > 1.0f ? 1.0f : scaled;
}

int32_t GetVolumeIndex() { return State().volumeIndex; }
void SetVolumeIndex(int32_t index) { State().volumeIndex = ClampIndex(index); }

qim::audio::IAudioBackend* GetAudioSystem() { return State().system; }

void SetAudioBackend(qim::audio::IAudioBackend* backend) { State().injected = backend; }

namespace audio_testing {
void ResetAudio() {
  ShutdownAudio();
  AudioState& s = State();
  s.volumeIndex = kDefaultVolumeIndex;
  s.lastUpdatedFrame = -1;
  s.initialised = false;
  s.injected = nullptr;
}
}  // namespace audio_testing

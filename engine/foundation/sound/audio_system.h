// The audio system: start and stop, the player's volume setting, and the once-per-frame update.
//
// Everything plays through one audio backend (platform/audio): the SDL2_mixer one in the game, a
// recording one in tests (SetAudioBackend). When the backend cannot start (no audio device), the
// game runs on silently: every sound is created silent and nothing reports an error.
//
// The volume index (0..5) picks a factor from the volume table; ScaleVolume applies it to every
// channel's volume. It is read from the setting "Volume Audio" at start, changed by the options
// and forced by the error beep. Main thread only.
#pragma once

#include <cstdint>

namespace qim::audio {
class IAudioBackend;
}

// The six volume steps.
inline constexpr int32_t kVolumeSteps = 6;
inline constexpr float kVolumeTable[kVolumeSteps] = {0.0f, 0.1f, 0.27f, 0.45f, 0.7f, 1.0f};
inline constexpr int32_t kDefaultVolumeIndex = 4;
// The setting that holds the volume index.
inline constexpr const char* kVolumeAudioValue = "Volume Audio";

// Reads "Volume Audio" (default 4; a stored value outside 0..5 is brought into that range) into
// the volume index; on its first call only, starts the audio system (StartFmod).
void InitAudio();
// Starts the audio backend with 32 channels; false when it cannot (every sound is then silent).
// The backend stays the system until ShutdownAudio, even when starting failed.
bool StartFmod();
// Stops the backend: every channel and sound is gone afterwards.
void ShutdownAudio();
// Updates the backend at most once per frame, however often it is called: only when the frame
// clock's counter (engine/foundation/frame_clock.h) differs from the one of the last update.
void UpdateAudio();

// v x the volume table's factor for the current index, within 0..1.
float ScaleVolume(float v);
int32_t GetVolumeIndex();
// Sets the volume index, brought into 0..5. Playing channels follow once ApplySoundVolumes runs.
void SetVolumeIndex(int32_t index);

// The running audio system; null before StartFmod and after ShutdownAudio.
qim::audio::IAudioBackend* GetAudioSystem();

// The backend StartFmod uses; null (the default) means the SDL2_mixer backend. The caller keeps
// ownership. Call before InitAudio.
void SetAudioBackend(qim::audio::IAudioBackend* backend);

namespace audio_testing {
// Back to the state before the first InitAudio (system stopped, index 4, no frame updated yet,
// the default backend).
void ResetAudio();
}  // namespace audio_testing

// The audio backend on SDL2_mixer.
//
// Sounds are Mix_Chunks played on mixer channels. A stream plays on a channel of its own: the
// channel loops a silent chunk, and an effect on that channel replaces the silence with the
// stream's decoded audio, so the channel's volume, pause and halt apply to the stream as to any
// sound, and as many streams play at once as there are channels.
//
// With no audio device (SDL cannot open one), Start fails and the game plays silently.
#pragma once

#include <memory>

#include "platform/audio/audio_backend.h"

namespace qim::audio {

std::unique_ptr<IAudioBackend> CreateSdlMixerBackend();

}  // namespace qim::audio

// A ".ogg" (Ogg Vorbis) file decoded while it plays, converted to the output's format.
//
// Opening reads the headers only, so it costs the same for a jingle and for a four-minute track.
// Read runs on the audio thread; SetLoop and Ended may be called from any thread meanwhile.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qim::audio {

struct OutputFormat {
  int rate = 44100;
  SDL_AudioFormat format = AUDIO_S16SYS;
  int channels = 2;
};

class VorbisStream {
 public:
  // Null when the file cannot be opened, is not Ogg Vorbis, or its layout cannot be converted.
  static std::unique_ptr<VorbisStream> Open(const std::string& hostPath, const OutputFormat& output);
  ~VorbisStream();
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  // Fills bytes (a whole number of output frames) with the next audio, silence past the end.
  void Read(uint8_t* destination, int bytes);
  // Looping streams start again from the beginning at their end instead of ending.
  void SetLoop(bool loop) { loop_.store(loop, std::memory_order_relaxed); }
  // True once a stream that does not loop has delivered its last sample (or failed).
  bool Ended() const { return ended_.load(std::memory_order_acquire); }

  int SourceRate() const { return sourceRate_; }
  int SourceChannels() const { return sourceChannels_; }

 private:
  VorbisStream() = default;
  // Decodes one more piece into the converter; false at the end of the data.
  bool Feed();

  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  SDL_AudioStream* converter_ = nullptr;
  int sourceRate_ = 0;
  int sourceChannels_ = 0;
  bool flushed_ = false;
  bool decodedSinceRestart_ = false;
  std::atomic<bool> loop_{true};
  std::atomic<bool> ended_{false};
  std::vector<char> pcm_;
};

}  // namespace qim::audio

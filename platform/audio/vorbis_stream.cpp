#include "platform/audio/vorbis_stream.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

#include "platform/fs/path.h"

namespace qim::audio {
namespace {

size_t ReadCallback(void* ptr, size_t size, size_t count, void* source) {
  return std::fread(ptr, size, count, static_cast<FILE*>(source));
}
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  return fseeko(static_cast<FILE*>(source), static_cast<off_t>(offset), whence);
}
int CloseCallback(void* source) { return std::fclose(static_cast<FILE*>(source)); }
long TellCallback(void* source) { return static_cast<long>(ftello(static_cast<FILE*>(source))); }

constexpr int kPieceBytes = 4096;
// Damaged data gives holes; a stream that yields only holes ends rather than spinning forever.
constexpr int kMaxHolesInARow = 64;

}  // namespace

struct VorbisStream::Decoder {
  OggVorbis_File file;
  bool open = false;
  ~Decoder() {
    if (open) ov_clear(&file);
  }
};

std::unique_ptr<VorbisStream> VorbisStream::Open(const std::string& hostPath, const OutputFormat& output) {
  FILE* f = fs::OpenHostFileForRead(hostPath);  // without blocking, regular files only
  if (f == nullptr) return nullptr;
  std::unique_ptr<VorbisStream> stream(new VorbisStream());
  stream->decoder_ = std::make_unique<Decoder>();
  const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
  if (ov_open_callbacks(f, &stream->decoder_->file, nullptr, 0, callbacks) != 0) {
    std::fclose(f);  // not taken over on failure
    return nullptr;
  }
  stream->decoder_->open = true;
  const vorbis_info* info = ov_info(&stream->decoder_->file, -1);
  if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > 384000) return nullptr;
  stream->sourceRate_ = static_cast<int>(info->rate);
  stream->sourceChannels_ = info->channels;
  if (stream->sourceChannels_ > 8) return nullptr;
  stream->converter_ =
      SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(stream->sourceChannels_), stream->sourceRate_, output.format,
                         static_cast<Uint8>(output.channels), output.rate);
  if (stream->converter_ == nullptr) return nullptr;
  stream->pcm_.resize(kPieceBytes);
  return stream;
}

VorbisStream::~VorbisStream() {
  if (converter_ != nullptr) SDL_FreeAudioStream(converter_);
}

bool VorbisStream::Feed() {
  OggVorbis_File* vf = &decoder_->file;
  int holes = 0;
  for (;;) {
    int section = 0;
    const long n = ov_read(vf, pcm_.data(), static_cast<int>(pcm_.size()), SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2,
                           1, &section);
    if (n > 0) {
      decodedSinceRestart_ = true;
      // A chained file may change its layout between links; play only the first link's layout.
      const vorbis_info* info = ov_info(vf, -1);
      if (info == nullptr || info->channels != sourceChannels_ || info->rate != sourceRate_) return false;
      return SDL_AudioStreamPut(converter_, pcm_.data(), static_cast<int>(n)) == 0;
    }
    if (n == OV_HOLE) {
      if (++holes > kMaxHolesInARow) return false;
      continue;
    }
    if (n < 0) return false;  // unrecoverable damage
    // The end of the data.
    if (!loop_.load(std::memory_order_relaxed)) return false;
    // Start again, unless the last round gave nothing (an empty stream would spin for ever).
    if (!decodedSinceRestart_ || ov_pcm_seek(vf, 0) != 0) return false;
    decodedSinceRestart_ = false;
  }
}

void VorbisStream::Read(uint8_t* destination, int bytes) {
  while (bytes > 0) {
    if (!ended_.load(std::memory_order_relaxed)) {
      const int got = SDL_AudioStreamGet(converter_, destination, bytes);
      if (got > 0) {
        destination += got;
        bytes -= got;
        continue;
      }
      if (got == 0 && !flushed_) {
        if (Feed()) continue;
        // Out of data: let the converter hand out what it still holds, then end.
        SDL_AudioStreamFlush(converter_);
        flushed_ = true;
        continue;
      }
      ended_.store(true, std::memory_order_release);
    }
    std::memset(destination, 0, static_cast<size_t>(bytes));  // signed formats: zero is silence
    return;
  }
}

}  // namespace qim::audio

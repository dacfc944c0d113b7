#include "platform/audio/wav_guard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/sdl_mixer_backend.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/support/temp_dir.h"

namespace qim::audio {
namespace {

constexpr uint64_t kOutput = 44100 * 4;

std::vector<uint8_t> Wav(int rate = 22050, int channels = 1) {
  const std::string s = qimtest::WavBytes(qimtest::SineSamples(440.0, 0.05, rate, channels), rate, channels);
  return std::vector<uint8_t>(s.begin(), s.end());
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The offset of a chunk's header in a file the fixture wrote.
size_t ChunkAt(const std::vector<uint8_t>& b, const char* id) {
  for (size_t at = 12; at + 8 <= b.size(); at += 8 + U32(b, at + 4))
    if (std::memcmp(b.data() + at, id, 4) == 0) return at;
  return 0;
}

TEST(WavGuard, ClaimsBeyondTheFileAreCutToItsBytes) {
  std::vector<uint8_t> b = Wav();
  const size_t data = ChunkAt(b, "data");
  ASSERT_NE(data, 0u);
  const std::vector<uint8_t> good = b;
  EXPECT_TRUE(GuardWaveHeader(b, kOutput));
  EXPECT_EQ(b, good);  // a sound file as it should be is left alone
  Put32(b, 4, 0x7FFFFFF0u);
  Put32(b, data + 4, 0x8F000000u);  // a data chunk of 2.4 GB in a file of a few KB
  b.resize(b.size() - 100);         // and cut short
  ASSERT_TRUE(GuardWaveHeader(b, kOutput));
  EXPECT_EQ(U32(b, 4), b.size() - 8);
  EXPECT_EQ(U32(b, data + 4), b.size() - data - 8);
}

TEST(WavGuard, FormatsTheOutputCannotTakeAreRefused) {
  struct Case {
    const char* what;
    size_t offset;  // in the format chunk's body
    uint32_t value;
    int bytes;
    bool ok;
  };
  const Case cases[] = {
      {"1 Hz", 4, 1, 4, false},        {"999 Hz", 4, 999, 4, false},    {"8 kHz", 4, 8000, 4, true},
      {"384 kHz", 4, 384000, 4, true}, {"no channels", 2, 0, 2, false}, {"9 channels", 2, 9, 2, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Wav();
    const size_t fmt = ChunkAt(b, "fmt ");
    ASSERT_NE(fmt, 0u);
    std::memcpy(b.data() + fmt + 8 + c.offset, &c.value, static_cast<size_t>(c.bytes));
    EXPECT_EQ(GuardWaveHeader(b, kOutput), c.ok) << c.what;
  }
  std::vector<uint8_t> other = {'O', 'g', 'g', 'S', 1, 2, 3};
  EXPECT_TRUE(GuardWaveHeader(other, kOutput));  // not RIFF/WAVE: the decoder's to judge
  EXPECT_EQ(other.size(), 7u);
}

// Through the backend: a truncated sound whose header claims gigabytes still plays what it has,
// and one claiming a rate of 1 Hz gives no sound (before, the first made the decoder ask for the
// claimed gigabytes, the second for the data times 44,100).
TEST(WavGuard, BackendPlaysTruncatedSoundsAndRefusesAbsurdRates) {
  qimtest::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  qimtest::TempDir dir;
  std::vector<uint8_t> b = Wav();
  Put32(b, ChunkAt(b, "data") + 4, 0x8F000000u);
  dir.WriteFile("cut.wav", std::string(b.begin(), b.end()));
  b = Wav();
  Put32(b, ChunkAt(b, "fmt ") + 12, 1);
  dir.WriteFile("slow.wav", std::string(b.begin(), b.end()));
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(4));
  const SoundId cut = backend->CreateSound(dir.Join("cut.wav").c_str());
  EXPECT_NE(cut, kNoSound);
  EXPECT_TRUE(backend->PlaySound(cut, false).IsValid());
  EXPECT_EQ(backend->CreateSound(dir.Join("slow.wav").c_str()), kNoSound);
  backend->Stop();
}

}  // namespace
}  // namespace qim::audio

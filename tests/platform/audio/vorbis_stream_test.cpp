#include "platform/audio/vorbis_stream.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/support/temp_dir.h"

namespace qim::audio {
namespace {

const OutputFormat kOut{44100, AUDIO_S16SYS, 2};

std::vector<int16_t> ReadFrames(VorbisStream& s, size_t frames) {
  std::vector<int16_t> out(frames * 2);
  size_t done = 0;
  while (done < frames) {
    const size_t n = frames - done < 1024 ? frames - done : 1024;
    s.Read(reinterpret_cast<uint8_t*>(out.data() + done * 2), static_cast<int>(n * 4));
    done += n;
  }
  return out;
}

TEST(VorbisStream, DecodesAndConvertsATone) {
  qimtest::TempDir dir;
  // Mono at 22050 Hz: the stream must come out as 44100 Hz stereo.
  ASSERT_TRUE(qimtest::WriteSineOgg(dir.Join("tone.ogg"), 440.0, 1.0, 22050, 1, 0.3f));
  auto s = VorbisStream::Open(dir.Join("tone.ogg"), kOut);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SourceRate(), 22050);
  EXPECT_EQ(s->SourceChannels(), 1);
  s->SetLoop(false);
  const std::vector<int16_t> pcm = ReadFrames(*s, 22050);  // 0.5 s of output
  const double amp = qimtest::ToneAmplitude(pcm, 2, 0, 4410, 22050, 440.0, 44100);
  EXPECT_NEAR(amp, 0.5, 0.08);
  EXPECT_NEAR(qimtest::ToneAmplitude(pcm, 2, 1, 4410, 22050, 440.0, 44100), amp, 0.01);
  EXPECT_LT(qimtest::ToneAmplitude(pcm, 2, 0, 4410, 22050, 660.0, 44100), 0.02);
  EXPECT_FALSE(s->Ended());
}

TEST(VorbisStream, EndsWithSilenceUnlessLooping) {
  qimtest::TempDir dir;
  ASSERT_TRUE(qimtest::WriteSineOgg(dir.Join("short.ogg"), 440.0, 0.2, 44100, 2));
  for (bool loop : {false, true}) {
    auto s = VorbisStream::Open(dir.Join("short.ogg"), kOut);
    ASSERT_NE(s, nullptr);
    s->SetLoop(loop);
    const std::vector<int16_t> pcm = ReadFrames(*s, 44100);  // 1 s from a 0.2 s file
    EXPECT_EQ(s->Ended(), !loop) << loop;
    // The last half second is silent once ended, and still the tone when looping.
    const double tail = qimtest::Rms(pcm, 44100, pcm.size());
    if (loop) {
      EXPECT_GT(tail, 0.2) << loop;
    } else {
      EXPECT_EQ(tail, 0.0) << loop;
    }
  }
}

TEST(VorbisStream, BadFilesDoNotOpen) {
  qimtest::TempDir dir;
  ASSERT_TRUE(qimtest::WriteSineOgg(dir.Join("good.ogg"), 440.0, 0.5, 44100, 2));
  const std::string good = dir.ReadFile("good.ogg");
  dir.WriteFile("empty.ogg", "");
  dir.WriteFile("short.ogg", good.substr(0, 30));
  dir.WriteFile("garbage.ogg", std::string(5000, '\x5A'));
  dir.WriteFile("wave.ogg", qimtest::WavBytes(qimtest::SineSamples(440.0, 0.1, 44100, 1), 44100, 1));
  std::string mangled = good;
  for (size_t i = 0; i < 200 && i < mangled.size(); ++i) mangled[i] ^= 0x55;
  dir.WriteFile("mangled.ogg", mangled);
  for (const char* name : {"missing.ogg", "empty.ogg", "short.ogg", "garbage.ogg", "wave.ogg", "mangled.ogg"}) {
    EXPECT_EQ(VorbisStream::Open(dir.Join(name), kOut), nullptr) << name;
  }
  // A folder is not a stream.
  EXPECT_EQ(VorbisStream::Open(dir.path(), kOut), nullptr);
}

TEST(VorbisStream, DamagedDataEndsInsteadOfSpinning) {
  qimtest::TempDir dir;
  ASSERT_TRUE(qimtest::WriteSineOgg(dir.Join("good.ogg"), 440.0, 2.0, 44100, 2));
  std::string bytes = dir.ReadFile("good.ogg");
  // Keep the headers, cut the audio short, and scribble over part of what is left.
  std::string cut = bytes.substr(0, bytes.size() / 3);
  for (size_t i = cut.size() / 2; i < cut.size(); i += 7) cut[i] = static_cast<char>(cut[i] ^ 0xA5);
  dir.WriteFile("cut.ogg", cut);
  auto s = VorbisStream::Open(dir.Join("cut.ogg"), kOut);
  if (s == nullptr) return;  // refusing it at the door is as good
  s->SetLoop(true);
  ReadFrames(*s, 44100 * 4);  // never hangs, never reads out of bounds
  SUCCEED();
}

}  // namespace
}  // namespace qim::audio

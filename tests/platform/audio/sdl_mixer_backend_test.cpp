// The SDL2_mixer backend end to end, on SDL's disk driver: the mixed output is written to a file,
// which the tests then read back.
#include "platform/audio/sdl_mixer_backend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <thread>

#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/support/temp_dir.h"

namespace qim::audio {
namespace {

constexpr int kRate = 44100;

off_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Waits (polling, with a generous cap) until the output file holds at least `bytes` bytes.
bool WaitForOutput(const std::string& path, off_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FileSize(path) < bytes) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DiskOutput : public ::testing::Test {
 protected:
  DiskOutput()
      : driver_("SDL_AUDIODRIVER", "disk"),
        file_("SDL_DISKAUDIOFILE", dir_.Join("out.raw").c_str()),
        delay_("SDL_DISKAUDIODELAY", "1") {}

  std::string Out() const { return dir_.Join("out.raw"); }
  // Output bytes for a duration of stereo 16-bit audio.
  static off_t Bytes(double seconds) { return static_cast<off_t>(seconds * kRate) * 4; }
  // Lets `seconds` more of output be mixed after now.
  bool MixFurther(double seconds) { return WaitForOutput(Out(), FileSize(Out()) + Bytes(seconds)); }
  // Stops the backend and reads back what was mixed before the stop began (the stop halts the
  // channels first, and the output may run on for a moment before it closes).
  std::vector<int16_t> StopAndRead(IAudioBackend& backend) {
    const off_t written = FileSize(Out());
    backend.Stop();
    std::vector<int16_t> pcm = qimtest::ReadPcm16(Out());
    if (pcm.size() > static_cast<size_t>(written / 2)) pcm.resize(static_cast<size_t>(written / 2));
    return pcm;
  }

  qimtest::TempDir dir_;
  qimtest::ScopedEnv driver_;
  qimtest::ScopedEnv file_;
  qimtest::ScopedEnv delay_;
};

TEST_F(DiskOutput, SoundIsAudibleAtItsVolumeAndSilentAtZero) {
  ASSERT_TRUE(qimtest::WriteSineWav(dir_.Join("tone.wav"), 440.0, 2.0, kRate, 1, 0.5));
  for (float volume : {0.7f, 0.0f}) {
    auto backend = CreateSdlMixerBackend();
    ASSERT_TRUE(backend->Start(32));
    const SoundId sound = backend->CreateSound(dir_.Join("tone.wav").c_str());
    ASSERT_NE(sound, kNoSound);
    const ChannelId ch = backend->PlaySound(sound, true);
    ASSERT_TRUE(ch.IsValid());
    backend->SetChannelVolume(ch, volume);
    backend->SetChannelLoop(ch, false);
    backend->SetChannelPaused(ch, false);
    EXPECT_TRUE(backend->IsChannelPlaying(ch));
    EXPECT_EQ(backend->GetChannelSound(ch), sound);
    ASSERT_TRUE(MixFurther(0.5));
    const std::vector<int16_t> pcm = StopAndRead(*backend);
    ASSERT_GT(pcm.size(), 2u * kRate / 2);
    if (volume > 0.0f) {
      // 0.5 full scale at 0.7: about 0.35 once the tone has started.
      double best = 0.0;
      for (size_t f = 0; f + 4410 <= pcm.size() / 2; f += 4410) {
        best = std::max(best, qimtest::ToneAmplitude(pcm, 2, 0, f, f + 4410, 440.0, kRate));
      }
      EXPECT_NEAR(best, 0.35, 0.03);
    } else {
      // Silent from the very first sample: the volume was set before the channel started.
      EXPECT_EQ(qimtest::Rms(pcm, 0, pcm.size()), 0.0);
    }
  }
}

TEST_F(DiskOutput, TwoStreamsPlayTogether) {
  ASSERT_TRUE(qimtest::WriteSineOgg(dir_.Join("a.ogg"), 440.0, 3.0, kRate, 2, 0.3f, 0.4));
  ASSERT_TRUE(qimtest::WriteSineOgg(dir_.Join("b.ogg"), 1000.0, 3.0, 22050, 1, 0.3f, 0.4));
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(32));
  const SoundId a = backend->CreateStream(dir_.Join("a.ogg").c_str());
  const SoundId b = backend->CreateStream(dir_.Join("b.ogg").c_str());
  ASSERT_NE(a, kNoSound);
  ASSERT_NE(b, kNoSound);
  const ChannelId ca = backend->PlaySound(a, true);
  const ChannelId cb = backend->PlaySound(b, true);
  ASSERT_TRUE(ca.IsValid());
  ASSERT_TRUE(cb.IsValid());
  EXPECT_NE(ca.index, cb.index);
  backend->SetChannelVolume(ca, 1.0f);
  backend->SetChannelVolume(cb, 0.5f);
  backend->SetChannelPaused(ca, false);
  backend->SetChannelPaused(cb, false);
  ASSERT_TRUE(MixFurther(0.6));
  const std::vector<int16_t> pcm = StopAndRead(*backend);
  const size_t frames = pcm.size() / 2;
  ASSERT_GT(frames, 8820u);
  const size_t begin = frames - 8820;  // the last 0.2 s
  EXPECT_NEAR(qimtest::ToneAmplitude(pcm, 2, 0, begin, frames, 440.0, kRate), 0.4, 0.05);
  EXPECT_NEAR(qimtest::ToneAmplitude(pcm, 2, 1, begin, frames, 1000.0, kRate), 0.2, 0.04);
}

TEST_F(DiskOutput, StreamThatDoesNotLoopEndsAndFreesItsChannel) {
  ASSERT_TRUE(qimtest::WriteSineOgg(dir_.Join("jingle.ogg"), 440.0, 0.1, kRate, 2));
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(2));
  const SoundId s = backend->CreateStream(dir_.Join("jingle.ogg").c_str());
  const ChannelId ch = backend->PlaySound(s, true);
  backend->SetChannelLoop(ch, false);
  backend->SetChannelPaused(ch, false);
  ASSERT_TRUE(MixFurther(0.4));
  backend->Update();
  EXPECT_FALSE(backend->IsChannelPlaying(ch));
  EXPECT_EQ(backend->GetChannelSound(ch), kNoSound);
  // A stream plays again from its start on a channel of its own.
  const ChannelId again = backend->PlaySound(s, false);
  EXPECT_TRUE(again.IsValid());
  EXPECT_TRUE(backend->IsChannelPlaying(again));
  backend->Stop();
}

TEST_F(DiskOutput, OldHandleDoesNotTouchALaterSoundOnItsChannel) {
  ASSERT_TRUE(qimtest::WriteSineWav(dir_.Join("blip.wav"), 440.0, 0.05, kRate, 1));
  ASSERT_TRUE(qimtest::WriteSineWav(dir_.Join("long.wav"), 660.0, 5.0, kRate, 1));
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(1));  // one channel: the second sound must reuse it
  const SoundId blip = backend->CreateSound(dir_.Join("blip.wav").c_str());
  const SoundId longer = backend->CreateSound(dir_.Join("long.wav").c_str());
  const ChannelId old = backend->PlaySound(blip, false);
  ASSERT_TRUE(MixFurther(0.2));  // the blip is over
  EXPECT_FALSE(backend->IsChannelPlaying(old));
  const ChannelId now = backend->PlaySound(longer, false);
  ASSERT_EQ(now.index, old.index);
  backend->SetChannelVolume(old, 0.0f);
  backend->SetChannelPaused(old, true);
  backend->StopChannel(old);
  EXPECT_TRUE(backend->IsChannelPlaying(now));
  EXPECT_EQ(backend->GetChannelSound(old), kNoSound);
  EXPECT_EQ(backend->GetChannelSound(now), longer);
  ASSERT_TRUE(MixFurther(0.4));
  const std::vector<int16_t> pcm = StopAndRead(*backend);
  const size_t frames = pcm.size() / 2;
  EXPECT_GT(qimtest::ToneAmplitude(pcm, 2, 0, frames - 4410, frames, 660.0, kRate), 0.4);
}

TEST_F(DiskOutput, AllChannelsTakenTakesOverTheOldestOneShot) {
  ASSERT_TRUE(qimtest::WriteSineWav(dir_.Join("long.wav"), 660.0, 5.0, kRate, 1));
  ASSERT_TRUE(qimtest::WriteSineOgg(dir_.Join("music.ogg"), 440.0, 1.0, kRate, 2));
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(2));
  const SoundId fx = backend->CreateSound(dir_.Join("long.wav").c_str());
  const SoundId music = backend->CreateStream(dir_.Join("music.ogg").c_str());
  const ChannelId m = backend->PlaySound(music, false);  // loops
  const ChannelId first = backend->PlaySound(fx, false);
  const ChannelId second = backend->PlaySound(fx, false);
  EXPECT_EQ(second.index, first.index);  // the one-shot channel, never the looping music
  EXPECT_FALSE(backend->IsChannelPlaying(first));
  EXPECT_TRUE(backend->IsChannelPlaying(second));
  EXPECT_TRUE(backend->IsChannelPlaying(m));
  backend->SetChannelLoop(second, true);                     // too late for a sound: it has started
  EXPECT_FALSE(backend->PlaySound(music, false).IsValid());  // all loop now: nothing starts
  backend->Stop();
}

TEST_F(DiskOutput, MissingAndBadFilesGiveNoSound) {
  dir_.WriteFile("empty.wav", "");
  dir_.WriteFile("junk.wav", std::string(300, '\x11'));
  dir_.WriteFile("junk.ogg", std::string(300, '\x11'));
  dir_.WriteFile("folder.ogg/x", "x");
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(8));
  for (const char* name : {"missing.wav", "empty.wav", "junk.wav", "folder.ogg"}) {
    EXPECT_EQ(backend->CreateSound(dir_.Join(name).c_str()), kNoSound) << name;
  }
  for (const char* name : {"missing.ogg", "junk.ogg", "junk.wav", "folder.ogg"}) {
    EXPECT_EQ(backend->CreateStream(dir_.Join(name).c_str()), kNoSound) << name;
  }
  EXPECT_FALSE(backend->PlaySound(kNoSound, false).IsValid());
  EXPECT_FALSE(backend->PlaySound(12345, false).IsValid());
  backend->ReleaseSound(12345);
  backend->Stop();
}

TEST_F(DiskOutput, ReleasingASoundStopsItsChannels) {
  ASSERT_TRUE(qimtest::WriteSineOgg(dir_.Join("music.ogg"), 440.0, 1.0, kRate, 2));
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(4));
  const SoundId music = backend->CreateStream(dir_.Join("music.ogg").c_str());
  const ChannelId a = backend->PlaySound(music, false);
  const ChannelId b = backend->PlaySound(music, false);  // a second copy overlapping the first
  EXPECT_TRUE(backend->IsChannelPlaying(a));
  EXPECT_TRUE(backend->IsChannelPlaying(b));
  backend->ReleaseSound(music);
  EXPECT_FALSE(backend->IsChannelPlaying(a));
  EXPECT_FALSE(backend->IsChannelPlaying(b));
  backend->Stop();
  backend->Stop();  // twice is harmless
}

TEST(SdlMixerBackend, NoDeviceMeansSilence) {
  qimtest::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  auto backend = CreateSdlMixerBackend();
  EXPECT_FALSE(backend->Start(32));
  EXPECT_EQ(backend->CreateSound("Data\\Audio\\Sounds\\x.wav"), kNoSound);
  EXPECT_FALSE(backend->PlaySound(1, false).IsValid());
  backend->Update();
  backend->Stop();
}

// A FIFO where a sound or a music should be (nothing ever writes into it) gives no sound at
// once; before, opening it waited for a writer for ever.
TEST(SdlMixerBackend, FifoInPlaceOfASoundOrMusicGivesNoSoundAtOnce) {
  qimtest::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  qimtest::TempDir dir;
  for (const char* name : {"snd.wav", "music.ogg"}) ASSERT_EQ(mkfifo(dir.Join(name).c_str(), 0600), 0) << name;
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(4));
  std::atomic<int> done{0};
  SoundId sound = 1, stream = 1;
  std::thread opener([&] {
    sound = backend->CreateSound(dir.Join("SND.wav").c_str());
    ++done;
    stream = backend->CreateStream(dir.Join("music.ogg").c_str());
    ++done;
  });
  for (int i = 0; i < 300 && done < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int returned = done;
  while (done < 2) {
    // Blocked in a FIFO: give it both ends for a moment, then none, so it can finish.
    for (const char* name : {"snd.wav", "music.ogg"}) {
      int fd = ::open(dir.Join(name).c_str(), O_RDWR | O_NONBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (fd >= 0) ::close(fd);
    }
  }
  opener.join();
  EXPECT_EQ(returned, 2) << "opening a FIFO blocked";
  EXPECT_EQ(sound, kNoSound);
  EXPECT_EQ(stream, kNoSound);
  backend->Stop();
}

TEST(SdlMixerBackend, DummyDriverStartsAndStops) {
  qimtest::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  auto backend = CreateSdlMixerBackend();
  ASSERT_TRUE(backend->Start(32));
  backend->Stop();
  ASSERT_TRUE(backend->Start(32));  // and again
  backend->Stop();
}

}  // namespace
}  // namespace qim::audio

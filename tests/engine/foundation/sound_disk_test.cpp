// Sound playback end to end: CSound over the SDL2_mixer backend on SDL's disk driver, which
// writes the mixed output to a file that the tests read back. The game's data folder is a
// temporary one, made the working folder for the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/foundation/clock.h"
#include "engine/foundation/registry_key.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "platform/fs/path.h"
#include "platform/registry/settings_store.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kRate = 44100;

off_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

class SoundOnDisk : public ::testing::Test {
 protected:
  SoundOnDisk()
      : driver_("SDL_AUDIODRIVER", "disk"),
        file_("SDL_DISKAUDIOFILE", out_.Join("out.raw").c_str()),
        delay_("SDL_DISKAUDIODELAY", "1"),
        config_("QIM_CONFIG_HOME", out_.Join("config").c_str()) {}

  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    oldCwd_ = buffer;
    ASSERT_EQ(chdir(game_.path().c_str()), 0);
    qim::fs::ClearFolderCache();
    qim::SettingsStore::ForgetLoadedStores();
    audio_testing::ResetAudio();
    InitTimer();
  }
  void TearDown() override {
    audio_testing::ResetAudio();
    qim::SettingsStore::ForgetLoadedStores();
    if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd_;
    qim::fs::ClearFolderCache();
  }

  std::string Out() const { return out_.Join("out.raw"); }
  // Lets `seconds` more of output be mixed (polling the output file, with a generous cap).
  bool MixFurther(double seconds) {
    const off_t target = FileSize(Out()) + static_cast<off_t>(seconds * kRate) * 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FileSize(Out()) < target) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Stops the output and reads back what was mixed before the stop began (the stop silences the
  // channels first, and the output may run on for a moment before it closes).
  std::vector<int16_t> StopAndRead() {
    const off_t written = FileSize(Out());
    ShutdownAudio();
    std::vector<int16_t> pcm = qimtest::ReadPcm16(Out());
    if (pcm.size() > static_cast<size_t>(written / 2)) pcm.resize(static_cast<size_t>(written / 2));
    return pcm;
  }

  qimtest::TempDir game_;
  qimtest::TempDir out_;
  qimtest::ScopedEnv driver_;
  qimtest::ScopedEnv file_;
  qimtest::ScopedEnv delay_;
  qimtest::ScopedEnv config_;
  std::string oldCwd_;
};

double LastTone(const std::vector<int16_t>& pcm, double seconds, double frequency) {
  const size_t frames = pcm.size() / 2;
  const size_t span = static_cast<size_t>(seconds * kRate);
  if (frames < span) return -1.0;
  return qimtest::ToneAmplitude(pcm, 2, 0, frames - span, frames, frequency, kRate);
}

TEST_F(SoundOnDisk, EffectIsAudibleAtIndexFourAndSilentAtIndexZero) {
  game_.WriteFile("Data/Audio/Sounds/readme.txt", "");  // makes the folders
  ASSERT_TRUE(qimtest::WriteSineWav(game_.Join("Data/Audio/Sounds/tone.wav"), 440.0, 3.0, kRate, 1, 0.5));
  struct Case {
    bool stored;
    uint32_t index;
    double amplitude;
  } cases[] = {{false, 0, 0.5 * 0.7}, {true, 0, 0.0}};
  for (const Case& c : cases) {
    if (c.stored) {
      RZ::CRegistryKey key;
      key.WriteDword(kVolumeAudioValue, c.index);
    }
    audio_testing::ResetAudio();
    InitAudio();
    CSound tone("TONE.WAV");  // names are found whatever their case
    ASSERT_TRUE(tone.IsLoaded());
    tone.Play(1.0f);
    EXPECT_TRUE(tone.IsPlaying());
    ASSERT_TRUE(MixFurther(0.4));
    EXPECT_TRUE(tone.IsPlaying());  // index 0 silences, it does not stop
    const std::vector<int16_t> pcm = StopAndRead();
    if (c.amplitude > 0.0) {
      EXPECT_NEAR(LastTone(pcm, 0.2, 440.0), c.amplitude, 0.03);
    } else {
      EXPECT_EQ(qimtest::Rms(pcm, 0, pcm.size()), 0.0);
    }
  }
}

TEST_F(SoundOnDisk, CrossFadingMusicsAreBothAudibleHalfway) {
  game_.WriteFile("Data/Audio/Musics/readme.txt", "");  // makes the folders
  ASSERT_TRUE(qimtest::WriteSineOgg(game_.Join("Data/Audio/Musics/menu.ogg"), 440.0, 4.0, kRate, 2, 0.3f, 0.4));
  ASSERT_TRUE(qimtest::WriteSineOgg(game_.Join("Data/Audio/Musics/game.ogg"), 1000.0, 4.0, kRate, 2, 0.3f, 0.4));
  InitAudio();
  CSound menu("menu.ogg");
  CSound game("game.ogg");
  menu.SetLoop(true);
  game.SetLoop(true);
  ASSERT_TRUE(menu.IsLoaded());
  ASSERT_TRUE(game.IsLoaded());
  menu.Play(0.0f);
  menu.FadeIn();
  UpdateSoundFades(2.0f);
  ASSERT_TRUE(MixFurther(0.3));

  // The menu music fades out while the game's fades in; halfway through, both play.
  game.Play(0.0f);
  game.FadeIn();
  menu.FadeOut();
  UpdateSoundFades(1.0f);
  ASSERT_TRUE(MixFurther(0.4));
  std::vector<int16_t> pcm = StopAndRead();
  EXPECT_NEAR(LastTone(pcm, 0.2, 440.0), 0.4 * 0.3125 * 0.7, 0.02);
  EXPECT_NEAR(LastTone(pcm, 0.2, 1000.0), 0.4 * 0.6875 * 0.7, 0.02);
}

TEST_F(SoundOnDisk, FadedOutMusicLeavesOnlyTheOther) {
  game_.WriteFile("Data/Audio/Musics/readme.txt", "");  // makes the folders
  ASSERT_TRUE(qimtest::WriteSineOgg(game_.Join("Data/Audio/Musics/menu.ogg"), 440.0, 4.0, kRate, 2, 0.3f, 0.4));
  ASSERT_TRUE(qimtest::WriteSineOgg(game_.Join("Data/Audio/Musics/game.ogg"), 1000.0, 4.0, kRate, 2, 0.3f, 0.4));
  InitAudio();
  CSound menu("menu.ogg");
  CSound game("game.ogg");
  menu.SetLoop(true);
  menu.Play(1.0f);
  menu.FadeIn();
  UpdateSoundFades(2.0f);
  game.Play(0.0f);
  game.FadeIn();
  menu.FadeOut();
  UpdateSoundFades(2.0f);
  EXPECT_FALSE(menu.IsPlaying());  // its channel is given back
  EXPECT_TRUE(game.IsPlaying());
  ASSERT_TRUE(MixFurther(0.4));
  std::vector<int16_t> pcm = StopAndRead();
  EXPECT_LT(LastTone(pcm, 0.2, 440.0), 0.005);
  EXPECT_NEAR(LastTone(pcm, 0.2, 1000.0), 0.4 * 0.7, 0.03);
}

TEST_F(SoundOnDisk, MissingSoundsAreSilent) {
  InitAudio();
  CSound nothing("nothing.wav");
  CSound noMusic("nothing.ogg");
  EXPECT_FALSE(nothing.IsLoaded());
  EXPECT_FALSE(noMusic.IsLoaded());
  nothing.Play(1.0f);
  noMusic.Play(1.0f);
  noMusic.FadeIn();
  UpdateSoundFades(1.0f);
  UpdateAudio();
  ASSERT_TRUE(MixFurther(0.1));
  const std::vector<int16_t> pcm = StopAndRead();
  EXPECT_EQ(qimtest::Rms(pcm, 0, pcm.size()), 0.0);
}

}  // namespace

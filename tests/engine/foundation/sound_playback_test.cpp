// The sound playback logic on the recording backend, with the clock and the frame counter set by
// the tests.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/clock.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/registry_key.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/registry/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

using qim::audio::RecordingAudioBackend;

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() : config_("QIM_CONFIG_HOME", settings_.path().c_str()) {}

  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    audio_testing::ResetAudio();
    ResetTimer();
    SetManualClock(5'000'000'000);
    InitTimer();
    SetAudioBackend(&backend_);
  }
  void TearDown() override {
    audio_testing::ResetAudio();
    ResetTimer();
    SetClockSource(nullptr);
    qim::SettingsStore::ForgetLoadedStores();
  }

  void Start() {
    InitAudio();
    backend_.calls.clear();
  }
  static void AdvanceMs(int64_t ms) { AdvanceManualClock(ms * 1'000'000); }
  float VolumeOf(const CSound& s) const { return backend_.ChannelAt(s.GetChannel().index).volume; }
  // The ops recorded since the last clear, in order, without the queries.
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const auto& c : backend_.calls) {
      if (c.op != "IsChannelPlaying" && c.op != "GetChannelSound") ops.push_back(c.op);
    }
    return ops;
  }

  qimtest::TempDir settings_;
  qimtest::ScopedEnv config_;
  RecordingAudioBackend backend_;
};

TEST_F(SoundTest, StartsWithThirtyTwoChannelsOnTheFirstInitOnly) {
  InitAudio();
  InitAudio();
  EXPECT_EQ(backend_.CountCalls("Start"), 1);
  EXPECT_EQ(backend_.calls[0].value, 32.0f);
  ShutdownAudio();
  EXPECT_EQ(backend_.CountCalls("Stop"), 1);
  EXPECT_EQ(GetAudioSystem(), nullptr);
}

TEST_F(SoundTest, VolumeAudioSettingPicksTheIndex) {
  struct Case {
    bool stored;
    uint32_t value;
    int32_t index;
  } cases[] = {
      {false, 0, 4},  // missing: the default
      {true, 0, 0},          {true, 2, 2},
      {true, 5, 5},          {true, 6, 5},           // beyond the table: brought back into it
      {true, 1000, 5},       {true, 0xFFFFFFFF, 0},  // negative as a signed value
      {true, 0x80000000, 0},
  };
  for (const Case& c : cases) {
    {
      RZ::CRegistryKey key;
      if (c.stored) {
        key.WriteDword(kVolumeAudioValue, c.value);
      } else {
        key.WriteDword("unrelated", 1);
      }
    }
    InitAudio();
    EXPECT_EQ(GetVolumeIndex(), c.index) << c.value;
    // A sound at its full volume plays at the table's factor.
    EXPECT_FLOAT_EQ(ScaleVolume(1.0f), kVolumeTable[c.index]) << c.value;
    qim::SettingsStore::ForgetLoadedStores();
    settings_.WriteFile("Brisvel/Qim/settings", "");
  }
}

TEST_F(SoundTest, FullVolumePlaysAtTheTableFactor) {
  Start();
  CSound s("snd_main_select.wav");
  const float expected[] = {0.0f, 0.1f, 0.27f, 0.45f, 0.7f, 1.0f};
  for (int32_t index = 0; index < 6; ++index) {
    SetVolumeIndex(index);
    AdvanceMs(200);
    s.Play(1.0f);
    EXPECT_FLOAT_EQ(VolumeOf(s), expected[index]) << index;
  }
  SetVolumeIndex(4);
  s.Play(0.5f);
  EXPECT_FLOAT_EQ(VolumeOf(s), 0.35f);
  SetVolumeIndex(-3);
  EXPECT_EQ(GetVolumeIndex(), 0);
  SetVolumeIndex(77);
  EXPECT_EQ(GetVolumeIndex(), 5);
}

TEST_F(SoundTest, PlayStartsPausedSetsVolumeAndLoopThenUnpauses) {
  Start();
  CSound music("menu.ogg");
  music.SetLoop(true);
  backend_.calls.clear();
  music.Play(0.5f);
  EXPECT_EQ(Ops(), (std::vector<std::string>{"PlaySound", "SetChannelVolume", "SetChannelLoop", "SetChannelPaused"}));
  const auto& calls = backend_.calls;
  auto find = [&](const char* op) {
    for (const auto& c : calls) {
      if (c.op == op) return c;
    }
    return RecordingAudioBackend::Call{};
  };
  EXPECT_EQ(find("PlaySound").value, 1.0f);  // paused
  EXPECT_FLOAT_EQ(find("SetChannelVolume").value, 0.35f);
  EXPECT_EQ(find("SetChannelLoop").value, 1.0f);
  EXPECT_EQ(find("SetChannelPaused").value, 0.0f);
  EXPECT_FALSE(backend_.ChannelAt(0).paused);
  EXPECT_TRUE(backend_.ChannelAt(0).loop);
  EXPECT_EQ(music.GetFlags() & CSound::kPlayed, CSound::kPlayed);

  CSound effect("snd_wrong.wav");
  effect.Play(1.0f);
  EXPECT_FALSE(backend_.ChannelAt(effect.GetChannel().index).loop);
}

TEST_F(SoundTest, RestartGuard) {
  struct Case {
    int64_t gapMs;
    bool finishedMeanwhile;
    int starts;
    int playing;
  } cases[] = {
      {50, false, 1, 1},                                          // the second play only changes the volume
      {99, false, 1, 1}, {100, false, 2, 2}, {150, false, 2, 2},  // two overlapping channels
      {50, true, 2, 1},                                           // it had ended: it starts again at once
  };
  for (const Case& c : cases) {
    backend_ = RecordingAudioBackend();
    audio_testing::ResetAudio();
    SetAudioBackend(&backend_);
    Start();
    CSound s("snd_key.wav");
    s.Play(1.0f);
    const qim::audio::ChannelId first = s.GetChannel();
    if (c.finishedMeanwhile) backend_.FinishChannel(first.index);
    AdvanceMs(c.gapMs);
    s.Play(0.5f);
    EXPECT_EQ(backend_.CountCalls("PlaySound"), c.starts) << c.gapMs;
    EXPECT_EQ(backend_.PlayingChannels(), c.playing) << c.gapMs;
    // Either way the latest channel plays at the new volume.
    EXPECT_FLOAT_EQ(VolumeOf(s), 0.35f) << c.gapMs;
    if (c.starts == 2 && c.playing == 2) {
      EXPECT_NE(s.GetChannel().index, first.index);
      // The new volume reached the old channel too, before the new start took over.
      EXPECT_FLOAT_EQ(backend_.ChannelAt(first.index).volume, 0.35f);
      EXPECT_TRUE(backend_.ChannelAt(first.index).playing);
    }
  }
}

TEST_F(SoundTest, IndexZeroSilencesWithoutStoppingAndApplyRestores) {
  Start();
  CSound a("a.wav");
  CSound b("b.ogg");
  a.Play(1.0f);
  b.Play(0.5f);
  SetVolumeIndex(0);
  ApplySoundVolumes();
  EXPECT_EQ(VolumeOf(a), 0.0f);
  EXPECT_EQ(VolumeOf(b), 0.0f);
  EXPECT_TRUE(a.IsPlaying());
  EXPECT_TRUE(b.IsPlaying());
  EXPECT_EQ(backend_.CountCalls("StopChannel"), 0);
  SetVolumeIndex(4);
  ApplySoundVolumes();
  EXPECT_FLOAT_EQ(VolumeOf(a), 0.7f);
  EXPECT_FLOAT_EQ(VolumeOf(b), 0.35f);
}

TEST_F(SoundTest, UpdateAudioOncePerFrame) {
  Start();
  RZ::testing::SetFrameClock(0, 0);
  UpdateAudio();
  UpdateAudio();
  EXPECT_EQ(backend_.CountCalls("Update"), 1);
  RZ::AdvanceFrameClock();
  UpdateAudio();
  UpdateAudio();
  UpdateAudio();
  EXPECT_EQ(backend_.CountCalls("Update"), 2);
  // The counter may wrap to any value; each new one is a new frame.
  RZ::testing::SetFrameClock(0xFFFFFFFFu, 0);
  UpdateAudio();
  EXPECT_EQ(backend_.CountCalls("Update"), 3);
  RZ::testing::SetFrameClock(0, 0);
  // Before the system starts (or after it stops) there is nothing to update, and no harm.
  ShutdownAudio();
  UpdateAudio();
  EXPECT_EQ(backend_.CountCalls("Update"), 3);
}

TEST_F(SoundTest, NoFadeBeforeTheFirstPlay) {
  Start();
  CSound music("menu.ogg");
  music.FadeIn();
  for (int i = 0; i < 3; ++i) UpdateSoundFades(1.0f);
  EXPECT_EQ(backend_.CountCalls("SetChannelVolume"), 0);
  EXPECT_EQ(music.GetFade().Value(), 0.0f);  // the fade has not moved
  EXPECT_NE(music.GetFlags() & CSound::kFadingIn, 0u);

  music.Play(0.0f);
  EXPECT_EQ(VolumeOf(music), 0.0f);
  UpdateSoundFades(1.0f);  // halfway: the quartic fade stands at 0.6875
  EXPECT_NEAR(music.GetFade().Value(), 0.6875f, 1e-5);
  EXPECT_NEAR(VolumeOf(music), 0.6875f * 0.7f, 1e-5);
  UpdateSoundFades(1.5f);  // past the end: lands on 1
  EXPECT_FLOAT_EQ(VolumeOf(music), 0.7f);
  EXPECT_EQ(music.GetFlags() & (CSound::kFadingIn | CSound::kFadingOut), 0u);
  UpdateSoundFades(1.0f);  // no fade any more: nothing changes
  EXPECT_FLOAT_EQ(VolumeOf(music), 0.7f);
}

TEST_F(SoundTest, FadeOutStopsTheChannelAtItsEnd) {
  Start();
  CSound music("menu.ogg");
  music.SetLoop(true);
  music.Play(0.0f);
  music.FadeIn();
  UpdateSoundFades(2.0f);
  music.FadeOut();
  UpdateSoundFades(1.0f);
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_NEAR(VolumeOf(music), (1.0f - 0.6875f) * 0.7f, 1e-5);
  UpdateSoundFades(1.0f);
  EXPECT_EQ(backend_.CountCalls("StopChannel"), 1);
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_EQ(backend_.PlayingChannels(), 0);
  EXPECT_EQ(music.GetFlags() & (CSound::kFadingIn | CSound::kFadingOut), 0u);
}

TEST_F(SoundTest, RestartedMenuMusicNeverFillsTheChannels) {
  Start();
  CSound menu("menu.ogg");
  menu.SetLoop(true);
  // The menu music fades out for every game and comes back after it, far more often than there
  // are channels.
  for (int game = 0; game < 40; ++game) {
    AdvanceMs(1000);
    menu.Play(0.0f);
    menu.FadeIn();
    UpdateSoundFades(2.5f);
    menu.FadeOut();
    UpdateSoundFades(2.5f);
    EXPECT_LE(backend_.PlayingChannels(), 1) << game;
  }
  menu.Play(0.0f);
  EXPECT_TRUE(menu.IsPlaying());
}

TEST_F(SoundTest, FadeInInterruptingAFadeOutKeepsTheChannel) {
  Start();
  CSound music("menu.ogg");
  music.SetLoop(true);
  music.Play(0.0f);
  music.FadeIn();
  UpdateSoundFades(2.0f);
  music.FadeOut();
  UpdateSoundFades(1.0f);
  music.FadeIn();  // from the current value and speed, without a jump
  UpdateSoundFades(3.0f);
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_EQ(backend_.CountCalls("StopChannel"), 0);
  EXPECT_FLOAT_EQ(VolumeOf(music), 0.7f);
}

TEST_F(SoundTest, StaleChannelReusedByAnotherSoundIsLeftAlone) {
  Start();
  CSound a("a.ogg");
  CSound b("b.wav");
  a.Play(0.0f);
  a.FadeIn();
  const int channel = a.GetChannel().index;
  backend_.FinishChannel(channel);  // a (not looping here) ends by itself
  b.Play(0.3f);
  ASSERT_EQ(b.GetChannel().index, channel);  // the mixer gives its channel to b
  const size_t before = backend_.calls.size();

  a.SetVolume(1.0f);
  UpdateSoundFades(1.0f);  // a's fade runs on, but must not reach b's channel
  ApplySoundVolumes();
  a.FadeOut();
  UpdateSoundFades(5.0f);  // a's fade-out ends: b's channel must not be stopped
  EXPECT_FALSE(a.IsPlaying());
  EXPECT_TRUE(b.IsPlaying());
  EXPECT_FLOAT_EQ(VolumeOf(b), 0.3f * 0.7f);
  for (size_t i = before; i < backend_.calls.size(); ++i) {
    const auto& c = backend_.calls[i];
    if (c.op == "SetChannelVolume") {
      EXPECT_FLOAT_EQ(c.value, 0.3f * 0.7f);  // only b's own volume
    }
    EXPECT_NE(c.op, "StopChannel");
  }
}

TEST_F(SoundTest, NamesPickTheFolderAndTheKind) {
  Start();
  struct Case {
    const char* name;
    const char* op;
    const char* path;
  } cases[] = {
      {"appetite-ftb.ogg", "CreateStream", "Data\\Audio\\Musics\\appetite-ftb.ogg"},
      {"Menu.OGG", "CreateStream", "Data\\Audio\\Musics\\Menu.OGG"},
      {"snd_wrong.wav", "CreateSound", "Data\\Audio\\Sounds\\snd_wrong.wav"},
      {"jingle.ogg.wav", "CreateSound", "Data\\Audio\\Sounds\\jingle.ogg.wav"},
      {"oggless", "CreateSound", "Data\\Audio\\Sounds\\oggless"},
      {"x.oggy", "CreateSound", "Data\\Audio\\Sounds\\x.oggy"},
      {"", "CreateSound", "Data\\Audio\\Sounds\\"},
  };
  for (const Case& c : cases) {
    backend_.calls.clear();
    CSound s(c.name);
    ASSERT_EQ(backend_.calls.size(), 1u) << c.name;
    EXPECT_EQ(backend_.calls[0].op, c.op) << c.name;
    EXPECT_EQ(backend_.calls[0].path, c.path) << c.name;
  }
}

TEST_F(SoundTest, MissingFileIsSilentAndHarmless) {
  backend_.missingPaths.insert("Data\\Audio\\Sounds\\nothing.wav");
  Start();
  CSound s("nothing.wav");
  EXPECT_FALSE(s.IsLoaded());
  backend_.calls.clear();
  s.Play(1.0f);
  s.SetVolume(0.5f);
  s.FadeIn();
  UpdateSoundFades(1.0f);
  s.FadeOut();
  UpdateSoundFades(3.0f);
  ApplySoundVolumes();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(backend_.CountCalls("PlaySound"), 0);
  EXPECT_EQ(backend_.CountCalls("SetChannelVolume"), 0);
  EXPECT_EQ(s.GetFlags() & CSound::kPlayed, 0u);  // Play did nothing at all
}

TEST_F(SoundTest, NoDeviceMeansEverySoundIsSilent) {
  backend_.startSucceeds = false;
  InitAudio();
  EXPECT_NE(GetAudioSystem(), nullptr);  // the system stays, to be closed at shutdown
  CSound s("snd_main_select.wav");
  EXPECT_FALSE(s.IsLoaded());
  s.Play(1.0f);
  EXPECT_FALSE(s.IsPlaying());
  UpdateAudio();
  ShutdownAudio();
  EXPECT_EQ(backend_.CountCalls("Stop"), 1);
}

TEST_F(SoundTest, SoundsMadeBeforeOrOutlivingTheSystemAreHarmless) {
  auto early = std::make_unique<CSound>("early.wav");  // before InitAudio: silent
  EXPECT_FALSE(early->IsLoaded());
  Start();
  auto late = std::make_unique<CSound>("late.wav");
  late->Play(1.0f);
  ShutdownAudio();
  EXPECT_FALSE(late->IsPlaying());
  late->Play(1.0f);
  UpdateSoundFades(1.0f);
  const size_t before = backend_.calls.size();
  late.reset();  // released after shutdown: the backend is not called any more
  early.reset();
  EXPECT_EQ(backend_.calls.size(), before);
}

TEST_F(SoundTest, SoundListFollowsCreationAndDestruction) {
  Start();
  auto a = std::make_unique<CSound>("a.wav");
  auto b = std::make_unique<CSound>("b.wav");
  auto c = std::make_unique<CSound>("c.wav");
  ASSERT_EQ(GetSoundList().size(), 3u);
  EXPECT_EQ(GetSoundList()[0], a.get());
  EXPECT_EQ(GetSoundList()[2], c.get());
  b.reset();
  EXPECT_EQ(GetSoundList(), (std::vector<CSound*>{a.get(), c.get()}));
  EXPECT_EQ(backend_.CountCalls("ReleaseSound"), 1);
  a.reset();
  c.reset();
  EXPECT_TRUE(GetSoundList().empty());
}

TEST_F(SoundTest, VolumeIsClampedAndNaNIsSilence) {
  Start();
  CSound s("a.wav");
  s.Play(3.0f);
  EXPECT_EQ(s.GetVolume(), 1.0f);
  EXPECT_FLOAT_EQ(VolumeOf(s), 0.7f);
  s.SetVolume(-1.0f);
  EXPECT_EQ(VolumeOf(s), 0.0f);
  s.SetVolume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.GetVolume(), 0.0f);
  EXPECT_EQ(VolumeOf(s), 0.0f);
}

}  // namespace

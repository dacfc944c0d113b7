// The key panel: its table of keys, what the owner's shown bytes and the cool-down do, its
// select sound, and the whole road from a 30 fps synthetic camera to PLAY on a 60 Hz display.
#include "capture/keys_panel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/registry/settings_store.h"
#include "tests/capture/capture_rig.h"
#include "tests/support/temp_dir.h"

namespace {

using RZ::CKeysPanel;
using RZ::CMotionKey;

constexpr float kDt60 = 1.0f / 60.0f;

// Replaces the mask files with solid squares: the number after "sphere_" gives the side, so
// "sphere_7" yields 49 bytes of one. Paths without that name, or with a side outside 1 to 7, are
// reported as unreadable.
bool SphereMasks(const std::string& path, std::vector<uint8_t>& bytes) {
  const size_t at = path.find("sphere_");
  if (at == std::string::npos) return false;
  const int n = std::atoi(path.c_str() + at + 7);
  if (n < 1 || n > 7) return false;
  bytes.assign(static_cast<size_t>(n * n), 1);
  return true;
}

// Runs a panel on a synthetic 320 x 240 camera with a manual clock and recording audio and
// renderer. The environment, clock, audio, mask reader and renderer are set up before the rig and
// panel are built, and teardown destroys those two first.
class KeysPanelTest : public ::testing::Test {
 protected:
  KeysPanelTest() : config_("QIM_CONFIG_HOME", settings_.path().c_str()) {}
  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    audio_testing::ResetAudio();
    ResetTimer();
    SetManualClock(5'000'000'000);
    InitTimer();
    SetAudioBackend(&audio);
    InitAudio();
    RZ::SetMaskFileReader(SphereMasks);
    RZ::SetCaptureRenderer(&renderer);
    rig = std::make_unique<qimtest::CaptureRig>(320, 240);
    panel = std::make_unique<CKeysPanel>(rig->view.get(), false);
    // Forgets the calls made during set-up, so SelectSounds counts from zero in the test body.
    audio.calls.clear();
  }
  void TearDown() override {
    // The panel holds a raw pointer to the rig's view, so it has to go before the rig.
    panel.reset();
    rig.reset();
    RZ::SetCaptureRenderer(nullptr);
    RZ::SetMaskFileReader(nullptr);
    audio_testing::ResetAudio();
    ResetTimer();
    SetClockSource(nullptr);
    qim::SettingsStore::ForgetLoadedStores();
  }
  int SelectSounds() const { return audio.CountCalls("PlaySound"); }

  // One 60 Hz display frame; every second one brings a camera frame in which the cells of the
  // rectangle (when given) change.
  void DisplayFrame(int32_t c0 = -1, int32_t r0 = 0, int32_t c1 = 0, int32_t r1 = 0) {
    AdvanceManualClock(16'666'667);
    // Camera frames come on even display frames, and 33 ms of camera time roughly matches two
    // display frames. The shade flips between 40 and 200 per camera frame, so cells lit twice in a
    // row change by 160 grey levels; an unlit background stays at 100 and shows no change.
    if (frame_ % 2 == 0) {
      shade_ = shade_ == 200 ? 40 : 200;
      rig->camera.FillGrey(100);
      if (c0 >= 0) rig->camera.LightCells(c0, r0, c1, r1, shade_);
      rig->now += 33;
      rig->camera.DeliverAt(rig->now);
    }
    ++frame_;
    // The view goes first so that the panel works on the motion of this display frame.
    rig->view->Update(kDt60);
    panel->Update(kDt60);
  }
  // Motion over a key's 7 x 7 (or 6 x 6) cells.
  void OverKey(CMotionKey& key) {
    // The corners are inclusive, hence size - 1: a key of 7 cells at column 11 lights columns 11
    // to 17.
    DisplayFrame(key.MaskColumn(), key.MaskRow(), key.MaskColumn() + key.size - 1, key.MaskRow() + key.size - 1);
  }

  // Must stay declared before config_, whose initialiser reads this directory's path; members are
  // built in declaration order.
  qimtest::TempDir settings_;
  qimtest::ScopedEnv config_;
  qim::audio::RecordingAudioBackend audio;
  qimtest::CRecordingCaptureRenderer renderer;
  std::unique_ptr<qimtest::CaptureRig> rig;
  std::unique_ptr<CKeysPanel> panel;
  int frame_ = 0;
  uint8_t shade_ = 40;
};

TEST_F(KeysPanelTest, TheTableOfKeys) {
  struct Row {
    CMotionKey* key;
    const char* icon;
    int32_t size, column, columnWide, row, label;
    uint32_t form;
    const char16_t* caption;
    uint32_t colour;
  };
  // A second panel on the same view and renderer. The wide layout moves just PLAY and EXIT:
  // columns 11 and 30 become 4 and 37.
  CKeysPanel wide(rig->view.get(), true);
  auto check = [&](CKeysPanel& p, bool isWide) {
    const Row rows[] = {
        {&p.PlayKey(), "", 7, 11, 4, 3, 1, CMotionKey::kCaption, u"PLAY", 0xFF00FF00u},
        {&p.ExitKey(), "", 7, 30, 37, 3, 2, CMotionKey::kCaption, u"EXIT", 0xFFFF0000u},
        {&p.LeftKey(), "key_left.dds", 7, 3, 3, 14, 3, 0, u"", 0xFFFFFFFFu},
        {&p.RightKey(), "key_right.dds", 7, 38, 38, 14, 4, 0, u"", 0xFFFFFFFFu},
        {&p.LevelKey(), "1.dds", 6, 21, 21, 3, 5, CMotionKey::kCounter, u"SELECT_LEVEL", 0xFFFFFFFFu},
    };
    p.Update(kDt60);  // labels are given by the key set's update
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.icon) + (isWide ? " wide" : ""));
      EXPECT_EQ(renderer.NameOf(r.key->GetIcon()), r.icon);
      EXPECT_EQ(renderer.NameOf(r.key->GetBase()), "key_empty.dds");
      EXPECT_EQ(renderer.NameOf(r.key->GetFill()), "key_full.dds");
      EXPECT_EQ(r.key->size, r.size);
      EXPECT_EQ(r.key->column, isWide ? r.columnWide : r.column);
      EXPECT_EQ(r.key->row, r.row);
      EXPECT_EQ(r.key->label, r.label);
      // Other flag bits are masked out, so the row tests only whether the key has a caption, a
      // counter or neither.
      EXPECT_EQ(r.key->flags & (CMotionKey::kCaption | CMotionKey::kCounter), r.form);
      EXPECT_EQ(r.key->caption.View(), r.caption);
      EXPECT_EQ(r.key->captionColour, r.colour);
    }
    EXPECT_EQ(p.LevelKey().counterCount, 3);
    EXPECT_EQ(p.GetKeySet().GetKeyCount(), 5);
  };
  check(*panel, false);
  check(wide, true);
  EXPECT_EQ(panel->coolDown, 0.0f);
  EXPECT_EQ(panel->leftShown + panel->rightShown + panel->levelShown, 0);
  EXPECT_EQ(panel->reserved, 2);
  ASSERT_NE(panel->GetSelectSound(), nullptr);
  EXPECT_TRUE(panel->GetSelectSound()->IsLoaded());
}

TEST_F(KeysPanelTest, ANewPanelDrawsOnlyPlayAndExit) {
  panel->Draw(nullptr);
  int bodies = 0;
  // One fill quad is expected per drawn key, so counting them counts the keys.
  for (const auto& q : renderer.quads) bodies += q.shadingType == RZ::kShadingKeyFill ? 1 : 0;
  EXPECT_EQ(bodies, 2);
  // No Update runs between this and the second Draw, so the shown bytes must take effect in Draw
  // itself.
  panel->leftShown = panel->rightShown = panel->levelShown = 1;
  renderer.quads.clear();
  panel->Draw(nullptr);
  bodies = 0;
  for (const auto& q : renderer.quads) bodies += q.shadingType == RZ::kShadingKeyFill ? 1 : 0;
  EXPECT_EQ(bodies, 5);
}

TEST_F(KeysPanelTest, PlayFillsInAboutOneAndAHalfSecondsAndSoundsOnce) {
  // 30 fps camera, 60 Hz display: motion in every second update.
  DisplayFrame();  // the first analysed frame: nothing to compare with
  DisplayFrame();
  int first = -1, full = -1;
  for (int i = 0; i < 200 && full < 0; ++i) {
    OverKey(panel->PlayKey());
    if (first < 0 && panel->PlayKey().charge.state != RZ::CKeyCharge::kIdle) first = i;
    if (panel->PlayKey().IsPressed()) full = i;
  }
  ASSERT_GE(first, 0);
  ASSERT_GE(full, 0);
  // Timed from the update in which PLAY leaves idle. A motion update adds 1.3 / 60 = 0.0217, so 47
  // of them fill the key; at two display frames apart that is about 94 frames, or 1.57 s, inside
  // the tolerance.
  const float seconds = static_cast<float>(full - first) * kDt60;
  EXPECT_NEAR(seconds, 1.54f, 0.05f);
  EXPECT_EQ(SelectSounds(), 1);
  EXPECT_EQ(panel->ExitKey().charge.charge, 0.0f);
  // An owner that leaves PLAY full for a while hears the sound only once.
  for (int i = 0; i < 30; ++i) OverKey(panel->PlayKey());
  EXPECT_TRUE(panel->PlayKey().IsPressed());
  EXPECT_EQ(SelectSounds(), 1);
  // Emptied and filled again: once more.
  panel->ResetKeys();
  for (int i = 0; i < 200 && !panel->PlayKey().IsPressed(); ++i) OverKey(panel->PlayKey());
  EXPECT_EQ(SelectSounds(), 2);
}

TEST_F(KeysPanelTest, FullFrameFlashChargesNothing) {
  DisplayFrame();
  // Columns 0 to 41 and rows 0 to 31 are all 42 x 32 cells, so PLAY and EXIT see strong change yet
  // must stay empty: a change of the whole picture does not count as motion over a key.
  for (int i = 0; i < 200; ++i) DisplayFrame(0, 0, 41, 31);
  EXPECT_EQ(panel->PlayKey().charge.charge, 0.0f);
  EXPECT_EQ(panel->ExitKey().charge.charge, 0.0f);
  EXPECT_EQ(SelectSounds(), 0);
}

TEST_F(KeysPanelTest, LevelKeyStepsOneTwoThreeOneWithASoundEachStep) {
  panel->levelShown = 1;
  DisplayFrame();
  DisplayFrame();
  // GetLevel counts from 0 and the list holds it plus one. It starts with the present level, so
  // four entries mean three steps, the last one wrapping from 3 back to 1.
  std::vector<int32_t> shown{panel->GetLevel() + 1};
  int sounds = 0;
  for (int i = 0; i < 1000 && shown.size() < 4; ++i) {
    OverKey(panel->LevelKey());
    if (panel->GetLevel() + 1 != shown.back()) {
      shown.push_back(panel->GetLevel() + 1);
      EXPECT_EQ(panel->LevelKey().flags & CMotionKey::kValueChanged, 0u);  // taken by the panel
      ++sounds;
      // The sound is compared in the same display frame as the step, so a late or doubled sound
      // fails here.
      EXPECT_EQ(SelectSounds(), sounds);
    }
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3, 1}));
}

TEST_F(KeysPanelTest, KeysThatAreNotShownAndTheCoolDownKeepKeysEmpty) {
  DisplayFrame();
  DisplayFrame();
  for (int i = 0; i < 40; ++i) {
    OverKey(panel->LeftKey());
    ASSERT_EQ(panel->LeftKey().charge.charge, 0.0f) << "left key not shown";
  }
  panel->leftShown = 1;
  for (int i = 0; i < 40; ++i) OverKey(panel->LeftKey());
  EXPECT_GT(panel->LeftKey().charge.charge, 0.0f);

  // The left key already holds charge at this point, so the first update below also proves that
  // the cool-down empties a key and does not merely stop it from filling.
  panel->coolDown = 0.25f;
  for (int i = 0; i < 14; ++i) {
    OverKey(panel->LeftKey());
    ASSERT_EQ(panel->LeftKey().charge.charge, 0.0f) << i;
  }
  // 14 updates take 0.233 s off 0.25 s, leaving about 0.017 s. The next one may leave a rounding
  // remainder, so two more are run before expecting exactly zero.
  EXPECT_GT(panel->coolDown, 0.0f);
  OverKey(panel->LeftKey());
  OverKey(panel->LeftKey());
  EXPECT_EQ(panel->coolDown, 0.0f);
  // Six display frames bring three camera frames, enough to arm the key and then add charge.
  for (int i = 0; i < 6; ++i) OverKey(panel->LeftKey());
  EXPECT_GT(panel->LeftKey().charge.charge, 0.0f);
}

TEST_F(KeysPanelTest, APanelWithoutASoundDeviceStillRuns) {
  // The panel is destroyed before the audio system is reset, and the new one is built after the
  // failed start, so its sound is created without a working device.
  panel.reset();
  audio_testing::ResetAudio();
  audio.startSucceeds = false;
  SetAudioBackend(&audio);
  InitAudio();
  panel = std::make_unique<CKeysPanel>(rig->view.get(), false);
  DisplayFrame();
  DisplayFrame();
  for (int i = 0; i < 200 && !panel->PlayKey().IsPressed(); ++i) OverKey(panel->PlayKey());
  EXPECT_TRUE(panel->PlayKey().IsPressed());
}

TEST_F(KeysPanelTest, DestroyingThePanelReleasesEveryTexture) {
  EXPECT_GT(renderer.LiveReferences(), 0);
  panel.reset();
  // The rig and its view are still alive here, so a count of zero means that all the texture
  // references were the panel's.
  EXPECT_EQ(renderer.LiveReferences(), 0);
}

}  // namespace

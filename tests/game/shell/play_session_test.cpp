// The play screen as the player meets it, in-process: a synthetic camera whose motion charges the
// carousel's motion keys, a test game, the recording audio backend for the music hand-over, and
// one frame of 20 ms at every present.
#include "game/shell/play_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/shell_services.h"
#include "game/shell/game_select_menu.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/menu_music.h"
#include "game/shell/mini_game.h"
#include "game/shell/screen_loop.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/registry/settings_store.h"
#include "tests/capture/capture_rig.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/temp_dir.h"

namespace {

// Stands in for the mask files on disk. The digits after the 7 characters of "sphere_" give the
// side n, and the mask is n x n bytes of 1, so sphere_3 yields 9 bytes. Because atoi gives 0 when
// no digits follow, such a path fails the range check like any side outside 1 to 7.
bool SphereMasks(const std::string& path, std::vector<uint8_t>& bytes) {
  const size_t at = path.find("sphere_");
  if (at == std::string::npos) return false;
  const int n = std::atoi(path.c_str() + at + 7);
  if (n < 1 || n > 7) return false;
  bytes.assign(static_cast<size_t>(n * n), 1);
  return true;
}

// A game that runs through its states on its own: panel, play for one second, result, finished.
class CTestGame : public CMiniGame {
 public:
  // Static because the session deletes the game before a test can look at it: the counts have to
  // outlive the object. SetUp sets them back, and a test that wants other music changes the name
  // before PlaySession.
  static int32_t built, deleted, updates;
  static const char* music;
  explicit CTestGame(RZ::CWebcamView* view) {
    m_View = view;
    ++built;
  }
  ~CTestGame() override { ++deleted; }
  void Update(float dt) override {
    ++updates;
    m_Fader.Update(dt);
    m_Time += dt;
    // With the driver's 20 ms at a present this takes about 50 updates, which is the figure the
    // first test's lower bounds rest on.
    if (m_Time > 1.0f) m_Finished = 1;
  }
  // A game's draw makes and presents its own frame.
  void Draw() override {
    // The present at the end is what moves the test on: it reaches CFrameDriver::BeforePresent, so
    // without it the clock would stand still while the game runs.
    RZ::BeginFrame();
    m_Fader.Draw();
    RZ::EndFrame();
    RZ::PresentFrame();
  }
  CSmallWString GetName() override { return CSmallWString(u"TestGame"); }
  void ShowTutorial() override {}
  int32_t GetLevel() override { return 0; }
  CSmallString GetMusic() override { return CSmallString(music); }

 private:
  float m_Time = 0.0f;
};
int32_t CTestGame::built = 0;
int32_t CTestGame::deleted = 0;
int32_t CTestGame::updates = 0;
const char* CTestGame::music = "test-game.ogg";

// The factory indices in the order they were called. SetUp puts Build<0> to Build<2> at positions
// 0 to 2, so an entry is also the position of the chosen game in the list.
std::vector<int32_t> g_builtIndices;
// The factory's only argument is the view, so the index has to be part of the function itself;
// each choice gets an instantiation of its own. The caller owns the returned game.
template <int32_t kIndex>
CMiniGame* Build(RZ::CWebcamView* view) {
  g_builtIndices.push_back(kIndex);
  return new CTestGame(view);
}

// Every present: 20 ms more on the clock, a camera frame (with the motion of the frame, if any),
// the sound fades, and the script's step for the frame.
class CFrameDriver : public RZ::CNullShellServices {
 public:
  // The order matters: the grey fill comes before the motion, which paints its cells over it, and
  // both come before the delivery that hands the picture to the camera's consumer. The step runs
  // last, so a script sees the counters and audio calls as they stand at this present.
  void BeforePresent() override {
    ++frame;
    // In nanoseconds: 20 ms, the same step as the 0.02 s of the sound fades and the 20 added to
    // the camera's time. The three have to change together, or sound and camera drift from the
    // game clock.
    AdvanceManualClock(20'000'000);
    UpdateSoundFades(0.02f);
    rig->camera.FillGrey(100);
    // Swaps between 40 and 200, so cells lit on consecutive frames differ by 160 each time. A
    // constant shade would be a still picture and would charge no key.
    shade = shade == 200 ? 40 : 200;
    if (motion) motion(frame, this);
    rig->now += 20;
    rig->camera.DeliverAt(rig->now);
    if (step) step(frame);
    // A way out for a session that never ends by itself: after 3000 frames, one minute of manual
    // time, the window is closed. Tests that expect another ending check the frame count or the
    // quit flag.
    if (frame > 3000) ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
  }
  // The cell range is inclusive at both ends, hence the - 1: size 7 from column 35 lights columns
  // 35 to 41.
  void Light(int32_t c0, int32_t r0, int32_t size) {
    rig->camera.LightCells(c0, r0, c0 + size - 1, r0 + size - 1, shade);
  }

  qimtest::CaptureRig* rig = nullptr;
  int32_t frame = 0;
  uint8_t shade = 40;
  std::function<void(int32_t, CFrameDriver*)> motion;
  std::function<void(int32_t)> step;
};

class PlaySessionTest : public ::testing::Test {
 protected:
  // Points the settings at a temporary folder for the life of the test. This relies on settings_
  // being declared before config_, since members are built in the order of their declaration and
  // path() must already work here.
  PlaySessionTest() : config_("QIM_CONFIG_HOME", settings_.path().c_str()) {}
  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    audio_testing::ResetAudio();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    // Keys and buttons another test left down would hide this test's edges.
    ResetKeyboardState();
    GetMouseInput() = CMouseInputState();
    hud_testing::ResetHud();
    ResetTimer();
    // The manual clock is set before InitTimer so that the timer starts from it, at 5 s, and not
    // from real time.
    SetManualClock(5'000'000'000);
    InitTimer();
    // The recorder is put in place before InitAudio, so start-up already talks to it and not to a
    // sound device.
    SetAudioBackend(&audio_);
    InitAudio();
    RZ::SetMaskFileReader(SphereMasks);
    RZ::SetCaptureRenderer(&renderer_);
    rig_ = std::make_unique<qimtest::CaptureRig>(320, 240);
    driver_.rig = rig_.get();
    RZ::SetShellServices(&driver_);
    LoadSharedUiResources();
    CTestGame::built = CTestGame::deleted = CTestGame::updates = 0;
    CTestGame::music = "test-game.ogg";
    g_builtIndices.clear();
    SetGameChoices({{"GAME_A", &Build<0>}, {"GAME_B", &Build<1>}, {"GAME_C", &Build<2>}});
  }
  // Takes the globals off the fixture's members before those members go. The driver is detached
  // before the rig is destroyed because BeforePresent uses the rig.
  void TearDown() override {
    StopMusic();
    SetGameChoices({});
    FreeSharedUiResources();
    RZ::SetShellServices(nullptr);
    rig_.reset();
    RZ::SetCaptureRenderer(nullptr);
    RZ::SetMaskFileReader(nullptr);
    audio_testing::ResetAudio();
    ResetTimer();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    hud_testing::ResetHud();
    qim::SettingsStore::ForgetLoadedStores();
  }
  // The channels that played the stream of the named music, in order of their starts.
  int Starts(const std::string& name) const {
    // Counts starts, not channels that still play: a PlaySound call names only a sound, so its
    // path is looked up and matched by substring. Music that is started, faded out and started
    // again counts 2.
    int n = 0;
    for (const auto& c : audio_.calls)
      if (c.op == "PlaySound" && audio_.SoundAt(c.sound).path.find(name) != std::string::npos) ++n;
    return n;
  }
  // Looks at the creation calls, which separates music opened as a stream from a sound loaded
  // whole.
  bool IsStream(const std::string& name) const {
    for (const auto& c : audio_.calls)
      if (c.op == "CreateStream" && c.path.find(name) != std::string::npos) return true;
    return false;
  }

  qimtest::TempDir settings_;
  qimtest::ScopedEnv config_;
  qim::audio::RecordingAudioBackend audio_;
  qimtest::CRecordingCaptureRenderer renderer_{800, 600};
  std::unique_ptr<qimtest::CaptureRig> rig_;
  CFrameDriver driver_;
};

// Meant to be called at every frame with the same `at`. The key goes down at that frame and up two
// frames later, so the polls in between can see it held.
void PressEscape(int32_t frame, int32_t at) {
  if (frame == at) ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
  if (frame == at + 2) ShellWindowProc(nullptr, nullptr, {WM_KEYUP, VK_ESCAPE, 0});
}

// The narrow key panel's mask cells: PLAY at column 8, row 0; the right arrow at column 35, row 11.
constexpr int32_t kPlayColumn = 8, kPlayRow = 0, kRightColumn = 35, kRightRow = 11, kKeySize = 7;

// The script follows what it observes instead of fixed frame numbers: the turn is known by its
// select sound, the game's life by the static counters. Only the waits between these events are
// counted in frames.
TEST_F(PlaySessionTest, MotionTurnsTheCarouselPlayBuildsThatGameWhichRunsAndReturnsWithTheMusicHandedOver) {
  StartMenuMusic();
  int32_t turnedAt = -1, builtAt = -1, deletedAt = -1;
  driver_.motion = [&](int32_t frame, CFrameDriver* d) {
    // After the carousel's fade in: the right arrow until the carousel has turned, then PLAY.
    if (frame < 45 || builtAt >= 0) return;
    // Once the turn is heard the arrow is left alone, and PLAY is lit only after ten more frames,
    // 0.2 s later.
    if (turnedAt < 0) {
      d->Light(kRightColumn, kRightRow, kKeySize);
    } else if (frame > turnedAt + 10) {
      d->Light(kPlayColumn, kPlayRow, kKeySize);
    }
  };
  driver_.step = [&](int32_t frame) {
    if (turnedAt < 0 && audio_.CountCalls("PlaySound") > 0 && Starts("snd_main_select.wav") > 0) turnedAt = frame;
    if (builtAt < 0 && CTestGame::built > 0) builtAt = frame;
    if (deletedAt < 0 && CTestGame::deleted > 0) deletedAt = frame;
    // Esc once the game music's 2 s fade-out is over.
    if (deletedAt >= 0) PressEscape(frame, deletedAt + 110);
  };
  // Returns once the Esc sent 110 frames after the game's deletion has been taken. At 20 ms a
  // frame that is 2.2 s, just over the 2 s fade, so the game music is gone by the checks below.
  PlaySession();
  ASSERT_GT(turnedAt, 0) << "the right arrow turned the carousel";
  ASSERT_EQ(g_builtIndices, std::vector<int32_t>{1}) << "PLAY builds the game one to the right";
  EXPECT_EQ(CTestGame::deleted, 1);
  EXPECT_GT(CTestGame::updates, 50) << "the game ran for its second";
  // The bound is 87 frames, or 1.74 s: the game's one second is 50 of them, and the rest can only
  // be met if fading takes time as well.
  EXPECT_GT(deletedAt, builtAt + 50 + 37) << "the carousel fades out, the game plays, then fades out";
  EXPECT_LT(driver_.frame, 3000) << "Esc on the carousel ended the session";
  // Tells Esc apart from the 3000-frame guard, which closes the window and would set this flag.
  EXPECT_FALSE(IsQuitRequested());
  // The game's own music streamed in; the menu music faded out and started again after the game.
  EXPECT_TRUE(IsStream("test-game.ogg"));
  EXPECT_EQ(Starts("test-game.ogg"), 1);
  // One start from StartMenuMusic above and one after the game.
  EXPECT_EQ(Starts("appetite-ftb.ogg"), 2);
  ASSERT_NE(GetMenuMusic(), nullptr);
  EXPECT_EQ(GetGameMusic(), nullptr) << "the faded-out game music is deleted";
}

TEST_F(PlaySessionTest, AGameOfTheMenuMusicKeepsItPlayingWithoutARestartUntilTheGameEnds) {
  CTestGame::music = "appetite-ftb.ogg";
  StartMenuMusic();
  int32_t deletedAt = -1;
  driver_.motion = [&](int32_t frame, CFrameDriver* d) {
    if (frame >= 45 && CTestGame::built == 0) d->Light(kPlayColumn, kPlayRow, kKeySize);
  };
  int startsWhileGame = -1;
  driver_.step = [&](int32_t frame) {
    // Overwritten at each present while the game lives, so it ends up with the count from the
    // game's last frame; a restart at any time during the game would show.
    if (CTestGame::built > 0 && CTestGame::deleted == 0) startsWhileGame = Starts("appetite-ftb.ogg");
    if (deletedAt < 0 && CTestGame::deleted > 0) deletedAt = frame;
    if (deletedAt >= 0) PressEscape(frame, deletedAt + 60);
  };
  PlaySession();
  ASSERT_EQ(g_builtIndices, std::vector<int32_t>{0});
  EXPECT_EQ(startsWhileGame, 1) << "no restart when the game starts";
  EXPECT_EQ(Starts("appetite-ftb.ogg"), 2) << "restarted from silence after the game";
  EXPECT_EQ(GetGameMusic(), nullptr);
  // The number of starts can't tell whether the old channel was stopped, so the channels still
  // playing are counted too.
  int playing = 0;
  for (int c = 0; c < 32; ++c)
    if (audio_.ChannelAt(c).playing &&
        audio_.SoundAt(audio_.ChannelAt(c).sound).path.find("appetite") != std::string::npos)
      ++playing;
  EXPECT_EQ(playing, 1) << "the restart replaces the playing menu music";
}

TEST_F(PlaySessionTest, TheWindowClosedDuringAGameDeletesItAndEndsTheSession) {
  driver_.motion = [&](int32_t frame, CFrameDriver* d) {
    if (frame >= 45 && CTestGame::built == 0) d->Light(kPlayColumn, kPlayRow, kKeySize);
  };
  int32_t closedAt = -1;
  driver_.step = [&](int32_t frame) {
    // Waits for six updates, so the window closes in the middle of the game and well before it
    // finishes by itself.
    if (closedAt < 0 && CTestGame::updates > 5) {
      closedAt = frame;
      ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
    }
  };
  PlaySession();
  EXPECT_EQ(CTestGame::built, 1);
  EXPECT_EQ(CTestGame::deleted, 1);
  // At most one more present after the close: neither the game nor the carousel may play out a
  // fade once the quit is requested.
  EXPECT_LE(driver_.frame, closedAt + 1);
  EXPECT_TRUE(IsQuitRequested());
}

// Drives the carousel by hand, without the session or a camera: the charges are written straight
// into the keys, and key messages need a PollInput before Update can see them. The null factories
// are fine because PLAY is not charged.
TEST_F(PlaySessionTest, TheCarouselWrapsBothWaysOnlyTheFullerArrowKeepsItsChargeAndEscWaitsForTheFade) {
  std::vector<CGameChoice> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back({"GAME_X", nullptr});
  SetGameChoices(eleven);
  CGameSelectMenu carousel;
  // Esc while the carousel still fades in is ignored.
  ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
  PollInput();
  carousel.Update(0.02f);
  EXPECT_FALSE(carousel.IsExitRequested());
  ShellWindowProc(nullptr, nullptr, {WM_KEYUP, VK_ESCAPE, 0});
  PollInput();
  carousel.Update(1.0f);  // the fade in ends
  ASSERT_FALSE(carousel.GetFader().IsBusy());
  RZ::CKeysPanel& panel = carousel.GetPanel();
  panel.LeftKey().charge.charge = 0.6f;
  panel.RightKey().charge.charge = 0.3f;
  // A step of zero seconds, so the reset can't be mistaken for a charge that drained with time.
  carousel.Update(0.0f);
  EXPECT_FLOAT_EQ(panel.RightKey().charge.charge, 0.0f) << "the emptier arrow is reset";
  EXPECT_GT(panel.LeftKey().charge.charge, 0.0f);
  panel.LeftKey().charge.charge = 1.0f;
  carousel.Update(0.0f);
  EXPECT_EQ(carousel.GetCurrent(), 10) << "left of the first game is the last";
  // Slot 3 is the middle and shows the current game; slot 4, to its right, has already wrapped
  // round to 0.
  EXPECT_EQ(carousel.GetNeighbour(3), 10);
  EXPECT_EQ(carousel.GetNeighbour(4), 0);
  panel.RightKey().charge.charge = 1.0f;
  carousel.Update(0.0f);
  EXPECT_EQ(carousel.GetCurrent(), 0) << "right of the last game is the first";
  PollInput();  // the key seen up (a key is held for the poll after its release)
  ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
  PollInput();
  carousel.Update(0.02f);
  EXPECT_TRUE(carousel.IsExitRequested());
  EXPECT_FLOAT_EQ(panel.ExitKey().charge.charge, 1.0f) << "EXIT shows full";
}

TEST(CarouselTest, NeighboursWrapAndTheSlotsSitAsDesigned) {
  qimtest::CRecordingCaptureRenderer renderer{800, 600};
  RZ::SetCaptureRenderer(&renderer);
  std::vector<CGameChoice> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back({"GAME_X", nullptr});
  SetGameChoices(eleven);
  {
    CGameSelectMenu carousel;
    // Slot i holds the game (0 + i - 3) modulo 11: slot 0 gives -3, which wraps to 8, and slot 6
    // gives 3.
    const int32_t expected[] = {8, 9, 10, 0, 1, 2, 3};
    for (int32_t i = 0; i < CGameSelectMenu::kSlotCount; ++i) EXPECT_EQ(carousel.GetNeighbour(i), expected[i]) << i;
    // On an 800 x 600 screen: the design units.
    const float slots[7][4] = {{-28, 521.5f, -1, 541.5f}, {25, 495, 81, 537},   {106, 423, 218, 507},
                               {244, 273, 556, 507},      {581, 423, 693, 507}, {718, 495, 774, 537},
                               {801, 521.5f, 829, 541.5f}};
    // The columns are left, top, right and bottom. Slots 0 and 6 lie just outside the 800 pixels,
    // ending at -1 and starting at 801, so games enter and leave out of sight.
    for (int32_t i = 0; i < 7; ++i) {
      const CGameSelectMenu::CSlot& s = CGameSelectMenu::GetSlot(i);
      EXPECT_FLOAT_EQ(s.c0.x, slots[i][0]) << i;
      EXPECT_FLOAT_EQ(s.c0.y, slots[i][1]) << i;
      EXPECT_FLOAT_EQ(s.c1.x, slots[i][2]) << i;
      EXPECT_FLOAT_EQ(s.c1.y, slots[i][3]) << i;
    }
    // Half of the way from slot 3 to slot 2: the left edge is (244 + 106) / 2 = 175, and the
    // bottom stays put because both slots end at 507.
    const CGameSelectMenu::CSlot half = CGameSelectMenu::SlideRect(3, 2, 0.5f);
    EXPECT_FLOAT_EQ(half.c0.x, (244.0f + 106.0f) / 2.0f);
    EXPECT_FLOAT_EQ(half.c1.y, 507.0f);
  }
  SetGameChoices({});
  {
    // No games: nothing to turn to and nothing to build, and nothing breaks.
    CGameSelectMenu carousel;
    // With an empty list there is no count to wrap by, so the answer has to be a plain 0.
    EXPECT_EQ(carousel.GetNeighbour(0), 0);
    EXPECT_TRUE(carousel.GetTitle().IsEmpty());
    carousel.Draw();
  }
  RZ::SetCaptureRenderer(nullptr);
}

// The upper limit is exact: 19.9 still gets message 4 while 20 gets 0. A rate of 0 is treated like
// any other very low rate and not as a case of its own.
TEST(CameraFpsTest, TheRateChoosesTheMessage) {
  EXPECT_EQ(CameraFpsMessage(13.9f), 3);
  EXPECT_EQ(CameraFpsMessage(0.0f), 3);
  EXPECT_EQ(CameraFpsMessage(19.9f), 4);
  EXPECT_EQ(CameraFpsMessage(20.0f), 0);
}

}  // namespace

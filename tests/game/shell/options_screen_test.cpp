// The options screen on the recording renderer: each item's click changes its value, shows the
// new text at once and stores it; the walls of fame are deleted only after "YES", without
// following links.
#include "game/shell/options_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/webcam_capture.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/display_modes.h"
#include "engine/foundation/engine_settings.h"
#include "engine/foundation/files.h"
#include "engine/foundation/input.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/registry_key.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/camera.h"
#include "game/shell/device_chooser.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/main_menu.h"
#include "game/shell/menu_item.h"
#include "game/shell/screen_loop.h"
#include "platform/audio/recording_audio_backend.h"
#include "platform/fs/path.h"
#include "platform/registry/settings_store.h"
#include "tests/support/capture/recording_capture_renderer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes each UTF-16 unit low byte first, after a byte order mark: 0xFEFF becomes FF FE and u'L'
// (0x004C) becomes 4C 00. Units are not combined, so a surrogate pair would come out as its two
// units in order.
std::string Utf16File(const std::u16string& text) {
  std::string out;
  auto put = [&out](char16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

std::u16string W(const CSmallWString& s) { return std::u16string(s.View()); }

// Item centres on the 1024 x 768 screen.
constexpr int32_t kCentreX = 512;
// A row's top is at 0.1 + 0.15 * row of the height and the row is 0.1 high, so its centre is at
// 0.15 + 0.15 * row. Row 0 gives 115.2, cut to 115; row 3 gives 460; row 4 gives 576.
int32_t RowY(int32_t row) { return static_cast<int32_t>(768.0f * (0.15f + 0.15f * static_cast<float>(row))); }
// Back spans 652.8 to 729.6 on a 768 high screen, with its centre at 691.2.
constexpr int32_t kBackY = 691;
// Centres of the answers, cut to whole pixels: YES spans 256 to 460.8 (358.4), NO spans 563.2 to
// 768 (665.6), and both span 0.65 to 0.75 of the height (537.6).
constexpr int32_t kYesX = 358, kNoX = 665, kAnswerY = 537;

class OptionsTest : public ::testing::Test {
 protected:
  // Both initialisers read the path of a temporary folder, which works only because settings_ is
  // declared before config_ and data_ before here_.
  OptionsTest() : config_("QIM_CONFIG_HOME", settings_.path().c_str()), here_(data_.path()) {}
  // The shell keeps its state in globals, so they are reset before anything is set up. The order
  // then matters: the manual clock is set before InitTimer, the backend before InitAudio, and the
  // renderer before the shared resources are loaded.
  void SetUp() override {
    qim::SettingsStore::ForgetLoadedStores();
    audio_testing::ResetAudio();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    ResetKeyboardState();
    GetMouseInput() = CMouseInputState();
    hud_testing::ResetHud();
    ResetTimer();
    // The clock counts nanoseconds, as Frame's step of 20'000'000 matches the 0.02 seconds given
    // to Step. The timer thus starts at 5 s.
    SetManualClock(5'000'000'000);
    InitTimer();
    SetAudioBackend(&audio_);
    InitAudio();
    RZ::SetCaptureRenderer(&renderer_);
    LoadSharedUiResources();
    AcquireUiSounds();

    // Each line holds a key and then one column per language, in the order of the language index:
    // 0 English, 1 French. %1 is where the item's value goes. The path is relative to data_, which
    // here_ has made the current folder.
    data_.WriteFile("Data/TextSystem/text_system.txt",
                    Utf16File(u"OPT_LANGUAGE\tLanguage: %1\tLangue : %1\r\n"
                              u"LANGUAGE\tEnglish\tFrancais\r\n"
                              u"OPT_VOLUME\tVolume %1\tVolume %1\r\n"
                              u"VOLUME_OFF\tsilent\tmuet\r\n"
                              u"OPT_SCREEN_RES\tScreen %1\tEcran %1\r\n"
                              u"NEXT_TIME\tat the next start\tau prochain lancement\r\n"
                              u"BACK\tBack\tRetour\r\n"));
    ResetTextTable();
    RZ::CParamFile p;
    // The count must match the number of text columns above, and TEXT_NAME is the table's file
    // name without its extension. These settings are applied before LoadTextTable, which depends
    // on them.
    const std::string system = "COUNT_LANGUAGE 2\nDEFAULT_LANGUAGE 0\nTEXT_NAME \"text_system\"\n";
    p.SetText(system.data(), system.size());
    ApplySystemSettings(p);
    LoadTextTable();
  }
  // Sounds and shared resources are released while the renderer is still set. The renderer pointer
  // is then cleared because renderer_ is a member and dies with the fixture. The stores are
  // forgotten last, so the next test does not start with values from this test's settings folder.
  void TearDown() override {
    ResetTextTable();
    ResetSystemSettings();
    ReleaseUiSounds();
    FreeSharedUiResources();
    RZ::SetCaptureRenderer(nullptr);
    audio_testing::ResetAudio();
    ResetTimer();
    loop_testing::ResetLoop();
    input_testing::ResetInput();
    hud_testing::ResetHud();
    qim::SettingsStore::ForgetLoadedStores();
  }
  // Input takes the same path as in the game: messages go to the window procedure and PollInput
  // then makes them visible to the menu. The move is sent before the button message, so the press
  // or release happens at the new point.
  void Frame(int32_t x, int32_t y, bool down = false, bool up = false) {
    AdvanceManualClock(20'000'000);
    ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(x, y)});
    if (down) ShellWindowProc(nullptr, nullptr, {WM_LBUTTONDOWN, 0, qim::window::MakeMouseLParam(x, y)});
    if (up) ShellWindowProc(nullptr, nullptr, {WM_LBUTTONUP, 0, qim::window::MakeMouseLParam(x, y)});
    PollInput();
  }
  // Press and release over the point, one frame each, with a frame before and after.
  void Click(COptionsMenu& menu, int32_t x, int32_t y) {
    // A Step follows each Frame because the menu acts on the input just polled. The four frames
    // advance the clock by 80 ms, and the last one leaves the button up for the next click.
    Frame(x, y);
    menu.Step(0.02f);
    Frame(x, y, true);
    menu.Step(0.02f);
    Frame(x, y, false, true);
    menu.Step(0.02f);
    Frame(x, y);
    menu.Step(0.02f);
  }
  // Only texts recorded with the "fit" operation count, and they must match in full. The recorder
  // keeps the texts of earlier draws, so clear the list before a Draw that is to be checked alone.
  bool Drawn(const std::u16string& text) const {
    for (const auto& t : renderer_.text)
      if (t.op == "fit" && t.text == text) return true;
    return false;
  }

  // The declaration order is a rule here: members are built from top to bottom and destroyed in
  // reverse, so each folder exists before the member that uses its path and outlives it.
  qimtest::TempDir settings_;
  qimtest::ScopedEnv config_;
  qimtest::TempDir data_;
  qimtest::ScopedChdir here_;
  qim::audio::RecordingAudioBackend audio_;
  qimtest::CRecordingCaptureRenderer renderer_{1024, 768};
};

TEST_F(OptionsTest, TheLayoutPutsTheAnswersUnderTheDeleteItem) {
  COptionsMenu menu;
  // The loop covers the full-width rows. Each is 76.8 pixels high and starts 115.2 below the one
  // before, which leaves a gap of 38.4 between rows.
  for (int32_t i = 0; i <= COptionsMenu::kItemCaptureDevice; ++i) {
    EXPECT_FLOAT_EQ(menu.Item(i)->m_Corner0.x, 0.2f * 1024.0f) << i;
    EXPECT_FLOAT_EQ(menu.Item(i)->m_Corner1.x, 0.8f * 1024.0f) << i;
    EXPECT_NEAR(menu.Item(i)->m_Corner0.y, 768.0f * (0.1f + 0.15f * static_cast<float>(i)), 1e-3) << i;
    EXPECT_NEAR(menu.Item(i)->m_Corner1.y - menu.Item(i)->m_Corner0.y, 76.8f, 1e-3) << i;
  }
  EXPECT_FLOAT_EQ(menu.Item(COptionsMenu::kItemBack)->m_Corner0.x, 0.4f * 1024.0f);
  EXPECT_NEAR(menu.Item(COptionsMenu::kItemBack)->m_Corner1.y, 0.95f * 768.0f, 1e-3);
  const CMenuItem& yes = *menu.Item(COptionsMenu::kItemYes);
  const CMenuItem& no = *menu.Item(COptionsMenu::kItemNo);
  // The answers are mirror images about the screen's centre: 0.25 to 0.45 and 0.55 to 0.75 of the
  // width of 1024. A small tolerance allows for rounding in the float products.
  EXPECT_NEAR(yes.m_Corner0.x, 256.0f, 1e-3);
  EXPECT_NEAR(yes.m_Corner1.x, 460.8f, 1e-3);
  EXPECT_NEAR(no.m_Corner0.x, 563.2f, 1e-3);
  EXPECT_NEAR(no.m_Corner1.x, 768.0f, 1e-3);
  EXPECT_NEAR(yes.m_Corner0.y, 0.65f * 768.0f, 1e-3);
  EXPECT_NEAR(no.m_Corner1.y, 0.75f * 768.0f, 1e-3);
  // The colour is opaque red, with alpha in the top byte.
  EXPECT_EQ(menu.Item(COptionsMenu::kItemBack)->m_Colour, 0xFFFF0000u);
  EXPECT_EQ(yes.m_Colour, 0xFFFF0000u);
}

TEST_F(OptionsTest, TheLanguageItemSwitchesEveryTextAtOnceAndTwoClicksComeBack) {
  COptionsMenu menu;
  EXPECT_EQ(W(menu.Item(0)->m_FirstText), u"Language: English");
  Click(menu, kCentreX, RowY(0));
  EXPECT_EQ(GetCurrentLanguage(), 1);
  // The fallback of 99 is no valid language index, so a value that was never stored cannot pass as
  // the stored one.
  EXPECT_EQ(RZ::CRegistryKey().ReadDword("lang", 99), 1u);
  EXPECT_EQ(W(menu.Item(0)->m_FirstText), u"Langue : Francais");
  // Back was not clicked, so its new text shows that the change reaches the other items and not
  // just the language item.
  EXPECT_EQ(W(menu.Item(COptionsMenu::kItemBack)->m_FirstText), u"Retour");
  // Texts recorded earlier are dropped, so the match must come from this Draw.
  renderer_.text.clear();
  menu.Draw();
  EXPECT_TRUE(Drawn(u"Langue : Francais"));
  Click(menu, kCentreX, RowY(0));
  EXPECT_EQ(GetCurrentLanguage(), 0);
  EXPECT_EQ(W(menu.Item(0)->m_FirstText), u"Language: English");
}

TEST_F(OptionsTest, SixVolumeClicksComeBackAndEachStepIsStored) {
  COptionsMenu menu;
  // The test starts from whatever volume is set and compares relative to it, so it does not depend
  // on the default.
  const int32_t start = GetVolumeIndex();
  // The index is shown as a single digit, which works because the levels run from 0 to 5.
  EXPECT_EQ(W(menu.Item(1)->m_FirstText), u"Volume " + std::u16string(1, u'0' + start) + u"/5");
  bool sawOff = false;
  for (int i = 1; i <= 6; ++i) {
    Click(menu, kCentreX, RowY(1));
    // Six levels wrap round: from 3 the clicks give 4, 5, 0, 1, 2 and 3 again. Six steps pass
    // every level once, so level 0 must come up.
    const int32_t expected = (start + i) % 6;
    EXPECT_EQ(GetVolumeIndex(), expected) << i;
    EXPECT_EQ(RZ::CRegistryKey().ReadDword(kVolumeAudioValue, 99), static_cast<uint32_t>(expected)) << i;
    // Level 0 shows the VOLUME_OFF text in place of the "n/5" form. The flag proves that this
    // branch was really checked.
    if (expected == 0) {
      sawOff = true;
      EXPECT_EQ(W(menu.Item(1)->m_FirstText), u"Volume silent");
    }
  }
  EXPECT_TRUE(sawOff);
  EXPECT_EQ(GetVolumeIndex(), start);
}

TEST_F(OptionsTest, TheScreenModeCyclesOverBothListsIsStoredAndBlinksUntilTheModeInForceComesBack) {
  // The menu is not given this object, yet its clicks change m_ChosenMode here. Build and fill it
  // before the menu, and keep it alive for as long as the menu is used.
  RZ::CEngineSettings settings;
  settings.m_Modes16.Add(640, 480);
  settings.m_Modes32.Add(800, 600);
  settings.m_Modes32.Add(1024, 768);
  // One index runs over both lists, the 16 bit modes first: 0 is 640x480x16, 1 is 800x600x32 and 2
  // is 1024x768x32. m_StartMode is the mode in force, and the item blinks while the chosen mode
  // differs from it.
  settings.m_ChosenMode = 1;
  settings.m_StartMode = 1;
  COptionsMenu menu;
  CMenuItem& mode = *menu.Item(COptionsMenu::kItemScreenMode);
  EXPECT_EQ(W(mode.m_FirstText), u"Screen 800x600x32");
  EXPECT_EQ(mode.m_Blinking, 0);
  struct Step {
    int32_t index, depth, width, height;
    const char16_t* text;
    bool blinks;
  };
  // From index 1 the clicks give 2, then wrap to 0, then return to 1, where the blinking stops.
  // The stored depth is 0 for a 16 bit mode and 1 for a 32 bit one.
  const Step steps[] = {{2, 1, 1024, 768, u"Screen 1024x768x32", true},
                        {0, 0, 640, 480, u"Screen 640x480x16", true},
                        {1, 1, 800, 600, u"Screen 800x600x32", false}};
  for (const Step& s : steps) {
    Click(menu, kCentreX, RowY(2));
    EXPECT_EQ(settings.m_ChosenMode, s.index);
    EXPECT_EQ(mode.m_Value, s.index);
    EXPECT_EQ(W(mode.m_FirstText), s.text);
    EXPECT_EQ(mode.m_Blinking != 0, s.blinks) << s.index;
    // The second text stays set even when the item no longer blinks, so m_Blinking alone decides
    // whether there is a change to announce.
    EXPECT_EQ(W(mode.m_SecondText), u"at the next start");
    // -1 is no valid setting, so an output that is left unwritten fails the checks below.
    int32_t depth = -1, width = -1, height = -1;
    RZ::ReadDisplaySettings(&depth, &width, &height);
    EXPECT_EQ(depth, s.depth);
    EXPECT_EQ(width, s.width);
    EXPECT_EQ(height, s.height);
  }
}

TEST_F(OptionsTest, WithoutModeListsTheModeItemShowsTheStoredSizeAndDoesNothing) {
  RZ::WriteDisplaySettings(1, 1024, 768);
  RZ::CEngineSettings settings;  // no modes listed
  COptionsMenu menu;
  EXPECT_EQ(W(menu.Item(COptionsMenu::kItemScreenMode)->m_FirstText), u"Screen 1024x768x32");
  Click(menu, kCentreX, RowY(2));
  // -1 stands for no chosen mode; the click must not turn it into an index into empty lists.
  EXPECT_EQ(settings.m_ChosenMode, -1);
  int32_t depth = -1, width = -1, height = -1;
  RZ::ReadDisplaySettings(&depth, &width, &height);
  EXPECT_EQ(width, 1024);
  // The arguments are the current index and the number of modes. With no modes the answer is -1,
  // the last of three wraps to 0, and an unset index of -1 starts at 0.
  EXPECT_EQ(NextDisplayMode(3, 0), -1);
  EXPECT_EQ(NextDisplayMode(2, 3), 0);
  EXPECT_EQ(NextDisplayMode(-1, 3), 0);
}

TEST_F(OptionsTest, NoKeepsTheWallsYesDeletesTheScoresFolderButNotALinksTarget) {
  const std::string documents = qim::fs::ToHostPath(qim::fs::PathFromWide(GetMyDocumentsFolder().Text()));
  ASSERT_FALSE(documents.empty());
  const std::string scores = documents + "/Qim/Scores";
  std::filesystem::create_directories(scores + "/Taquin/Basic");
  data_.WriteFile("outside/sentinel.txt", "keep me");
  {
    std::FILE* f = std::fopen((scores + "/Taquin/Basic/Scores.bin").c_str(), "wb");
    std::fclose(f);
  }
  // A read-only file must not stop the deletion.
  chmod((scores + "/Taquin/Basic/Scores.bin").c_str(), 0444);
  // The link sits inside the folder to be deleted and points out of it. If the deletion followed
  // it, the sentinel file would be lost.
  ASSERT_EQ(symlink(data_.Join("outside").c_str(), (scores + "/Taquin/trap").c_str()), 0);

  COptionsMenu menu;
  Click(menu, kCentreX, RowY(3));
  EXPECT_TRUE(menu.IsConfirming());
  renderer_.quads.clear();
  menu.Draw();
  bool shade = false;
  // The shade is an untextured black quad with alpha 0xB2, which is 178 of 255 or about 70 percent
  // cover.
  for (const auto& q : renderer_.quads) shade |= q.colour == 0xB2000000u && q.baseTexture == nullptr;
  EXPECT_TRUE(shade) << "the question darkens the screen";
  // While the question is open only the answers take clicks.
  Click(menu, kCentreX, kBackY);
  EXPECT_FALSE(menu.IsLeaving());
  Click(menu, kNoX, kAnswerY);
  EXPECT_FALSE(menu.IsConfirming());
  // The delete item must not stay selected after NO, as the next click has to open the question
  // again.
  EXPECT_EQ(menu.Item(COptionsMenu::kItemDeleteWalls)->m_Selected, 0);
  EXPECT_TRUE(std::filesystem::exists(scores + "/Taquin/Basic/Scores.bin"));

  Click(menu, kCentreX, RowY(3));
  ASSERT_TRUE(menu.IsConfirming());
  Click(menu, kYesX, kAnswerY);
  EXPECT_FALSE(menu.IsConfirming());
  EXPECT_FALSE(std::filesystem::exists(scores));
  // Only the Scores folder goes; its parent stays, as other player folders may live there.
  EXPECT_TRUE(std::filesystem::exists(documents + "/Qim"));
  EXPECT_EQ(data_.ReadFile("outside/sentinel.txt"), "keep me");
  // Nothing left to delete: the screen goes on.
  Click(menu, kCentreX, RowY(3));
  // The folder is already gone, so the deletion finds nothing. The question must still close and
  // not hold the player there.
  Click(menu, kYesX, kAnswerY);
  EXPECT_FALSE(menu.IsConfirming());
}

TEST_F(OptionsTest, EscLeavesWhileTheQuestionIsOpenAndBackLeavesToo) {
  {
    COptionsMenu menu;
    Click(menu, kCentreX, RowY(3));
    ASSERT_TRUE(menu.IsConfirming());
    // The key goes straight to the window procedure, since Frame sends mouse messages only;
    // PollInput is still needed before Step can see it.
    ShellWindowProc(nullptr, nullptr, {WM_KEYDOWN, VK_ESCAPE, 0});
    PollInput();
    menu.Step(0.02f);
    // The key is released again so that the second menu below does not find Esc held down.
    ShellWindowProc(nullptr, nullptr, {WM_KEYUP, VK_ESCAPE, 0});
    EXPECT_TRUE(menu.IsLeaving());
    EXPECT_TRUE(menu.IsConfirming()) << "the question stays unanswered";
  }
  {
    COptionsMenu menu;
    Click(menu, kCentreX, kBackY);
    EXPECT_TRUE(menu.IsLeaving());
    // Leaving through Back turns the fader round, so it can no longer be fading in.
    EXPECT_FALSE(menu.Fader().IsFadingIn());
  }
}

TEST_F(OptionsTest, WithoutSeveralCamerasTheDeviceItemIsNotDrawnAndItsPlaceDoesNothing) {
  COptionsMenu menu;
  EXPECT_FALSE(menu.HasDeviceChoice());
  // Row 4 is centred on y 576, within the place the device item would take. A value size of 0
  // shows that the click stored no device name.
  Click(menu, kCentreX, RowY(4));
  EXPECT_EQ(RZ::CRegistryKey().GetValueSize(RZ::kCaptureDeviceNameValue), 0u);
  renderer_.quads.clear();
  menu.Draw();
  // The device row lies between the delete item's bottom (537.6) and Back's top (652.8).
  int inRow = 0;
  for (const auto& q : renderer_.quads)
    if (q.y0 > 540.0f && q.y1 < 650.0f && q.x0 >= 0.2f * 1024.0f - 1.0f && q.x1 <= 0.8f * 1024.0f + 1.0f) ++inRow;
  EXPECT_EQ(inRow, 0);
}

// The name has five UTF-16 units, so exactly 10 bytes are stored; a terminator would make it 12.
// The last unit, 0x00E9, gives E9 00. This test runs without the fixture, so it sets up its own
// settings folder and forgets the loaded stores before and after.
TEST(CaptureDeviceName, IsStoredAsUtf16WithoutTerminator) {
  qimtest::TempDir dir;
  qimtest::ScopedEnv config("QIM_CONFIG_HOME", dir.path().c_str());
  qim::SettingsStore::ForgetLoadedStores();
  StoreCaptureDeviceName(CSmallWString(u"Cam \u00e9"));
  RZ::CRegistryKey key;
  ASSERT_EQ(key.GetValueSize(RZ::kCaptureDeviceNameValue), 10u);
  uint8_t bytes[10] = {};
  key.ReadBinary(RZ::kCaptureDeviceNameValue, bytes, sizeof bytes);
  const uint8_t expected[10] = {'C', 0, 'a', 0, 'm', 0, ' ', 0, 0xE9, 0};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
  qim::SettingsStore::ForgetLoadedStores();
}

}  // namespace

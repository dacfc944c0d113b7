// The options screen and the camera chooser in the game program, run as a separate process
// under the X server of the test run with scripted input and a fixed clock: each change is seen
// in the next frames and read back from the settings at the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/program_run_lock.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::Picture;
using qimtest::ProgramRun;
using qimtest::QimBinary;
using qimtest::ReadDump;
using qimtest::Utf16File;

// A settings value's stored text ("name\ttype\tvalue"), or "" when absent.
std::string StoredValue(const std::string& settings, const std::string& name) {
  const size_t at = settings.find(name + "\t");
  if (at == std::string::npos) return std::string();
  const size_t end = settings.find('\n', at);
  return settings.substr(at + name.size() + 1, end - at - name.size() - 1);
}

class OptionsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    ASSERT_FALSE(QimBinary().empty()) << "the qim program is not built (target qim)";
    qimtest::FntFont font;
    for (char16_t c = 32; c < 127; ++c) font.glyphs.push_back(qimtest::SolidGlyph(c, 10, font.size, 255));
    dir_.WriteFile("data/Data/Fonts/fixture.fnt", qimtest::SerializeFnt(font));
    dir_.WriteFile("data/Data/Fonts/FontSetup.txt",
                   "default_font \"Fixture\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");
    dir_.WriteFile("data/Data/Parameters/system.txt",
                   "COUNT_LANGUAGE 2\nDEFAULT_LANGUAGE 0\nTEXT_NAME \"text_system\"\n");
    // The second language's language name is much longer: its row holds more text pixels.
    dir_.WriteFile("data/Data/TextSystem/text_system.txt",
                   Utf16File(u"OPT_PLAY\tPLAY\tJOUER\r\nOPT_OPTIONS\tOPTIONS\tOPTIONS\r\nEXIT\tEXIT\tSORTIE\r\n"
                             u"OPT_LANGUAGE\t%1\t%1\r\nLANGUAGE\tEN\tFRANCAIS FRANCAIS\r\n"
                             u"OPT_VOLUME\tVOLUME %1\tVOLUME %1\r\nVOLUME_OFF\tOFF\tNUL\r\n"
                             u"OPT_SCREEN_RES\tSCREEN %1\tECRAN %1\r\nNEXT_TIME\tNEXT TIME\tPLUS TARD\r\n"
                             u"OPT_DELETE_SAVE\tDELETE\tEFFACER\r\nYES\tYES\tOUI\r\nNO\tNO\tNON\r\n"
                             u"BACK\tBACK\tRETOUR\r\nMULTI_CAPTURE0\tSEVERAL CAMERAS\tCAMERAS\r\n"
                             u"MULTI_CAPTURE1\tCHOOSE ONE\tCHOISIR\r\n"));
    dir_.WriteFile("data/Data/Textures/mouse_ptr.dds", qimtest::SolidArgbDds(16, 16, 0xFFFF0000u));
    dir_.WriteFile("camera.txt", "size 352 288\nbackground still 200\n");
    dir_.WriteFile("home/.keep", "");
  }

  ProgramRun Start(const std::map<std::string, std::string>& extra, const std::string& input) {
    const qimtest::CProgramRunLock turn;  // one whole-program run at a time on the shared X server
    std::map<std::string, std::string> env =
        qimtest::TestProgramEnvironment(dir_.Join("home"), dir_.Join("home/Documents"), dir_.Join("spawn.log"));
    env["SDL_VIDEODRIVER"] = "x11";
    env["QIM_FIXED_STEP_MS"] = "20";
    env["QIM_QUIT_AFTER_FRAMES"] = "900";
    env["QIM_CAMERA_SCRIPT"] = dir_.Join("camera.txt");
    env["QIM_FRAME_DUMP"] = dir_.Join("dump");
    env["QIM_INPUT_SCRIPT"] = dir_.WriteFile("input.txt", input);
    for (const auto& [k, v] : extra) env[k] = v;
    return qimtest::RunQim(env, dir_.Join("data"), dir_.Join("output.txt"), 180);
  }
  std::string Settings() const { return dir_.ReadFile("home/Brisvel/Qim/settings"); }

  qimtest::TempDir dir_;
};

// The number of a stored string setting ("sz\t<hex of the digits and a zero>"); -1 for another.
int32_t SettingNumber(const std::string& stored) {
  if (stored.compare(0, 3, "sz\t") != 0) return -1;
  int32_t n = 0;
  for (size_t i = 3; i + 1 < stored.size(); i += 2) {
    const int c = std::stoi(stored.substr(i, 2), nullptr, 16);
    if (c == 0) break;
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Dark (text outline) pixels in the rows y0..y1 of a dump.
int DarkIn(const Picture& p, int32_t y0, int32_t y1) {
  int n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = 0; x < p.width; ++x) n += (p.At(x, y) & 0xFFFFFFu) < 0x404040u ? 1 : 0;
  return n;
}

int ColourIn(const Picture& p, int32_t y0, int32_t y1, uint32_t colour) {
  int n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = 0; x < p.width; ++x) n += p.At(x, y) == colour ? 1 : 0;
  return n;
}

// On the 800 x 600 screen: the menu's OPTIONS row, then the options' rows and Back.
constexpr const char* kOpenOptions = "at 3 move 400 366\nat 72 click left\n";

TEST_F(OptionsProgramTest, LanguageVolumeAndScreenModeChangeAtOnceAndAreReadBackAtTheNextStart) {
  const ProgramRun run = Start({{"QIM_FRAME_DUMP_AT", "60,165,200,340"}},
                               std::string(kOpenOptions) +
                                   "at 160 move 400 90\nat 170 click left\n"   // language
                                   "at 205 move 400 180\nat 210 click left\n"  // volume
                                   "at 225 move 400 270\nat 230 click left\n"  // screen mode
                                   "at 245 move 400 540\nat 250 click left\n"  // back
                                   "at 360 key Escape\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("shell: options: camera 0 of 1\n"), std::string::npos) << run.output;
  Picture before, after, menuBefore, menuAfter;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00165.png"), &before)) << run.output;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00200.png"), &after));
  // The language's own name in the first row: two glyphs, then seventeen.
  EXPECT_GT(DarkIn(after, 65, 115), 4 * DarkIn(before, 65, 115)) << DarkIn(before, 65, 115);
  // Back in the menu: PLAY (four green glyphs) became JOUER (five).
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00060.png"), &menuBefore));
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00340.png"), &menuAfter));
  const int playGreen = ColourIn(menuBefore, 67, 133, 0x00FF00u);
  EXPECT_GT(playGreen, 500);
  EXPECT_GT(ColourIn(menuAfter, 67, 133, 0x00FF00u), playGreen + playGreen / 8);

  const std::string settings = Settings();
  EXPECT_EQ(StoredValue(settings, "lang"), "dword\t01000000") << settings;
  EXPECT_EQ(StoredValue(settings, "Volume Audio"), "dword\t05000000") << settings;
  // The mode after 800 x 600 in the list: stored now, the window's size at the next start.
  const int32_t width = SettingNumber(StoredValue(settings, "Screen Width :"));
  const int32_t height = SettingNumber(StoredValue(settings, "Screen Height :"));
  EXPECT_GT(width * height, 800 * 600) << settings;
  const ProgramRun next = Start({{"QIM_FRAME_DUMP_AT", "5"}, {"QIM_QUIT_AFTER_FRAMES", "6"}}, "at 1 move 10 10\n");
  ASSERT_EQ(next.exitCode, 0) << next.output;
  Picture first;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00005.png"), &first));
  EXPECT_EQ(first.width, width);
  EXPECT_EQ(first.height, height);
  EXPECT_EQ(StoredValue(Settings(), "lang"), "dword\t01000000");
  EXPECT_EQ(StoredValue(Settings(), "Volume Audio"), "dword\t05000000");
}

TEST_F(OptionsProgramTest, YesDeletesTheScoresFolderWithoutFollowingALinkAndNoKeepsIt) {
  dir_.WriteFile("home/Documents/Qim/Scores/Taquin/Basic/Scores.bin", std::string(49200, '\0'));
  dir_.WriteFile("outside/sentinel.txt", "keep me");
  ASSERT_EQ(symlink(dir_.Join("outside").c_str(), dir_.Join("home/Documents/Qim/Scores/Taquin/trap").c_str()), 0);
  // Delete, NO; delete, YES; then Esc leaves the options and the menu.
  const ProgramRun run = Start({{"QIM_FRAME_DUMP_AT", "180,240"}},
                               std::string(kOpenOptions) +
                                   "at 160 move 400 360\nat 170 click left\n"  // delete
                                   "at 185 move 520 420\nat 190 click left\n"  // NO
                                   "at 200 move 400 360\nat 205 click left\n"  // delete
                                   "at 220 move 280 420\nat 225 click left\n"  // YES
                                   "at 250 key Escape\nat 330 key Escape\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Picture asking, answered;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00180.png"), &asking)) << run.output;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00240.png"), &answered));
  // The question darkens the screen behind the item and its answers.
  EXPECT_LT((asking.At(20, 20) >> 16) & 0xFF, ((answered.At(20, 20) >> 16) & 0xFF) / 2)
      << std::hex << asking.At(20, 20) << " " << answered.At(20, 20);
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("home/Documents/Qim/Scores")));
  EXPECT_TRUE(std::filesystem::exists(dir_.Join("home/Documents/Qim")));
  EXPECT_EQ(dir_.ReadFile("outside/sentinel.txt"), "keep me");
}

constexpr const char* kTwoCameras = "still,name=Cam A;still,name=Cam B";

TEST_F(OptionsProgramTest, TwoCamerasBringTheChooserWhoseChoiceIsStoredAndStartedNextTime) {
  const std::map<std::string, std::string> cameras = {{"QIM_CAMERA_SCRIPT", "<unset>"},
                                                      {"QIM_TEST_CAMERAS", kTwoCameras}};
  auto with = [&cameras](std::map<std::string, std::string> extra) {
    extra.insert(cameras.begin(), cameras.end());
    return extra;
  };
  // Chooser item 1 (y 150..210) is clicked; then the menu's options show the camera in use.
  const ProgramRun run = Start(with({{"QIM_FRAME_DUMP_AT", "20"}, {"QIM_QUIT_AFTER_FRAMES", "300"}}),
                               "at 2 move 400 180\nat 25 click left\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("shell: chooser: shown\nshell: chooser: chose 1\n"), std::string::npos) << run.output;
  EXPECT_EQ(StoredValue(Settings(), "CAPTURE DEVICE NAME"), "binary\t430061006d0020004200") << Settings();
  Picture chooser;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00020.png"), &chooser)) << run.output;
  // Two items of five glyphs plus the two explanation lines; the third row stays empty.
  EXPECT_GT(DarkIn(chooser, 60, 120), 100);
  EXPECT_GT(DarkIn(chooser, 150, 210), 100);
  EXPECT_EQ(DarkIn(chooser, 250, 300), 0);
  EXPECT_GT(DarkIn(chooser, 365, 395), 100);

  // The next start takes the stored camera without asking; its options item (y 420..480) moves
  // the choice on to the first camera, which the start after that takes.
  const ProgramRun next = Start(with({{"QIM_QUIT_AFTER_FRAMES", "400"}}), std::string(kOpenOptions) +
                                                                              "at 160 move 400 450\nat 170 click left\n"
                                                                              "at 200 key Escape\nat 280 key Escape\n");
  ASSERT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(next.output.find("chooser"), std::string::npos) << next.output;
  EXPECT_NE(next.output.find("shell: options: camera 1 of 2\n"), std::string::npos) << next.output;
  EXPECT_EQ(StoredValue(Settings(), "CAPTURE DEVICE NAME"), "binary\t430061006d0020004100") << Settings();
  const ProgramRun third = Start(with({{"QIM_QUIT_AFTER_FRAMES", "400"}}),
                                 std::string(kOpenOptions) + "at 200 key Escape\nat 280 key Escape\n");
  ASSERT_EQ(third.exitCode, 0) << third.output;
  EXPECT_EQ(third.output.find("chooser"), std::string::npos) << third.output;
  EXPECT_NE(third.output.find("shell: options: camera 0 of 2\n"), std::string::npos) << third.output;
}

TEST_F(OptionsProgramTest, OneCameraBringsNoChooserAndEscLeavesItWithoutAChoice) {
  const ProgramRun one = Start(
      {{"QIM_CAMERA_SCRIPT", "<unset>"}, {"QIM_TEST_CAMERAS", "still,name=Cam A"}, {"QIM_QUIT_AFTER_FRAMES", "40"}},
      "at 2 move 400 180\n");
  ASSERT_EQ(one.exitCode, 0) << one.output;
  EXPECT_EQ(one.output.find("chooser"), std::string::npos) << one.output;
  const ProgramRun esc =
      Start({{"QIM_CAMERA_SCRIPT", "<unset>"}, {"QIM_TEST_CAMERAS", kTwoCameras}, {"QIM_QUIT_AFTER_FRAMES", "120"}},
            "at 10 key Escape\n");
  ASSERT_EQ(esc.exitCode, 0) << esc.output;
  EXPECT_NE(esc.output.find("shell: chooser: shown\nshell: chooser: chose -1\n"), std::string::npos) << esc.output;
  EXPECT_EQ(StoredValue(Settings(), "CAPTURE DEVICE NAME"), "") << Settings();
}

}  // namespace

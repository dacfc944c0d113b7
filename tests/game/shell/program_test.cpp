// The game program run as a separate process under the X server of the test run, with the
// scripted camera, scripted input and a fixed clock: start-up, the first pictures, the ways out
// and the start-up failures, each with its exit code.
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
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/instance_lock.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/program_run_lock.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::Picture;
using qimtest::ProgramRun;
using qimtest::QimBinary;
using qimtest::ReadDump;
using qimtest::Utf16File;

// Gives each test a folder of its own that serves as data, home and output place. Dumps and
// settings stay in it between the runs of one test, which the tests with two runs make use of.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // A skip in SetUp also keeps the test body from running, so a machine without a display
    // reports skipped tests and not failures.
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    ASSERT_FALSE(QimBinary().empty()) << "the qim program is not built (target qim)";

    // A data folder of the test fixtures: a font, the text table, a pointer picture, a page.
    qimtest::FntFont font;
    // Covers the printable ASCII characters 32 to 126. The glyphs are solid blocks, so text shows
    // as large areas of one exact colour that the tests can count by pixel.
    for (char16_t c = 32; c < 127; ++c) font.glyphs.push_back(qimtest::SolidGlyph(c, 10, font.size, 255));
    dir_.WriteFile("data/Data/Fonts/fixture.fnt", qimtest::SerializeFnt(font));
    dir_.WriteFile("data/Data/Fonts/FontSetup.txt",
                   "default_font \"Fixture\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");
    dir_.WriteFile("data/Data/Parameters/system.txt",
                   "COUNT_LANGUAGE 1\nDEFAULT_LANGUAGE 0\nTEXT_NAME \"text_system\"\n");
    // The text table is UTF-16 with a tab between key and text. It has no entry for
    // ERR_CAMERA_TAKEN, which is why the busy camera case below checks only for the key.
    dir_.WriteFile("data/Data/TextSystem/text_system.txt",
                   Utf16File(u"ERR_GAME_RUNNING\tQim is already running\r\nERR_ERROR\tError\r\n"
                             u"ERR_NO_CAMERA\tNO CAMERA\r\nEXIT\tEXIT\r\nOK\tOK\r\n"));
    // An opaque pure red square, so one pixel is enough to find the pointer in a dump.
    dir_.WriteFile("data/Data/Textures/mouse_ptr.dds", qimtest::SolidArgbDds(16, 16, 0xFFFF0000u));
    dir_.WriteFile("data/Data/Html/problems_eng.html", "<p>graphics</p>\n");
    // A still picture of grey 200, the value the carousel test looks for on the screen.
    dir_.WriteFile("camera.txt", "size 352 288\nbackground still 200\n");
    // Written only so that the home folder exists before the program starts.
    dir_.WriteFile("home/.keep", "");
  }

  // Runs the program once and returns its exit code and output. The entries of `extra` are
  // assigned last and so replace the defaults, as when a test turns the video driver from x11 into
  // dummy. An empty input leaves the input script out altogether.
  ProgramRun Start(const std::map<std::string, std::string>& extra, const std::string& input = "") {
    const qimtest::CProgramRunLock turn;  // one whole-program run at a time on the shared X server
    std::map<std::string, std::string> env =
        qimtest::TestProgramEnvironment(dir_.Join("home"), dir_.Join("home"), dir_.Join("spawn.log"));
    env["SDL_VIDEODRIVER"] = "x11";
    env["QIM_FIXED_STEP_MS"] = "20";
    // A cap for runs whose script doesn't end them: 400 frames, or 8 s of program time at the
    // fixed 20 ms.
    env["QIM_QUIT_AFTER_FRAMES"] = "400";
    env["QIM_CAMERA_SCRIPT"] = dir_.Join("camera.txt");
    env["QIM_FRAME_DUMP"] = dir_.Join("dump");
    if (!input.empty()) env["QIM_INPUT_SCRIPT"] = dir_.WriteFile("input.txt", input);
    for (const auto& [k, v] : extra) env[k] = v;
    return qimtest::RunQim(env, dir_.Join("data"), dir_.Join("output.txt"), 120);
  }

  // The positions of the trace lines, in the order given; -1 for a missing one.
  static std::vector<size_t> Positions(const std::string& out, const std::vector<std::string>& lines) {
    // Matches the prefix, the text and the line end together, so a step isn't found inside a
    // longer line that begins the same way. Only the first occurrence counts.
    std::vector<size_t> at;
    for (const std::string& l : lines) at.push_back(out.find("shell: " + l + "\n"));
    return at;
  }
  // Other lines may stand between the listed ones; only their relative order is checked. The
  // ASSERT leaves just this helper, so the calling test goes on after a missing step.
  static void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines) {
    const std::vector<size_t> at = Positions(out, lines);
    for (size_t i = 0; i < at.size(); ++i) {
      ASSERT_NE(at[i], std::string::npos) << "missing step '" << lines[i] << "' in:\n" << out;
      if (i > 0) {
        EXPECT_LT(at[i - 1], at[i]) << lines[i - 1] << " before " << lines[i];
      }
    }
  }

  qimtest::TempDir dir_;
};

// Ends with the exit line, so a test that expects this list also expects the run to reach code 0.
const std::vector<std::string> kShutdown = {"game: end",          "game: camera view destroyed",
                                            "stop: battery",      "stop: audio",
                                            "stop: window aside", "stop: engine",
                                            "stop: async list",   "stop: paks",
                                            "stop: text table",   "exit: 0"};

TEST_F(ProgramTest, TheMenuLeadsToTheCarouselAndBackAndLeavesOnEscInTheShutdownOrder) {
  // Frame 60: the menu with the pointer (moved again at 55, in case the window had no focus yet at
  // 3); a click on PLAY at 72; frame 170: the carousel over the camera picture; Esc leaves the
  // carousel at 200 and the menu at 260.
  const ProgramRun run = Start({{"QIM_FRAME_DUMP_AT", "60,170,400"}},
                               "at 3 move 300 200\nat 55 move 300 200\nat 70 move 400 100\nat 72 click left\n"
                               "at 200 key Escape\nat 260 key Escape\n");
  // The frame numbers in the script stand for fixed 20 ms steps, so the click at 72 comes at the
  // same program time on a slow machine as on a fast one.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectInOrder(run.output, {"start: system settings", "start: webcam", "start: paks", "start: text table",
                             "start: battery", "start: audio", "start: instance check", "start: window",
                             "start: engine", "game: camera view", "game: menu", "play: carousel", "play: end"});
  ExpectInOrder(run.output, kShutdown);
  Picture p;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00060.png"), &p)) << run.output;
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 600);
  // The menu: the pointer's red square sits at the cursor; PLAY's text is green in the first
  // row, EXIT's red in the fourth.
  const uint32_t pointer = p.At(306, 206);
  // The sample lies 6 pixels right of and below the cursor at (300, 200), well inside the 16 pixel
  // square and clear of its edges. Colours are read as 0xRRGGBB.
  EXPECT_GT(static_cast<int>(pointer >> 16), 240) << std::hex << pointer;
  EXPECT_LT(static_cast<int>((pointer >> 8) & 0xFF), 30) << std::hex << pointer;
  // Counts exact matches over the full width, with y1 excluded. Blended edge pixels don't count,
  // so the limits below are far under what the solid glyphs cover.
  const auto count = [&p](int32_t y0, int32_t y1, uint32_t colour) {
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = 0; x < p.width; ++x) n += p.At(x, y) == colour ? 1 : 0;
    return n;
  };
  EXPECT_GT(count(67, 133, 0x00FF00u), 500) << "PLAY";
  // The rows between must hold no pure green, which shows that the count above came from PLAY's
  // row alone.
  EXPECT_EQ(count(150, 450, 0x00FF00u), 0);
  EXPECT_GT(count(467, 533, 0xFF0000u), 500) << "EXIT";
  // The carousel: the camera's grey picture fills the screen.
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00170.png"), &p)) << run.output;
  const uint32_t grey = p.At(100, 400);
  EXPECT_NEAR(static_cast<int>(grey >> 16), 200, 3);
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 200, 3);
  // The default cap lies at frame 400 too, so a missing dump here means that the second Esc ended
  // the run.
  EXPECT_FALSE(ReadDump(dir_.Join("dump/frame_00400.png"), &p)) << "the run ends before frame 400";
  EXPECT_EQ(access(dir_.Join("spawn.log").c_str(), F_OK), -1) << "nothing is opened without a photo";
}

// The first frame from `from` on whose window carries the tone, or -1.
int64_t ToneOnset(const std::vector<int16_t>& pcm, double frequency, int64_t from) {
  // Positions are audio frames, one sample for each of the two channels, and not pictures; hence
  // the size divided by 2. The result is the start of the first window that carries the tone, and
  // input shorter than one window gives -1.
  constexpr int kRate = 44100;
  // At 44100 Hz this holds a whole number of cycles of the three test tones: 10 at 500 Hz, 16 at
  // 800 Hz and 26 at 1300 Hz. Keep that in mind when choosing another frequency, since tones with
  // whole cycles don't leak into one another.
  constexpr int64_t kWindow = 882;  // 20 ms
  const int64_t frames = static_cast<int64_t>(pcm.size() / 2);
  // Steps by half a window, 10 ms, so a tone that starts late in one window is centred better in
  // the next.
  for (int64_t at = from; at + kWindow <= frames; at += kWindow / 2)
    if (qimtest::ToneAmplitude(pcm, 2, 0, static_cast<size_t>(at), static_cast<size_t>(at + kWindow), frequency,
                               kRate) > 0.1)
      return at;
  return -1;
}

TEST_F(ProgramTest, TheMenuSoundsItsHighlightSelectAndExitInTheMixedOutput) {
  // Each interface sound is a tone of its own.
  dir_.WriteFile("data/Data/Audio/Sounds/snd_highlit_key.wav",
                 qimtest::WavBytes(qimtest::SineSamples(500.0, 0.15, 44100, 1), 44100, 1));
  dir_.WriteFile("data/Data/Audio/Sounds/snd_main_select.wav",
                 qimtest::WavBytes(qimtest::SineSamples(800.0, 0.15, 44100, 1), 44100, 1));
  // Only 0.1 s long, which the search for the second exit sound further down depends on.
  dir_.WriteFile("data/Data/Audio/Sounds/snd_main_exit.wav",
                 qimtest::WavBytes(qimtest::SineSamples(1300.0, 0.1, 44100, 1), 44100, 1));
  const std::string out = dir_.Join("mixed.raw");
  // SDL's disk driver writes the mixed output to a file instead of a device, so the test can
  // examine exactly what would have been heard.
  const ProgramRun run = Start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out}, {"SDL_DISKAUDIODELAY", "1"}},
                               "at 3 move 300 200\nat 70 move 400 100\nat 72 click left\nat 200 key Escape\n"
                               "at 260 key Escape\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<int16_t> pcm = qimtest::ReadPcm16(out);
  ASSERT_FALSE(pcm.empty()) << run.output;
  const int64_t highlight = ToneOnset(pcm, 500.0, 0);
  const int64_t select = ToneOnset(pcm, 800.0, 0);
  const int64_t carouselExit = ToneOnset(pcm, 1300.0, 0);
  ASSERT_GE(highlight, 0) << "the pointer onto PLAY";
  ASSERT_GE(select, 0) << "the click on PLAY";
  ASSERT_GE(carouselExit, 0) << "Esc on the carousel";
  // The pointer move and the click are two frames apart, so equality is allowed here. Esc follows
  // the click by 128 frames, so the next comparison can be strict.
  EXPECT_LE(highlight, select);
  EXPECT_LT(select, carouselExit);
  // The menu's own Esc sounds the exit again once the first has ended.
  const int64_t menuExit = ToneOnset(pcm, 1300.0, carouselExit + 44100 / 5);
  // The search began 44100 / 5 = 8820 audio frames after the first onset. That is 0.2 s, twice the
  // length of the exit sound, so the first one can't be found again.
  EXPECT_GT(menuExit, carouselExit) << "Esc on the menu";
}

TEST_F(ProgramTest, TheSameScriptedRunTwiceGivesTheSameFrames) {
  // Replaces the still camera of SetUp with one that has noise and moving parts, so that a
  // difference in timing or in random numbers would reach the picture.
  dir_.WriteFile("camera.txt", "size 352 288\nbackground noise 7\ncells 0 600 11 3 17 9\nrect 300 900 20 20 120 90\n");
  const std::string input = "at 2 move 100 100\nat 12 move 400 300\nat 20 click left\nat 40 key Escape\n";
  std::vector<std::string> dumps[2];
  for (int pass = 0; pass < 2; ++pass) {
    const ProgramRun run = Start({{"QIM_FRAME_DUMP_AT", "5,15,25,35"}}, input);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* frame : {"00005", "00015", "00025", "00035"}) {
      // Read into memory at once, because the second pass writes its dumps under the same names.
      dumps[pass].push_back(dir_.ReadFile(std::string("dump/frame_") + frame + ".png"));
      ASSERT_FALSE(dumps[pass].back().empty()) << frame;
    }
  }
  // Compared inside EXPECT_TRUE so that a failure prints the index and not the bytes of two PNG
  // files.
  for (size_t i = 0; i < dumps[0].size(); ++i) EXPECT_TRUE(dumps[0][i] == dumps[1][i]) << "frame dump " << i;
  // Keeps the test honest: a picture that never changes would pass the comparison above.
  EXPECT_FALSE(dumps[0][0] == dumps[0][1]) << "the camera moves between frames 5 and 15";
}

TEST_F(ProgramTest, OnABatteryTheGaugeShowsInTheOverlayPass) {
  for (const bool battery : {true, false}) {
    // Quits right after the one frame that is dumped. Frame 50 is 1 s of program time, so the 40
    // given here has not been read yet and the bar is still full.
    const ProgramRun run = Start({{"QIM_FAKE_BATTERY", battery ? "40" : "<unset>"},
                                  {"QIM_FRAME_DUMP_AT", "50"},
                                  {"QIM_QUIT_AFTER_FRAMES", "51"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Picture p;
    ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00050.png"), &p));
    // The charge is first read 5 s after the start: until then a full green bar from x 309.
    const uint32_t gauge = p.At(330, 590);
    // The pixel at x 330 lies inside the bar, which starts at 309. Without a battery the same
    // pixel must fail this test, which shows that the green comes from the gauge.
    const bool green = (gauge >> 16) < 40 && ((gauge >> 8) & 0xFF) > 200 && (gauge & 0xFF) < 40;
    EXPECT_EQ(green, battery) << std::hex << gauge;
  }
}

TEST_F(ProgramTest, WindowCloseAndAltF4EndTheRunInTheShutdownOrder) {
  for (const char* input : {"at 20 close\n", "at 20 keydown Alt\nat 21 keydown F4\n"}) {
    // Frame 200 lies before the default cap of 400, so a run that ignored the close would still
    // write this dump and be caught.
    const ProgramRun run = Start({{"QIM_FRAME_DUMP_AT", "200"}}, input);
    EXPECT_EQ(run.exitCode, 0) << input << run.output;
    ExpectInOrder(run.output, kShutdown);
    Picture p;
    EXPECT_FALSE(ReadDump(dir_.Join("dump/frame_00200.png"), &p)) << input;
  }
}

TEST_F(ProgramTest, QuitAfterFramesClosesTheWindowAfterThatManyFrames) {
  // Asks for a range of three frames so that the last one can be shown to be missing.
  const ProgramRun run = Start({{"QIM_QUIT_AFTER_FRAMES", "1"}, {"QIM_FRAME_DUMP_AT", "1-3"}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  Picture p;
  EXPECT_TRUE(ReadDump(dir_.Join("dump/frame_00001.png"), &p));
  // The close is taken by the next iteration's pump, which still finishes its frame; the loop
  // then ends on the quit flag at the top of the one after.
  EXPECT_TRUE(ReadDump(dir_.Join("dump/frame_00002.png"), &p));
  EXPECT_FALSE(ReadDump(dir_.Join("dump/frame_00003.png"), &p));
}

TEST_F(ProgramTest, ASecondInstanceIsRefusedBeforeAnyWindow) {
  // The test process takes the lock itself, in the home folder it then hands to the program, and
  // so plays the first instance. It must hold the lock for the whole run and lets go before the
  // checks.
  ASSERT_EQ(AcquireInstanceLock(dir_.Join("home/VantrelQim.lock")), LockResult::kAcquired);
  const ProgramRun run = Start({});
  ReleaseInstanceLock();
  EXPECT_EQ(run.exitCode, 255) << run.output;
  EXPECT_NE(run.output.find("Qim is already running"), std::string::npos) << run.output;
  // The window step is absent from the trace, so the refusal came before any window was made.
  EXPECT_EQ(run.output.find("start: window"), std::string::npos);
  EXPECT_NE(run.output.find("exit: another instance"), std::string::npos);
}

TEST_F(ProgramTest, WithoutUsableGraphicsTheProblemsPageOpensAndTheExitCodeIs1) {
  const ProgramRun run = Start({{"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  char real[4096];
  // Resolved because the logged path is the absolute one; the temporary folder itself may be
  // reached through a link.
  ASSERT_NE(realpath(dir_.Join("data/Data/Html/problems_eng.html").c_str(), real), nullptr);
  EXPECT_EQ(dir_.ReadFile("spawn.log"), std::string("xdg-open\n") + real + "\n\n");
}

TEST_F(ProgramTest, ACameraProblemShowsItsMessageAndEndsWith0) {
  struct Case {
    const char* cameras;
    const char* message;
  };
  for (const Case c : {Case{"none", "camera message 1 (ERR_NO_CAMERA): NO CAMERA [EXIT]"},
                       Case{"busy", "camera message 2 (ERR_CAMERA_TAKEN)"}}) {
    // The camera script from the defaults is replaced here, so the cameras come from the test
    // setting instead. Esc at frame 60 leaves the message, ten frames after the dump.
    const ProgramRun run =
        Start({{"QIM_CAMERA_SCRIPT", "<unset>"}, {"QIM_TEST_CAMERAS", c.cameras}, {"QIM_FRAME_DUMP_AT", "50"}},
              "at 60 key Escape\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("game: menu"), std::string::npos) << "no menu after a camera error";
    ExpectInOrder(run.output, {"game: camera message", "game: camera view destroyed", "stop: audio", "exit: 0"});
    // Only this case has a text in the table, so only here is there known text to look for in the
    // picture.
    if (std::string(c.cameras) == "none") {
      // The message's text is drawn in white inside the panel.
      Picture p;
      ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00050.png"), &p));
      int white = 0;
      for (int32_t y = 200; y < 420; ++y)
        for (int32_t x = 60; x < 740; ++x)
          if (p.At(x, y) == 0xFFFFFFu) ++white;
      EXPECT_GT(white, 500) << "text pixels";
    }
  }
}

TEST_F(ProgramTest, AnUnusableStoredScreenSizeFallsBackTo800x600) {
  // An empty file also creates the folders on the way. The first run then fills it, which gives
  // the test a file in the program's own format to damage.
  dir_.WriteFile("home/Brisvel/Qim/settings", "");
  const ProgramRun first = Start({{"QIM_QUIT_AFTER_FRAMES", "1"}});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  std::string settings = dir_.ReadFile("home/Brisvel/Qim/settings");
  ASSERT_FALSE(settings.empty()) << "the display settings are written back at start";
  // "Screen Width :" holds "abc": replace the stored bytes of the value.
  const size_t at = settings.find("Screen Width :");
  ASSERT_NE(at, std::string::npos) << settings;
  const size_t end = settings.find('\n', at);
  // Replaces the line up to but not including its line break, so the next entry stays intact. The
  // digits are the bytes in hex: 61 62 63 00 is "abc" with its closing zero.
  settings.replace(at, end - at, "Screen Width :\tsz\t61626300");
  dir_.WriteFile("home/Brisvel/Qim/settings", settings);
  const ProgramRun run = Start({{"QIM_QUIT_AFTER_FRAMES", "2"}, {"QIM_FRAME_DUMP_AT", "2"}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("800x600 is used"), std::string::npos) << run.output;
  Picture p;
  ASSERT_TRUE(ReadDump(dir_.Join("dump/frame_00002.png"), &p));
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 600);
}

TEST_F(ProgramTest, BadScriptsAndSwitchesStopTheRunWithCode2) {
  dir_.WriteFile("bad_camera.txt", "size 352 288\nbackground plaid\n");
  ProgramRun run = Start({{"QIM_CAMERA_SCRIPT", dir_.Join("bad_camera.txt")}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("bad_camera.txt:2:"), std::string::npos) << run.output;
  run = Start({}, "at 5 jump\n");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("input.txt:1:"), std::string::npos) << run.output;
  run = Start({{"QIM_FIXED_STEP_MS", "fast"}});
  EXPECT_EQ(run.exitCode, 2);
}

}  // namespace

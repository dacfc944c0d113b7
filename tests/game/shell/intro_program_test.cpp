// The program's first and second runs with the sample data folder: the first shows the splash
// screen, the opening film and, on PLAY, the how-to-play pages; the second goes from the film to
// the carousel without them. The first run draws on GL: its frames of the film at 1, 4 and 10 s
// and of the tutorial's pages 0 to 2 must match the recorded block averages within a tolerance
// (llvmpipe's small differences and the television's random noise pass, a missing presenter,
// television, shadow or text does not). QIM_RECORD_GOLDEN=1 records them again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/program_run_lock.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using qimtest::Picture;
using qimtest::ProgramRun;

// At 40 ms a frame: the brand splash ends at 5 s and fades out, so the film starts at frame 146
// (elapsed 0 on its first frame).
constexpr int kFilmStart = 146;
constexpr int kBlock = 16;
// (frame, golden name): the film at 1, 4 and 10 s, the tutorial's first three pages.
const std::pair<int, const char*> kDumps[] = {
    {kFilmStart + 25, "intro_1s"}, {kFilmStart + 100, "intro_4s"}, {kFilmStart + 250, "intro_10s"},
    {700, "tutorial_page0"},       {790, "tutorial_page1"},        {870, "tutorial_page2"},
};

// PLAY is clicked after the film has ended by itself and the menu has come; Esc turns the pages.
constexpr const char* kInput =
    "at 600 move 400 100\nat 602 click left\nat 650 move 400 100\nat 652 click left\n"
    "at 720 key Escape\nat 800 key Escape\n";

std::string GoldenPath(const char* name) {
  const char* source = std::getenv("QIM_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/tests/game/shell/golden/" + name + ".ppm";
}

std::vector<uint8_t> Blocks(const Picture& p) {
  std::vector<uint8_t> out;
  for (int by = 0; by + kBlock <= p.height; by += kBlock) {
    for (int bx = 0; bx + kBlock <= p.width; bx += kBlock) {
      int sum[3] = {0, 0, 0};
      for (int y = by; y < by + kBlock; ++y) {
        for (int x = bx; x < bx + kBlock; ++x) {
          const uint32_t c = p.At(x, y);
          sum[0] += static_cast<int>((c >> 16) & 0xFF);
          sum[1] += static_cast<int>((c >> 8) & 0xFF);
          sum[2] += static_cast<int>(c & 0xFF);
        }
      }
      for (int s : sum) out.push_back(static_cast<uint8_t>(s / (kBlock * kBlock)));
    }
  }
  return out;
}

class IntroProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    binary_ = qimtest::QimBinary();
    ASSERT_FALSE(binary_.empty()) << "the qim program is not built (target qim)";
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    binary_ = std::string(here) + "/" + binary_;
    data_ = std::string(here) + "/data";
    if (access((data_ + "/Data/MANIFEST.txt").c_str(), R_OK) != 0)
      GTEST_SKIP() << "no sample data folder (sample_data)";
    dir_.WriteFile("camera.txt", "size 352 288\nbackground still 200\n");
    dir_.WriteFile("home/.keep", "");
  }

  ProgramRun Start(bool onGl, int frames, const std::string& dumpAt) {
    const qimtest::CProgramRunLock turn;
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq != nullptr) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    env.erase("QIM_SKIP_INTRO");
    if (onGl) {
      env["SDL_VIDEODRIVER"] = "x11";
      env.erase("QIM_D3D9_BACKEND");
    } else {
      env["SDL_VIDEODRIVER"] = "offscreen";
      env["QIM_D3D9_BACKEND"] = "recording";
    }
    env["SDL_AUDIODRIVER"] = "dummy";
    env["QIM_SHELL_TRACE"] = "1";
    env["QIM_WINDOWED"] = "1";
    env["QIM_FIXED_STEP_MS"] = "40";
    env["QIM_QUIT_AFTER_FRAMES"] = std::to_string(frames);
    env["QIM_CAMERA_SCRIPT"] = dir_.Join("camera.txt");
    env["QIM_INPUT_SCRIPT"] = dir_.WriteFile("input.txt", kInput);
    env["QIM_CONFIG_HOME"] = dir_.Join("home");
    env["QIM_DOCUMENTS_DIR"] = dir_.Join("home");
    env["XDG_RUNTIME_DIR"] = dir_.Join("home");
    env["QIM_SPAWN_LOG"] = dir_.Join("spawn.log");
    if (!dumpAt.empty()) {
      env["QIM_FRAME_DUMP"] = dir_.Join("dump");
      env["QIM_FRAME_DUMP_AT"] = dumpAt;
    }
    env["LSAN_OPTIONS"] = std::string("suppressions=") + QIM_SOURCE_DIR + "/tests/lsan.supp";
    std::vector<std::string> flat;
    for (const auto& [k, v] : env) flat.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : flat) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string out = dir_.Join("output.txt");
    ProgramRun run;
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      char* argv[] = {const_cast<char*>(binary_.c_str()), const_cast<char*>("--data"), const_cast<char*>(data_.c_str()),
                      nullptr};
      execve(binary_.c_str(), argv, envp.data());
      _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    run.output = dir_.ReadFile("output.txt");
    return run;
  }

  static size_t At(const std::string& out, const std::string& line) { return out.find("shell: " + line + "\n"); }

  qimtest::TempDir dir_;
  std::string binary_, data_;
};

TEST_F(IntroProgramTest, AFirstRunShowsSplashFilmAndTutorialAndTheSecondGoesStraightToTheCarousel) {
  std::string dumpAt;
  for (const auto& d : kDumps) dumpAt += (dumpAt.empty() ? "" : ",") + std::to_string(d.first);
  const ProgramRun first = Start(true, 880, dumpAt);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  const size_t intro = At(first.output, "game: intro"), menu = At(first.output, "game: menu"),
               tutorial = At(first.output, "play: how to play"), carousel = At(first.output, "play: carousel");
  ASSERT_NE(intro, std::string::npos) << first.output;
  ASSERT_NE(menu, std::string::npos) << first.output;
  ASSERT_NE(tutorial, std::string::npos) << first.output;
  EXPECT_LT(intro, menu);
  EXPECT_LT(menu, tutorial);
  EXPECT_EQ(carousel, std::string::npos) << "the run ends on the tutorial's third page";

  const bool record = std::getenv("QIM_RECORD_GOLDEN") != nullptr;
  for (const auto& [frame, name] : kDumps) {
    char file[64];
    std::snprintf(file, sizeof file, "dump/frame_%05d.png", frame);
    Picture p;
    ASSERT_TRUE(qimtest::ReadDump(dir_.Join(file), &p)) << file;
    const std::vector<uint8_t> got = Blocks(p);
    const int bw = p.width / kBlock, bh = p.height / kBlock;
    if (record) {
      std::ofstream f(GoldenPath(name), std::ios::binary);
      f << "P6\n" << bw << " " << bh << "\n255\n";
      f.write(reinterpret_cast<const char*>(got.data()), static_cast<std::streamsize>(got.size()));
    }
    std::ifstream f(GoldenPath(name), std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    ASSERT_TRUE(static_cast<bool>(f >> magic >> w >> h >> max)) << GoldenPath(name);
    ASSERT_EQ(w, bw);
    ASSERT_EQ(h, bh);
    f.get();
    std::vector<uint8_t> golden(got.size());
    f.read(reinterpret_cast<char*>(golden.data()), static_cast<std::streamsize>(golden.size()));
    int off = 0;
    for (size_t i = 0; i + 2 < got.size(); i += 3) {
      int d = 0;
      for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(int{got[i + k]} - int{golden[i + k]}));
      if (d > 24) ++off;
    }
    EXPECT_LE(off, bw * bh / 50) << name << ": " << off << " of " << bw * bh << " blocks differ";
  }

  // The second run of the same home: no tutorial before the carousel.
  const ProgramRun second = Start(false, 700, "");
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(At(second.output, "game: intro"), std::string::npos);
  EXPECT_NE(At(second.output, "play: carousel"), std::string::npos) << second.output;
  EXPECT_EQ(At(second.output, "play: how to play"), std::string::npos) << second.output;
}

}  // namespace

/*
 * Drives one whole run of the program and reads back what it left. A plan collects motion spans as
 * text, and Press and ChooseGame add keys to it while passing on a running time in milliseconds,
 * so each call starts where the last one ended. Run then writes the camera and input scripts into
 * the play's temporary folder, sets up the environment and starts the program. Menu frames and
 * camera milliseconds meet in CarouselReadyMs, which assumes the same step as the run. Scores,
 * dumps and trace lines are read afterwards.
 */
#include "tests/play/play_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "game/app/game_factory.h"
#include "game/shell/game_select_menu.h"
#include "tests/support/program_run_lock.h"

namespace qimtest {

namespace {

// The menu: the pointer moves in, rests, moves onto the PLAY button and clicks (input frames).
constexpr int32_t kMenuClickFrame = 72;
// From the click: the menu fades out (0.75 s), the carousel is built and fades in (0.75 s).
constexpr int64_t kMenuToCarouselMs = 1900;

// C++ keeps the sign of the dividend in %, so n is added before the second one: Wrap(-1, 5) goes
// -1, 4, 4. n must be above zero.
int32_t Wrap(int32_t i, int32_t n) { return ((i % n) + n) % n; }

}  // namespace

void CCameraPlan::Cells(int64_t fromMs, int64_t untilMs, int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
  // The longest line, with two 64-bit and four 32-bit numbers at full width, stays under 100
  // characters, so it is never cut.
  char line[128];
  std::snprintf(line, sizeof line, "cells %lld %lld %d %d %d %d\n", static_cast<long long>(fromMs),
                static_cast<long long>(untilMs), c0, r0, c1, r1);
  m_Spans += line;
}

void CCameraPlan::Rect(int64_t fromMs, int64_t untilMs, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  char line[128];
  std::snprintf(line, sizeof line, "rect %lld %lld %d %d %d %d\n", static_cast<long long>(fromMs),
                static_cast<long long>(untilMs), x0, y0, x1, y1);
  m_Spans += line;
}

void CCameraPlan::Key(int64_t fromMs, int64_t untilMs, int32_t column, int32_t row, int32_t size) {
  // A key's mask starts size / 2 cells left of and above its centre cell.
  const int32_t c0 = std::max(0, column - size / 2), r0 = std::max(0, row - size / 2);
  // The far edge is counted from the clamped start, so a key pushed in at the left or top keeps
  // its full size. The PLAY key {4, 3, 7} covers columns 1 to 7 and rows 0 to 6.
  Cells(fromMs, untilMs, c0, r0, std::min(41, c0 + size - 1), std::min(31, r0 + size - 1));
}

// Nothing is put between the two parts, so a custom header has to end with a newline.
std::string CCameraPlan::Text() const { return m_Header + m_Spans; }

CPlay::CPlay() {
  m_Dir.WriteFile("home/.keep", "");
  m_Dir.WriteFile("documents/.keep", "");
}

// Runs before m_Dir is destroyed, while the dumps still exist. The filesystem calls report through
// an error code because an exception leaving a destructor would end the test program. Two plays in
// one test share a target folder, and the later one overwrites frames of the same name.
CPlay::~CPlay() {
  const char* keep = std::getenv("QIM_KEEP_FRAME_DUMPS");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (keep == nullptr || *keep == 0 || test == nullptr) return;
  const std::filesystem::path from = m_Dir.Join("dump");
  const std::filesystem::path to =
      std::filesystem::path(keep) / (std::string(test->test_suite_name()) + "." + test->name());
  std::error_code error;
  if (!std::filesystem::is_directory(from, error)) return;
  std::filesystem::create_directories(to, error);
  std::filesystem::copy(
      from, to, std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive, error);
}

std::vector<std::string> CPlay::CarouselGames() {
  // Built once per process. The titles are copied into strings before the choice list is emptied
  // again.
  static const std::vector<std::string> games = [] {
    InstallGameFactory();
    std::vector<std::string> names;
    for (const CGameChoice& choice : GetGameChoices()) names.emplace_back(choice.titleKey);
    SetGameChoices({});
    return names;
  }();
  return games;
}

// With the default step of 33 ms this gives 72 * 33 + 1900 = 4276 ms.
int64_t CPlay::CarouselReadyMs(int32_t stepMs) { return int64_t{kMenuClickFrame} * stepMs + kMenuToCarouselMs; }

int64_t CPlay::Press(CCameraPlan* plan, const CPanelKey& key, int64_t fromMs) {
  plan->Key(fromMs, fromMs + kKeyPressMs, key.column, key.row, key.size);
  return fromMs + kKeyPressMs + kKeyRestMs;
}

int64_t CPlay::ChooseGame(CCameraPlan* plan, const std::string& titleKey, int64_t fromMs) {
  const std::vector<std::string> games = CarouselGames();
  const auto found = std::find(games.begin(), games.end(), titleKey);
  if (found == games.end()) {
    ADD_FAILURE() << titleKey << " is not in the carousel";
    return -1;
  }
  const int32_t count = static_cast<int32_t>(games.size());
  const int32_t index = static_cast<int32_t>(found - games.begin());
  // The carousel starts on its first game; turn the shorter way round.
  const int32_t right = Wrap(index, count), left = Wrap(-index, count);
  int64_t t = fromMs;
  for (int32_t i = 0; i < std::min(right, left); ++i)
    t = Press(plan, right <= left ? kCarouselRightKey : kCarouselLeftKey, t);
  t = Press(plan, kCarouselSelectKey, t);
  // The carousel fades out and the game's panel fades in.
  return t + 1000;
}

ProgramRun CPlay::Run(const CCameraPlan& plan, const PlayOptions& options) {
  std::map<std::string, std::string> env =
      TestProgramEnvironment(m_Dir.Join("home"), DocumentsDir(), m_Dir.Join("spawn.log"));
  env["QIM_NO_FRAME_PACING"] = "1";
  env["QIM_FIXED_STEP_MS"] = std::to_string(options.stepMs);
  env["QIM_QUIT_AFTER_FRAMES"] = std::to_string(options.quitAfterFrames);
  env["QIM_CAMERA_SCRIPT"] = m_Dir.WriteFile("camera.txt", plan.Text());
  env["HOME"] = m_Dir.Join("home");
  if (options.gl) {
    env["SDL_VIDEODRIVER"] = "x11";
    env["QIM_D3D9_BACKEND"] = "<unset>";
    env["QIM_FRAME_DUMP"] = m_Dir.Join("dump");
    if (!options.dumpAt.empty()) env["QIM_FRAME_DUMP_AT"] = options.dumpAt;
  } else {
    env["SDL_VIDEODRIVER"] = "offscreen";
    env["QIM_D3D9_BACKEND"] = "recording";
  }
  std::ostringstream input;
  // The click must stay on the frame CarouselReadyMs counts from, or the camera spans miss the
  // carousel.
  input << "at 3 move 300 200\nat 55 move 300 200\nat 70 move 400 100\nat " << kMenuClickFrame << " click left\n"
        << options.extraInput;
  env["QIM_INPUT_SCRIPT"] = m_Dir.WriteFile("input.txt", input.str());
  // Applied last, so a test's own values win over everything set above.
  for (const auto& [k, v] : options.env) env[k] = v;
  // GL plays share the X server with the other whole-program runs and take turns.
  std::unique_ptr<CProgramRunLock> turn;
  // Held until Run returns, after the program has ended.
  if (options.gl) turn = std::make_unique<CProgramRunLock>();
  ProgramRun run = RunQim(env, QIM_SAMPLE_DATA_DIR, m_Dir.Join("output.txt"), options.timeoutSeconds);
  if (const char* show = std::getenv("QIM_PLAY_SHOW"); show != nullptr && show[0] == '1')
    std::printf("%s\n", run.output.c_str());
  return run;
}

std::string CPlay::ScoresBytes(const std::string& gameFolder, const std::string& levelFolder) const {
  return m_Dir.ReadFile("documents/Qim/Scores/" + gameFolder + "/" + levelFolder + "/Scores.bin");
}

std::string CPlay::DumpPath(int32_t frame) const {
  char name[64];
  std::snprintf(name, sizeof name, "dump/frame_%05d.png", frame);
  return m_Dir.Join(name);
}

std::vector<ScorePlace> ScorePlaces(const std::string& bytes) {
  constexpr size_t kPlace = 16400;
  std::vector<ScorePlace> places;
  if (bytes.size() != 3 * kPlace) return places;
  // Each byte goes through uint8_t first, since a signed char such as 0xFE would spread its sign
  // over the higher bits. FE FF FF FF reads as -2.
  auto le32 = [&](size_t at) {
    return static_cast<int32_t>(
        uint32_t{static_cast<uint8_t>(bytes[at])} | (uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 8) |
        (uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 16) | (uint32_t{static_cast<uint8_t>(bytes[at + 3])} << 24));
  };
  for (size_t i = 0; i < 3; ++i) {
    ScorePlace place;
    place.score = le32(i * kPlace + 4);
    place.used = (le32(i * kPlace + kPlace - 4) & 1) != 0;
    places.push_back(place);
  }
  return places;
}

std::vector<std::string> TraceLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  // rfind from position 0 can match only at the start of the line; "shell: exit: 0" becomes "exit:
  // 0".
  for (std::string line; std::getline(in, line);)
    if (line.rfind("shell: ", 0) == 0) lines.push_back(line.substr(7));
  return lines;
}

}  // namespace qimtest

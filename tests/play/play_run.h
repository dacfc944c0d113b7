// Whole-program plays: the real game program run with the real sample data folder, a temporary
// home and documents folder, a scripted camera and scripted input. A play clicks PLAY on the main
// menu, turns the carousel to a game with scripted motion over its arrow keys and presses SELECT;
// the test then scripts the player's motion in the game and reads back what the program wrote
// ("Scores.bin", photos) and the frames it dumped.
//
// By default a play draws on the recording device without any X server (SDL's offscreen video
// driver), so plays run side by side and fast. A play with `gl` set draws on OpenGL under the
// test run's X server, taking turns with the other whole-program runs, for frame dumps.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace qimtest {

// A camera script (the syntax of capture/scripted_camera.h) built span by span.
class CCameraPlan {
 public:
  CCameraPlan() = default;
  explicit CCameraPlan(std::string header) : m_Header(std::move(header)) {}
  // Motion over grid cells c0..c1 x r0..r1 (inclusive) from fromMs until untilMs of the engine clock.
  void Cells(int64_t fromMs, int64_t untilMs, int32_t c0, int32_t r0, int32_t c1, int32_t r1);
  // Motion over the picture rectangle [x0, x1) x [y0, y1) (mirrored, upright, as the player sees it).
  void Rect(int64_t fromMs, int64_t untilMs, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // A round motion key's cells (a key of `size` cells centred on column, row, as the key panel places
  // them) for the given time.
  void Key(int64_t fromMs, int64_t untilMs, int32_t column, int32_t row, int32_t size);
  std::string Text() const;

 private:
  std::string m_Header = "size 352 288\nfps 30\nbackground noise 3\n";
  std::string m_Spans;
};

// The grid cells of the keys every game's panel shows (the wide layout) and the carousel's.
struct CPanelKey {
  int32_t column, row, size;
};
inline constexpr CPanelKey kGamePlayKey{4, 3, 7};
inline constexpr CPanelKey kGameExitKey{37, 3, 7};
inline constexpr CPanelKey kGameLevelKey{21, 3, 6};
inline constexpr CPanelKey kCarouselSelectKey{11, 3, 7};
inline constexpr CPanelKey kCarouselLeftKey{3, 14, 7};
inline constexpr CPanelKey kCarouselRightKey{38, 14, 7};

// How long a scripted press of a motion key moves over it: a key fills in about 0.77 s of motion.
inline constexpr int64_t kKeyPressMs = 1100;
// The quiet time after a press, so the next key starts empty.
inline constexpr int64_t kKeyRestMs = 500;

struct PlayOptions {
  int32_t stepMs = 33;                     // QIM_FIXED_STEP_MS
  int32_t quitAfterFrames = 2000;          // QIM_QUIT_AFTER_FRAMES: the window closes then
  bool gl = false;                         // draw on OpenGL under the X server (frame dumps)
  std::string dumpAt;                      // QIM_FRAME_DUMP_AT (frames), with gl
  std::string extraInput;                  // more input script lines after the menu's click
  std::map<std::string, std::string> env;  // more environment ("<unset>" removes one)
  int32_t timeoutSeconds = 240;
};

class CPlay {
 public:
  CPlay();
  // With QIM_KEEP_FRAME_DUMPS=DIR set, the play's frame dumps are copied into DIR/<test name>/
  // for a look after the run.
  ~CPlay();

  // The carousel's order in this build of the program (title keys).
  static std::vector<std::string> CarouselGames();

  // The engine clock time (ms) at which the carousel takes motion, with the given step.
  static int64_t CarouselReadyMs(int32_t stepMs);
  // Adds to the plan the carousel turns to the game with the title key and the press of SELECT,
  // from fromMs; returns the clock time by which the game's own screen takes motion. A title the
  // carousel does not hold fails the test and returns -1.
  static int64_t ChooseGame(CCameraPlan* plan, const std::string& titleKey, int64_t fromMs);
  // Adds a press of a key at fromMs; returns the time after its rest.
  static int64_t Press(CCameraPlan* plan, const CPanelKey& key, int64_t fromMs);

  // Runs the program with the camera plan; the menu's PLAY button is clicked by scripted input.
  // With QIM_PLAY_SHOW=1 the program's output is printed.
  ProgramRun Run(const CCameraPlan& plan, const PlayOptions& options = PlayOptions());

  // The bytes of "Scores.bin" of a game's wall of fame (gameFolder as the game names it, level
  // folder "Basic", "Medium" or "Advance"); empty when missing.
  std::string ScoresBytes(const std::string& gameFolder, const std::string& levelFolder = "Basic") const;
  // The documents folder of the play (photos land under Qim/Images).
  std::string DocumentsDir() const { return m_Dir.Join("documents"); }
  std::string DumpPath(int32_t frame) const;
  bool Dump(int32_t frame, Picture* picture) const { return ReadDump(DumpPath(frame), picture); }
  const TempDir& Dir() const { return m_Dir; }

 private:
  TempDir m_Dir;
};

// One place of a "Scores.bin" as its bytes hold it: three places of 16,400 bytes, best first, the
// score a little-endian int32 at +4 and the flags at +16,396 (bit 0: the place holds a result).
struct ScorePlace {
  int32_t score = 0;
  bool used = false;
};
// The three places, or none when the bytes are not one whole score file (49,200 bytes).
std::vector<ScorePlace> ScorePlaces(const std::string& bytes);

// The lines of the shell's trace ("shell: ...") in the output, in order.
std::vector<std::string> TraceLines(const std::string& output);

}  // namespace qimtest

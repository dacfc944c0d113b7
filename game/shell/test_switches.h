// The switches of end-to-end and headless runs, read once from the environment at start-up:
//   QIM_FIXED_STEP_MS=N        every presented frame advances the engine clock by exactly N ms
//   QIM_QUIT_AFTER_FRAMES=N    the window is closed after N presented frames
//   QIM_FRAME_DUMP=DIR         back buffers saved as DIR/frame_NNNNN.png (before the present) ...
//   QIM_FRAME_DUMP_AT=LIST     ... at these frames: "1,10,20-30" (default: every 30th)
//   QIM_WINDOWED=1             a window of the back buffer's size instead of full screen
//   QIM_INPUT_SCRIPT=FILE      mouse and keyboard input at given frames, posted as window events
//                              (the window then counts as in front, whatever holds the focus)
//   QIM_CAMERA_SCRIPT=FILE     the scripted camera instead of the real ones (capture/scripted_camera.h)
//   QIM_SKIP_INTRO=1           no splash screens, no opening or closing sequence and no how-to-play
//                              on a first run: the program starts at the main menu
// Frames are counted from 1 (the first presented frame).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CTestSwitches {
  int32_t fixedStepMs = 0;                               // 0: the real clock
  int64_t quitAfterFrames = 0;                           // 0: never
  std::string frameDumpDir;                              // empty: no dumps
  std::vector<std::pair<int64_t, int64_t>> frameDumpAt;  // inclusive ranges; empty: every 30th
  bool windowed = false;
  bool skipIntro = false;
  std::string inputScript;
  std::string cameraScript;
};

// Reads the environment; false with *error on a malformed value.
bool ReadTestSwitches(CTestSwitches* switches, std::string* error);
const CTestSwitches& GetTestSwitches();
void SetTestSwitches(const CTestSwitches& switches);
// Parses "1,10,20-30".
bool ParseFrameList(std::string_view text, std::vector<std::pair<int64_t, int64_t>>* ranges);
bool IsDumpFrame(const CTestSwitches& switches, int64_t frame);

// One input script event, in back-buffer pixels for the mouse.
// The virtual-key code of a key name of the input script; 0 for an unknown name.
uint32_t VirtualKeyFromName(std::string_view name);

struct CInputEvent {
  enum class Kind { kMove, kButtonDown, kButtonUp, kClick, kKeyDown, kKeyUp, kKey, kClose };
  int64_t frame = 0;
  Kind kind = Kind::kMove;
  int32_t x = 0, y = 0;
  int32_t button = 1;  // 1 left, 2 middle, 3 right
  uint32_t key = 0;    // virtual-key code
};
// Lines "at FRAME move X Y", "at FRAME down|up|click left|middle|right",
// "at FRAME key|keydown|keyup NAME" (names: A..Z, 0..9, F1..F12, Escape, Return, Space, Tab,
// Backspace, Left, Right, Up, Down, Alt, Shift, Ctrl; "key" is a press and release) and "at FRAME close". '#' starts a
// comment. On a bad line: false, *badLine and *error.
bool ParseInputScript(std::string_view text, std::vector<CInputEvent>* events, int32_t* badLine, std::string* error);

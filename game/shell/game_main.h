// The process entry of the game and its outermost frame: the start-up in its fixed order with a
// failure exit at each step that can fail, the one window, the engine, GameMain, and the
// shutdown in its fixed order.
//
// Exit codes: 0 after a normal run and after a camera message at start; 1 when the graphics
// cannot start (the problems page is opened); 255 when another instance runs; 2 for a bad
// command line, test switch, camera script or input script.
//
// Command line: [--data DIR] (or QIM_DATA_DIR): the folder holding "Data", entered before any
// file is opened. With QIM_SHELL_TRACE=1 every start-up and shutdown step is logged ("shell:").
#pragma once

#include <cstdint>
#include <string>

namespace qim {
class Window;
}

inline constexpr int kExitOk = 0;
inline constexpr int kExitEngineFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitAnotherInstance = 255;  // -1 as the process sees it

// ShellStartUp's answer when the start goes on.
inline constexpr int kContinue = -1;

// What the window and the device are made with.
struct CShellDisplay {
  const char* title = "Qim";
  int32_t width = 800;
  int32_t height = 600;
  bool fullscreen = true;
  bool want32 = true;
};

// The program in its phases, for the executable's entry to put around the window and the engine:
//   ShellStartUp: command line, test switches, data folder, clock, run counter, system settings,
//     camera handle, paks, text table, audio, the instance check, the random seed, the display
//     settings (an unusable size falls back to 800 x 600 and is written back), the keyboard.
//     kContinue, or the exit code of an early exit (which has left what it brought up).
//   then the window and the engine; when they fail, ShellEngineFailed (the problems page and
//     the early exit's release; returns 1);
//   ShellEngineStarted: the shell's part of the running engine (the pump's window, focus, cursor);
//   GameMain;
//   ShellBeforeEngineStop: audio stopped, the window moved aside and hidden;
//   then the engine and the window go;
//   ShellAfterEngineStop: the load list, the paks, the photo folder, the text table; returns 0.
int ShellStartUp(int argc, char** argv, CShellDisplay* display);
void ShellEngineStarted(qim::Window* window);
int ShellEngineFailed();
void ShellBeforeEngineStop(qim::Window* window);
int ShellAfterEngineStop();

// One step of the start-up or shutdown trace (QIM_SHELL_TRACE=1), for the executable's own steps.
void ShellTrace(const char* step);
// The chain of screens between start-up and shutdown; always 0.
int GameMain();

// Raised once a photo has been saved: the photo folder is opened at exit.
void SetPhotoTaken();
bool IsPhotoTaken();
namespace shell_testing {
void ClearPhotoTaken();
}  // namespace shell_testing
// "<documents>/Qim/Images/"; empty without a documents folder.
std::string PhotoFolder();

// The accepted display sizes; anything else stored falls back to 800 x 600.
bool IsAcceptedDisplaySize(int32_t width, int32_t height);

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

inline constexpr int kExitOk = 0;
inline constexpr int kExitEngineFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitAnotherInstance = 255;  // -1 as the process sees it

int QimMain(int argc, char** argv);
// The chain of screens between start-up and shutdown; always 0.
int GameMain();

// Raised once a photo has been saved: the photo folder is opened at exit.
void SetPhotoTaken();
bool IsPhotoTaken();
// "<documents>/Qim/Images/"; empty without a documents folder.
std::string PhotoFolder();

// The accepted display sizes; anything else stored falls back to 800 x 600.
bool IsAcceptedDisplaySize(int32_t width, int32_t height);

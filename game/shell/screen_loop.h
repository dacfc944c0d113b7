// What every screen loop shares: the one message pump over the game window, the window
// procedure that feeds the input capture and the quit flags, and FrameCallback, run by the
// renderer right before each present (the overlay pass, the battery check, the pointer fade, the
// audio update, the sound fades, the pointer position).
//
// The pump is also where the test switches enter a run: input-script events due at the frame
// being built are posted as window events before the queue is read (so they take the real input
// path), and the scripted camera delivers the frames that are due. FrameCallback counts presented
// frames, saves the requested frame dumps, advances a fixed-step clock and closes the window
// after QIM_QUIT_AFTER_FRAMES frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/shell/test_switches.h"
#include "platform/window/messages.h"

namespace qim {
class Window;
}

void SetShellWindow(qim::Window* window);
qim::Window* GetShellWindow();

// The window procedure: keyboard capture, mouse capture, the button latch; WM_DESTROY raises the
// quit and window-closed flags and queues one WM_QUIT for the next pump.
void ShellWindowProc(void* user, qim::Window* window, const qim::window::WindowMessage& message);

// Takes every pending message. True when a WM_QUIT was taken (once per window destruction).
bool PumpMessages();

// The renderer's pre-present callback.
void FrameCallback();
// Frames presented since start-up (counted by FrameCallback).
int64_t PresentedFrames();

// The input script of the run (posted by the pump at their frames).
void SetInputScript(std::vector<CInputEvent> events);

namespace loop_testing {
void ResetLoop();
}  // namespace loop_testing

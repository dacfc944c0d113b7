// The first stage of mouse and keyboard input: the window procedure hands every window message to
// KeyboardMessage and then to MouseMessage, which keep the last cursor position, the wheel delta,
// a 256-entry key state and the keys seen since the last poll. Once per loop iteration the input
// snapshot takes the cursor from here and collects the keys with PollKeyboard.
//
// The window itself (foreground test, mouse capture, cursor confinement) is reached through the
// window layer's IInputWindow, which the game window implements; tests give a window of their own.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/window/input_window.h"
#include "platform/window/messages.h"

// The mouse side, one per process.
struct CMouseInputState {
  int32_t cursorX = 0;  // client coordinates, from the message's sign-extended halves
  int32_t cursorY = 0;
  uint8_t inForeground = 0;  // 1 after a move while the window was in front, 0 after one while not
  int32_t wheelDelta = 0;    // the latest wheel message's delta (not summed); its reader resets it
  uint8_t leftDown = 0;      // which buttons hold the mouse capture
  uint8_t middleDown = 0;
  uint8_t rightDown = 0;
};

// The keyboard side, one per process; indexed by virtual-key code.
struct CKeyboardInputState {
  uint8_t keyState[256] = {};  // 128 while the key is down, 0 when up
  uint8_t keysSeen[256] = {};  // bit 7: went down since the last poll, or was down at it
  int32_t keysDownCount = 0;   // key downs (auto-repeats included) minus key ups, within 0..255
  uint8_t captureHeld = 0;     // the window holds the mouse capture on behalf of the keyboard
};

// The window the input code serves (replacing the previous one; the caller keeps it alive).
// Null: no window, which counts as in front and has no capture to take or give back.
void SetInputWindow(qim::window::IInputWindow* window);

// Updates the mouse state from one window message; messages it does not know are ignored.
void MouseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Updates the keyboard state from one window message.
void KeyboardMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Copies the keys seen into destination (256 bytes), then restarts the keys seen from the key state.
void PollKeyboard(uint8_t* destination);
// Key state and keys seen all 0, keys-down count 0, keyboard capture not held.
void ResetKeyboardState();

// The state, read (and the wheel delta reset) directly by the menus, the play loop and the camera.
CMouseInputState& GetMouseInput();
CKeyboardInputState& GetKeyboardInput();

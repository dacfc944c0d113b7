// The process-wide quit flags and the input snapshot that every screen loop takes once per
// iteration: cursor deltas, three mouse buttons with their edges, and the keyboard arrays.
//
// The mouse buttons are read the way an asynchronous key-state query reads them: a button counts
// as down at a poll when it is held, or when it went down at any time since the previous poll,
// so a click shorter than one frame still gives one pressed and one released edge. The window
// procedure feeds that latch (NoteMouseButton); buttons are only ever seen while our window has
// the focus, and losing it clears them. Main thread only.
#pragma once

#include <cstdint>

// ---- quit flags --------------------------------------------------------------------------------
// Raised on window destruction and by Alt+F4; never cleared again.
bool IsQuitRequested();
void RaiseQuitFlag();
// Raised only when the window goes away (the device-loss wait stops waiting on it).
bool IsWindowClosed();
void RaiseWindowClosed();

// ---- input snapshot ----------------------------------------------------------------------------
enum MouseButton { kMouseLeft = 0, kMouseMiddle = 1, kMouseRight = 2, kMouseButtonCount = 3 };

struct CButtonSnapshot {
  uint8_t down = 0;
  uint8_t previousDown = 0;
  uint8_t pressed = 0;   // went down at this poll
  uint8_t released = 0;  // went up at this poll
};

struct CInputSnapshot {
  int32_t deltaX = 0;
  int32_t deltaY = 0;
  int32_t previousX = 0;
  int32_t previousY = 0;
  CButtonSnapshot buttons[kMouseButtonCount];
  uint8_t keys[256] = {};
  uint8_t previousKeys[256] = {};
};

const CInputSnapshot& GetInputSnapshot();

// Rebuilds the snapshot: cursor deltas, buttons with edges, keys (previous := current, current
// from the keyboard capture), zero deltas while the window does not hold the cursor, and the quit
// flag on Alt+F4.
void PollInput();

// Pressed at this poll (down now, up at the previous one); false outside 0..255.
bool IsKeyPressed(int32_t key);
// Down at this poll; false outside 0..255.
bool IsKeyDown(int32_t key);
// Any key down, or any mouse button pressed at this poll.
bool IsAnyInputDown();

// The window procedure's side of the button state: WM_[LMR]BUTTONDOWN / UP keep the held state
// and latch each press until the next poll; WM_KILLFOCUS forgets every button.
void NoteMouseButton(uint32_t message);

namespace input_testing {
// Snapshot, button state and quit flags back to their start.
void ResetInput();
}  // namespace input_testing

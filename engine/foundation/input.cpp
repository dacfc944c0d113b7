/*
 * Turns window messages into two process-wide records, one for the mouse and one for the keyboard,
 * which other code reads by reference or, for keys, through PollKeyboard. Pressed buttons and keys
 * both take the window's mouse capture; the button flags and the key count decide when it is given
 * back. With no window set, the capture helpers do nothing and the foreground test passes.
 */
#include "engine/foundation/input.h"

#include <cstring>

namespace {

CMouseInputState g_Mouse;
CKeyboardInputState g_Keyboard;
qim::window::IInputWindow* g_Window = nullptr;

bool IsForeground() { return g_Window == nullptr || g_Window->IsForeground(); }
void TakeCapture() {
  if (g_Window != nullptr) g_Window->SetMouseCapture(true);
}
void ReleaseCapture() {
  if (g_Window != nullptr) g_Window->SetMouseCapture(false);
}
void ReleaseCursorClip() {
  if (g_Window != nullptr) g_Window->ReleaseCursorClip();
}

void StorePosition(intptr_t lParam) {
  g_Mouse.cursorX = qim::window::MouseX(lParam);
  g_Mouse.cursorY = qim::window::MouseY(lParam);
}

// A button goes down: the window takes the capture for it.
void ButtonDown(uint8_t& flag, intptr_t lParam) {
  TakeCapture();
  flag = 1;
  StorePosition(lParam);
}

// A button goes up: the capture goes back unless one of the other buttons still holds it.
void ButtonUp(uint8_t& flag, uint8_t other1, uint8_t other2, intptr_t lParam) {
  // Looks only at the other two flags, as this button's own is still set. With left and right
  // down, releasing left keeps the capture because right is 1; releasing right then gives it back.
  if (other1 == 0 && other2 == 0) ReleaseCapture();
  flag = 0;
  StorePosition(lParam);
}

}  // namespace

void SetInputWindow(qim::window::IInputWindow* window) { g_Window = window; }

CMouseInputState& GetMouseInput() { return g_Mouse; }
CKeyboardInputState& GetKeyboardInput() { return g_Keyboard; }

void MouseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      // Leaves before StorePosition, so the cursor keeps its last stored place while the window is
      // behind.
      if (!IsForeground()) {
        g_Mouse.inForeground = 0;
        ReleaseCursorClip();
        return;
      }
      g_Mouse.inForeground = 1;
      StorePosition(lParam);
      return;
    case WM_LBUTTONDOWN:
      ButtonDown(g_Mouse.leftDown, lParam);
      return;
    case WM_MBUTTONDOWN:
      ButtonDown(g_Mouse.middleDown, lParam);
      return;
    case WM_RBUTTONDOWN:
      ButtonDown(g_Mouse.rightDown, lParam);
      return;
    case WM_LBUTTONUP:
      ButtonUp(g_Mouse.leftDown, g_Mouse.middleDown, g_Mouse.rightDown, lParam);
      return;
    case WM_MBUTTONUP:
      ButtonUp(g_Mouse.middleDown, g_Mouse.leftDown, g_Mouse.rightDown, lParam);
      return;
    case WM_RBUTTONUP:
      ButtonUp(g_Mouse.rightDown, g_Mouse.leftDown, g_Mouse.middleDown, lParam);
      return;
    case WM_MOUSEWHEEL:
      g_Mouse.wheelDelta = qim::window::WheelDelta(wParam);
      return;
    default:
      return;  // double clicks and everything else
  }
}

void KeyboardMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
  // Kept so that the end of the function can tell a fall to 0 from a count that was 0 all along.
  const int32_t countBefore = g_Keyboard.keysDownCount;
  bool wentDown = false;
  // Keeps the index inside the 256-entry arrays; code 0 is ignored as well.
  const bool validCode = wParam >= 1 && wParam <= 255;

  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (validCode) {
        g_Keyboard.keyState[wParam] = 128;
        g_Keyboard.keysSeen[wParam] |= 0x80;
        ++g_Keyboard.keysDownCount;
        wentDown = true;
      }
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Keys seen stays, so a key tapped between two polls is still reported by the next one.
      if (validCode) {
        g_Keyboard.keyState[wParam] = 0;
        --g_Keyboard.keysDownCount;
      }
      break;
    case WM_KILLFOCUS:
      // Keys released in another window are never seen here: forget every key. The count stays.
      std::memset(g_Keyboard.keyState, 0, sizeof g_Keyboard.keyState);
      std::memset(g_Keyboard.keysSeen, 0, sizeof g_Keyboard.keysSeen);
      break;
    default:
      break;
  }

  // A key pressed in another window and released in this one sends an up without a down, which
  // would take the count from 0 to -1.
  if (g_Keyboard.keysDownCount < 0) g_Keyboard.keysDownCount = 0;
  if (g_Keyboard.keysDownCount > 255) g_Keyboard.keysDownCount = 255;

  // Taken on the first key down only; captureHeld keeps later downs and auto-repeats from asking
  // again.
  if (wentDown && g_Keyboard.captureHeld == 0) {
    TakeCapture();
    g_Keyboard.captureHeld = 1;
  }
  // Needs a real fall, such as 1 to 0. A stray key up at 0 passes by and so cannot take away a
  // capture that a mouse button holds.
  if (countBefore > 0 && g_Keyboard.keysDownCount == 0) {
    g_Keyboard.captureHeld = 0;
    ReleaseCapture();
  }
}

void PollKeyboard(uint8_t* destination) {
  // The copy must go out before the restart. A key tapped between polls has keysSeen 0x80 and
  // keyState 0, so this poll reports it and the next does not; a key still held is reported by
  // both.
  std::memcpy(destination, g_Keyboard.keysSeen, sizeof g_Keyboard.keysSeen);
  std::memcpy(g_Keyboard.keysSeen, g_Keyboard.keyState, sizeof g_Keyboard.keyState);
}

void ResetKeyboardState() {
  std::memset(g_Keyboard.keyState, 0, sizeof g_Keyboard.keyState);
  std::memset(g_Keyboard.keysSeen, 0, sizeof g_Keyboard.keysSeen);
  g_Keyboard.keysDownCount = 0;
  g_Keyboard.captureHeld = 0;
}

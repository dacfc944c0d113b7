/*
 * Turns window messages and device state into one snapshot per poll, from which the query
 * functions answer until the next poll. NoteMouseButton collects button messages in two arrays,
 * held and latched; PollInput merges them, derives the edges and uses up the latch. PollInput must
 * therefore run once per loop turn: a second call would swallow the pressed edges before the
 * screen had seen them.
 */
#include "game/shell/input_snapshot.h"

#include <cstring>

#include "engine/foundation/input.h"
#include "platform/window/messages.h"

namespace {

bool g_quit = false;
bool g_windowClosed = false;
CInputSnapshot g_snapshot;
// Held by the window procedure's messages, and latched until the next poll.
uint8_t g_held[kMouseButtonCount] = {};
uint8_t g_latched[kMouseButtonCount] = {};

constexpr int32_t kVkMenu = 18;  // Alt
constexpr int32_t kVkF4 = 115;

}  // namespace

bool IsQuitRequested() { return g_quit; }
void RaiseQuitFlag() { g_quit = true; }
bool IsWindowClosed() { return g_windowClosed; }
void RaiseWindowClosed() { g_windowClosed = true; }

const CInputSnapshot& GetInputSnapshot() { return g_snapshot; }

void NoteMouseButton(uint32_t message) {
  switch (message) {
    case WM_LBUTTONDOWN:
      // A press sets both arrays but a release clears only the held one, so a quick click survives
      // until the poll.
      g_held[kMouseLeft] = g_latched[kMouseLeft] = 1;
      break;
    case WM_MBUTTONDOWN:
      g_held[kMouseMiddle] = g_latched[kMouseMiddle] = 1;
      break;
    case WM_RBUTTONDOWN:
      g_held[kMouseRight] = g_latched[kMouseRight] = 1;
      break;
    case WM_LBUTTONUP:
      g_held[kMouseLeft] = 0;
      break;
    case WM_MBUTTONUP:
      g_held[kMouseMiddle] = 0;
      break;
    case WM_RBUTTONUP:
      g_held[kMouseRight] = 0;
      break;
    case WM_KILLFOCUS:
      // The release may go to another window after the focus is lost, which would leave a button
      // held for good.
      std::memset(g_held, 0, sizeof g_held);
      std::memset(g_latched, 0, sizeof g_latched);
      break;
    default:
      break;
  }
}

void PollInput() {
  CInputSnapshot& s = g_snapshot;
  const CMouseInputState& mouse = GetMouseInput();

  // 1. Cursor deltas.
  s.deltaX = mouse.cursorX - s.previousX;
  s.deltaY = mouse.cursorY - s.previousY;
  // Stored in the background too, so the next delta counts from the last poll only.
  s.previousX = mouse.cursorX;
  s.previousY = mouse.cursorY;

  // 2. Buttons: held now, or pressed and let go since the last poll.
  for (int i = 0; i < kMouseButtonCount; ++i) {
    CButtonSnapshot& b = s.buttons[i];
    b.pressed = b.released = 0;
    b.down = (g_held[i] != 0 || g_latched[i] != 0) ? 1 : 0;
    g_latched[i] = 0;
    // A click between two polls reads as down and pressed at the first, then as released at the
    // second.
    if (b.down != 0 && b.previousDown == 0) b.pressed = 1;
    if (b.down == 0 && b.previousDown != 0) b.released = 1;
    b.previousDown = b.down;
  }

  // 3. Keys.
  std::memcpy(s.previousKeys, s.keys, sizeof s.keys);
  std::memset(s.keys, 0, sizeof s.keys);
  PollKeyboard(s.keys);

  // 4. No deltas while the window does not hold the cursor.
  if (mouse.inForeground == 0) s.deltaX = s.deltaY = 0;

  // 5. Alt+F4 ends the program, also where no window manager turns it into a close.
  if (s.keys[kVkF4] != 0 && s.keys[kVkMenu] != 0) g_quit = true;
}

bool IsKeyPressed(int32_t key) {
  if (key < 0 || key > 255) return false;
  return g_snapshot.keys[key] != 0 && g_snapshot.previousKeys[key] == 0;
}

bool IsKeyDown(int32_t key) {
  if (key < 0 || key > 255) return false;
  return g_snapshot.keys[key] != 0;
}

bool IsAnyInputDown() {
  for (uint8_t k : g_snapshot.keys)
    if (k != 0) return true;
  // Buttons count by their edge and keys by their level: a held key keeps answering true, a held
  // button does not.
  for (const CButtonSnapshot& b : g_snapshot.buttons)
    if (b.pressed != 0) return true;
  return false;
}

namespace input_testing {
void ResetInput() {
  g_quit = false;
  g_windowClosed = false;
  g_snapshot = CInputSnapshot();
  std::memset(g_held, 0, sizeof g_held);
  std::memset(g_latched, 0, sizeof g_latched);
}
}  // namespace input_testing

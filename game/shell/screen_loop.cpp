/*
 * Feeds real and scripted input through one window procedure and does the work due before each
 * present. PumpMessages posts the script events that are due, empties the window's queue and
 * reports a pending quit once. FrameCallback advances the presented-frame count, and that count
 * decides which script events, frame dumps and automatic close come next. The state is shared by
 * plain globals without a lock, so the pump and the callback belong on one thread.
 */
#include "game/shell/screen_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "capture/scripted_camera.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/log.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/battery.h"
#include "game/shell/frame_dump.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "platform/fs/path.h"
#include "platform/window/window.h"

namespace {

qim::Window* g_window = nullptr;
// Set by the window procedure on WM_DESTROY, then read and cleared by PumpMessages.
bool g_quitPending = false;
int64_t g_presented = 0;
std::vector<CInputEvent> g_script;
size_t g_nextEvent = 0;
bool g_closePosted = false;

// Posted, the window's destruction takes the way of the real one through the next pump.
void PostClose() {
  if (g_window == nullptr) {
    // Without a window there is no queue, so the procedure is called directly and the quit flags
    // still rise.
    ShellWindowProc(nullptr, nullptr, {WM_DESTROY, 0, 0});
    return;
  }
  g_window->PostMessage(WM_DESTROY, 0, 0);
}

bool g_altHeld = false;

void PostKey(uint32_t vk, bool down) {
  // Alt and keys pressed while it is held are system keys, as the window layer translates them.
  if (vk == VK_MENU) g_altHeld = down;
  // When Alt itself is released g_altHeld is already false, so the second test is what keeps that
  // message a system key.
  const bool system = g_altHeld || vk == VK_MENU;
  const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The Win32 key layout: repeat count 1, and for a release also bit 30 (was down) and bit 31
  // (going up). Bit 29, added below, says that Alt is held.
  const uint32_t flags = down ? 1u : (1u | (1u << 30) | (1u << 31));
  g_window->PostMessage(message, vk, static_cast<intptr_t>(flags | (g_altHeld ? (1u << 29) : 0u)));
}

int32_t g_lastX = 0, g_lastY = 0;  // back-buffer pixels of the last scripted move

void PostButton(int32_t button, bool down) {
  static constexpr uint32_t kDown[4] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr uint32_t kUp[4] = {0, WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  // Keeps the index inside the tables, where 1 is left, 2 is middle and 3 is right.
  if (button < 1 || button > 3) return;
  g_window->PostMessage(down ? kDown[button] : kUp[button], 0, qim::window::MakeMouseLParam(g_lastX, g_lastY));
}

// Script events due at the frame being built go into the window's queue, so the pump hands
// them to the window procedure like the events of a player.
void PostScriptEvents() {
  // The count rises only at the present, so the frame being built is one ahead: events for frame 1
  // go out before anything is presented.
  const int64_t building = g_presented + 1;
  // Events leave in list order. One for frame 5 placed after one for frame 10 waits until frame
  // 10.
  for (; g_nextEvent < g_script.size() && g_script[g_nextEvent].frame <= building; ++g_nextEvent) {
    const CInputEvent& ev = g_script[g_nextEvent];
    // Handled before the window test because a close also works without a window; other events are
    // then used up without effect.
    if (ev.kind == CInputEvent::Kind::kClose) {
      PostClose();
      continue;
    }
    if (g_window == nullptr) continue;
    switch (ev.kind) {
      case CInputEvent::Kind::kMove:
        g_lastX = ev.x;
        g_lastY = ev.y;
        g_window->PostMessage(WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(ev.x, ev.y));
        break;
      case CInputEvent::Kind::kButtonDown:
        PostButton(ev.button, true);
        break;
      case CInputEvent::Kind::kButtonUp:
        PostButton(ev.button, false);
        break;
      case CInputEvent::Kind::kClick:
        PostButton(ev.button, true);
        PostButton(ev.button, false);
        break;
      case CInputEvent::Kind::kKeyDown:
        PostKey(ev.key, true);
        break;
      case CInputEvent::Kind::kKeyUp:
        PostKey(ev.key, false);
        break;
      case CInputEvent::Kind::kKey:
        PostKey(ev.key, true);
        PostKey(ev.key, false);
        break;
      case CInputEvent::Kind::kClose:
        break;
    }
  }
}

}  // namespace

void SetShellWindow(qim::Window* window) { g_window = window; }
qim::Window* GetShellWindow() { return g_window; }

void ShellWindowProc(void*, qim::Window*, const qim::window::WindowMessage& m) {
  KeyboardMessage(m.message, m.wParam, m.lParam);
  MouseMessage(m.message, m.wParam, m.lParam);
  NoteMouseButton(m.message);
  if (m.message == WM_DESTROY) {
    RaiseQuitFlag();
    RaiseWindowClosed();
    g_quitPending = true;
  }
}

bool PumpMessages() {
  // Comes before the window's pump, so that the events posted here are taken in the same call.
  PostScriptEvents();
  if (g_window != nullptr) g_window->PumpMessages(&ShellWindowProc, nullptr);
  RZ::PumpScriptedCamera(GetTimeMs());
  // A minimised window presents nothing and would not hold the loop back: rest instead.
  if (g_window != nullptr && g_window->IsMinimized()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Reading and clearing together makes one destruction give one true result.
  const bool seen = g_quitPending;
  g_quitPending = false;
  return seen;
}

void FrameCallback() {
  DrawFrameOverlay();
  const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
  BatteryCheck(dt);
  UpdatePointerFade(dt);
  UpdateAudio();
  UpdateSoundFades(dt);
  const CMouseInputState& mouse = GetMouseInput();
  RZ::GetCamera().m_Pointer = CVector2(static_cast<float>(mouse.cursorX), static_cast<float>(mouse.cursorY));

  // Counted before the tests below, so the first present is frame 1.
  ++g_presented;
  const CTestSwitches& s = GetTestSwitches();
  if (IsDumpFrame(s, g_presented)) {
    // Room for a 19-digit count: 7 + 19 + 4 characters and the closing zero make 31.
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05lld.png", static_cast<long long>(g_presented));
    DumpBackBuffer(s.frameDumpDir + name);
  }
  // The frame tick after the present measures exactly one step.
  if (s.fixedStepMs > 0) AdvanceManualClock(static_cast<int64_t>(s.fixedStepMs) * 1000000);
  // The count stays at or above the limit afterwards, so the latch keeps the close from being
  // posted on each later frame.
  if (s.quitAfterFrames > 0 && g_presented >= s.quitAfterFrames && !g_closePosted) {
    g_closePosted = true;
    PostClose();
  }
}

int64_t PresentedFrames() { return g_presented; }

void SetInputScript(std::vector<CInputEvent> events) {
  g_script = std::move(events);
  // A new script starts at its first event; events whose frame has already passed go out at the
  // next pump.
  g_nextEvent = 0;
}

namespace loop_testing {
void ResetLoop() {
  g_window = nullptr;
  g_quitPending = false;
  g_presented = 0;
  g_script.clear();
  g_nextEvent = 0;
  g_closePosted = false;
  g_altHeld = false;
  g_lastX = g_lastY = 0;
}
}  // namespace loop_testing

/*
 * Forwards each service call to the shell's global functions or to the window, and counts pumps
 * and presents. Several methods share their name with the function they call, so the leading "::"
 * is needed: without it the method would call itself.
 */
#include "game/shell/shell_services.h"

#include <chrono>
#include <thread>

#include "capture/webcam_view.h"
#include "game/shell/device_chooser.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/screen_loop.h"
#include "platform/window/window.h"

void CShellServices::MinimizeWindow(HWND window) {
  if (window != nullptr) window->Minimize();
}

void CShellServices::PumpMessages(HWND) {
  // The pump's result is dropped here; a caller waiting in a loop learns of the close through
  // IsWindowClosed.
  ++pumps;
  ::PumpMessages();
}

// A negative time counts as zero.
void CShellServices::SleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0)); }

bool CShellServices::IsWindowClosed(HWND) { return ::IsWindowClosed(); }

void CShellServices::RequestQuit() { RaiseQuitFlag(); }

void CShellServices::BeforePresent() {
  ++presents;
  FrameCallback();
}

void CShellServices::LoadSharedUiResources() { ::LoadSharedUiResources(); }
void CShellServices::FreeSharedUiResources() { ::FreeSharedUiResources(); }
// The scene is built on the view that is current at the time of the call.
void CShellServices::InitGameScene() { ::InitGameScene(RZ::GetWebcamView()); }
void CShellServices::FreeGameScene() { ::FreeGameScene(); }

int32_t CShellServices::ChooseCaptureDevice(int32_t count, const CSmallWString* name0, const CSmallWString* name1,
                                            const CSmallWString* name2) {
  return ::ChooseCaptureDevice(count, name0, name1, name2);
}

// The shell's side of the service interface the renderer and the capture floor call up through:
// the wait for a lost device pumps the game's own messages and ends on the window's close, the
// present runs the frame callback, the camera view's life loads and frees the shared interface
// pictures. The composition root registers one object of it.
#pragma once

#include "engine/render/shell_services.h"

class CShellServices final : public RZ::IShellServices {
 public:
  void MinimizeWindow(HWND window) override;
  void PumpMessages(HWND window) override;
  void SleepMs(int32_t ms) override;
  bool IsWindowClosed(HWND window) override;
  void RequestQuit() override;
  void BeforePresent() override;
  void LoadSharedUiResources() override;
  void FreeSharedUiResources() override;
  // The shared game scene and its presenter, for the one camera view.
  void InitGameScene() override;
  void FreeGameScene() override;
  // The chooser screen (the first camera is taken when it is left without a choice).
  int32_t ChooseCaptureDevice(int32_t count, const CSmallWString* name0, const CSmallWString* name1,
                              const CSmallWString* name2) override;

  // Counts, for tests that check the services are live.
  int pumps = 0;
  int presents = 0;
};

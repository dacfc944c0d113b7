#pragma once
// RZ::IShellServices: everything the renderer and the capture floor ask of the game shell above
// them, as one typed interface. The shell implements it; the composition root registers that
// implementation once, before engine start, with SetShellServices. Neither floor calls any other
// code of the shell.
//
// The methods are grouped by their caller: the renderer's recovery from a lost device, the
// renderer's present, the camera view's life (capture/) and the choice of the camera (capture/).
// CNullShellServices is the shell-less behaviour (the window's own minimise and closed flag, a
// real sleep, no message pump, no quit request, no interface pictures, no game scene, no
// chooser); tests derive from it and override what they watch. In debug builds engine start
// stops with a message naming a missing registration.
//
// Main thread only.

#include <cstdint>

#include "platform/window/window_handle.h"

class CSmallWString;

namespace RZ {

class IShellServices {
 public:
  virtual ~IShellServices() = default;

  // ---- the wait for a lost device (HandleDeviceLost)
  // Once, when the wait begins.
  virtual void MinimizeWindow(HWND window) = 0;
  // Each 200 ms step of the wait: the window's messages, then the sleep.
  virtual void PumpMessages(HWND window) = 0;
  virtual void SleepMs(int32_t ms) = 0;
  // True ends the wait (the player closed the window).
  virtual bool IsWindowClosed(HWND window) = 0;
  // The device answered an error that waiting will not mend: the program is asked to quit.
  virtual void RequestQuit() = 0;

  // ---- the present (PresentFrame)
  // The shell's per-frame call right before every present (pointer, battery, audio update).
  virtual void BeforePresent() = 0;

  // ---- the camera view's life (CWebcamView): the shell's shared interface pictures and the
  // shared game scene with its presenter, made and freed by the game's one camera view.
  virtual void LoadSharedUiResources() = 0;
  virtual void FreeSharedUiResources() = 0;
  virtual void InitGameScene() = 0;
  virtual void FreeGameScene() = 0;

  // ---- the camera choice (CWebcamCapture::StartCapture), when no device matches the stored name
  // and there is more than one: (device count, names 0 and 1, name 2 or null with two devices)
  // -> the chosen index 0..count-1, or -1 for none (the first device is then taken).
  virtual int32_t ChooseCaptureDevice(int32_t count, const CSmallWString* name0, const CSmallWString* name1,
                                      const CSmallWString* name2) = 0;
};

// The behaviour without a shell (tests, tools). The loss wait minimises the window through the
// window layer, reads its closed flag and sleeps for real; everything else does nothing.
class CNullShellServices : public IShellServices {
 public:
  void MinimizeWindow(HWND window) override;
  void PumpMessages(HWND) override {}
  void SleepMs(int32_t ms) override;
  bool IsWindowClosed(HWND window) override;
  void RequestQuit() override {}
  void BeforePresent() override {}
  void LoadSharedUiResources() override {}
  void FreeSharedUiResources() override {}
  void InitGameScene() override {}
  void FreeGameScene() override {}
  int32_t ChooseCaptureDevice(int32_t, const CSmallWString*, const CSmallWString*, const CSmallWString*) override {
    return -1;
  }
};

// The one shared null implementation.
IShellServices& NullShellServices();

// Registers the shell's services (the composition root, once, before engine start; tests register
// their own). The object is the caller's and must outlive engine stop. Null takes the
// registration back.
void SetShellServices(IShellServices* services);
// True once services were registered (the null ones count: they were chosen).
bool HasShellServices();
// The registered services, or the null ones while none are registered.
IShellServices& ShellServices();

}  // namespace RZ

// The composition root: the one place of the program that creates the window, registers the
// upper floors' services with the floors below, and starts and stops the engine, in the start-up
// order. The game's main and the tests that start the whole engine go through it.
//
// Start, in this order:
//   1. the game window (hidden on request);
//   2. the input code is given the window (SetInputWindow);
//   3. the device's multithreaded flag (the posing worker runs beside the main thread when the
//      processor offers a second hardware thread);
//   4. the object floor's and the shell's services registered (SetObjectServices,
//      SetShellServices);
//   5. engine start (device, textures, fonts, the object floor's start phases);
//   6. the capture floor's renderer side (SetCaptureRenderer(GetEngineCaptureRenderer())).
// Stop undoes them in the opposite order. A failed step undoes the steps before it.
//
// Main thread only; one root at a time.
#pragma once

#include <cstdint>

#include "platform/window/window_handle.h"

namespace RZ {
class IObjectServices;
class IShellServices;
}  // namespace RZ

struct CStartOptions {
  const char* title = "Qim";
  int32_t width = 800;
  int32_t height = 600;
  bool fullscreen = false;
  bool want32 = true;  // 32-bit colour (else 16-bit)
  bool hiddenWindow = false;
};

class CCompositionRoot {
 public:
  CCompositionRoot() = default;
  ~CCompositionRoot();  // stops what is still started
  CCompositionRoot(const CCompositionRoot&) = delete;
  CCompositionRoot& operator=(const CCompositionRoot&) = delete;

  // Brings the program up to a running engine with these services (the caller's; they must
  // outlive Stop). False when the window or the device cannot be made: what was made is released
  // again and nothing stays registered.
  bool Start(const CStartOptions& options, RZ::IObjectServices& objects, RZ::IShellServices& shell);
  // Back down; safe without a start and twice.
  void Stop();

  bool IsStarted() const { return m_Started; }
  // The game window (null before Start and after Stop).
  HWND Window() const { return m_Window; }

 private:
  HWND m_Window = nullptr;
  bool m_Started = false;
};

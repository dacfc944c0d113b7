// The game window: an SDL2 window with an OpenGL 2.1+ compatibility context attached by the
// device, its event pump (SDL events translated into window messages and handed to the window
// procedure), focus, cursor, minimise/restore, the window-closed flag and the message box.
#pragma once

#include <cstdint>

#include "platform/window/input_window.h"
#include "platform/window/messages.h"
#include "platform/window/sdl_translate.h"
#include "platform/window/window_handle.h"

struct SDL_Window;
union SDL_Event;

namespace qim {

struct WindowOptions {
  const char* title = "Qim";
  int width = 1024;  // client size when windowed
  int height = 768;
  bool fullscreen = false;  // fullscreen-desktop: the desktop's own mode, the picture is scaled
  bool hidden = false;      // created hidden (tests)
};

class Window final : public window::IInputWindow {
 public:
  // The window procedure: one call per message taken from the queue.
  using MessageHandler = void (*)(void* user, Window* window, const window::WindowMessage& message);
  // Sees every raw SDL event before translation (for callers that translate events themselves).
  using EventHook = void (*)(void* user, const SDL_Event& event);

  // Null when SDL video cannot start or the window cannot be made (the reason goes to stderr).
  static Window* Create(const WindowOptions& options);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  // Size of the drawable area in pixels.
  void GetClientSize(int* width, int* height) const;
  bool fullscreen() const { return fullscreen_; }

  // Takes every pending event: raw events go to the hook, translated messages to the handler
  // (either may be null). Returns the number of messages dispatched. WM_DESTROY raises the
  // window-closed flag before it is dispatched.
  int PumpMessages(MessageHandler handler, void* user, EventHook hook = nullptr, void* hookUser = nullptr);
  // Puts a message at the end of this window's queue (handed out by the next PumpMessages).
  void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Window positions handed to the handler go through this mapping (the device's letterbox).
  void SetPointMapper(window::PointMapper mapper, void* user);

  bool closed() const { return closed_; }
  void MarkClosed() { closed_ = true; }

  bool HasFocus() const;
  // The input code's view of the window (IInputWindow): the focus, SDL's mouse capture, and the
  // pointer grab released.
  bool IsForeground() const override { return HasFocus(); }
  void SetMouseCapture(bool on) override;
  void ReleaseCursorClip() override;
  // Raises the window and gives it the keyboard focus. Needed where no window manager runs
  // (Xvfb), which would otherwise leave the window without focus.
  void TakeFocus();
  void Minimize();
  void Restore();
  bool IsMinimized() const;
  void ShowCursor(bool show);
  void SetTitle(const char* title);

 private:
  Window() = default;

  SDL_Window* window_ = nullptr;
  bool fullscreen_ = false;
  bool closed_ = false;
  window::TranslateOptions translate_{};
  static constexpr int kMaxPosted = 64;
  window::WindowMessage posted_[kMaxPosted];
  int postedCount_ = 0;
};

// A message box over the window (which may be null). With QIM_HEADLESS=1, or when no box can be
// shown, the title and text go to stderr instead and the call returns at once.
void ShowMessageBox(Window* parent, const char* title, const char* text, bool error);

}  // namespace qim

#include "platform/window/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qim {

namespace {

bool Headless() {
  const char* v = std::getenv("QIM_HEADLESS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

Window* Window::Create(const WindowOptions& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window: SDL video unavailable: %s\n", SDL_GetError());
    return nullptr;
  }
  // Video and the GL driver stay loaded for the life of the process once a window was made:
  // unloading the driver when the last window goes would pull code from under its worker threads.
  static const bool pinned = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
  (void)pinned;
  // A 2.1 context: Mesa and the desktop drivers then give their newest compatibility profile.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the back buffer is an offscreen picture with its own depth

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int w = options.width > 0 ? options.width : 1024;
  int h = options.height > 0 ? options.height : 768;
  SDL_Window* sw = SDL_CreateWindow(options.title ? options.title : "Qim", SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (sw == nullptr) {
    std::fprintf(stderr, "window: cannot create the window: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  Window* window = new Window();
  window->window_ = sw;
  window->fullscreen_ = options.fullscreen;
  if (!options.hidden) window->TakeFocus();
  return window;
}

Window::~Window() {
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

void Window::GetClientSize(int* width, int* height) const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void Window::SetPointMapper(window::PointMapper mapper, void* user) {
  translate_.map_point = mapper;
  translate_.map_user = user;
}

void Window::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (postedCount_ >= kMaxPosted) return;
  posted_[postedCount_++] = window::WindowMessage{message, wParam, lParam};
}

int Window::PumpMessages(MessageHandler handler, void* user, EventHook hook, void* hookUser) {
  int dispatched = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Events of other windows (a second test window) are not ours.
    if (event.type == SDL_WINDOWEVENT && event.window.windowID != SDL_GetWindowID(window_)) continue;
    if (hook != nullptr) hook(hookUser, event);
    window::WindowMessage message;
    if (!window::TranslateSdlEvent(event, translate_, &message)) continue;
    if (message.message == WM_DESTROY) closed_ = true;
    if (handler != nullptr) handler(user, this, message);
    ++dispatched;
  }
  // Posted messages, in order; a handler may post more, which wait for the next pump.
  int count = postedCount_;
  window::WindowMessage posted[kMaxPosted];
  std::memcpy(posted, posted_, sizeof(window::WindowMessage) * static_cast<size_t>(count));
  postedCount_ = 0;
  for (int i = 0; i < count; ++i) {
    if (posted[i].message == WM_DESTROY) closed_ = true;
    if (handler != nullptr) handler(user, this, posted[i]);
    ++dispatched;
  }
  return dispatched;
}

bool Window::HasFocus() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

void Window::TakeFocus() {
  SDL_RaiseWindow(window_);
  // Without a window manager nobody hands out the focus; ask the server directly. The window
  // must be mapped first, which the pending events of its creation settle.
  SDL_PumpEvents();
  SDL_SetWindowInputFocus(window_);
}

void Window::SetMouseCapture(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

void Window::ReleaseCursorClip() { SDL_SetWindowGrab(window_, SDL_FALSE); }

void Window::Minimize() { SDL_MinimizeWindow(window_); }

void Window::Restore() {
  SDL_RestoreWindow(window_);
  TakeFocus();
}

bool Window::IsMinimized() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }

void Window::ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void Window::SetTitle(const char* title) { SDL_SetWindowTitle(window_, title ? title : ""); }

void ShowMessageBox(Window* parent, const char* title, const char* text, bool error) {
  const char* t = title ? title : "";
  const char* m = text ? text : "";
  if (!Headless()) {
    Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, t, m, parent ? parent->sdl() : nullptr) == 0) return;
  }
  std::fprintf(stderr, "%s: %s\n", t, m);
}

}  // namespace qim

// What the engine's mouse and keyboard code asks of the window it serves: whether the window is
// in front, the mouse capture while a button is held, and lifting any confinement of the pointer.
// The game window implements it; tests hand the input code a window of their own.
#pragma once

namespace qim::window {

class IInputWindow {
 public:
  virtual ~IInputWindow() = default;

  // The window has the keyboard focus (the program is the foreground program).
  virtual bool IsForeground() const = 0;
  // On: mouse events keep coming while the pointer is outside the window. Off gives it back.
  virtual void SetMouseCapture(bool on) = 0;
  // Any confinement of the pointer to the window is lifted.
  virtual void ReleaseCursorClip() = 0;
};

}  // namespace qim::window

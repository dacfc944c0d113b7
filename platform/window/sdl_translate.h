// Translation of SDL events into the window messages of messages.h.
//
// A pure function: it reads nothing but the event and the options, so the window layer's event
// pump calls it for each event it takes and hands the resulting message to the window procedure.
//   SDL_MOUSEMOTION            -> WM_MOUSEMOVE (client position)
//   SDL_MOUSEBUTTONDOWN / UP   -> WM_[LMR]BUTTONDOWN / UP (every press is a down, double clicks too:
//                                 the game's window class asks for no double-click messages)
//   SDL_MOUSEWHEEL             -> WM_MOUSEWHEEL, WHEEL_DELTA per whole notch
//   SDL_KEYDOWN / UP           -> WM_KEYDOWN / UP, or WM_SYSKEYDOWN / UP while Alt is held (and for
//                                 F10 and Alt itself); auto-repeats are key downs with bit 30 set
//   focus lost                 -> WM_KILLFOCUS;  focus gained -> WM_SETFOCUS
//   SDL_QUIT, window close     -> WM_DESTROY (the window is going away: the game quits)
// Everything else gives no message.
#pragma once

#include <SDL_events.h>

#include <cstdint>

#include "platform/window/messages.h"

namespace qim::window {

// Maps a position in window pixels to the client coordinates the game works in (for instance the
// back buffer's pixels when the picture is scaled into the window). Null keeps window pixels.
using PointMapper = void (*)(void* user, int32_t* x, int32_t* y);

struct TranslateOptions {
  PointMapper map_point = nullptr;
  void* map_user = nullptr;
};

// Writes the message for event into *out and returns true; returns false (leaving *out alone)
// when the event has no message.
bool TranslateSdlEvent(const SDL_Event& event, const TranslateOptions& options, WindowMessage* out);

// The virtual-key code of a key: letters by the character the layout gives them (so they follow
// the layout, as virtual keys do), the digit row by position, the US punctuation characters by
// character, everything else by its physical position. Left and right Shift, Ctrl and Alt give the
// generic VK_SHIFT, VK_CONTROL and VK_MENU. 0 for keys that have no virtual key.
uint32_t VirtualKeyFromSdl(const SDL_Keysym& keysym);

// The MK_* flags for a mouse button mask (SDL_BUTTON_*MASK bits) and the keyboard modifiers.
uint32_t MouseKeyFlags(uint32_t sdl_button_mask, uint16_t sdl_mod);

}  // namespace qim::window

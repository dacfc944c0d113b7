#include "platform/window/sdl_translate.h"

#include <SDL_keyboard.h>
#include <SDL_mouse.h>
#include <SDL_video.h>

#include <cstring>

namespace qim::window {
namespace {

// Virtual keys by physical position, for the keys that are not letters or characters of the
// layout (and as the fallback for layouts whose letters are not Latin).
uint32_t VirtualKeyFromScancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return VK_F13 + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_RETURN:
      return VK_RETURN;
    case SDL_SCANCODE_RETURN2:
      return VK_RETURN;
    case SDL_SCANCODE_KP_ENTER:
      return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
      return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
      return VK_BACK;
    case SDL_SCANCODE_TAB:
      return VK_TAB;
    case SDL_SCANCODE_SPACE:
      return VK_SPACE;
    case SDL_SCANCODE_MINUS:
      return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
      return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
      return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
      return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
      return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH:
      return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
      return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
      return VK_OEM_7;
    case SDL_SCANCODE_GRAVE:
      return VK_OEM_3;
    case SDL_SCANCODE_COMMA:
      return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
      return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
      return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK:
      return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
      return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK:
      return VK_SCROLL;
    case SDL_SCANCODE_PAUSE:
      return VK_PAUSE;
    case SDL_SCANCODE_INSERT:
      return VK_INSERT;
    case SDL_SCANCODE_HOME:
      return VK_HOME;
    case SDL_SCANCODE_PAGEUP:
      return VK_PRIOR;
    case SDL_SCANCODE_DELETE:
      return VK_DELETE;
    case SDL_SCANCODE_END:
      return VK_END;
    case SDL_SCANCODE_PAGEDOWN:
      return VK_NEXT;
    case SDL_SCANCODE_RIGHT:
      return VK_RIGHT;
    case SDL_SCANCODE_LEFT:
      return VK_LEFT;
    case SDL_SCANCODE_DOWN:
      return VK_DOWN;
    case SDL_SCANCODE_UP:
      return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE:
      return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY:
      return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS:
      return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS:
      return VK_ADD;
    case SDL_SCANCODE_KP_0:
      return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD:
      return VK_DECIMAL;
    case SDL_SCANCODE_KP_COMMA:
      return VK_SEPARATOR;
    case SDL_SCANCODE_APPLICATION:
      return VK_APPS;
    case SDL_SCANCODE_HELP:
      return VK_HELP;
    case SDL_SCANCODE_SELECT:
      return VK_SELECT;
    case SDL_SCANCODE_EXECUTE:
      return VK_EXECUTE;
    case SDL_SCANCODE_CANCEL:
      return VK_CANCEL;
    case SDL_SCANCODE_CLEAR:
      return VK_CLEAR;
    case SDL_SCANCODE_SLEEP:
      return VK_SLEEP;
    case SDL_SCANCODE_MUTE:
      return VK_VOLUME_MUTE;
    case SDL_SCANCODE_VOLUMEDOWN:
      return VK_VOLUME_DOWN;
    case SDL_SCANCODE_VOLUMEUP:
      return VK_VOLUME_UP;
    case SDL_SCANCODE_AUDIONEXT:
      return VK_MEDIA_NEXT_TRACK;
    case SDL_SCANCODE_AUDIOPREV:
      return VK_MEDIA_PREV_TRACK;
    case SDL_SCANCODE_AUDIOSTOP:
      return VK_MEDIA_STOP;
    case SDL_SCANCODE_AUDIOPLAY:
      return VK_MEDIA_PLAY_PAUSE;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return VK_MENU;
    case SDL_SCANCODE_LGUI:
      return VK_LWIN;
    case SDL_SCANCODE_RGUI:
      return VK_RWIN;
    default:
      return 0;
  }
}

// Virtual keys of the punctuation characters of a US keyboard, by the character the layout gives.
uint32_t VirtualKeyFromCharacter(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_SEMICOLON:
      return VK_OEM_1;
    case SDLK_EQUALS:
      return VK_OEM_PLUS;
    case SDLK_COMMA:
      return VK_OEM_COMMA;
    case SDLK_MINUS:
      return VK_OEM_MINUS;
    case SDLK_PERIOD:
      return VK_OEM_PERIOD;
    case SDLK_SLASH:
      return VK_OEM_2;
    case SDLK_BACKQUOTE:
      return VK_OEM_3;
    case SDLK_LEFTBRACKET:
      return VK_OEM_4;
    case SDLK_BACKSLASH:
      return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
      return VK_OEM_6;
    case SDLK_QUOTE:
      return VK_OEM_7;
    default:
      return 0;
  }
}

bool IsExtendedKey(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_APPLICATION:
      return true;
    default:
      return false;
  }
}

// The key's scan code, read as the integer it is stored as: a value outside SDL's table (which a
// well-behaved SDL never sends) is not a valid enumerator and becomes SDL_SCANCODE_UNKNOWN.
SDL_Scancode ScancodeOf(const SDL_Keysym& keysym) {
  int32_t raw = 0;
  static_assert(sizeof keysym.scancode == sizeof raw);
  std::memcpy(&raw, &keysym.scancode, sizeof raw);
  if (raw < 0 || raw >= SDL_NUM_SCANCODES) return SDL_SCANCODE_UNKNOWN;
  return static_cast<SDL_Scancode>(raw);
}

intptr_t MapPosition(const TranslateOptions& options, int32_t x, int32_t y) {
  if (options.map_point != nullptr) options.map_point(options.map_user, &x, &y);
  return MakeMouseLParam(x, y);
}

bool TranslateKey(const SDL_KeyboardEvent& key, WindowMessage* out) {
  const bool down = key.type == SDL_KEYDOWN;
  const uint32_t vk = VirtualKeyFromSdl(key.keysym);
  const SDL_Scancode sc = ScancodeOf(key.keysym);
  const uint16_t mod = key.keysym.mod;
  const bool is_alt_key = sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
  // Alt alone, not as part of AltGr (Ctrl+Alt), makes a system key; so do F10 and Alt itself.
  // On release, the Alt key's own modifier bit is already gone, hence the explicit test.
  const bool alt_held = (mod & KMOD_ALT) != 0 && (mod & KMOD_CTRL) == 0;
  const bool sys = alt_held || is_alt_key || vk == VK_F10;

  uint32_t lparam = 1;  // repeat count
  lparam |= (static_cast<uint32_t>(sc) & 0xFFu) << 16;
  if (IsExtendedKey(sc)) lparam |= KF_EXTENDED_BIT;
  if (alt_held || (is_alt_key && down)) lparam |= KF_ALTDOWN_BIT;
  if (!down)
    lparam |= KF_REPEAT_BIT | KF_UP_BIT;  // a released key was down before
  else if (key.repeat != 0)
    lparam |= KF_REPEAT_BIT;

  out->message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  out->wParam = vk;
  out->lParam = static_cast<intptr_t>(static_cast<int32_t>(lparam));
  return true;
}

}  // namespace

uint32_t VirtualKeyFromSdl(const SDL_Keysym& keysym) {
  const SDL_Keycode sym = keysym.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  // The digit row keeps its digits on every layout, even where the unshifted character is a
  // symbol (as on French keyboards).
  const SDL_Scancode sc = ScancodeOf(keysym);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    return VirtualKeyFromScancode(sc);
  }
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
  // A key typing a letter of another layout (so not a Latin letter) may still sit where a letter
  // or punctuation key is; a key typing punctuation follows its character.
  if (const uint32_t by_char = VirtualKeyFromCharacter(sym); by_char != 0) return by_char;
  return VirtualKeyFromScancode(sc);
}

uint32_t MouseKeyFlags(uint32_t sdl_button_mask, uint16_t sdl_mod) {
  uint32_t flags = 0;
  if (sdl_button_mask & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (sdl_button_mask & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (sdl_button_mask & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  if (sdl_mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (sdl_mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

bool TranslateSdlEvent(const SDL_Event& event, const TranslateOptions& options, WindowMessage* out) {
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      out->message = WM_MOUSEMOVE;
      out->wParam = MouseKeyFlags(event.motion.state, 0);
      out->lParam = MapPosition(options, event.motion.x, event.motion.y);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      uint32_t own_flag = 0;
      switch (event.button.button) {
        case SDL_BUTTON_LEFT:
          message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
          own_flag = MK_LBUTTON;
          break;
        case SDL_BUTTON_MIDDLE:
          message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
          own_flag = MK_MBUTTON;
          break;
        case SDL_BUTTON_RIGHT:
          message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
          own_flag = MK_RBUTTON;
          break;
        default:
          return false;  // side buttons have no message
      }
      // The event does not tell which other buttons are held, so the flags name only the
      // button itself while it is down (nothing reads the flags of button messages).
      out->message = message;
      out->wParam = down ? own_flag : 0;
      out->lParam = MapPosition(options, event.button.x, event.button.y);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      int32_t notches = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) return false;  // a fraction of a notch (touchpads) or a sideways scroll
      // The delta travels in 16 bits: keep it to whole notches that fit.
      constexpr int32_t kMaxNotches = 32767 / WHEEL_DELTA;
      if (notches > kMaxNotches) notches = kMaxNotches;
      if (notches < -kMaxNotches) notches = -kMaxNotches;
      out->message = WM_MOUSEWHEEL;
      out->wParam = MakeWheelWParam(notches * WHEEL_DELTA, 0);
      out->lParam = MapPosition(options, event.wheel.mouseX, event.wheel.mouseY);
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return TranslateKey(event.key, out);
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out->message = WM_KILLFOCUS;
          out->wParam = 0;
          out->lParam = 0;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out->message = WM_SETFOCUS;
          out->wParam = 0;
          out->lParam = 0;
          return true;
        case SDL_WINDOWEVENT_CLOSE:
          out->message = WM_DESTROY;
          out->wParam = 0;
          out->lParam = 0;
          return true;
        default:
          return false;
      }
    case SDL_QUIT:
      out->message = WM_DESTROY;
      out->wParam = 0;
      out->lParam = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace qim::window

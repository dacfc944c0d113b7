/*
 * Feeds hand-made SDL events to the translator and checks the Win32-style message that comes out:
 * its number, wParam and lParam. Small builders fill in the events, and a wrapper presets the
 * message to 0xFFFF, which the tables then use as the expected value for events that give no
 * message. Mouse positions travel as two signed 16-bit halves of lParam and are read back with the
 * matching helpers. The last test replaces the hand-made events with random bytes and checks only
 * the limits of the result.
 */
#include "platform/window/sdl_translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace qim::window {
namespace {

SDL_Event KeyEvent(uint32_t type, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0, uint8_t repeat = 0) {
  SDL_Event e;
  // SDL_Event is a union, so all of it is cleared first; otherwise a field not set below would
  // hold leftover stack bytes.
  std::memset(&e, 0, sizeof e);
  e.type = type;
  // The state follows from the type, so the two cannot disagree.
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Keysym Keysym(SDL_Scancode sc, SDL_Keycode sym) {
  SDL_Keysym k;
  std::memset(&k, 0, sizeof k);
  k.scancode = sc;
  k.sym = sym;
  return k;
}

WindowMessage Translate(const SDL_Event& e, const TranslateOptions& options = {}) {
  WindowMessage m;
  m.message = 0xFFFF;  // marks "no message"
  // The return value is dropped, so the tests for ignored events rely on the translator leaving
  // message untouched when it has nothing to report.
  TranslateSdlEvent(e, options, &m);
  return m;
}

struct VkCase {
  const char* what;
  SDL_Scancode scancode;
  SDL_Keycode sym;
  uint32_t vk;
};

TEST(SdlTranslate, VirtualKeyTable) {
  // Latin letters and punctuation follow the layout: key code a on the Q key gives 'A'. The digit
  // row follows the position, so an ampersand on the 1 key stays '1', and a Cyrillic letter also
  // falls back to its position. Left and right modifiers share one code, and 0 means there is no
  // virtual key. Letter and digit codes equal their upper-case ASCII values.
  const VkCase cases[] = {
      {"letter", SDL_SCANCODE_A, SDLK_a, 'A'},
      {"letter z", SDL_SCANCODE_Z, SDLK_z, 'Z'},
      {"letter follows the layout (AZERTY a on the q key)", SDL_SCANCODE_Q, SDLK_a, 'A'},
      {"AZERTY m on the semicolon key", SDL_SCANCODE_SEMICOLON, SDLK_m, 'M'},
      {"AZERTY comma on the m key", SDL_SCANCODE_M, SDLK_COMMA, VK_OEM_COMMA},
      {"digit", SDL_SCANCODE_1, SDLK_1, '1'},
      {"digit 0", SDL_SCANCODE_0, SDLK_0, '0'},
      {"AZERTY digit row symbol keeps its digit", SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},
      {"AZERTY apostrophe on the 4 key", SDL_SCANCODE_4, SDLK_QUOTE, '4'},
      {"Cyrillic letter by position", SDL_SCANCODE_F, 0x0430, 'F'},
      {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, 37},
      {"up", SDL_SCANCODE_UP, SDLK_UP, 38},
      {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 39},
      {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, 40},
      {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 27},
      {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
      {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
      {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, 32},
      {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 16},
      {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16},
      {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, 17},
      {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 17},
      {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, 18},
      {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, 18},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, 112},
      {"F4", SDL_SCANCODE_F4, SDLK_F4, 115},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, 123},
      {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 46},
      {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 8},
      {"tab", SDL_SCANCODE_TAB, SDLK_TAB, 9},
      {"keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, 0x65},
      {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
      {"US semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, VK_OEM_1},
      {"unknown key", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0},
      {"a key without a virtual key", SDL_SCANCODE_KP_HEXADECIMAL, SDLK_KP_HEXADECIMAL, 0},
  };
  for (const VkCase& c : cases) {
    EXPECT_EQ(VirtualKeyFromSdl(Keysym(c.scancode, c.sym)), c.vk) << c.what;
  }
}

TEST(SdlTranslate, KeyDownUpAndRepeat) {
  WindowMessage m = Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, VK_LEFT);
  EXPECT_EQ(m.lParam & 0xFFFF, 1);                        // repeat count
  EXPECT_EQ((m.lParam >> 16) & 0xFF, SDL_SCANCODE_LEFT);  // scan code
  // Win32 marks the arrow keys as extended to tell them from the same keys on the keypad.
  EXPECT_NE(m.lParam & KF_EXTENDED_BIT, 0);
  EXPECT_EQ(m.lParam & KF_REPEAT_BIT, 0);

  // Auto-repeats are key downs too (the key-down count counts them), marked as already down.
  m = Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 1));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, 'A');
  EXPECT_NE(m.lParam & KF_REPEAT_BIT, 0);

  m = Translate(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a));
  EXPECT_EQ(m.message, WM_KEYUP);
  EXPECT_EQ(m.wParam, 'A');
  // The cast compares the low 32 bits as unsigned, whatever the width and sign of lParam.
  EXPECT_NE(static_cast<uint32_t>(m.lParam) & KF_UP_BIT, 0u);
}

TEST(SdlTranslate, SystemKeys) {
  // A key is a system key when Alt is held, when it is Alt itself, or when it is F10. Ctrl and Alt
  // together mean AltGr, which types characters, so that letter stays an ordinary key. When Alt is
  // released its modifier bit is already clear, so the decision has to come from the key and not
  // from the modifiers.
  struct Case {
    const char* what;
    SDL_Event e;
    uint32_t message;
    uint32_t vk;
  } cases[] = {
      {"Alt down", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), WM_SYSKEYDOWN, VK_MENU},
      {"F4 with Alt", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), WM_SYSKEYDOWN, VK_F4},
      {"F4 alone", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4), WM_KEYDOWN, VK_F4},
      {"F10 alone", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10), WM_SYSKEYDOWN, VK_F10},
      {"AltGr (Ctrl+Alt) letter", KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e, KMOD_RALT | KMOD_LCTRL), WM_KEYDOWN,
       'E'},
      {"Alt released (its bit already gone)", KeyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT), WM_SYSKEYUP, VK_MENU},
      {"F4 released with Alt", KeyEvent(SDL_KEYUP, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), WM_SYSKEYUP, VK_F4},
  };
  for (const Case& c : cases) {
    WindowMessage m = Translate(c.e);
    EXPECT_EQ(m.message, c.message) << c.what;
    EXPECT_EQ(m.wParam, c.vk) << c.what;
  }
}

TEST(SdlTranslate, MouseMotionAndButtons) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 300;
  e.motion.y = 200;
  e.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
  WindowMessage m = Translate(e);
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(MouseX(m.lParam), 300);
  EXPECT_EQ(MouseY(m.lParam), 200);
  // The button bits are mapped, not copied: SDL's right-button mask is 4 but MK_RBUTTON is 2, so
  // both buttons give 3 where a copy would give 5.
  EXPECT_EQ(m.wParam, MK_LBUTTON | MK_RBUTTON);

  // Positions left of or above the client area stay negative through the 16-bit halves.
  e.motion.x = -5;
  e.motion.y = -7;
  m = Translate(e);
  // -5 is stored as 0xFFFB; read back without sign extension it would be 65531.
  EXPECT_EQ(MouseX(m.lParam), -5);
  EXPECT_EQ(MouseY(m.lParam), -7);

  // In this table 0xFFFF stands for no message, as for the extra button X1.
  struct Case {
    uint32_t type;
    uint8_t button;
    uint8_t clicks;
    uint32_t message;
  } cases[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, WM_LBUTTONDOWN},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, WM_LBUTTONUP},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, WM_MBUTTONDOWN},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, WM_MBUTTONUP},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, WM_RBUTTONDOWN},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, WM_RBUTTONUP},
      // No double-click messages: the second press of a double click is a plain press.
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, WM_LBUTTONDOWN},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 0xFFFF},
  };
  for (const Case& c : cases) {
    // The event is reused from the motion checks and from the case before, so old fields have to
    // go.
    std::memset(&e, 0, sizeof e);
    e.type = c.type;
    e.button.button = c.button;
    e.button.clicks = c.clicks;
    e.button.x = 12;
    e.button.y = 34;
    m = Translate(e);
    // A uint8_t would be printed as a character, hence the cast.
    EXPECT_EQ(m.message, c.message) << int(c.button) << " " << c.type;
    // Without a message there is no position to check.
    if (c.message != 0xFFFF) {
      EXPECT_EQ(MouseX(m.lParam), 12);
      EXPECT_EQ(MouseY(m.lParam), 34);
    }
  }
}

TEST(SdlTranslate, PositionsGoThroughTheMapper) {
  TranslateOptions options;
  // The lambda captures nothing and receives its offset through the user pointer, so offset has to
  // outlive the Translate call.
  options.map_point = [](void* user, int32_t* x, int32_t* y) {
    const int32_t offset = *static_cast<int32_t*>(user);
    *x = (*x - offset) * 2;
    *y = (*y) * 2;
  };
  int32_t offset = 100;
  options.map_user = &offset;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 150;
  e.button.y = 20;
  WindowMessage m = Translate(e, options);
  // x is (150 - 100) * 2 = 100 and y is 20 * 2 = 40, so the packed position is the mapped one.
  EXPECT_EQ(MouseX(m.lParam), 100);
  EXPECT_EQ(MouseY(m.lParam), 40);
}

TEST(SdlTranslate, WheelGivesWholeNotches) {
  struct Case {
    int32_t y;
    uint32_t direction;
    int32_t delta;  // 0: no message
  } cases[] = {
      {1, SDL_MOUSEWHEEL_NORMAL, 120},
      {-1, SDL_MOUSEWHEEL_NORMAL, -120},
      {3, SDL_MOUSEWHEEL_NORMAL, 360},
      {1, SDL_MOUSEWHEEL_FLIPPED, -120},
      {0, SDL_MOUSEWHEEL_NORMAL, 0},         // a fraction of a notch only (preciseY
                                             // 0.4)
      {1000, SDL_MOUSEWHEEL_NORMAL, 32760},  // kept within the 16-bit delta
      {-1000, SDL_MOUSEWHEEL_NORMAL, -32760},
  };
  for (const Case& c : cases) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = c.y;
    // For y = 0 the precise value is 0.4, which shows that a part of a notch gives no message.
    e.wheel.preciseY = c.y == 0 ? 0.4f : static_cast<float>(c.y);
    // A flipped direction reverses the sign, so y = 1 gives -120.
    e.wheel.direction = c.direction;
    e.wheel.mouseX = 5;
    e.wheel.mouseY = 6;
    WindowMessage m = Translate(e);
    if (c.delta == 0) {
      EXPECT_EQ(m.message, 0xFFFFu) << c.y;
      continue;
    }
    EXPECT_EQ(m.message, WM_MOUSEWHEEL) << c.y;
    EXPECT_EQ(WheelDelta(m.wParam), c.delta) << c.y;
    // A delta stays a multiple of 120 even at the limit. 1000 notches would be 120,000, too much
    // for 16 signed bits, so the result is 273 * 120 = 32760 and not 32767.
    EXPECT_EQ(WheelDelta(m.wParam) % WHEEL_DELTA, 0);
  }
}

TEST(SdlTranslate, WindowEventsAndQuit) {
  // Closing the window and quitting the application both end in WM_DESTROY, so the receiver has
  // one path for shutting down.
  struct Case {
    uint32_t type;
    uint8_t window_event;
    uint32_t message;
  } cases[] = {
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, WM_KILLFOCUS},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, WM_SETFOCUS},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, WM_DESTROY},
      {SDL_QUIT, 0, WM_DESTROY},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, 0xFFFF},
      {SDL_TEXTINPUT, 0, 0xFFFF},
      {SDL_JOYAXISMOTION, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = c.type;
    // The window fields share storage with those of other event types, so they are set only for
    // window events.
    if (c.type == SDL_WINDOWEVENT) e.window.event = c.window_event;
    EXPECT_EQ(Translate(e).message, c.message) << c.type << " " << int(c.window_event);
  }
}

TEST(SdlTranslate, LParamHalvesRoundTrip) {
  // The values include both ends of the signed 16-bit range, and each is paired with each. This
  // shows that the halves stay apart: if x = -1 were packed without masking, its sign bits would
  // fill the upper half and y would read as -1.
  const int32_t values[] = {0, 1, -1, 32767, -32768, 1023, -600};
  for (int32_t x : values) {
    for (int32_t y : values) {
      const intptr_t lp = MakeMouseLParam(x, y);
      EXPECT_EQ(MouseX(lp), x);
      EXPECT_EQ(MouseY(lp), y);
    }
  }
}

TEST(SdlTranslate, AnyEventBytesAreSafe) {
  // Events straight from the system can carry any scan code, key code, button or wheel value;
  // the translation must stay defined for all of them (checked under the sanitizers).
  std::mt19937 random(1234);
  const uint32_t types[] = {SDL_KEYDOWN,    SDL_KEYUP,       SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                            SDL_MOUSEWHEEL, SDL_WINDOWEVENT, SDL_QUIT,        SDL_TEXTINPUT};
  // The generator has a fixed seed, so a failing event turns up again at the same step of the next
  // run.
  for (int i = 0; i < 20000; ++i) {
    SDL_Event e;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&e);
    for (size_t b = 0; b < sizeof e; ++b) bytes[b] = static_cast<uint8_t>(random());
    // The type is set after the random fill, because a random 32-bit type would hardly ever reach
    // a branch that translates something.
    e.type = types[random() % (sizeof types / sizeof types[0])];
    WindowMessage m;
    // m has no preset here, so its fields are read only after the translator has returned true.
    if (TranslateSdlEvent(e, TranslateOptions{}, &m) &&
        (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP)) {
      // Win32 virtual-key codes fit in one byte, so a larger value would fall outside a 256-entry
      // key table.
      EXPECT_LT(m.wParam, 256u);
    }
  }
}

}  // namespace
}  // namespace qim::window

#include "engine/foundation/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qim::window::MakeMouseLParam;
using qim::window::MakeWheelWParam;

// Records what the input code asks of the window, with a switchable foreground answer.
struct FakeWindow final : qim::window::IInputWindow {
  bool foreground = true;
  std::vector<std::string> calls;

  bool IsForeground() const override { return foreground; }
  void SetMouseCapture(bool on) override { calls.push_back(on ? "capture" : "release"); }
  void ReleaseCursorClip() override { calls.push_back("unclip"); }
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetMouseInput() = CMouseInputState{};
    ResetKeyboardState();
    SetInputWindow(&window_);
  }
  void TearDown() override { SetInputWindow(nullptr); }

  // Hands a message to both handlers, as the window procedure does.
  static void Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    KeyboardMessage(message, wParam, lParam);
    MouseMessage(message, wParam, lParam);
  }
  static uint8_t Poll(uint32_t vk) {
    uint8_t keys[256];
    PollKeyboard(keys);
    return keys[vk];
  }

  FakeWindow window_;
};

TEST_F(InputTest, TapBetweenPollsIsReportedOnce) {
  Send(WM_KEYDOWN, VK_SPACE);
  Send(WM_KEYUP, VK_SPACE);
  EXPECT_EQ(GetKeyboardInput().keyState[VK_SPACE], 0);
  EXPECT_EQ(Poll(VK_SPACE), 0x80);  // the tap came and went, yet this poll sees it
  EXPECT_EQ(Poll(VK_SPACE), 0);     // and the next one does not
}

TEST_F(InputTest, HeldKeyIsReportedByEveryPoll) {
  Send(WM_KEYDOWN, VK_LEFT);
  EXPECT_EQ(GetKeyboardInput().keyState[VK_LEFT], 128);
  EXPECT_EQ(Poll(VK_LEFT), 0x80);
  EXPECT_EQ(Poll(VK_LEFT), 0x80);
  Send(WM_KEYDOWN, VK_LEFT);  // auto-repeat
  EXPECT_EQ(Poll(VK_LEFT), 0x80);
  Send(WM_KEYUP, VK_LEFT);
  EXPECT_EQ(Poll(VK_LEFT), 0x80);  // was down at the previous poll
  EXPECT_EQ(Poll(VK_LEFT), 0);
}

TEST_F(InputTest, SystemKeysCountAsKeys) {
  Send(WM_SYSKEYDOWN, VK_MENU);
  Send(WM_SYSKEYDOWN, VK_F4);
  uint8_t keys[256];
  PollKeyboard(keys);
  EXPECT_EQ(keys[VK_MENU], 0x80);
  EXPECT_EQ(keys[VK_F4], 0x80);
  Send(WM_SYSKEYUP, VK_F4);
  EXPECT_EQ(GetKeyboardInput().keyState[VK_F4], 0);
  EXPECT_EQ(GetKeyboardInput().keyState[VK_MENU], 128);
}

TEST_F(InputTest, FocusLossForgetsKeysButKeepsTheCount) {
  Send(WM_KEYDOWN, 'A');
  Send(WM_KEYDOWN, VK_SHIFT);
  Send(WM_KILLFOCUS);
  EXPECT_EQ(GetKeyboardInput().keyState['A'], 0);
  EXPECT_EQ(Poll('A'), 0);
  EXPECT_EQ(Poll(VK_SHIFT), 0);
  EXPECT_EQ(GetKeyboardInput().keysDownCount, 2);
  EXPECT_EQ(GetKeyboardInput().captureHeld, 1);
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"capture"}));
}

TEST_F(InputTest, KeyboardCaptureBookkeeping) {
  struct Step {
    uint32_t message;
    uintptr_t vk;
    int32_t count;
    uint8_t held;
    std::vector<std::string> calls;  // window calls made by this step
  } steps[] = {
      {WM_KEYDOWN, 'A', 1, 1, {"capture"}},
      {WM_KEYDOWN, 'A', 2, 1, {}},  // auto-repeat counts, the capture is already held
      {WM_KEYDOWN, 'B', 3, 1, {}},
      {WM_KEYUP, 'A', 2, 1, {}},
      {WM_KEYUP, 'B', 1, 1, {}},
      {WM_KEYUP, 'B', 0, 0, {"release"}},
      {WM_KEYUP, 'B', 0, 0, {}},  // the count never goes below 0, and 0 -> 0 releases nothing
      {WM_KEYDOWN, 0, 0, 0, {}},  // virtual key 0: only the clamp and capture steps
      {WM_KEYDOWN, 256, 0, 0, {}},
      {WM_KEYDOWN, 'C', 1, 1, {"capture"}},
      {WM_KEYUP, 0, 1, 1, {}},
      {WM_KEYUP, 'C', 0, 0, {"release"}},
  };
  int i = 0;
  for (const Step& s : steps) {
    window_.calls.clear();
    KeyboardMessage(s.message, s.vk, 0);
    EXPECT_EQ(GetKeyboardInput().keysDownCount, s.count) << "step " << i;
    EXPECT_EQ(GetKeyboardInput().captureHeld, s.held) << "step " << i;
    EXPECT_EQ(window_.calls, s.calls) << "step " << i;
    ++i;
  }
}

TEST_F(InputTest, VirtualKeyZeroAndOutOfRangeChangeNoKey) {
  uint8_t before[256];
  KeyboardMessage(WM_KEYDOWN, 0, 0);
  KeyboardMessage(WM_KEYDOWN, 300, 0);
  KeyboardMessage(WM_KEYDOWN, uintptr_t(-1), 0);
  PollKeyboard(before);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(before[k], 0) << k;
  EXPECT_EQ(GetKeyboardInput().keysDownCount, 0);
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(InputTest, KeyDownCountIsClampedTo255) {
  for (int i = 0; i < 300; ++i) KeyboardMessage(WM_KEYDOWN, 'X', 0);
  EXPECT_EQ(GetKeyboardInput().keysDownCount, 255);
  for (int i = 0; i < 255; ++i) KeyboardMessage(WM_KEYUP, 'X', 0);
  EXPECT_EQ(GetKeyboardInput().keysDownCount, 0);
  EXPECT_EQ(GetKeyboardInput().captureHeld, 0);
}

TEST_F(InputTest, ResetClearsTheKeyboardSide) {
  Send(WM_KEYDOWN, 'Q');
  ResetKeyboardState();
  EXPECT_EQ(GetKeyboardInput().keyState['Q'], 0);
  EXPECT_EQ(Poll('Q'), 0);
  EXPECT_EQ(GetKeyboardInput().keysDownCount, 0);
  EXPECT_EQ(GetKeyboardInput().captureHeld, 0);
}

TEST_F(InputTest, MoveWhileNotInFrontKeepsThePosition) {
  Send(WM_MOUSEMOVE, 0, MakeMouseLParam(100, 50));
  EXPECT_EQ(GetMouseInput().cursorX, 100);
  EXPECT_EQ(GetMouseInput().cursorY, 50);
  EXPECT_EQ(GetMouseInput().inForeground, 1);

  window_.foreground = false;
  Send(WM_MOUSEMOVE, 0, MakeMouseLParam(700, 400));
  EXPECT_EQ(GetMouseInput().cursorX, 100);
  EXPECT_EQ(GetMouseInput().cursorY, 50);
  EXPECT_EQ(GetMouseInput().inForeground, 0);
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"unclip"}));

  window_.foreground = true;
  Send(WM_MOUSEMOVE, 0, MakeMouseLParam(-3, 20));  // left of the client area
  EXPECT_EQ(GetMouseInput().cursorX, -3);
  EXPECT_EQ(GetMouseInput().inForeground, 1);
}

TEST_F(InputTest, MouseCaptureBookkeeping) {
  struct Step {
    uint32_t message;
    int32_t x;
    std::vector<std::string> calls;
    uint8_t left, middle, right;
  } steps[] = {
      {WM_LBUTTONDOWN, 10, {"capture"}, 1, 0, 0},
      {WM_RBUTTONDOWN, 11, {"capture"}, 1, 0, 1},
      {WM_LBUTTONUP, 12, {}, 0, 0, 1},  // the right button still holds the capture
      {WM_RBUTTONUP, 13, {"release"}, 0, 0, 0},
      {WM_MBUTTONDOWN, 14, {"capture"}, 0, 1, 0},
      {WM_MBUTTONUP, 15, {"release"}, 0, 0, 0},
      {WM_LBUTTONUP, 16, {"release"}, 0, 0, 0},  // an up without a down still releases
      {WM_LBUTTONDBLCLK, 99, {}, 0, 0, 0},       // double clicks do nothing, not even the position
  };
  int i = 0;
  for (const Step& s : steps) {
    window_.calls.clear();
    Send(s.message, 0, MakeMouseLParam(s.x, 7));
    EXPECT_EQ(window_.calls, s.calls) << "step " << i;
    EXPECT_EQ(GetMouseInput().leftDown, s.left) << "step " << i;
    EXPECT_EQ(GetMouseInput().middleDown, s.middle) << "step " << i;
    EXPECT_EQ(GetMouseInput().rightDown, s.right) << "step " << i;
    EXPECT_EQ(GetMouseInput().cursorX, s.message == WM_LBUTTONDBLCLK ? 16 : s.x) << "step " << i;
    ++i;
  }
}

TEST_F(InputTest, KeyboardAndMouseShareOneCapture) {
  // A key and a button both take the capture; whichever lets go last releases it, and an earlier
  // release by the other side gives it back early (as the window system has one capture).
  Send(WM_KEYDOWN, 'A');
  Send(WM_LBUTTONDOWN, 0, MakeMouseLParam(1, 1));
  window_.calls.clear();
  Send(WM_LBUTTONUP, 0, MakeMouseLParam(1, 1));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"release"}));
  EXPECT_EQ(GetKeyboardInput().captureHeld, 1);
}

TEST_F(InputTest, WheelReplacesTheDeltaAndKeepsThePosition) {
  Send(WM_MOUSEMOVE, 0, MakeMouseLParam(5, 6));
  Send(WM_MOUSEWHEEL, MakeWheelWParam(120, MK_SHIFT), MakeMouseLParam(500, 600));
  EXPECT_EQ(GetMouseInput().wheelDelta, 120);
  Send(WM_MOUSEWHEEL, MakeWheelWParam(-240, 0), MakeMouseLParam(500, 600));
  EXPECT_EQ(GetMouseInput().wheelDelta, -240);  // replaced, not added up
  EXPECT_EQ(GetMouseInput().cursorX, 5);
  EXPECT_EQ(GetMouseInput().cursorY, 6);
}

TEST_F(InputTest, PositionHalvesAreSignExtended) {
  // The halves of a 32-bit position word; the high bits of a 64-bit lParam play no part.
  const intptr_t lp = static_cast<intptr_t>(0xFFFF'FFFF'FFFE'FFFDull);
  Send(WM_LBUTTONDOWN, 0, lp);
  EXPECT_EQ(GetMouseInput().cursorX, -3);
  EXPECT_EQ(GetMouseInput().cursorY, -2);
}

TEST_F(InputTest, WorksWithoutAWindow) {
  SetInputWindow(nullptr);
  Send(WM_MOUSEMOVE, 0, MakeMouseLParam(9, 8));
  Send(WM_LBUTTONDOWN, 0, MakeMouseLParam(9, 8));
  Send(WM_LBUTTONUP, 0, MakeMouseLParam(9, 8));
  Send(WM_KEYDOWN, 'A');
  Send(WM_KEYUP, 'A');
  EXPECT_EQ(GetMouseInput().inForeground, 1);
  EXPECT_EQ(GetMouseInput().cursorX, 9);
}

}  // namespace

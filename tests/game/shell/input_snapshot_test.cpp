/*
 * Checks how window messages become the per-frame input snapshot. Each test sends messages to the
 * keyboard, mouse and button handlers and then calls PollInput, which turns what has arrived since
 * the last poll into down, pressed and released states and mouse deltas. Nothing is read before a
 * poll, and the state is global, so the fixture resets it around each test.
 */
#include "game/shell/input_snapshot.h"

#include <gtest/gtest.h>

#include "engine/foundation/input.h"
#include "platform/window/messages.h"

namespace {

class InputSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_testing::ResetInput();
    ResetKeyboardState();
    SetInputWindow(nullptr);
  }
  void TearDown() override {
    SetInputWindow(nullptr);
    input_testing::ResetInput();
  }
  // All three handlers get every message, so a test need not know which of them takes it.
  static void Message(uint32_t m, uintptr_t w = 0, intptr_t l = 0) {
    KeyboardMessage(m, w, l);
    MouseMessage(m, w, l);
    NoteMouseButton(m);
  }
};

TEST_F(InputSnapshotTest, AClickWithinOneFrameIsPressedThenReleasedAtTheNextPoll) {
  Message(WM_LBUTTONDOWN);
  Message(WM_LBUTTONUP);
  PollInput();
  // This is a reference into the snapshot, so the later checks see the result of each new poll.
  const CButtonSnapshot& left = GetInputSnapshot().buttons[kMouseLeft];
  EXPECT_EQ(left.down, 1);
  EXPECT_EQ(left.pressed, 1);
  EXPECT_EQ(left.released, 0);
  EXPECT_TRUE(IsAnyInputDown());
  // The release arrived before the first poll but is held back until this one, so a quick click is
  // seen as down for one frame.
  PollInput();
  EXPECT_EQ(left.down, 0);
  EXPECT_EQ(left.pressed, 0);
  EXPECT_EQ(left.released, 1);
  PollInput();
  EXPECT_EQ(left.released, 0);
}

TEST_F(InputSnapshotTest, AHeldButtonIsPressedOnceAndReleasedWhenLetGo) {
  Message(WM_RBUTTONDOWN);
  int pressed = 0;
  for (int i = 0; i < 5; ++i) {
    PollInput();
    pressed += GetInputSnapshot().buttons[kMouseRight].pressed;
    EXPECT_EQ(GetInputSnapshot().buttons[kMouseRight].down, 1);
  }
  EXPECT_EQ(pressed, 1);
  Message(WM_RBUTTONUP);
  PollInput();
  EXPECT_EQ(GetInputSnapshot().buttons[kMouseRight].released, 1);
}

TEST_F(InputSnapshotTest, KeysHeldOrTappedArePressedInExactlyOnePoll) {
  struct Case {
    bool release;  // released before the first poll
    int polls;
  };
  for (const Case c : {Case{false, 6}, Case{true, 3}}) {
    // The second case must not inherit the key that the first one leaves held.
    input_testing::ResetInput();
    ResetKeyboardState();
    Message(WM_KEYDOWN, VK_ESCAPE);
    if (c.release) Message(WM_KEYUP, VK_ESCAPE);
    int pressed = 0, down = 0;
    for (int i = 0; i < c.polls; ++i) {
      PollInput();
      pressed += IsKeyPressed(VK_ESCAPE);
      down += IsKeyDown(VK_ESCAPE);
    }
    EXPECT_EQ(pressed, 1) << c.release;
    // A held key is down in all 6 polls, a tapped one in just 1 of 3.
    EXPECT_EQ(down, c.release ? 1 : c.polls) << c.release;
  }
}

TEST_F(InputSnapshotTest, KeyCodesOutsideTheTableAreNeverDown) {
  Message(WM_KEYDOWN, 'A');
  PollInput();
  // The valid codes are 0 to 255, so these lie on both sides of the table.
  for (int32_t key : {-1, 256, 1000, -256}) {
    EXPECT_FALSE(IsKeyPressed(key)) << key;
    EXPECT_FALSE(IsKeyDown(key)) << key;
  }
  EXPECT_TRUE(IsKeyDown('A'));
}

TEST_F(InputSnapshotTest, AltF4RaisesTheQuitFlag) {
  Message(WM_SYSKEYDOWN, VK_MENU);
  PollInput();
  EXPECT_FALSE(IsQuitRequested());
  // No key-up was sent, so Alt is still held here; Alt alone did not raise the flag.
  Message(WM_SYSKEYDOWN, 115);
  PollInput();
  EXPECT_TRUE(IsQuitRequested());
}

class CFakeWindow final : public qim::window::IInputWindow {
 public:
  bool IsForeground() const override { return front; }
  void SetMouseCapture(bool) override {}
  void ReleaseCursorClip() override {}
  bool front = true;
};

TEST_F(InputSnapshotTest, MovesWhileTheWindowIsBehindGiveNoDeltas) {
  CFakeWindow window;
  SetInputWindow(&window);
  Message(WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(100, 50));
  PollInput();
  // The first move only sets the starting point. This one gives 130 - 100 = 30 and 40 - 50 = -10.
  Message(WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(130, 40));
  PollInput();
  EXPECT_EQ(GetInputSnapshot().deltaX, 30);
  EXPECT_EQ(GetInputSnapshot().deltaY, -10);
  window.front = false;
  Message(WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(300, 300));
  PollInput();
  EXPECT_EQ(GetInputSnapshot().deltaX, 0);
  EXPECT_EQ(GetInputSnapshot().deltaY, 0);
  // The window is a local object and TearDown runs after it is gone, so it is detached here.
  SetInputWindow(nullptr);
}

TEST_F(InputSnapshotTest, LosingTheFocusForgetsButtonsPressedBeforeIt) {
  Message(WM_LBUTTONDOWN);
  // The focus is lost before any poll, so the waiting press is dropped and not reported late.
  Message(WM_KILLFOCUS);
  PollInput();
  EXPECT_EQ(GetInputSnapshot().buttons[kMouseLeft].down, 0);
  EXPECT_EQ(GetInputSnapshot().buttons[kMouseLeft].pressed, 0);
}

}  // namespace

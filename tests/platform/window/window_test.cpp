/*
 * Checks a real window from the outside: SDL state and events go in, and the translated messages
 * that come out are compared. The fixture creates a fresh 64 by 64 window for each of its tests,
 * and PumpMessages hands every message to Collect, which appends it to the test's own list. Tests
 * that count messages first pump once and clear that list, then queue their events, pump again and
 * filter out focus noise. The message box test stands apart from the fixture and needs no display.
 */
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// GL and window tests run on the X server of the test run (Xvfb); without one they are skipped.
bool HaveDisplay() {
  // Replaces any driver already set in the environment. SDL reads the variable when its video part
  // starts, so this has to run before the window is created.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const char* d = std::getenv("DISPLAY");
  // An empty DISPLAY counts as no display.
  return d != nullptr && *d != 0;
}

struct Collected {
  std::vector<qim::window::WindowMessage> messages;
  // The messages a test is about, in order (focus changes from other test windows on the same
  // X server may come in between).
  std::vector<qim::window::WindowMessage> Without(std::initializer_list<uint32_t> ignored) const {
    std::vector<qim::window::WindowMessage> out;
    for (const auto& m : messages) {
      bool skip = false;
      for (uint32_t i : ignored) skip |= m.message == i;
      if (!skip) out.push_back(m);
    }
    return out;
  }
};

void Collect(void* user, qim::Window*, const qim::window::WindowMessage& m) {
  // The user pointer must be the address of a Collected that outlives the pump call.
  static_cast<Collected*>(user)->messages.push_back(m);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    qim::WindowOptions o;
    o.width = 64;
    o.height = 64;
    window_ = qim::Window::Create(o);
    ASSERT_NE(window_, nullptr);
  }
  // Google Test runs TearDown even after a skip in SetUp; window_ is then still null and the
  // delete does nothing.
  void TearDown() override { delete window_; }
  qim::Window* window_ = nullptr;
};

TEST_F(WindowTest, HasTheRequestedClientSizeAndTakesFocusWithoutAWindowManager) {
  int w = 0, h = 0;
  window_->GetClientSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  Collected c;
  // The focus request is answered asynchronously by the server; a few pumps settle it.
  for (int i = 0; i < 200 && !window_->HasFocus(); ++i) {
    window_->TakeFocus();
    window_->PumpMessages(Collect, &c);
    SDL_Delay(1);
  }
  EXPECT_TRUE(window_->HasFocus());
}

TEST_F(WindowTest, TheInputViewFollowsTheFocusAndGivesThePointerBack) {
  Collected c;
  for (int i = 0; i < 200 && !window_->HasFocus(); ++i) {
    window_->TakeFocus();
    window_->PumpMessages(Collect, &c);
    SDL_Delay(1);
  }
  qim::window::IInputWindow& input = *window_;
  // Compares the two answers with each other, so it holds whether or not the loop above obtained
  // the focus.
  EXPECT_EQ(input.IsForeground(), window_->HasFocus());
  // The grab is set through SDL directly, so that ReleaseCursorClip has something to undo.
  SDL_SetWindowGrab(window_->sdl(), SDL_TRUE);
  input.ReleaseCursorClip();
  EXPECT_EQ(SDL_GetWindowGrab(window_->sdl()), SDL_FALSE);
  // Taking and giving back the mouse capture leaves the window usable.
  input.SetMouseCapture(true);
  input.SetMouseCapture(false);
  window_->PumpMessages(Collect, &c);
  EXPECT_FALSE(window_->closed());
}

TEST_F(WindowTest, PumpTranslatesEventsAndRaisesTheClosedFlagOnDestroy) {
  Collected c;
  window_->PumpMessages(Collect, &c);
  c.messages.clear();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window_->sdl());
  e.motion.x = 10;
  e.motion.y = 20;
  SDL_PushEvent(&e);
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  // Queuing the quit event changes nothing yet; the flag rises only during the pump that follows.
  EXPECT_FALSE(window_->closed());
  window_->PumpMessages(Collect, &c);
  std::vector<qim::window::WindowMessage> m = c.Without({WM_SETFOCUS, WM_KILLFOCUS});
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(qim::window::MouseX(m[0].lParam), 10);
  EXPECT_EQ(qim::window::MouseY(m[0].lParam), 20);
  EXPECT_EQ(m[1].message, WM_DESTROY);
  EXPECT_TRUE(window_->closed());
}

// Changes the position in place with integer division; the click at (40, 30) becomes exactly (20,
// 15).
void HalveMapper(void*, int32_t* x, int32_t* y) {
  *x /= 2;
  *y /= 2;
}

TEST_F(WindowTest, PositionsGoThroughThePointMapperAndPostedMessagesFollowEvents) {
  Collected c;
  window_->PumpMessages(Collect, &c);
  c.messages.clear();
  window_->SetPointMapper(HalveMapper, nullptr);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(window_->sdl());
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 40;
  e.button.y = 30;
  SDL_PushEvent(&e);
  window_->PostMessage(WM_QUIT, 0, 0);
  window_->PumpMessages(Collect, &c);
  // Mouse moves are dropped here too, as the server may report the real pointer; the motion test
  // above must keep them.
  std::vector<qim::window::WindowMessage> m = c.Without({WM_SETFOCUS, WM_KILLFOCUS, WM_MOUSEMOVE});
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(qim::window::MouseX(m[0].lParam), 20);
  EXPECT_EQ(qim::window::MouseY(m[0].lParam), 15);
  EXPECT_EQ(m[1].message, WM_QUIT);
  EXPECT_FALSE(window_->closed()) << "WM_QUIT only leaves a screen";
}

TEST(MessageBoxTest, HeadlessPrintsToStandardError) {
  qimtest::ScopedEnv headless("QIM_HEADLESS", "1");
  testing::internal::CaptureStderr();
  qim::ShowMessageBox(nullptr, "Qim", "No camera was found.", true);
  std::string err = testing::internal::GetCapturedStderr();
  // The whole captured text is compared, so any other output to standard error during the call
  // would fail the test.
  EXPECT_EQ(err, "Qim: No camera was found.\n");
}

}  // namespace

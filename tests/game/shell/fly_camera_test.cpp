// The free camera: its start places the eye where its angles and distance say, the wheel zooms
// but never nearer than 0.5, the left button orbits with the pitch held within 1.5.
#include "game/shell/fly_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/input.h"
#include "engine/render/camera.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/screen_loop.h"

namespace {

// Mouse and keyboard state is shared by the process, so it is cleared on both sides of a test; a
// leftover button or wheel delta would move the next camera.
class FlyCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_testing::ResetInput();
    ResetKeyboardState();
    GetMouseInput() = CMouseInputState();
  }
  void TearDown() override {
    input_testing::ResetInput();
    ResetKeyboardState();
    GetMouseInput() = CMouseInputState();
  }
};

TEST_F(FlyCameraTest, TheFirstStepPutsTheEyeAtItsStartingPlace) {
  CFlyCamera fly;
  PollInput();
  fly.Update();
  EXPECT_NEAR(fly.m_Eye.x, 3.9359546f, 1e-4f);
  EXPECT_NEAR(fly.m_Eye.y, -0.98107225f, 1e-4f);
  EXPECT_NEAR(fly.m_Eye.z, 1.7913737f, 1e-4f);
  // Update also passes the eye and target on to the shared render camera.
  EXPECT_NEAR(RZ::GetCamera().m_Eye.x, fly.m_Eye.x, 1e-5f);
  EXPECT_NEAR(RZ::GetCamera().m_Target.z, 1.6969911f, 1e-5f);
}

TEST_F(FlyCameraTest, TheWheelZoomsButNeverNearerThanHalfAUnit) {
  CFlyCamera fly;
  // Written straight into the input state, without a poll. A delta of -120 moves the eye away by a
  // factor of 1.2, from 3.7576892 to about 4.509.
  GetMouseInput().wheelDelta = -120;
  fly.Update();
  EXPECT_NEAR(fly.m_Distance, 3.7576892f * 1.2f, 1e-4f);
  EXPECT_EQ(GetMouseInput().wheelDelta, 0) << "the delta is taken";
  for (int i = 0; i < 50; ++i) {
    // Update zeroes the delta, so it is set again for each step.
    GetMouseInput().wheelDelta = 1200;
    fly.Update();
  }
  EXPECT_FLOAT_EQ(fly.m_Distance, CFlyCamera::kMinDistance);
  // Measures the eye's real distance from the target, so the limit is shown to reach the position
  // and not just m_Distance.
  const float d = std::sqrt((fly.m_Eye.x - fly.m_Target.x) * (fly.m_Eye.x - fly.m_Target.x) +
                            (fly.m_Eye.y - fly.m_Target.y) * (fly.m_Eye.y - fly.m_Target.y) +
                            (fly.m_Eye.z - fly.m_Target.z) * (fly.m_Eye.z - fly.m_Target.z));
  EXPECT_NEAR(d, 0.5f, 1e-4f);
}

TEST_F(FlyCameraTest, DraggingWithTheLeftButtonOrbitsAndThePitchStaysWithinItsLimit) {
  CFlyCamera fly;
  const float yaw = fly.m_Yaw;
  // This move and poll settle the pointer at (100, 100) first, so the drag below counts as exactly
  // 50 pixels.
  ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(100, 100)});
  PollInput();
  ShellWindowProc(nullptr, nullptr, {WM_LBUTTONDOWN, 0, qim::window::MakeMouseLParam(100, 100)});
  ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(150, 100)});
  PollInput();
  fly.Update();
  EXPECT_NEAR(fly.m_Yaw, yaw + 50 * CFlyCamera::kOrbitPerPixel, 1e-5f);
  // The button is still down. y goes from 100 to -1900 with x held at 150, so only the pitch
  // changes.
  for (int y = 100; y > -2000; y -= 100) {
    ShellWindowProc(nullptr, nullptr, {WM_MOUSEMOVE, 0, qim::window::MakeMouseLParam(150, y)});
    PollInput();
    fly.Update();
    EXPECT_LE(std::fabs(fly.m_Pitch), CFlyCamera::kPitchLimit);
  }
  // Reaching the limit shows that the drag did turn the pitch; the bound inside the loop would
  // also hold for a camera that stood still.
  EXPECT_FLOAT_EQ(fly.m_Pitch, CFlyCamera::kPitchLimit);
}

}  // namespace

#include "game/minigames/running_man/runner_pace.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this root speed an animation counts as standing still: dividing by it would give
// animation steps of millions of milliseconds.
constexpr float kLeastSprintSpeed = 0.001f;
// The most animation milliseconds one frame may advance (a 200 ms frame at the highest pace is
// far below it); keeps the truncation to int32 defined whatever the inputs.
constexpr float kMostStepMs = 1.0e6f;

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

float RunnerGroundSpeed(float activity) { return Finite(activity) * 1.5f + 0.5f; }

CRunnerPace ComputeRunnerPace(const CRunnerPaceInput& in) {
  CRunnerPace out;
  const float ground = RunnerGroundSpeed(in.activity);
  const float sprint = Finite(in.sprintSpeed);
  const float m = static_cast<float>(in.frameMs);
  if (!(sprint >= kLeastSprintSpeed)) {
    // No usable sprint: the animation runs in real time, the runner at the ground speed.
    out.timeMs = in.timeMs + in.frameMs;
    out.distance = ground * m * 0.001f;
    out.moves = true;
    return out;
  }
  float k = ground / sprint * m;
  if (in.easing) {
    const float third = static_cast<float>(in.currentLengthMs) * 0.33333334f;
    float f = third > 0.0f ? static_cast<float>(in.timeMs) / third : 1.0f;
    f = std::clamp(Finite(f), 0.0f, 1.0f);
    k = (1.0f - f) * k + f * Finite(in.dt) * 1000.0f;
  }
  k = std::clamp(Finite(k), 0.0f, kMostStepMs);
  out.timeMs = in.timeMs + static_cast<int32_t>(k);
  const float current = Finite(in.currentSpeed);
  out.distance = k * current * 0.001f;
  out.moves = current != 0.0f;
  return out;
}

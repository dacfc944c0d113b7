#pragma once
// The runner's pace: how far the race animation and the runner advance in one frame from the
// player's arm activity. The ground speed is 1.5 x activity + 0.5 units per second; the
// animation plays at the rate that makes the sprint's own root motion match that speed.

#include <cstdint>

struct CRunnerPaceInput {
  float activity = 0.0f;        // the arm tracker's activity
  float sprintSpeed = 0.0f;     // root motion per second of the sprint animation
  float currentSpeed = 0.0f;    // root motion per second of the animation playing now
  int32_t frameMs = 0;          // the frame time in whole milliseconds (0..200)
  float dt = 0.0f;              // the frame time in seconds
  int32_t timeMs = 0;           // the controller's current time
  int32_t currentLengthMs = 0;  // the length of the animation playing now
  bool easing = false;          // the sprint-out's first third: from the running pace to real time
};

struct CRunnerPace {
  int32_t timeMs = 0;     // the controller's time after this frame
  float distance = 0.0f;  // how far the runner moves this frame
  bool moves = false;     // false: the runner stays where he is (an animation without root motion)
};

// The ground speed for an activity, in units per second.
float RunnerGroundSpeed(float activity);

// One frame of the race. A sprint of no measurable speed (missing or empty animation) plays the
// animation in real time and moves the runner at the ground speed itself, so the race always
// ends; an animation of no length finishes its easing at once.
CRunnerPace ComputeRunnerPace(const CRunnerPaceInput& in);

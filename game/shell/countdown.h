// The get-ready countdown shared by every game: "3", "2", "1", then "GO" for one more second.
// One countdown for the whole program.
#pragma once

struct CCountdownState {
  float elapsed = 0.0f;
  bool go = false;    // elapsed > 3 s: the game may start
  bool over = false;  // elapsed > 4 s: "GO" is no longer shown
};

const CCountdownState& GetCountdown();
void ResetCountdown();
void UpdateCountdown(float dt);
// The current count across the screen's middle band, in the camera view's large text style.
void DrawCountdown();

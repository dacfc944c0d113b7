// The black fade every screen and every game carries: 0 clear, 255 black, moving over 0.75 s.
#pragma once

#include <cstdint>

#include "engine/foundation/damped_value.h"

class CScreenFader {
 public:
  static constexpr float kFadeSeconds = 0.75f;

  // Starts black and clears.
  CScreenFader();

  // Towards clear (fade in) or towards black.
  void Start(bool fadeIn);
  void Update(float dt);
  // The truncated value differs from the truncated target.
  bool IsBusy() const;
  // One black quad over the whole screen with alpha trunc(value), when that is not 0.
  void Draw() const;

  float Value() const { return m_Fade.Value(); }
  bool IsFadingIn() const { return m_FadingIn != 0; }

 private:
  uint8_t m_FadingIn = 0;
  CDampedValue m_Fade;
};
